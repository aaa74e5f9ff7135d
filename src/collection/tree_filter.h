#pragma once

#include <unordered_set>

#include "collection/collection_tree.h"
#include "collection/track_filter.h"

namespace mp3skelno {

// The part of the tree a filter keeps: the track nodes whose track matches, the groups that hold
// one, and the two branch roots always, so that an empty result still shows both branches. Made
// once per query (each track asked once per node), then asked per node in constant time.
class TTreeFilter {
  public:
    TTreeFilter(const TCollectionTree& tree, const TTrackFilter& filter);

    bool Keeps(const TTreeNode& node) const;

  private:
    // Marks `node` when it or a node below it is kept; says whether it did.
    bool Mark(const TTreeNode& node, const TTrackFilter& filter);

    const TTreeNode* top_;
    bool everything_;
    std::unordered_set<const TTreeNode*> kept_;
};

}  // namespace mp3skelno
