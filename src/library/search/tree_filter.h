#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "library/model/collection_tree.h"
#include "library/search/track_filter.h"

namespace mp3skelno {

// The part of the tree a filter keeps: the track nodes whose track matches, the groups that hold
// one, and the branch roots always, so that an empty result still shows every branch.
//
// Made for one shape of the tree: the nodes are laid out flat, breadth first, so that the
// children of a node stand side by side and a node's answer is one look in an array; each file
// is asked once however many branches show it. Any change to the tree's shape or its tracks
// leaves it stale: make it again. A filter applied after one it narrows (the same query with
// letters added) asks only the tracks the last one kept, as a user's typing mostly does.
class TTreeFilter {
  public:
    // Lays the tree out and keeps every node until a filter is applied.
    explicit TTreeFilter(const TCollectionTree& tree);
    TTreeFilter(const TCollectionTree& tree, const TTrackFilter& filter);

    // Keeps what `filter` finds. With `narrowing`, the caller vouches that `filter` keeps no
    // track the last one dropped, and only the tracks kept are asked again.
    void Apply(const TTrackFilter& filter, bool narrowing = false);

    bool Keeps(const TTreeNode& node) const;
    // The child at `row` of `parent`: what a view asks, row after row of one parent.
    bool KeepsChild(const TTreeNode& parent, int row) const;

  private:
    static constexpr std::uint32_t kNone = UINT32_MAX;

    // Lays the tree out flat, breadth first, and numbers its files.
    void Layout();
    std::uint32_t IndexOfParent(const TTreeNode& parent) const;

    const TTreeNode* top_;
    bool everything_ = true;
    std::vector<std::uint32_t> parent_;      // per node, breadth first; the top has kNone
    std::vector<std::uint32_t> track_;       // per node, its file's place in files_; or kNone
    std::vector<std::uint8_t> kept_;         // per node
    std::vector<const TTrackEntry*> files_;  // one a file, in the first of its nodes
    std::vector<std::uint8_t> found_;        // per file
    // Where the children of each node with children begin, by node: a view asks by parent.
    std::unordered_map<const TTreeNode*, std::uint32_t> first_child_;
    // The last parent asked, as rows are asked parent by parent.
    mutable const TTreeNode* last_parent_ = nullptr;
    mutable std::uint32_t last_first_child_ = kNone;
};

}  // namespace mp3skelno
