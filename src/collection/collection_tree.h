#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "collection/find_files.h"
#include "metadata/track_record.h"

namespace mp3skelno {

class TCollectionTree;

// A node of the collection tree: display text (UTF-8), children in order, and a record of its
// own on track nodes only. Its links are the tree's to keep: only TCollectionTree moves, removes
// or appends nodes, so Parent and Row always say where a node stands.
class TTreeNode {
  public:
    std::string Text;
    std::unique_ptr<TTrackRecord> Data;  // track nodes only

    const TTreeNode* Parent() const { return parent_; }
    int Row() const { return row_; }  // place among the parent's children
    const std::vector<std::unique_ptr<TTreeNode>>& Children() const { return children_; }
    // The user left it open in the window; kept so that a restart shows it open again.
    bool Expanded() const { return expanded_; }

  private:
    friend class TCollectionTree;
    TTreeNode* parent_ = nullptr;
    int row_ = 0;
    bool expanded_ = false;
    std::vector<std::unique_ptr<TTreeNode>> children_;
};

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
};

// Called with the number of files read so far during a fill.
using FillProgress = std::function<void(std::size_t done)>;

// One node of the tree as a flat row, for storing and restoring the tree as the user left it:
// the rows are in depth-first order, so a parent always comes before its children.
struct TTreeNodeRow {
    std::uint32_t Parent = 0;  // 0: a root; else the row number plus one of the parent
    std::string Text;
    std::int64_t File = -1;  // the track's place in the collection list; -1 for other nodes
    bool Expanded = false;
};

// The album and performer tree: two roots, each with its fixed unknown child, then one group
// node per album or performer in order of first appearance, each holding its track nodes.
class TCollectionTree {
  public:
    TCollectionTree();
    ~TCollectionTree();
    TCollectionTree(const TCollectionTree&) = delete;
    TCollectionTree& operator=(const TCollectionTree&) = delete;

    // The invisible node whose children are the two roots.
    const TTreeNode& Top() const { return *top_; }

    const TTreeNode& AlbumsNode() const { return *albums_; }
    const TTreeNode& UnknownAlbumNode() const { return *unknown_album_; }
    const TTreeNode& PerformersNode() const { return *performers_; }
    const TTreeNode& UnknownPerformerNode() const { return *unknown_performer_; }

    // Observers are told of every change in the order they were added; the tree does not own
    // them.
    void AddObserver(TTreeObserver* observer);
    void RemoveObserver(TTreeObserver* observer);

    // Hangs a track node for every path under its performer group and its album group (group
    // keys: the merged performer and album texts, compared exactly with the node texts, the
    // fixed unknown children included); a path whose file is gone gets no node. Reads each
    // file's tags once, never its frames. Never expands or selects.
    void FillCollectionTree(const TStringList& paths, const FillProgress& progress = {});
    // The same for records already read, in order; null entries (files gone) are skipped.
    void FillFromRecords(std::vector<std::unique_ptr<TTrackRecord>> records);

    // The in-place edit of a node's text; later fills compare with the new text.
    void RenameNode(const TTreeNode& node, std::string text);
    void SetExpanded(const TTreeNode& node, bool expanded);

    // Removes the track nodes whose file `gone` names, then the group nodes left empty (never
    // the four fixed nodes).
    void RemoveTracks(const std::function<bool(const std::string& path)>& gone);
    // Gives the track nodes of each record's file the new record and title; a track whose
    // performer or album changed moves to the end of its new group (made when missing), and a
    // group left empty goes.
    void UpdateTracks(std::vector<TTrackRecord> records);
    // Back to the four fixed nodes with their first texts, folded.
    void Clear();

    // The tree as rows (see TTreeNodeRow); `file_of` gives a track's place in the list.
    std::vector<TTreeNodeRow> Rows(
        const std::function<std::int64_t(const TTreeNode&)>& file_of) const;
    // Rebuilds the tree from `rows`, taking each track's record from `record_of`. False, and the
    // tree left as cleared, when the rows do not make the fixed shape or name a file twice in a
    // branch or a file that `record_of` does not know (it answers null).
    bool Restore(const std::vector<TTreeNodeRow>& rows,
                 const std::function<const TTrackRecord*(std::int64_t file)>& record_of);

  private:
    class GroupIndex;
    class BranchAppends;
    static TTreeNode& AppendChild(TTreeNode& parent, std::unique_ptr<TTreeNode> child);
    static std::unique_ptr<TTreeNode> MakeNode(std::string text);
    TTreeNode& Mutable(const TTreeNode& node);
    TTreeNode& RootOf(const TTreeNode& track);
    TTreeNode& GroupFor(TTreeNode& root, const std::string& key);
    void RemoveRows(TTreeNode& parent, std::vector<int> rows);
    void RemoveEmptyGroups(TTreeNode& root);
    void RebuildIndexes();
    template <typename Call>
    void Tell(const Call& call);

    std::unique_ptr<TTreeNode> top_;
    TTreeNode* albums_ = nullptr;
    TTreeNode* unknown_album_ = nullptr;
    TTreeNode* performers_ = nullptr;
    TTreeNode* unknown_performer_ = nullptr;
    std::unique_ptr<GroupIndex> album_index_;
    std::unique_ptr<GroupIndex> performer_index_;
    std::vector<TTreeObserver*> observers_;
};

}  // namespace mp3skelno
