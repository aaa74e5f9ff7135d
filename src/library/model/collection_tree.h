#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "library/model/folder_branch.h"
#include "library/model/grouping.h"
#include "library/model/string_list.h"
#include "library/model/track_entry.h"
#include "metadata/track_record.h"

namespace mp3skelno {

class TCollectionTree;

// Names a node in the stored tree. 63 bits: a program adding a billion nodes a second would take
// centuries to run out, so ids are never reused and never wrap.
using TNodeId = std::uint64_t;

// A node of the collection tree: its text (UTF-8), its children in order, and on track nodes the
// track it shows. Its links are the tree's to keep: only TCollectionTree moves, removes or
// appends nodes, so Parent and Row always say where a node stands. A track node holds no text of
// its own until the user renames it: it shows its track's title, or in the folder branch its
// file's name. Kept small, as a collection has two or three track nodes a file.
class TTreeNode {
  public:
    std::string_view Text() const;
    // The track of a track node; null for the fixed and group nodes.
    const TTrackEntry* Track() const { return track_ ? &track_ : nullptr; }

    const TTreeNode* Parent() const { return parent_; }
    int Row() const { return row_; }  // place among the parent's children
    using TChildren = std::vector<std::unique_ptr<TTreeNode>>;
    const TChildren& Children() const { return children_ ? *children_ : kNoChildren; }
    // The user left it open in the window; kept so that a restart shows it open again.
    bool Expanded() const { return expanded_ != 0; }
    // Names the node in the stored tree. Unique in the tree and larger than its parent's and its
    // earlier siblings' ids: a node appended or moved takes a new one, so that the order of ids
    // is the order of the tree.
    TNodeId Id() const { return id_; }

  private:
    friend class TCollectionTree;
    friend class TFolderBranch;
    friend class TTreeRows;
    std::unique_ptr<std::string> text_;  // null on a track node that shows its title
    TTrackEntry track_;
    TTreeNode* parent_ = nullptr;
    TChildren& Kids() {
        if (!children_) {
            children_ = std::make_unique<TChildren>();
        }
        return *children_;
    }

    static const TChildren kNoChildren;
    std::unique_ptr<TChildren> children_;  // made with the first child: most nodes are tracks
    std::int32_t row_ = 0;
    bool in_folders_ = false;  // in the folder branch, its root included; fits beside row_
    TNodeId id_ : 63 = 0;
    TNodeId expanded_ : 1 = 0;
};

inline const TTreeNode::TChildren TTreeNode::kNoChildren{};

inline std::string_view TTreeNode::Text() const {
    if (text_) {
        return *text_;
    }
    if (!in_folders_) {
        return track_.Title();
    }
    return track_.Name();
}

// Told of every change so that a view can follow without a reset. Appends are announced as
// contiguous ranges of new children of one parent (a new node arrives with its children);
// removals as contiguous ranges, each already gone at EndRemove; a move takes one node to the
// end of another parent.
class TTreeObserver {
  public:
    virtual ~TTreeObserver() = default;
    virtual void BeginAppend(const TTreeNode& parent, int first, int last) = 0;
    virtual void EndAppend() = 0;
    virtual void TextChanged(const TTreeNode& node) = 0;
    virtual void BeginRemove(const TTreeNode& /*parent*/, int /*first*/, int /*last*/) {}
    virtual void EndRemove() {}
    virtual void BeginMove(const TTreeNode& /*from*/, int /*row*/, const TTreeNode& /*to*/,
                           int /*to_row*/) {}
    virtual void EndMove() {}
    virtual void ExpandedChanged(const TTreeNode& /*node*/) {}
    // The track of `node` became reachable or out of reach (TTrackEntry::Unavailable).
    virtual void TrackStateChanged(const TTreeNode& /*node*/) {}
};

// The album and performer tree: two roots, each with its fixed unknown child, then one group
// node per album or performer (as its grouping says) in order of first appearance, each holding
// its track nodes. While
// the user has it on, a third root, the folder branch (TFolderBranch), shows the same tracks by
// where they lie.
class TCollectionTree {
  public:
    explicit TCollectionTree(TGrouping grouping = TGrouping::ByTexts());
    ~TCollectionTree();
    TCollectionTree(const TCollectionTree&) = delete;
    TCollectionTree& operator=(const TCollectionTree&) = delete;

    // Trades all the two trees hold but their observers, which are told nothing: for a tree built
    // aside to take the place of one that no view follows yet.
    void Swap(TCollectionTree& other);

    // The invisible node whose children are the two roots.
    const TTreeNode& Top() const { return *top_; }

    const TTreeNode& AlbumsNode() const { return *albums_; }
    const TTreeNode& UnknownAlbumNode() const { return *unknown_album_; }
    const TTreeNode& PerformersNode() const { return *performers_; }
    const TTreeNode& UnknownPerformerNode() const { return *unknown_performer_; }
    // The folder branch's root, after the two others; null while the branch is off.
    const TTreeNode* FoldersNode() const { return folders_.Root(); }
    bool ShowsFolders() const { return folders_.Root() != nullptr; }
    // The first text of a fixed node (the three roots and the two unknown groups), which the
    // stored collection keeps whatever language the window speaks; empty for any other node. The
    // window shows it in its own language while the node still holds it.
    std::string_view FixedText(const TTreeNode& node) const;
    // The number of a disc group of the album branch that still shows the name the grouping
    // gave it ("Диск 2", kept so in the stored collection), which the window shows in its own
    // language; 0 for any other node, a disc's own title or a name the user typed included.
    int DiscGroupNumber(const TTreeNode& node) const;
    // Whether `node` is in the folder branch, its root included. Its nodes cannot be renamed.
    static bool InFolderBranch(const TTreeNode& node) { return node.in_folders_; }

    // The album branch's track node of the file at `path`; null when the tree holds none. A walk
    // over the branch: it answers a file handed over from outside, rarely, and keeps no index.
    const TTreeNode* AlbumTrackOf(std::string_view path) const;
    // Every track node of the file at `path`, in all branches; a walk over the tree, as above.
    std::vector<const TTreeNode*> TrackNodesOf(std::string_view path) const;

    // Turns the folder branch on, built at once from the track nodes the tree holds (reading no
    // file) and announced as one appended root, or off, announced as the root's removal.
    void SetShowsFolders(bool shows);
    // The added folders the branch hangs from (TFolderBranch::SetRoots); the collection sets them
    // whenever they change.
    void SetFolderRoots(std::vector<std::string> roots) { folders_.SetRoots(std::move(roots)); }

    const TGrouping& Grouping() const { return grouping_; }
    // Groups every track again by `grouping`, announced as the branches' groups removed and the
    // new ones appended; the user's renames and folds stay where the same node exists in both.
    void Regroup(TGrouping grouping);

    // Observers are told of every change in the order they were added; the tree does not own
    // them.
    void AddObserver(TTreeObserver* observer);
    void RemoveObserver(TTreeObserver* observer);

    // Hangs a track node for every record under its performer group and its album group (the
    // grouping's keys, compared exactly with the node texts, the fixed unknown children
    // included), in order; null entries (files gone) are skipped. Never expands or selects.
    void FillFromRecords(std::vector<std::unique_ptr<TTrackRecord>> records);
    void FillFromTracks(const std::vector<TTrackEntry>& tracks);

    // The in-place edit of a node's text; later fills compare with the new text. Refused (false,
    // nothing changes) in the folder branch, whose texts are the file system's names, and for a
    // blank name of a group. A track renamed to a blank name or to its title shows its title.
    bool RenameNode(const TTreeNode& node, std::string text);
    void SetExpanded(const TTreeNode& node, bool expanded);

    // Removes the track nodes whose file `gone` names, then the group and folder nodes left
    // empty (never the fixed nodes nor the folder branch's root).
    void RemoveTracks(const std::function<bool(std::string_view path)>& gone);
    // Gives the track nodes of each record's file the new record and title; a track whose
    // performer or album changed moves to the end of its new group (made when missing), and a
    // group left empty goes.
    void UpdateTracks(const std::vector<TTrackEntry>& tracks);
    // A file renamed or moved: the path it had, and its entry at the new one.
    struct TTrackMove {
        std::string From;
        TTrackEntry To;
    };
    // Gives the track nodes of each moved file its new entry, keeping what the user gave them (a
    // track's name): a node stays in its group unless the new path groups it elsewhere (an album
    // by its folder), and in the folder branch it goes to its new folder, which opens as the one
    // it left was open. Groups and folders left empty go.
    void MoveTracks(const std::vector<TTrackMove>& moves);
    // Tells the observers of the track nodes of each file that `changed` names: its entry's
    // Unavailable flag was set or cleared (the list and the nodes share it).
    void AnnounceTrackStates(const std::function<bool(std::string_view path)>& changed);
    // Back to the four fixed nodes with their first texts, folded (and the folder branch's root,
    // empty, while it is on).
    void Clear();

  private:
    // The folder branch builds and keeps its nodes through the tree's announced changes.
    friend class TFolderBranch;
    // The stored rows build a new tree for the tree to take (Adopt).
    friend class TTreeRows;
    class GroupIndex;
    class BranchAppends;
    class NestedAppends;
    // Keys of the nested groupings, found by a view into one reused buffer.
    struct TKeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const {
            return std::hash<std::string_view>{}(key);
        }
    };
    using TKeyIndex = std::unordered_map<std::string, TTreeNode*, TKeyHash, std::equal_to<>>;
    bool AlbumsByIdentity() const {
        return grouping_.Choice().Albums == TAlbumIdentity::kTitleAndPerformer;
    }
    bool PerformerAlbums() const { return grouping_.Choice().PerformerAlbums; }
    // Hangs the tracks in both group branches, as the grouping says; not in the folder branch.
    void FillGroups(const std::vector<TTrackEntry>& tracks);
    // One branch grouped by its groups' texts alone: root, group, tracks.
    void FillFlat(TTreeNode& root, TTreeNode& unknown, GroupIndex& index, TGroupBranch branch,
                  const std::vector<TTrackEntry>& tracks);
    // The album branch by album identity, its albums of many discs holding a group a disc.
    void FillAlbumsByIdentity(const std::vector<TTrackEntry>& tracks);
    // The performer branch with album groups between a performer and its tracks.
    void FillPerformerAlbums(const std::vector<TTrackEntry>& tracks);
    // Moves the tracks right under `album` into a new group for each of their discs.
    void SplitIntoDiscs(TTreeNode& album);
    // Takes `node` to the end of `to`, announced as a move, with new ids.
    void MoveNode(TTreeNode& node, TTreeNode& to);
    // Album nodes that share a text show their performer after it, as long as the user has not
    // named them otherwise.
    void NameSharedAlbums();
    // Names one album so: with its performer when `shared` and it is no compilation.
    void NameSharedAlbum(TTreeNode& album, bool shared);
    std::string_view AlbumBaseOf(const TTreeNode& album) const;
    // Removes below `parent` the tracks `gone` names and every group left empty (never the
    // fixed ones).
    void PruneGroups(TTreeNode& parent, const std::function<bool(std::string_view path)>& gone);
    void UpdateNested(TTreeNode& root, TGroupBranch branch,
                      const std::unordered_map<std::string_view, std::size_t>& by_path,
                      const std::vector<TTrackEntry>& tracks);
    void RebuildNestedIndexes();
    static TTreeNode& AppendChild(TTreeNode& parent, std::unique_ptr<TTreeNode> child);
    // Hangs `nodes` after the children of `parent`, with new ids, as one announced range.
    void AppendRange(TTreeNode& parent, std::vector<std::unique_ptr<TTreeNode>>& nodes);
    static std::unique_ptr<TTreeNode> MakeNode(std::string text);
    static std::unique_ptr<TTreeNode> MakeTrack(const TTrackEntry& track);
    // Gives `node` and everything below it new ids, in depth-first order.
    void NewIds(TTreeNode& node);
    TTreeNode& Mutable(const TTreeNode& node);
    TTreeNode& RootOf(const TTreeNode& track);
    TTreeNode& GroupFor(TTreeNode& root, const TTrackEntry& track);
    void RemoveRows(TTreeNode& parent, std::vector<int> rows);
    void RemoveEmptyGroups(TTreeNode& root);
    void RebuildIndexes();
    // Takes `top`, checked to hold the fixed shape, in place of all the tree holds, next ids
    // counting from `next_id`; its folder branch is kept, made or dropped as ShowsFolders says.
    void Adopt(std::unique_ptr<TTreeNode> top, TNodeId next_id);
    template <typename Call>
    void Tell(const Call& call);

    TGrouping grouping_;
    std::unique_ptr<TTreeNode> top_;
    TTreeNode* albums_ = nullptr;
    TTreeNode* unknown_album_ = nullptr;
    TTreeNode* performers_ = nullptr;
    TTreeNode* unknown_performer_ = nullptr;
    TFolderBranch folders_{*this};
    std::unique_ptr<GroupIndex> album_index_;
    std::unique_ptr<GroupIndex> performer_index_;
    // By album identity: the album node of (text, album performer) and, for tracks that name no
    // album performer, of (text, album folder); a text's disc mark is off in both.
    TKeyIndex album_keys_;
    // The text without its disc mark each album node stands for.
    std::unordered_map<const TTreeNode*, std::string> album_base_;
    // The inverse: the album nodes of each such text, in the order made; kept with album_base_
    // and rebuilt with the indexes after every removal.
    std::unordered_map<std::string, std::vector<TTreeNode*>, TKeyHash, std::equal_to<>>
        text_albums_;
    // Albums inside performers: the album group of (performer node, album text).
    TKeyIndex performer_albums_;
    std::vector<TTreeObserver*> observers_;
    TNodeId next_id_ = 1;
};

template <typename Call>
void TCollectionTree::Tell(const Call& call) {
    for (TTreeObserver* observer : observers_) {
        call(*observer);
    }
}

}  // namespace mp3skelno
