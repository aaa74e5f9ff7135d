#include "ui/view_order.h"

#include <QAbstractItemModel>
#include <QPersistentModelIndex>
#include <memory>
#include <utility>

#include "library/model/collection_tree.h"
#include "ui/collection_tree_model.h"
#include "ui/proxy_chain.h"

namespace mp3skelno {
namespace {

struct TViewPlace : TOrderPlace {
    TViewPlace(const QModelIndex& below, TTrackEntry entry) : row(below), track(std::move(entry)) {}

    QPersistentModelIndex row;  // below the proxies; invalid for a loose file
    TTrackEntry track;          // shares its state with the collection's entry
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
    const TTrackEntry* track = tree_model_.NodeAt(below).Track();
    if (track == nullptr) {
        return nullptr;
    }
    return std::make_shared<const TViewPlace>(below, *track);
}

TPlace TViewOrder::LoosePlace(TTrackEntry track) {
    return std::make_shared<const TViewPlace>(QModelIndex(), std::move(track));
}

QModelIndex TViewOrder::IndexOf(const TPlace& place) const {
    if (!place) {
        return {};
    }
    return ThroughProxies(view_model_, ViewPlace(place)->row);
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
    const QModelIndex neighbour = from.sibling(from.row() + step, 0);
    if (!neighbour.isValid()) {
        return nullptr;
    }
    return PlaceAt(neighbour);
}

TPlace TViewOrder::After(const TPlace& place) const {
    return Neighbour(place, +1);
}

TPlace TViewOrder::Before(const TPlace& place) const {
    return Neighbour(place, -1);
}

bool TViewOrder::Same(const TPlace& a, const TPlace& b) const {
    const QPersistentModelIndex none;
    return (a ? ViewPlace(a)->row : none) == (b ? ViewPlace(b)->row : none);
}

TTrackInfo TViewOrder::Track(const TPlace& place) const {
    const TTrackEntry& track = TrackOf(place);
    if (!track || track.FileName().empty()) {
        return {};
    }
    return {std::string(track.FileName()), std::string(track.Title()), std::string(track.Artist()),
            std::string(track.Album())};
}

std::string TViewOrder::PlayablePath(const TPlace& place) const {
    const TTrackEntry& track = TrackOf(place);
    if (!track || track.Unavailable()) {
        return {};
    }
    return std::string(track.FileName());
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
