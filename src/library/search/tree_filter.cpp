#include "library/search/tree_filter.h"

#include <algorithm>
#include <cstdint>
#include <thread>
#include <utility>

namespace mp3skelno {

TTreeFilter::TTreeFilter(const TCollectionTree& tree) : top_(&tree.Top()) {
    Layout();
}

TTreeFilter::TTreeFilter(const TCollectionTree& tree, const TTrackFilter& filter)
    : TTreeFilter(tree) {
    Apply(filter);
}

namespace {

// Below this many files a thread costs more than it saves.
constexpr std::size_t kFilesWorthAThread = 8192;

// Gives each file a number the first time one of its nodes is met: an open-addressing table of
// the entries' identities, doubled when half full, so that laying out the tree costs no
// allocation per node.
class TFileNumbers {
  public:
    // The file's number, and whether it is new.
    std::pair<std::uint32_t, bool> Number(const void* identity) {
        if (2 * (next_ + 1) > slots_.size()) {
            Grow();
        }
        TSlot& slot = Find(identity);
        if (slot.identity == identity) {
            return {slot.number, false};
        }
        slot = {identity, next_};
        return {next_++, true};
    }

  private:
    struct TSlot {
        const void* identity = nullptr;
        std::uint32_t number = 0;
    };

    TSlot& Find(const void* identity) {
        const std::size_t mask = slots_.size() - 1;
        // Blocks are at least 8 bytes apart: the low bits carry nothing.
        std::size_t at =
            ((reinterpret_cast<std::uintptr_t>(identity) >> 3) * 0x9E3779B97F4A7C15ULL >> 20) &
            mask;
        while (slots_[at].identity != nullptr && slots_[at].identity != identity) {
            at = (at + 1) & mask;
        }
        return slots_[at];
    }

    void Grow() {
        std::vector<TSlot> old(std::max<std::size_t>(1024, slots_.size() * 2));
        old.swap(slots_);
        for (const TSlot& slot : old) {
            if (slot.identity != nullptr) {
                Find(slot.identity) = slot;
            }
        }
    }

    std::vector<TSlot> slots_;
    std::uint32_t next_ = 0;
};

}  // namespace

void TTreeFilter::Layout() {
    std::vector<const TTreeNode*> nodes;
    nodes.push_back(top_);
    parent_.push_back(kNone);
    track_.push_back(kNone);
    TFileNumbers numbers;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const TTreeNode& node = *nodes[i];
        if (node.Children().empty()) {
            continue;
        }
        first_child_.emplace(&node, static_cast<std::uint32_t>(nodes.size()));
        for (const auto& child : node.Children()) {
            nodes.push_back(child.get());
            parent_.push_back(static_cast<std::uint32_t>(i));
            std::uint32_t file = kNone;
            if (const TTrackEntry* track = child->Track()) {
                const auto [number, added] = numbers.Number(track->Identity());
                if (added) {
                    files_.push_back(track);
                }
                file = number;
            }
            track_.push_back(file);
        }
    }
    kept_.resize(nodes.size());
    found_.resize(files_.size());
}

void TTreeFilter::Apply(const TTrackFilter& filter, bool narrowing) {
    if (filter.Empty()) {
        everything_ = true;
        return;
    }
    narrowing = narrowing && !everything_;  // nothing was asked yet
    everything_ = false;
    const auto ask = [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) {
            if (!narrowing || found_[i] != 0) {
                found_[i] = filter.Matches(*files_[i]) ? 1 : 0;
            }
        }
    };
    // The first letter of a query asks every file: a second core halves what the user waits.
    const std::size_t half = files_.size() / 2;
    if (half >= kFilesWorthAThread && std::thread::hardware_concurrency() > 1) {
        std::thread second(ask, half, files_.size());
        ask(0, half);
        second.join();
    } else {
        ask(0, files_.size());
    }
    // Children stand after their parents: one pass from the end hands each node's answer up.
    std::fill(kept_.begin(), kept_.end(), std::uint8_t{0});
    for (std::size_t i = kept_.size(); i-- > 1;) {
        if (track_[i] != kNone) {
            kept_[i] = found_[track_[i]];
        }
        if (parent_[i] == 0) {
            kept_[i] = 1;  // a branch root
        } else if (kept_[i] != 0) {
            kept_[parent_[i]] = 1;
        }
    }
    kept_[0] = 1;
}

std::uint32_t TTreeFilter::IndexOfParent(const TTreeNode& parent) const {
    if (&parent != last_parent_) {
        const auto at = first_child_.find(&parent);
        last_parent_ = &parent;
        last_first_child_ = at == first_child_.end() ? kNone : at->second;
    }
    return last_first_child_;
}

bool TTreeFilter::KeepsChild(const TTreeNode& parent, int row) const {
    if (everything_) {
        return true;
    }
    const std::uint32_t first = IndexOfParent(parent);
    if (first == kNone || row < 0) {
        return false;  // a node made after the layout: stale, and not kept until made again
    }
    const std::size_t at = first + static_cast<std::size_t>(row);
    return at < kept_.size() && parent_[at] == parent_[first] && kept_[at] != 0;
}

bool TTreeFilter::Keeps(const TTreeNode& node) const {
    if (everything_ || &node == top_) {
        return true;
    }
    return node.Parent() != nullptr && KeepsChild(*node.Parent(), node.Row());
}

}  // namespace mp3skelno
