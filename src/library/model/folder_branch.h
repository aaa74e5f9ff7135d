#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "library/model/collection_root.h"

namespace mp3skelno {

class TCollectionTree;
class TTrackEntry;
class TTreeNode;

// The collection tree's folder branch: the same tracks by where they lie, a node per added folder
// (its full path), the folders below it that hold tracks (by name) and the tracks by file name;
// a file below no added folder hangs under its own folder's full path. It keeps the added
// folders and an index of its folder nodes by path; the nodes are the tree's, and every change
// goes through the tree's announced appends and removals.
class TFolderBranch {
  public:
    // The root's first text, kept by the stored collection whatever language the window speaks.
    static constexpr const char* kRootText = "Папки";

    explicit TFolderBranch(TCollectionTree& tree) : tree_(tree) {}
    TFolderBranch(const TFolderBranch&) = delete;
    TFolderBranch& operator=(const TFolderBranch&) = delete;
    // Trades all but the tree each belongs to.
    void Swap(TFolderBranch& other);

    // The branch's root while the tree shows it; null while the branch is off.
    TTreeNode* Root() const { return root_; }

    // A new root with the tracks of the album branch's track nodes, in the order they were hung
    // (reading no file), its folders indexed; the tree hangs it and hands it back to Attach.
    std::unique_ptr<TTreeNode> Build(const TTreeNode& albums);
    void Attach(TTreeNode& root);
    // A root the tree restored, or none: indexed, and made again when the added folders place
    // its tracks elsewhere.
    void Adopt(TTreeNode* root);
    // The root went from the tree.
    void Detach();

    // The added folders the branch hangs from, in any order. A file below two of them hangs
    // below the outermost. When the new folders place a track elsewhere, the branch's folders
    // are made again, shut, as a view shows new rows.
    void SetRoots(std::vector<std::string> roots);

    // Hangs a track node for each track, the folders it needs made; nothing while the branch is
    // off.
    void Fill(const std::vector<TTrackEntry>& tracks);
    // Removes the track nodes whose file `gone` names and the folders left empty (never the
    // root).
    void RemoveTracks(const std::function<bool(std::string_view path)>& gone);

  private:
    class Appends;
    std::string_view OutermostRoot(std::string_view folder) const;
    bool PlacedByRoots() const;
    void Regroup();
    bool Prune(TTreeNode& folder, const std::function<bool(std::string_view path)>& gone);
    void Empty();
    void RebuildIndex();

    TCollectionTree& tree_;
    TTreeNode* root_ = nullptr;
    std::vector<TCollectionRoot> roots_;
    // The folder nodes by the full path of the folder each shows.
    struct PathHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view path) const {
            return std::hash<std::string_view>{}(path);
        }
    };
    std::unordered_map<std::string, TTreeNode*, PathHash, std::equal_to<>> nodes_;
};

}  // namespace mp3skelno
