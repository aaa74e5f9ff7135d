#include "ui/queue_branch.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QScopedValueRollback>
#include <QTreeView>
#include <algorithm>
#include <iterator>
#include <unordered_set>

#include "library/model/collection_tree.h"
#include "ui/application.h"
#include "ui/collection_tree_model.h"
#include "ui/proxy_chain.h"
#include "ui/view_order.h"

namespace mp3skelno {

TQueueBranch::TQueueBranch(QTreeView& view, TCollectionTreeModel& model, TViewOrder& order,
                           TPlayControl& control, SelectQuietly select)
    : view_(view), model_(model), order_(order), control_(control), select_(std::move(select)) {
    model_.SetQueueRows([this](int row, int role) { return RowData(row, role); },
                        [this](int from, int to) {
                            RunAction([&] {
                                const int at = QueueIndexOf(from);
                                const int target = QueueIndexOf(to);
                                if (at >= 0 && target >= 0) {
                                    control_.Sequence().MoveInQueue(
                                        static_cast<std::size_t>(at),
                                        static_cast<std::size_t>(target));
                                    Done();
                                }
                            });
                        });
    model_.SetQueueDrop([this](const QModelIndex& dragged, int row) {
        RunAction([&] {
            const QModelIndex index = ThroughProxies(*view_.model(), dragged);
            if (!index.isValid()) {
                return;
            }
            // Before the entry dropped on; at the end below the last or on the branch.
            const int at = QueueIndexOf(row);
            control_.Sequence().EnqueueAt(
                order_.TracksBelow(index),
                at >= 0 ? static_cast<std::size_t>(at) : control_.Sequence().Queue().size());
            Done();
        });
    });
    // Renamed or out of reach, a queued track shows so in the branch too.
    connect(&model_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                if (!model_.ChangingQueue() && !rows_.empty() &&
                    (roles.isEmpty() || roles.contains(Qt::DisplayRole) ||
                     roles.contains(Qt::ForegroundRole))) {
                    model_.QueueDataChanged();
                }
            });
    view_.setDragEnabled(true);
    view_.setAcceptDrops(true);
    view_.setDropIndicatorShown(true);
    // Rows are dragged only within the view (the queue's and a playlist's to move, the tree's
    // into them); files dropped from outside go past the view to the window.
    view_.setDragDropMode(QAbstractItemView::InternalMove);
    view_.setDefaultDropAction(Qt::MoveAction);
    AddKey(QKeySequence(Qt::Key_Delete), &TQueueBranch::DeleteKey);
    AddKey(QKeySequence(Qt::ALT | Qt::Key_Up), &TQueueBranch::UpKey);
    AddKey(QKeySequence(Qt::ALT | Qt::Key_Down), &TQueueBranch::DownKey);
    control_.AddObserver(this);
    Sync();
}

TQueueBranch::~TQueueBranch() {
    control_.RemoveObserver(this);
    model_.SetQueueRows(nullptr, nullptr);
    model_.SetQueueDrop(nullptr);
}

void TQueueBranch::AddKey(const QKeySequence& key, void (TQueueBranch::*handler)()) {
    auto* action = new QAction(&view_);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WidgetShortcut);
    connect(action, &QAction::triggered, this, handler);
    view_.addAction(action);
}

void TQueueBranch::DeleteKey() {
    const QModelIndex current = view_.currentIndex();
    if (Holds(current)) {
        Remove(current);
    } else if (other_remove_) {
        RunAction([&] { other_remove_(current); });
    }
}

void TQueueBranch::UpKey() {
    StepKey(-1);
}

void TQueueBranch::DownKey() {
    StepKey(+1);
}

void TQueueBranch::StepKey(int step) {
    const QModelIndex current = view_.currentIndex();
    if (Holds(current)) {
        Move(current, step);
    } else if (other_move_) {
        RunAction([&] { other_move_(current, step); });
    }
}

int TQueueBranch::RowOf(const QModelIndex& index) const {
    return model_.QueueRowAt(BelowProxies(*view_.model(), index));
}

bool TQueueBranch::Holds(const QModelIndex& index) const {
    return model_.InQueue(BelowProxies(*view_.model(), index));
}

TPlace TQueueBranch::PlaceAt(const QModelIndex& index) const {
    const int row = RowOf(index);
    return row >= 0 && static_cast<std::size_t>(row) < rows_.size()
               ? rows_[static_cast<std::size_t>(row)]
               : nullptr;
}

int TQueueBranch::QueueIndexOf(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) {
        return -1;
    }
    const std::vector<TPlace>& queue = control_.Sequence().Queue();
    const auto found = std::find(queue.begin(), queue.end(), rows_[static_cast<std::size_t>(row)]);
    return found == queue.end() ? -1 : static_cast<int>(found - queue.begin());
}

void TQueueBranch::Enqueue(const QModelIndex& index, bool first) {
    if (!index.isValid() || Holds(index)) {
        return;
    }
    const QModelIndex below = BelowProxies(*view_.model(), index);
    if (model_.NodeAt(below).Parent() == &model_.NodeAt({})) {
        return;  // a branch's root: no group of its own
    }
    control_.Sequence().Enqueue(order_.TracksBelow(index), first);
    Done();
}

void TQueueBranch::Remove(const QModelIndex& index) {
    if (const int at = QueueIndexOf(RowOf(index)); at >= 0) {
        const QScopedValueRollback removing(removing_, true);
        control_.Sequence().RemoveFromQueue(static_cast<std::size_t>(at));
        Done();
    }
}

void TQueueBranch::Move(const QModelIndex& index, int step) {
    const int at = QueueIndexOf(RowOf(index));
    const int to = at + step;
    const auto size = static_cast<int>(control_.Sequence().Queue().size());
    if (at < 0 || to < 0 || to >= size) {
        return;
    }
    control_.Sequence().MoveInQueue(static_cast<std::size_t>(at), static_cast<std::size_t>(to));
    Done();
    view_.scrollTo(view_.currentIndex());
}

void TQueueBranch::Clear() {
    const QScopedValueRollback removing(removing_, true);
    control_.Sequence().ClearQueue();
    Done();
}

void TQueueBranch::Done() {
    // The player learns what now follows, the observers that the queue changed.
    control_.AnnounceChanges();
    Sync();
}

std::vector<std::string> TQueueBranch::Paths() const {
    std::vector<std::string> paths;
    for (const TPlace& place : control_.Sequence().Queue()) {
        paths.push_back(TViewOrder::TrackOf(place).Path());
    }
    return paths;
}

void TQueueBranch::Restore(const std::vector<std::string>& paths) {
    TPlaySequence& sequence = control_.Sequence();
    for (const std::string& path : paths) {
        sequence.Enqueue(order_.QuietPlaceOf(path));  // none for a file gone: not queued
    }
    Done();
}

std::unique_ptr<QMenu> TQueueBranch::MenuFor(const QModelIndex& index, QWidget& parent) {
    if (!Holds(index)) {
        return nullptr;
    }
    auto menu = std::make_unique<QMenu>(&parent);
    QAction* clear =
        menu->addAction(QCoreApplication::translate("mp3skelno::TMainForm", "Очистить очередь"));
    clear->setObjectName(QStringLiteral("ClearQueueRows"));
    // Once the menu has closed: the rows it was opened on go.
    connect(clear, &QAction::triggered, this, &TQueueBranch::Clear, Qt::QueuedConnection);
    return menu;
}

void TQueueBranch::NowPlayingChanged() {
    if (control_.State().queue_changes != synced_changes_) {
        SyncLater();
    }
}

void TQueueBranch::SyncLater() {
    if (sync_queued_) {
        return;
    }
    sync_queued_ = true;
    // The queue changes as a track starts, which may be inside the view's own signal of a new
    // current row: rows removed under it would leave the view's other listeners a stale index.
    QMetaObject::invokeMethod(
        this,
        [this] {
            sync_queued_ = false;
            Sync();
        },
        Qt::QueuedConnection);
}

void TQueueBranch::Sync() {
    const TPlaySequence& sequence = control_.Sequence();
    if (sequence.QueueChanges() == synced_changes_) {
        return;
    }
    synced_changes_ = sequence.QueueChanges();
    const std::vector<TPlace>& queue = sequence.Queue();
    const bool arrives = rows_.empty();
    std::unordered_set<const TOrderPlace*> queued;
    for (const TPlace& place : queue) {
        queued.insert(place.get());
    }
    // The entry of the current row, when it starts playing and so leaves: the selection goes
    // to its track's own row rather than to a neighbour in the branch.
    TPlace started;
    if (const TPlace current = PlaceAt(view_.currentIndex());
        current && !removing_ && !queued.contains(current.get())) {
        started = current;
    }

    // Rows whose entry left, from the last, a run at a time.
    for (int last = static_cast<int>(rows_.size()) - 1; last >= 0;) {
        if (queued.contains(rows_[static_cast<std::size_t>(last)].get())) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && !queued.contains(rows_[static_cast<std::size_t>(first - 1)].get())) {
            --first;
        }
        model_.RemoveQueueRows(first, last - first + 1, [&] {
            rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
        });
        last = first - 1;
    }

    // Then, row by row, the entry the queue has there: one shown further down moves up, new
    // ones arrive as a run.
    std::unordered_set<const TOrderPlace*> shown;
    for (const TPlace& place : rows_) {
        shown.insert(place.get());
    }
    for (std::size_t i = 0; i < queue.size(); ++i) {
        if (i < rows_.size() && rows_[i] == queue[i]) {
            continue;
        }
        if (!shown.contains(queue[i].get())) {
            std::size_t end = i + 1;
            while (end < queue.size() && !shown.contains(queue[end].get())) {
                ++end;
            }
            model_.InsertQueueRows(static_cast<int>(i), static_cast<int>(end - i), [&] {
                rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(i),
                             queue.begin() + static_cast<std::ptrdiff_t>(i),
                             queue.begin() + static_cast<std::ptrdiff_t>(end));
            });
            i = end - 1;
            continue;
        }
        const auto from =
            std::find(rows_.begin() + static_cast<std::ptrdiff_t>(i) + 1, rows_.end(), queue[i]);
        const auto at = static_cast<int>(from - rows_.begin());
        model_.MoveQueueRow(at, static_cast<int>(i), [&] {
            std::rotate(rows_.begin() + static_cast<std::ptrdiff_t>(i), from, from + 1);
        });
    }

    if (arrives && !rows_.empty()) {
        // Open, so that what was just queued is in sight.
        view_.expand(ThroughProxies(*view_.model(), model_.index(0, 0)));
    }
    if (started) {
        select_(started);
    }
    if (changed_) {
        changed_();
    }
}

QVariant TQueueBranch::RowData(int row, int role) const {
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) {
        return {};
    }
    const TPlace& place = rows_[static_cast<std::size_t>(row)];
    // As the track's own row shows it: its text, its state, the play symbol and what a screen
    // reader hears.
    if (const QModelIndex track = order_.TreeIndexOf(place); track.isValid()) {
        return model_.data(track, role);
    }
    if (role == Qt::DisplayRole) {
        const std::string_view title = TViewOrder::TrackOf(place).Title();
        return QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
    }
    return {};
}

}  // namespace mp3skelno
