#pragma once

#include <QModelIndex>
#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "play/play_control.h"

class QAction;
class QMenu;
class QTreeView;
class QWidget;

namespace mp3skelno {

class TCollectionTreeModel;
class TViewOrder;

// The play queue in the window: the "Очередь" branch at the top of the view, one row per queued
// track shown as its track row is, in the queue's order; and the commands that fill and order
// it. The queue itself is the play control's (TPlaySequence::Queue); the branch follows its
// changes as row inserts, removals and moves, so that the view keeps its selection. Delete
// removes the current entry, Alt+Up and Alt+Down move it, and so does a drag within the branch.
class TQueueBranch : public QObject, private TNowPlayingObserver {
    Q_OBJECT

  public:
    // Makes `place` the view's current row without taking it for the user's choice.
    using SelectQuietly = std::function<void(const TPlace& place)>;

    // `view` shows `model` through proxies; all outlive the branch.
    TQueueBranch(QTreeView& view, TCollectionTreeModel& model, TViewOrder& order,
                 TPlayControl& control, SelectQuietly select);
    ~TQueueBranch() override;
    TQueueBranch(const TQueueBranch&) = delete;
    TQueueBranch& operator=(const TQueueBranch&) = delete;

    // Whether the view's `index` is the branch's node or one of its rows.
    bool Holds(const QModelIndex& index) const;
    // The queue's entry behind the view's `index`; none for any other row.
    TPlace PlaceAt(const QModelIndex& index) const;

    // "Играть следующим" (`first`) and "Добавить в очередь": the track at the view's `index`, or
    // every track of the group there in the group's order. Nothing for a branch's root or the
    // queue's own rows.
    void Enqueue(const QModelIndex& index, bool first);
    // The entry at the view's `index` leaves the queue, or moves `step` places.
    void Remove(const QModelIndex& index);
    void Move(const QModelIndex& index, int step);
    // "Очистить очередь".
    void Clear();

    // The queue's files in order, to be kept across a restart.
    std::vector<std::string> Paths() const;
    // Queues the files at `paths` after the collection opened: each file the tree holds at its
    // album track's place, found without moving the selection; a file it no longer holds is
    // dropped, as a queue entry that could not show what it plays.
    void Restore(const std::vector<std::string>& paths);

    // "Очистить очередь" in the branch's context menu; null for rows that are not the queue's.
    std::unique_ptr<QMenu> MenuFor(const QModelIndex& index, QWidget& parent);

    // The rows beside the queue's that the same keys order (a playlist's): asked with the view's
    // current row when it is not the queue's; each answers whether the row was its.
    void SetOtherRows(std::function<bool(const QModelIndex&)> remove,
                      std::function<bool(const QModelIndex&, int step)> move) {
        other_remove_ = std::move(remove);
        other_move_ = std::move(move);
    }

    // For a handler of the queue's changes (keeping it): called after each.
    void SetChanged(std::function<void()> changed) { changed_ = std::move(changed); }

  private:
    void NowPlayingChanged() override;
    // Brings the branch's rows to the queue as it is now; after the event loop's turn when the
    // queue changed under a signal of the view.
    void SyncLater();
    void Sync();
    QVariant RowData(int row, int role) const;
    int RowOf(const QModelIndex& index) const;
    // The queue's index of the branch's row `row`; -1 when it is no longer queued.
    int QueueIndexOf(int row) const;
    void AddKey(const QKeySequence& key, void (TQueueBranch::*handler)());
    void DeleteKey();
    void UpKey();
    void DownKey();
    void StepKey(int step);
    void Done();

    QTreeView& view_;
    TCollectionTreeModel& model_;
    TViewOrder& order_;
    TPlayControl& control_;
    SelectQuietly select_;
    std::function<void()> changed_;
    std::function<bool(const QModelIndex&)> other_remove_;
    std::function<bool(const QModelIndex&, int)> other_move_;
    // The entries as the branch shows them, row by row.
    std::vector<TPlace> rows_;
    unsigned synced_changes_ = 0;
    bool sync_queued_ = false;
    bool removing_ = false;  // the user removes the entry: the selection stays in the branch
};

}  // namespace mp3skelno
