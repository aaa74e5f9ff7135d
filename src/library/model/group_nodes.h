#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

#include "library/model/album_identity.h"
#include "library/model/collection_tree.h"

// What the tree's grouping code asks of its group nodes, shared by the tree's flat and nested
// groupings (collection_tree.cpp, nested_groups.cpp); not for use outside the tree.

namespace mp3skelno {

// The separator of an album's text and its performer when two albums share the text.
inline constexpr std::string_view kPerformerSeparator = " — ";

// Every track node below `node`, depth first: any branch, at any depth.
template <typename Visit>
inline void ForEachFolderTrack(const TTreeNode& node, const Visit& visit) {
    for (const auto& child : node.Children()) {
        if (child->Track() != nullptr) {
            visit(*child);
        } else {
            ForEachFolderTrack(*child, visit);
        }
    }
}

// The first track below a group, which speaks for the group's album, performer or disc.
inline const TTrackEntry* FirstTrackOf(const TTreeNode& node) {
    for (const TTreeNode* at = &node; !at->Children().empty(); at = at->Children()[0].get()) {
        if (const TTrackEntry* track = at->Children()[0]->Track()) {
            return track;
        }
    }
    return nullptr;
}

inline std::string DiscName(const TTrackEntry& track) {
    if (!track.DiscTitle().empty()) {
        return std::string(track.DiscTitle());
    }
    return "Диск " + std::to_string(DiscOf(track));
}

// Whether a track's place in a nested branch may have changed with its new tags.
inline bool PlaceChanged(const TTrackEntry& a, const TTrackEntry& b) {
    return a.Artist() != b.Artist() || a.Album() != b.Album() ||
           a.AlbumArtist() != b.AlbumArtist() || a.Compilation() != b.Compilation() ||
           a.Disc() != b.Disc() || a.DiscTitle() != b.DiscTitle();
}

// The group's text is one the grouping gives, not one the user typed.
inline bool NamedByGrouping(const TTreeNode& group) {
    const TTrackEntry* first = FirstTrackOf(group);
    if (first == nullptr) {
        return true;
    }
    const std::string_view text = group.Text();
    const std::string_view base = SplitDiscMark(first->Album()).Base;
    return text == first->Artist() || text == first->Album() || text == base ||
           text == DiscName(*first) ||
           (text.starts_with(base) && text.substr(base.size()).starts_with(kPerformerSeparator));
}

// The children of one root by text: for each text, the first child in order that carries it.
// Kept exact when a child is appended or renamed, and rebuilt after removals, so that a fill
// finds a file's group in constant time and still picks the same node a scan from the first
// child would.
class TCollectionTree::GroupIndex {
  public:
    explicit GroupIndex(TTreeNode& root) : root_(root) { Rebuild(); }

    TTreeNode* Find(const std::string& text) const {
        const auto it = first_.find(text);
        return it == first_.end() ? nullptr : it->second;
    }

    // `child` has just become the root's last child.
    void Appended(TTreeNode& child) { first_.emplace(child.Text(), &child); }

    void Rebuild() {
        first_.clear();
        for (const auto& child : root_.Children()) {
            first_.emplace(child->Text(), child.get());
        }
    }

    // `child` of the root has just had its text changed from `old_text`.
    void Renamed(TTreeNode& child, const std::string& old_text) {
        if (child.Text() == old_text) {
            return;
        }
        const auto old_it = first_.find(old_text);
        if (old_it != first_.end() && old_it->second == &child) {
            // A later sibling with the old text, if any, is now the first to carry it.
            const auto& siblings = root_.Children();
            const auto next = std::find_if(
                siblings.begin() + child.row_ + 1, siblings.end(),
                [&old_text](const std::unique_ptr<TTreeNode>& n) { return n->Text() == old_text; });
            if (next == siblings.end()) {
                first_.erase(old_it);
            } else {
                old_it->second = next->get();
            }
        }
        const auto [new_it, inserted] = first_.emplace(child.Text(), &child);
        if (!inserted && new_it->second->row_ > child.row_) {
            new_it->second = &child;
        }
    }

  private:
    TTreeNode& root_;
    std::unordered_map<std::string, TTreeNode*> first_;
};

}  // namespace mp3skelno
