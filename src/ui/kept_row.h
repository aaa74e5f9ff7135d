#pragma once

#include <QPersistentModelIndex>
#include <QPointer>
#include <string>

class QAbstractItemView;

namespace mp3skelno {

class TCollectionTree;
class TCollectionTreeModel;

// The row the user chose in a view of the collection tree, kept through a change that regroups
// the tree: a track node that moves stays chosen where it went (Qt's persistent indexes follow
// a move), a track node made anew gives way to its file's node in the same branch, and a group
// that the change empties, and so removes, gives way to the group its first track went to in the
// same branch (as deep as the chosen one), where the view would fall back on a neighbour.
class TKeptRow {
  public:
    // Notes `view`'s current row. Its model is TCollectionTreeModel, or proxies over it
    // (proxy_chain.h).
    TKeptRow(QAbstractItemView& view, const TCollectionTree& tree);

    // Makes the row current again where the change left it, and scrolls to it. Nothing when it
    // is gone with no track to follow, or hidden by a proxy.
    void Restore();

  private:
    QPointer<QAbstractItemView> view_;
    const TCollectionTree& tree_;
    // The model below the proxies, which outlives this; and the row in its terms (its model()
    // is null once the row is gone).
    const TCollectionTreeModel* model_ = nullptr;
    QPersistentModelIndex chosen_;
    int branch_ = -1;         // the row of the chosen node's root
    int depth_ = 0;           // how far below its root the chosen node stands
    bool is_track_ = false;   // the chosen node is a track node
    std::string track_file_;  // the chosen track's file, or the first file below a chosen group
};

}  // namespace mp3skelno
