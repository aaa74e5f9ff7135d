/*
 * Walks the tree once, children before parents, storing the address of each node kept; Keeps then
 * compares addresses, so it must be given nodes of that same tree.
 */
#include "collection/tree_filter.h"

namespace mp3skelno {

TTreeFilter::TTreeFilter(const TCollectionTree& tree, const TTrackFilter& filter)
    : top_(&tree.Top()), everything_(filter.Empty()) {
    if (everything_) {
        return;  // nothing to mark: every node stays
    }
    for (const auto& root : tree.Top().Children()) {
        Mark(*root, filter);
        kept_.insert(root.get());
    }
}

bool TTreeFilter::Mark(const TTreeNode& node, const TTrackFilter& filter) {
    bool kept = false;
    if (const TTrackEntry* track = node.Track()) {
        kept = filter.Matches(*track);
    }
    for (const auto& child : node.Children()) {
        // Mark stands first in the `||`: swapped, one kept child would leave its later siblings
        // unvisited and unmarked.
        kept = Mark(*child, filter) || kept;
    }
    if (kept) {
        kept_.insert(&node);
    }
    return kept;
}

bool TTreeFilter::Keeps(const TTreeNode& node) const {
    return everything_ || &node == top_ || kept_.contains(&node);
}

}  // namespace mp3skelno
