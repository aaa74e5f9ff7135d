#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "library/model/collection_tree.h"

namespace mp3skelno::test {

// The tree one node a line, two spaces of indent per level, below the invisible top. With
// `details`, what a restart must bring back too: open nodes marked "+", and each track's path,
// texts and whether it is out of reach.
inline void RenderNode(const TTreeNode& node, int depth, bool details, std::string& out) {
    out.append(2 * static_cast<std::size_t>(depth), ' ');
    if (details && node.Expanded()) {
        out += '+';
    }
    out += node.Text();
    if (const TTrackEntry* track = node.Track(); details && track != nullptr) {
        const std::string path = track->Path();
        for (const std::string_view field :
             {std::string_view(path), track->Title(), track->Artist(), track->Album(),
              track->Year(), track->Comment()}) {
            out.append(field == path ? " [" : "|").append(field);
        }
        out += ']';
        if (track->Unavailable()) {
            out += " (out of reach)";
        }
    }
    out += '\n';
    for (const auto& child : node.Children()) {
        RenderNode(*child, depth + 1, details, out);
    }
}

// The first child of `parent` that shows `text`, or null.
inline const TTreeNode* ChildNamed(const TTreeNode& parent, std::string_view text) {
    for (const auto& child : parent.Children()) {
        if (child->Text() == text) {
            return child.get();
        }
    }
    return nullptr;
}

// The titles of an album node's tracks, in byte order (the order of finding is the file
// system's), joined with "|".
inline std::string AlbumTitles(const TCollectionTree& tree, std::string_view album) {
    const TTreeNode* node = ChildNamed(tree.AlbumsNode(), album);
    if (node == nullptr) {
        return "(no album " + std::string(album) + ")";
    }
    std::vector<std::string> titles;
    for (const auto& track : node->Children()) {
        titles.emplace_back(track->Text());
    }
    std::sort(titles.begin(), titles.end());
    std::string joined;
    for (const std::string& title : titles) {
        joined += (joined.empty() ? "" : "|") + title;
    }
    return joined;
}

inline std::string RenderTree(const TCollectionTree& tree, bool details = false) {
    std::string out;
    for (const auto& root : tree.Top().Children()) {
        RenderNode(*root, 0, details, out);
    }
    return out;
}

}  // namespace mp3skelno::test
