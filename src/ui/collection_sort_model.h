#pragma once

#include <QSortFilterProxyModel>

#include "collection/tree_order.h"

namespace mp3skelno {

class TCollectionTreeModel;

// Sits between TCollectionTreeModel and TV1 and shows each node's children in the order a reader
// expects (TTreeOrder, as `mp3skelno-info --tree --sorted` prints them), or, turned off, in the
// order the files were found. Holds no text and no key of its own: each comparison reads the
// nodes, and a parent's children are sorted once, when the view first asks for them, then kept
// in order as rows arrive. Everything else passes through to the tree model. Starts in the order
// of finding.
class TCollectionSortModel : public QSortFilterProxyModel {
    Q_OBJECT

  public:
    TCollectionSortModel(TCollectionTreeModel& source, const TCollectionTree& tree,
                         QObject* parent = nullptr);

    // The node behind `index` of this model; the invisible top node for an invalid index.
    const TTreeNode& NodeAt(const QModelIndex& index) const;
    // Where `node` stands in this model.
    QModelIndex IndexOf(const TTreeNode& node) const;

    bool Sorted() const { return sortColumn() == 0; }
    // Rows move to the other order at once; indexes kept by the view (the current row, the open
    // nodes, the selection) follow their nodes.
    void SetSorted(bool sorted);

  protected:
    bool lessThan(const QModelIndex& source_left, const QModelIndex& source_right) const override;
    bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;

  private:
    TCollectionTreeModel& source_;
    TTreeOrder order_;
};

}  // namespace mp3skelno
