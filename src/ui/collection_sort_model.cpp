#include "ui/collection_sort_model.h"

#include <algorithm>
#include <string_view>

#include "ui/collection_tree_model.h"

namespace mp3skelno {
namespace {

// True when every track `longer` finds is one `shorter` found: letters typed after the query.
// A colon, quote or dash typed may turn a word into a prefix, a phrase or a range, which can
// find more, so a query grown by one of them is asked of every track.
bool Narrows(std::string_view shorter, std::string_view longer) {
    return !shorter.empty() && longer.starts_with(shorter) &&
           longer.substr(shorter.size()).find_first_of(":\"-") == std::string_view::npos;
}

}  // namespace

TCollectionSortModel::TCollectionSortModel(TCollectionTreeModel& source,
                                           const TCollectionTree& tree, QObject* parent)
    : QSortFilterProxyModel(parent), source_(source), tree_(tree), order_(tree) {
    // Before the proxy's own connections, so that what the query keeps is stale before the
    // proxy asks about new rows.
    for (const auto signal :
         {&QAbstractItemModel::rowsAboutToBeInserted, &QAbstractItemModel::rowsInserted,
          &QAbstractItemModel::rowsAboutToBeRemoved, &QAbstractItemModel::rowsRemoved}) {
        connect(&source_, signal, this, &TCollectionSortModel::TreeChanged);
    }
    connect(&source_, &QAbstractItemModel::rowsAboutToBeMoved, this,
            &TCollectionSortModel::TreeChanged);
    connect(&source_, &QAbstractItemModel::rowsMoved, this, &TCollectionSortModel::TreeChanged);
    // A refreshed track's texts may be found or not now; the mark of the track playing changes
    // nothing a query reads, and lays nothing out again at each change of track.
    connect(&source_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                const auto marks_only = [](int role) {
                    return role == Qt::DecorationRole || role == Qt::AccessibleDescriptionRole;
                };
                if (roles.isEmpty() || !std::all_of(roles.begin(), roles.end(), marks_only)) {
                    TreeChanged();
                }
            });
    connect(&source_, &QAbstractItemModel::modelAboutToBeReset, this,
            &TCollectionSortModel::TreeChanged);
    connect(&source_, &TCollectionTreeModel::RowsLeaving, this, [this] { ++leaving_; });
    connect(&source_, &TCollectionTreeModel::RowsLeft, this, [this] { --leaving_; });
    setSourceModel(&source_);
    // Rows that arrive or are renamed take their place in the order; the proxy finds it by a
    // binary search among their siblings, which are already in order.
    setDynamicSortFilter(true);
}

const TTreeNode& TCollectionSortModel::NodeAt(const QModelIndex& index) const {
    return source_.NodeAt(mapToSource(index));
}

QModelIndex TCollectionSortModel::IndexOf(const TTreeNode& node) const {
    return mapFromSource(source_.IndexOf(node));
}

bool TCollectionSortModel::InOwnBranch(const QModelIndex& index) const {
    const QModelIndex source = mapToSource(index);
    return source_.InQueue(source) || source_.InPlaylists(source);
}

void TCollectionSortModel::SetSorted(bool sorted) {
    if (sorted != Sorted()) {
        // Column -1 is the source's own order.
        sort(sorted ? 0 : -1);
    }
}

void TCollectionSortModel::SetFilter(const QString& query) {
    std::string text = query.trimmed().toStdString();
    if (text == query_) {
        return;
    }
    auto filter = std::make_unique<TTrackFilter>(text);
    if (filter->Empty()) {
        filter.reset();
    }
    if (!filter && !filter_) {
        query_ = std::move(text);
        return;  // a blank typed into an empty field
    }
    const bool narrowing = filter && filter_ && kept_ && Narrows(query_, text);
    query_ = std::move(text);
    filter_ = std::move(filter);
    if (filter_ && kept_) {
        kept_->Apply(*filter_, narrowing);
    }
    Refilter();
}

void TCollectionSortModel::Refilter() {
    ++leaving_;
    invalidateRowsFilter();
    --leaving_;
}

void TCollectionSortModel::PrepareFilter() {
    if (!kept_) {
        kept_ = std::make_unique<TTreeFilter>(tree_);
    }
}

void TCollectionSortModel::PlaysCounted() {
    if (!filter_ || !filter_->ReadsPlays()) {
        return;
    }
    // A count changes no node: the tree laid out stays, and only its files are asked again,
    // which costs a small part of laying it out.
    if (kept_) {
        kept_->Apply(*filter_);
    }
    QueueRefilter();
}

void TCollectionSortModel::TreeChanged() {
    if (source_.ChangingQueue()) {
        return;  // the queue's branch is no part of the tree the query reads
    }
    kept_.reset();  // its nodes may be gone
    QueueRefilter();
}

void TCollectionSortModel::QueueRefilter() {
    if (!filter_ || refilter_queued_) {
        return;
    }
    refilter_queued_ = true;
    // After the change and the proxy's own handling of it; many changes in a row (an add's
    // batches, a refresh's updates) are taken in one go.
    QMetaObject::invokeMethod(
        this,
        [this] {
            refilter_queued_ = false;
            if (filter_) {
                Refilter();
            }
        },
        Qt::QueuedConnection);
}

bool TCollectionSortModel::hasChildren(const QModelIndex& parent) const {
    if (!filter_ && parent.isValid()) {
        return source_.hasChildren(mapToSource(parent));  // no query keeps every row
    }
    return QSortFilterProxyModel::hasChildren(parent);
}

bool TCollectionSortModel::lessThan(const QModelIndex& source_left,
                                    const QModelIndex& source_right) const {
    // The queue's branch stands first, its rows in the queue's order.
    if (source_.IsQueueBranch(source_left) || source_.IsQueueBranch(source_right)) {
        return source_.IsQueueBranch(source_left);
    }
    // The playlists' branch stands last, its playlists and their entries in the user's order.
    if (source_.IsPlaylistsBranch(source_left) || source_.IsPlaylistsBranch(source_right)) {
        return source_.IsPlaylistsBranch(source_right);
    }
    if (source_.QueueRowAt(source_left) >= 0 || source_.InPlaylists(source_left)) {
        return source_left.row() < source_right.row();
    }
    return order_.Before(source_.NodeAt(source_left), source_.NodeAt(source_right));
}

bool TCollectionSortModel::filterAcceptsRow(int source_row,
                                            const QModelIndex& source_parent) const {
    if (!filter_) {
        return true;  // not a text read: an empty query asks nothing of the rows
    }
    // The queue and the playlists play as they stand whatever the query finds: their branches
    // show all of them.
    if (source_.InQueue(source_parent) || source_.InPlaylists(source_parent)) {
        return true;
    }
    if (const QModelIndex row = source_.index(source_row, 0, source_parent);
        source_.IsQueueBranch(row) || source_.IsPlaylistsBranch(row)) {
        return true;
    }
    if (!kept_) {
        kept_ = std::make_unique<TTreeFilter>(tree_, *filter_);
    }
    return kept_->KeepsChild(source_.NodeAt(source_parent),
                             source_.TreeRow(source_row, source_parent));
}

}  // namespace mp3skelno
