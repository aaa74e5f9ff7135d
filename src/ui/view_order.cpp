#include "ui/view_order.h"

#include <QAbstractItemModel>
#include <QPersistentModelIndex>
#include <functional>
#include <memory>
#include <utility>

#include "library/model/collection_tree.h"
#include "ui/collection_tree_model.h"
#include "ui/proxy_chain.h"

namespace mp3skelno {
namespace {

int BranchOf(const TTreeNode& node) {
    const TTreeNode* at = &node;
    while (at->Parent() != nullptr && at->Parent()->Parent() != nullptr) {
        at = at->Parent();
    }
    return at->Parent() == nullptr ? -1 : at->Row();
}

// The branch of a playlist's entry, which steps within its playlist.
constexpr int kPlaylistBranch = -2;

struct TViewPlace : TOrderPlace {
    // `branch` as BranchOf: the tree's own rows, whatever stands above them in the view.
    TViewPlace(const QModelIndex& below, TTrackEntry entry, int branch, unsigned regroups)
        : row(below), track(std::move(entry)), branch(branch), regroups(regroups) {}

    // Below the proxies; invalid for a loose file. Found again after a regroup, which makes the
    // tree's groups and track nodes anew.
    mutable QPersistentModelIndex row;
    // Shares its state with the collection's entry; renewed from the row (RowOf) when the
    // file's entry is another now, as after a move.
    mutable TTrackEntry track;
    int branch;                 // the row of its root; -1 for a loose file, or kPlaylistBranch
    mutable unsigned regroups;  // TViewOrder's count of regroups when the row was last looked for
};

const TViewPlace* ViewPlace(const TPlace& place) {
    return static_cast<const TViewPlace*>(place.get());
}

}  // namespace

TViewOrder::TViewOrder(QAbstractItemModel& view_model, TCollectionTreeModel& tree_model,
                       const TCollectionTree& tree, std::function<void()> reveal)
    : view_model_(view_model), tree_model_(tree_model), tree_(tree), reveal_(std::move(reveal)) {
    connect(&view_model_, &QAbstractItemModel::rowsInserted, this, &TViewOrder::Changed);
    connect(&view_model_, &QAbstractItemModel::rowsRemoved, this, &TViewOrder::Changed);
    connect(&view_model_, &QAbstractItemModel::rowsMoved, this, &TViewOrder::Changed);
    connect(&view_model_, &QAbstractItemModel::layoutChanged, this, &TViewOrder::Changed);
    connect(&view_model_, &QAbstractItemModel::modelReset, this, &TViewOrder::Changed);
}

TPlace TViewOrder::PlaceAt(const QModelIndex& index) const {
    const QModelIndex below = BelowProxies(view_model_, index);
    if (const TTrackEntry* entry = tree_model_.EntryTrack(below)) {
        return std::make_shared<const TViewPlace>(below, *entry, kPlaylistBranch, regroups_);
    }
    const TTrackEntry* track = tree_model_.NodeAt(below).Track();
    if (track == nullptr) {
        return nullptr;
    }
    return std::make_shared<const TViewPlace>(below, *track, BranchOf(tree_model_.NodeAt(below)),
                                              regroups_);
}

TPlace TViewOrder::LoosePlace(TTrackEntry track) {
    return std::make_shared<const TViewPlace>(QModelIndex(), std::move(track), -1, 0);
}

std::vector<TPlace> TViewOrder::TracksBelow(const QModelIndex& index) const {
    std::vector<TPlace> places;
    const std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& at) {
        if (TPlace place = PlaceAt(at)) {
            places.push_back(std::move(place));
            return;
        }
        const int rows = view_model_.rowCount(at);
        for (int i = 0; i < rows; ++i) {
            walk(view_model_.index(i, 0, at));
        }
    };
    if (index.isValid()) {
        walk(index);
    }
    return places;
}

TPlace TViewOrder::QuietPlaceOf(const std::string& path) const {
    const TTreeNode* node = tree_.AlbumTrackOf(path);
    if (node == nullptr) {
        return nullptr;
    }
    return std::make_shared<const TViewPlace>(tree_model_.IndexOf(*node), *node->Track(),
                                              BranchOf(*node), regroups_);
}

QModelIndex TViewOrder::TreeIndexOf(const TPlace& place) const {
    return RowOf(place);
}

QModelIndex TViewOrder::RowOf(const TPlace& place) const {
    if (!place) {
        return {};
    }
    const TViewPlace& at = *ViewPlace(place);
    // An entry of a playlist is no node of the tree: a regroup leaves it where it is.
    if (!at.row.isValid() && at.branch >= 0 && at.regroups != regroups_) {
        // A walk over the tree, once a regroup for the shown and the playing place: a file is
        // in each branch once, so its node there is the place's track.
        at.regroups = regroups_;
        for (const TTreeNode* node : tree_.TrackNodesOf(at.track.Path())) {
            if (BranchOf(*node) == at.branch) {
                at.row = tree_model_.IndexOf(*node);
                break;
            }
        }
    }
    if (at.row.isValid()) {
        // A file found moved keeps its row, whose entry names the file where it is now: what
        // plays, the play symbol and a regroup's search above go by the new path.
        const TTrackEntry* now = tree_model_.NodeAt(at.row).Track();
        if (now == nullptr) {
            now = tree_model_.EntryTrack(at.row);
        }
        if (now != nullptr && now->Identity() != at.track.Identity()) {
            at.track = *now;
        }
    }
    return at.row;
}

QModelIndex TViewOrder::IndexOf(const TPlace& place) const {
    return ThroughProxies(view_model_, RowOf(place));
}

bool TViewOrder::IsTrack(const QModelIndex& index) const {
    const QModelIndex below = BelowProxies(view_model_, index);
    return tree_model_.NodeAt(below).Track() != nullptr || tree_model_.EntryTrack(below) != nullptr;
}

QModelIndex TViewOrder::EdgeTrack(const QModelIndex& index, int step) const {
    if (IsTrack(index)) {
        return index;
    }
    // A group the filter emptied, or one with no tracks of its own, is stepped over.
    const int rows = view_model_.rowCount(index);
    for (int i = 0; i < rows; ++i) {
        const QModelIndex found =
            EdgeTrack(view_model_.index(step > 0 ? i : rows - 1 - i, 0, index), step);
        if (found.isValid()) {
            return found;
        }
    }
    return {};
}

const TTrackEntry& TViewOrder::TrackOf(const TPlace& place) {
    static const TTrackEntry kNone;
    return place ? ViewPlace(place)->track : kNone;
}

TPlace TViewOrder::Neighbour(const TPlace& place, int step) const {
    const QModelIndex from = IndexOf(place);
    if (!from.isValid()) {
        return nullptr;
    }
    // The group the track steps within: its folder in the folder branch, else the album's or
    // performer's group, the child of the branch's root (a playlist, for its entries). A folder's
    // subfolders are stepped over.
    const bool in_folders =
        TCollectionTree::InFolderBranch(tree_model_.NodeAt(BelowProxies(view_model_, from)));
    QModelIndex within = from.parent();
    while (!in_folders && within.parent().isValid() && within.parent().parent().isValid()) {
        within = within.parent();
    }
    for (QModelIndex at = from; at.isValid() && at != within; at = at.parent()) {
        // The rows after (or before) `at` among its siblings, each searched depth first.
        for (QModelIndex next = at.sibling(at.row() + step, 0); next.isValid();
             next = next.sibling(next.row() + step, 0)) {
            const QModelIndex track =
                in_folders ? (IsTrack(next) ? next : QModelIndex()) : EdgeTrack(next, step);
            if (track.isValid()) {
                return PlaceAt(track);
            }
        }
    }
    return nullptr;
}

TPlace TViewOrder::After(const TPlace& place) const {
    return Neighbour(place, +1);
}

TPlace TViewOrder::Before(const TPlace& place) const {
    return Neighbour(place, -1);
}

bool TViewOrder::Same(const TPlace& a, const TPlace& b) const {
    return RowOf(a) == RowOf(b);
}

TTrackInfo TViewOrder::Track(const TPlace& place) const {
    RowOf(place);  // the file's entry as the tree holds it now
    const TTrackEntry& track = TrackOf(place);
    std::string path = track.Path();
    if (path.empty()) {
        return {};
    }
    return {std::move(path), std::string(track.Title()), std::string(track.Artist()),
            std::string(track.Album())};
}

std::string TViewOrder::PlayablePath(const TPlace& place) const {
    RowOf(place);  // the file's entry as the tree holds it now
    const TTrackEntry& track = TrackOf(place);
    if (!track || track.Unavailable()) {
        return {};
    }
    return track.Path();
}

TPlace TViewOrder::Find(const std::string& path) {
    const TTreeNode* node = tree_.AlbumTrackOf(path);
    if (node == nullptr) {
        return nullptr;
    }
    const QModelIndex below = tree_model_.IndexOf(*node);
    if (!ThroughProxies(view_model_, below).isValid() && reveal_) {
        // The user asked for this very track: a query that hides it gives way.
        reveal_();
    }
    if (!ThroughProxies(view_model_, below).isValid()) {
        return nullptr;
    }
    return PlaceAt(ThroughProxies(view_model_, below));
}

}  // namespace mp3skelno
