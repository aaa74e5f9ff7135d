#pragma once

#include <vector>

#include "library/model/collection_tree.h"

namespace mp3skelno {

// The order a reader expects of a node's children, shared by the window's tree and
// `mp3skelno-info --tree --sorted` so that both show the same. The tree itself keeps the order
// in which files were found (its node ids and the stored tree follow it); this order is laid over
// it when shown. The two roots keep their places; under a root the fixed unknown node stays
// first, then the albums or performers by CollateCompare of their texts; the tracks of an album
// by track number, then by file name (the path's last part) as CollateCompare has it, tracks
// without a number after the numbered ones; the tracks of a performer by album first, then the
// same. Groups inside a group come before the tracks beside them: an album's discs by number, a
// performer's albums by year, then by name. In the folder branch, a folder's subfolders come before
// its tracks, the folders by name, the tracks by file name, both as CollateCompare has it (numbers
// by value). Every tie falls to the order of finding, so the order is total.
class TTreeOrder {
  public:
    explicit TTreeOrder(const TCollectionTree& tree) : tree_(tree) {}

    // Whether `a` goes before `b`, two children of one parent.
    bool Before(const TTreeNode& a, const TTreeNode& b) const;
    // The children of `parent` in that order.
    std::vector<const TTreeNode*> Sorted(const TTreeNode& parent) const;

  private:
    const TCollectionTree& tree_;
};

}  // namespace mp3skelno
