#pragma once

#include <QModelIndex>
#include <QObject>
#include <functional>
#include <string>
#include <vector>

#include "library/model/track_entry.h"
#include "play/play_order.h"

class QAbstractItemModel;

namespace mp3skelno {

class TCollectionTree;
class TCollectionTreeModel;

// The play order of the tracks a view shows, so that Next, Previous and playing on go through
// what the view shows, in its order and without what it leaves out. A track's neighbours are the
// track rows before and after it, depth first, within the group that hangs from its branch's
// root: an album goes on through its discs, a performer through its albums and then its loose
// tracks, and never into the next album or performer. In the folder branch a track steps within
// its own folder only: a folder's subfolders are other albums. A place keeps its row below the
// view's proxies (proxy_chain.h), so a row a filter hides keeps its place and is back when the
// filter lets it, and the track's entry, so the track stays known when its row goes.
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
    // The places of the track rows at and below `index`, in the view's order, depth first: a
    // group's tracks as the view shows them.
    std::vector<TPlace> TracksBelow(const QModelIndex& index) const;
    // The place of the file's track in the album branch, found without revealing anything or
    // moving the selection; none when the tree holds no such file.
    TPlace QuietPlaceOf(const std::string& path) const;
    // Where `place` stands in the tree model, below the proxies; invalid for none, a loose file
    // or a row gone.
    QModelIndex TreeIndexOf(const TPlace& place) const;

    // TPlayOrder
    TPlace After(const TPlace& place) const override;
    TPlace Before(const TPlace& place) const override;
    bool Same(const TPlace& a, const TPlace& b) const override;
    TTrackInfo Track(const TPlace& place) const override;
    std::string PlayablePath(const TPlace& place) const override;
    TPlace Find(const std::string& path) override;

    // The tree's groups were made anew (TCollection::SetGrouping): a place whose row went with
    // them finds its track's new row in the same branch, once, when next asked.
    void Regrouped() {
        ++regroups_;
        emit Changed();
    }

  signals:
    // Rows arrived, left, moved or were filtered out: places may have other neighbours.
    void Changed();

  private:
    TPlace Neighbour(const TPlace& place, int step) const;
    // The place's row below the proxies, found again after a regroup took it.
    QModelIndex RowOf(const TPlace& place) const;
    bool IsTrack(const QModelIndex& index) const;
    // The first (step +1) or last (-1) track row at or below `index` in the view.
    QModelIndex EdgeTrack(const QModelIndex& index, int step) const;

    QAbstractItemModel& view_model_;
    TCollectionTreeModel& tree_model_;
    const TCollectionTree& tree_;
    std::function<void()> reveal_;
    unsigned regroups_ = 0;
};

}  // namespace mp3skelno
