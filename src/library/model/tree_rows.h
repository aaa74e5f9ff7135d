#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "library/model/collection_tree.h"

namespace mp3skelno {

// One node of the tree as a flat row, for storing and restoring the tree as the user left it.
struct TTreeNodeRow {
    TNodeId Id = 0;                   // TTreeNode::Id
    TNodeId Parent = 0;               // the parent's id; 0 for a root
    std::optional<std::string> Text;  // none: a track node that shows its track's title
    std::int64_t File = -1;  // what names the track's file (see TTreeRows::Of); -1 for other nodes
    bool Expanded = false;
};

// The collection tree as the flat rows the store keeps, and back. Plain data, so that the store
// writes rows without knowing the tree's nodes, and the tree keeps no knowledge of storing. A
// row's branch is its root's place among the roots: albums, performers, then the folder branch.
class TTreeRows {
  public:
    // The tree as rows in depth-first order; `file_of` names a track node's file.
    static std::vector<TTreeNodeRow> Of(
        const TCollectionTree& tree, const std::function<std::int64_t(const TTreeNode&)>& file_of);
    // One node as a row.
    static TTreeNodeRow RowOf(const TTreeNode& node, std::int64_t file);
    // Rebuilds `tree` from `rows` (in any order: the ids give it), taking each track from
    // `track_of`. False, and the tree left as it was, when the rows do not make the fixed shape,
    // a parent's id is not smaller than its child's, or a file is named twice in a branch, is
    // missing from one, or is not known to `track_of` (it answers an empty entry). The rows may
    // hold the folder branch or not: it is kept, made or dropped as the tree's ShowsFolders says.
    static bool Restore(TCollectionTree& tree, std::vector<TTreeNodeRow> rows,
                        const std::function<TTrackEntry(std::int64_t file)>& track_of);

  private:
    enum TBranch : std::uint8_t { kAlbumBranch, kPerformerBranch, kFolderBranch, kBranchCount };
};

}  // namespace mp3skelno
