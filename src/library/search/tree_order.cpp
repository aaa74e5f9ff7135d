#include "library/search/tree_order.h"

#include <algorithm>
#include <climits>
#include <string_view>

#include "library/search/collation.h"

namespace mp3skelno {
namespace {

std::string_view LastPart(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A track without a number is taken for a bonus track: it goes after the numbered ones.
int NumberKey(int number) {
    return number > 0 ? number : INT_MAX;
}

int CompareTracks(const TTrackEntry& a, const TTrackEntry& b, bool by_album) {
    if (by_album) {
        if (const int album = CollateCompare(a.Album(), b.Album()); album != 0) {
            return album;
        }
    }
    const int a_number = NumberKey(a.Track());
    const int b_number = NumberKey(b.Track());
    if (a_number != b_number) {
        return a_number < b_number ? -1 : 1;
    }
    if (const int name = CollateCompare(LastPart(a.FileName()), LastPart(b.FileName()));
        name != 0) {
        return name;
    }
    // The same name in two folders, as the discs of one album often are.
    return CollateCompare(a.FileName(), b.FileName());
}

}  // namespace

bool TTreeOrder::Before(const TTreeNode& a, const TTreeNode& b) const {
    const TTreeNode* parent = a.Parent();
    if (parent == nullptr || parent == &tree_.Top() || &a == &b) {
        return a.Row() < b.Row();
    }
    int order = 0;
    if (TCollectionTree::InFolderBranch(a)) {
        // Folders before tracks; each kind by its name (a track's is its file's).
        if ((a.Track() == nullptr) != (b.Track() == nullptr)) {
            return a.Track() == nullptr;
        }
        order = CollateCompare(a.Text(), b.Text());
    } else if (a.Track() != nullptr && b.Track() != nullptr) {
        order = CompareTracks(*a.Track(), *b.Track(), parent->Parent() == &tree_.PerformersNode());
    } else if (a.Track() == nullptr && b.Track() == nullptr) {
        const TTreeNode* unknown = parent == &tree_.AlbumsNode() ? &tree_.UnknownAlbumNode()
                                                                 : &tree_.UnknownPerformerNode();
        if (&a == unknown || &b == unknown) {
            return &a == unknown;
        }
        order = CollateCompare(a.Text(), b.Text());
    }
    return order != 0 ? order < 0 : a.Row() < b.Row();
}

std::vector<const TTreeNode*> TTreeOrder::Sorted(const TTreeNode& parent) const {
    std::vector<const TTreeNode*> children;
    children.reserve(parent.Children().size());
    for (const auto& child : parent.Children()) {
        children.push_back(child.get());
    }
    std::sort(children.begin(), children.end(),
              [this](const TTreeNode* a, const TTreeNode* b) { return Before(*a, *b); });
    return children;
}

}  // namespace mp3skelno
