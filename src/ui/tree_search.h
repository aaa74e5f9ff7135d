#pragma once

#include <QObject>
#include <QPersistentModelIndex>
#include <vector>

class QLineEdit;
class QTreeView;

class QAction;

namespace mp3skelno {

class TCollectionSortModel;
class TTreeNode;

// The search field over TV1: what the user types filters the tree as it is typed, through the
// view's TCollectionSortModel. While a query is on, the groups shown are open (those far below
// the view as the user scrolls to them), and the user's
// own opening and folding is not kept; cleared, the groups the user had open come back
// (TTreeNode::Expanded), and the row the user chose stays chosen when it is still there. The
// queue's and the playlists' nodes, which no query filters, stay as the user left them throughout.
// Ctrl+F anywhere in the window goes to the field; Esc in it clears it and goes back to the tree.
class TTreeSearch : public QObject {
    Q_OBJECT

  public:
    // `window` takes the Ctrl+F shortcut; the field, the view and the model outlive this.
    TTreeSearch(QLineEdit& field, QTreeView& view, TCollectionSortModel& model, QWidget& window);

    // A query is on: what is open in the view is the search's doing, not the user's.
    bool Active() const;
    // The search is moving the view's current row itself (back to the chosen row, or off a
    // hidden one): the window should not take it for the user's choice.
    bool Changing() const;
    // A group opened or folded in the view now is the user's doing, to be kept for the user:
    // no query is on, and the search is not folding and opening the view itself.
    bool UsersFolding() const { return !Active() && !Changing(); }
    // Opens the nodes the user left open (TTreeNode::Expanded).
    void ExpandStoredNodes();
    // Ctrl+F, the window's key to the field; the window shows it in a menu.
    QAction& FindAction() { return *find_; }

  public slots:
    // Ctrl+F: to the field, its text selected, so that typing replaces the query.
    void Focus();
    // Esc in the field: no query, and back to the tree.
    void ClearAndLeave();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void QueryChanged(const QString& text);
    void ExpandStoredBelow(const TTreeNode& node);
    // The queue's and the playlists' nodes that are open: the query leaves them as they are.
    std::vector<QPersistentModelIndex> OpenInOwnBranches() const;
    void OpenInOwnBranchesBelow(const QModelIndex& parent,
                                std::vector<QPersistentModelIndex>& open) const;
    // Whether every group above `index` is open: the row is in sight as the user left the tree.
    bool ShownByTheUsersTree(const QModelIndex& index) const;
    // Opens the groups the query left from the top of the view to a few screens below what is
    // in sight, at once or once the events of this turn are done.
    void OpenGroupsInSight();
    void OpenShownGroups();
    // Opens the groups below `parent`, in the order shown, while `budget` rows remain.
    void OpenGroupsBelow(const QModelIndex& parent, int& budget);

    QLineEdit& field_;
    QAction* find_ = nullptr;  // a child of the field
    QTreeView& view_;
    TCollectionSortModel& model_;
    // The row the user chose, below the view's proxies (proxy_chain.h): hidden by a query, it
    // has no place in the view until the query lets it back.
    QPersistentModelIndex chosen_;
    bool changing_ = false;  // the search moves the view's current row itself
    bool open_queued_ = false;
};

}  // namespace mp3skelno
