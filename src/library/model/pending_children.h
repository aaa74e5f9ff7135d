#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "library/model/collection_tree.h"

namespace mp3skelno {

// New children waiting for parents already in the tree, parent by parent in the order first met,
// so that each parent's arrive as one range.
class TPendingChildren {
  public:
    using TParentChildren = std::pair<TTreeNode*, std::vector<std::unique_ptr<TTreeNode>>>;

    void Add(TTreeNode& parent, std::unique_ptr<TTreeNode> child) {
        auto [it, inserted] = slots_.emplace(&parent, parents_.size());
        if (inserted) {
            parents_.emplace_back(&parent, std::vector<std::unique_ptr<TTreeNode>>());
        }
        parents_[it->second].second.push_back(std::move(child));
    }
    std::vector<TParentChildren>& Parents() { return parents_; }

  private:
    std::vector<TParentChildren> parents_;
    std::unordered_map<TTreeNode*, std::size_t> slots_;
};

}  // namespace mp3skelno
