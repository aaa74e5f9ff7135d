#pragma once

#include <QModelIndex>
#include <QObject>
#include <functional>
#include <string>

#include "library/model/track_entry.h"
#include "play/play_order.h"

class QAbstractItemModel;

namespace mp3skelno {

class TCollectionTree;
class TCollectionTreeModel;

// The play order of the tracks a view shows: the neighbouring track row of the same parent, so
// that Next, Previous and playing on go through what the view shows, in its order and without
// what it leaves out. A place keeps its row below the view's proxies (proxy_chain.h), so a row a
// filter hides keeps its place and is back when the filter lets it, and the track's entry, so the
// track stays known when its row goes.
class TViewOrder : public QObject, public TPlayOrder {
    Q_OBJECT

  public:
    // `view_model` is the view's, over `tree_model` through proxies; every index given to the
    // order or given by it is one of the view's. `reveal` clears what hides a track asked for
    // by its file (the search).
    TViewOrder(QAbstractItemModel& view_model, TCollectionTreeModel& tree_model,
               const TCollectionTree& tree, std::function<void()> reveal);

    // The place of the track row `index`; none for a group or a branch.
    TPlace PlaceAt(const QModelIndex& index) const;
    // A place with no neighbours for `track`, a file shown on its own.
    static TPlace LoosePlace(TTrackEntry track);
    // Where `place` stands in the view now; invalid for none, a loose file or a row hidden.
    QModelIndex IndexOf(const TPlace& place) const;
    // The track at `place`; no track for none.
    static const TTrackEntry& TrackOf(const TPlace& place);

    // TPlayOrder
    TPlace After(const TPlace& place) const override;
    TPlace Before(const TPlace& place) const override;
    bool Same(const TPlace& a, const TPlace& b) const override;
    TTrackInfo Track(const TPlace& place) const override;
    std::string PlayablePath(const TPlace& place) const override;
    TPlace Find(const std::string& path) override;

  signals:
    // Rows arrived, left, moved or were filtered out: places may have other neighbours.
    void Changed();

  private:
    TPlace Neighbour(const TPlace& place, int step) const;

    QAbstractItemModel& view_model_;
    TCollectionTreeModel& tree_model_;
    const TCollectionTree& tree_;
    std::function<void()> reveal_;
};

}  // namespace mp3skelno
