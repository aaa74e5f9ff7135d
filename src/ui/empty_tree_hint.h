#pragma once

#include <QObject>

class QLabel;
class QTreeView;

namespace mp3skelno {

class TCollectionTree;

// What TV1 says while the collection holds no track: a grey line below the fixed rows, no node
// of the tree, that tells a new user how to start. Gone once a track is in the tree, back when
// the collection is emptied.
class TEmptyTreeHint : public QObject {
    Q_OBJECT

  public:
    // The view shows `tree` (through any proxies); both outlive this.
    TEmptyTreeHint(QTreeView& view, const TCollectionTree& tree);

    const QLabel& Label() const { return *label_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool TreeEmpty() const;
    // Once the view has laid out this turn's changes: shown or hidden, below the last row.
    void FollowLater();
    void Follow();

    QTreeView& view_;
    const TCollectionTree& tree_;
    // The view's viewport, kept from the start: the filter still sees its events while the view
    // is being destroyed, when asking the view for it is no longer safe.
    QObject* viewport_;
    QLabel* label_;  // a child of the viewport
    bool queued_ = false;
};

}  // namespace mp3skelno
