#include "library/search/tree_order.h"

#include <algorithm>
#include <climits>
#include <string>
#include <string_view>

#include "library/model/album_identity.h"
#include "library/search/collation.h"

namespace mp3skelno {
namespace {

// A track without a number is taken for a bonus track: it goes after the numbered ones.
int NumberKey(int number) {
    return number > 0 ? number : INT_MAX;
}

int CompareTracks(const TTrackEntry& a, const TTrackEntry& b, bool by_album, bool by_disc) {
    if (by_album) {
        if (const int album = CollateCompare(a.Album(), b.Album()); album != 0) {
            return album;
        }
    }
    // A performer's album holds all its discs in one list: the first disc's tracks first.
    if (by_disc && DiscOf(a) != DiscOf(b)) {
        return DiscOf(a) < DiscOf(b) ? -1 : 1;
    }
    const int a_number = NumberKey(a.Track());
    const int b_number = NumberKey(b.Track());
    if (a_number != b_number) {
        return a_number < b_number ? -1 : 1;
    }
    if (const int name = CollateCompare(a.Name(), b.Name()); name != 0) {
        return name;
    }
    // The same name in two folders, as the discs of one album often are. The paths are made in
    // buffers kept for the thread, as the sort asks this again and again.
    thread_local std::string a_path;
    thread_local std::string b_path;
    return CollateCompare(a.WritePath(a_path), b.WritePath(b_path));
}

// The first track below a group speaks for its disc or its album.
const TTrackEntry* FirstTrackOf(const TTreeNode& group) {
    for (const TTreeNode* at = &group; !at->Children().empty(); at = at->Children()[0].get()) {
        if (const TTrackEntry* track = at->Children()[0]->Track()) {
            return track;
        }
    }
    return nullptr;
}

// Groups inside a group: an album's discs by number, a performer's albums by year (an album
// without one after those with), then by name.
int CompareInnerGroups(const TTreeNode& a, const TTreeNode& b, bool discs) {
    const TTrackEntry* first_a = FirstTrackOf(a);
    const TTrackEntry* first_b = FirstTrackOf(b);
    if (first_a != nullptr && first_b != nullptr) {
        if (discs) {
            const int disc_a = DiscOf(*first_a);
            const int disc_b = DiscOf(*first_b);
            if (disc_a != disc_b) {
                return disc_a < disc_b ? -1 : 1;
            }
        } else if (first_a->Year().empty() != first_b->Year().empty()) {
            return first_a->Year().empty() ? 1 : -1;
        } else if (const int year = CollateCompare(first_a->Year(), first_b->Year()); year != 0) {
            return year;
        }
    }
    return CollateCompare(a.Text(), b.Text());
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
        const TTreeNode* above = parent->Parent();
        order = CompareTracks(*a.Track(), *b.Track(), above == &tree_.PerformersNode(),
                              above != nullptr && above->Parent() == &tree_.PerformersNode());
    } else if (a.Track() == nullptr && b.Track() == nullptr && parent->Parent() != &tree_.Top()) {
        order = CompareInnerGroups(a, b, parent->Parent() == &tree_.AlbumsNode());
    } else if (a.Track() == nullptr && b.Track() == nullptr) {
        const TTreeNode* unknown = parent == &tree_.AlbumsNode() ? &tree_.UnknownAlbumNode()
                                                                 : &tree_.UnknownPerformerNode();
        if (&a == unknown || &b == unknown) {
            return &a == unknown;
        }
        order = CollateCompare(a.Text(), b.Text());
    } else {
        return a.Track() == nullptr;  // a performer's albums before its tracks of no album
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
