#include "ui/collection_sort_model.h"

#include "ui/collection_tree_model.h"

namespace mp3skelno {

TCollectionSortModel::TCollectionSortModel(TCollectionTreeModel& source,
                                           const TCollectionTree& tree, QObject* parent)
    : QSortFilterProxyModel(parent), source_(source), order_(tree) {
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

void TCollectionSortModel::SetSorted(bool sorted) {
    if (sorted != Sorted()) {
        // Column -1 is the source's own order.
        sort(sorted ? 0 : -1);
    }
}

bool TCollectionSortModel::lessThan(const QModelIndex& source_left,
                                    const QModelIndex& source_right) const {
    return order_.Before(source_.NodeAt(source_left), source_.NodeAt(source_right));
}

bool TCollectionSortModel::filterAcceptsRow(int, const QModelIndex&) const {
    // Every row is shown; answering here keeps the proxy from reading each row's text to match
    // it against an empty filter.
    return true;
}

}  // namespace mp3skelno
