#pragma once

#include <QSortFilterProxyModel>
#include <QString>
#include <memory>

#include "library/search/track_filter.h"
#include "library/search/tree_filter.h"
#include "library/search/tree_order.h"

namespace mp3skelno {

class TCollectionTreeModel;

// Sits between TCollectionTreeModel and TV1 and shows each node's children in the order a reader
// expects (TTreeOrder, as `mp3skelno-info --tree --sorted` prints them), or, turned off, in the
// order the files were found; and, while the search field holds a query, only the part of the
// tree it finds (TTreeFilter, as `--filter` prints it). Holds no text and no key of its own:
// each comparison reads the nodes, and a parent's children are sorted once, when the view first
// asks for them, then kept in order as rows arrive. Everything else passes through to the tree
// model. Starts in the order of finding, unfiltered. The play queue's branch stays first and whole.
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

    // A node of the queue's or the playlists' branch: no query hides or finds anything in
    // them, so they stay open or folded as the user left them whatever the query.
    bool InOwnBranch(const QModelIndex& index) const;

    // Shows only what `query` finds (TTrackFilter's rules) and the groups holding it; an empty
    // query shows everything. Rows leave and come back as row removals and inserts, so the
    // indexes of rows that stay, and the open nodes among them, stay too. The tree may change
    // while a query is on: what it finds follows.
    void SetFilter(const QString& query);
    bool Filtering() const { return filter_ != nullptr; }
    // A play was counted: a query on the plays or the day last played is asked again; no
    // other query reads what changed.
    void PlaysCounted();
    // Lays the tree out for a query to come, so that the first letter typed costs no more than
    // the others; kept until the tree changes.
    void PrepareFilter();
    // Rows are leaving or moving, in the tree or by the query: the view's current row may change
    // meanwhile without the user choosing anything.
    bool Leaving() const { return leaving_ != 0; }

    // Without a query, the tree's own answer: the proxy's would sort a folded node's children
    // (a branch's thousands of groups) only to draw its arrow.
    bool hasChildren(const QModelIndex& parent = {}) const override;

  protected:
    bool lessThan(const QModelIndex& source_left, const QModelIndex& source_right) const override;
    bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;

  private:
    // The tree changed: what the query keeps is asked again, now for the rows it asks about,
    // and once the change is over for every row shown (a group hidden so far may hold a new
    // track that the query finds).
    void TreeChanged();
    // Refilter once the change under way is over, however many changes come meanwhile.
    void QueueRefilter();
    // Asks the query of the rows shown again, the view's current row held as leaving.
    void Refilter();

    TCollectionTreeModel& source_;
    const TCollectionTree& tree_;
    TTreeOrder order_;
    std::string query_;
    std::unique_ptr<TTrackFilter> filter_;  // null: no query
    // The tree laid out for the query, and what filter_ keeps of it; null when the tree has
    // changed since, to be laid out again when first asked.
    mutable std::unique_ptr<TTreeFilter> kept_;
    bool refilter_queued_ = false;
    int leaving_ = 0;  // the tree's removals and moves, and the query's own
};

}  // namespace mp3skelno
