#include "ui/empty_tree_hint.h"

#include <QEvent>
#include <QLabel>
#include <QTreeView>
#include <algorithm>

#include "library/model/collection_tree.h"

namespace mp3skelno {
namespace {

constexpr int kMarginPx = 6;  // from the last row and the viewport's sides

}  // namespace

TEmptyTreeHint::TEmptyTreeHint(QTreeView& view, const TCollectionTree& tree)
    : QObject(&view),
      view_(view),
      tree_(tree),
      viewport_(view.viewport()),
      label_(new QLabel(view.viewport())) {
    label_->setObjectName(QStringLiteral("EmptyTreeHint"));
    label_->setText(tr("Нажмите F3, чтобы добавить музыку"));
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    // Clicks and the wheel reach the tree below it; it is no row to choose.
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    label_->setFocusPolicy(Qt::NoFocus);
    // Grey as the search field's "Поиск" is: words standing in for what is not there yet.
    label_->setForegroundRole(QPalette::PlaceholderText);
    QFont font = label_->font();
    font.setBold(false);  // the tree's rows are bold; the hint is not one of them
    label_->setFont(font);

    viewport_->installEventFilter(this);
    const QAbstractItemModel* model = view_.model();
    for (const auto signal :
         {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(model, signal, this, &TEmptyTreeHint::FollowLater);
    }
    connect(model, &QAbstractItemModel::layoutChanged, this, &TEmptyTreeHint::FollowLater);
    connect(model, &QAbstractItemModel::modelReset, this, &TEmptyTreeHint::FollowLater);
    connect(&view_, &QTreeView::expanded, this, &TEmptyTreeHint::FollowLater);
    connect(&view_, &QTreeView::collapsed, this, &TEmptyTreeHint::FollowLater);
    Follow();
}

bool TEmptyTreeHint::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport_ && event->type() == QEvent::Resize) {
        FollowLater();
    }
    return QObject::eventFilter(watched, event);
}

bool TEmptyTreeHint::TreeEmpty() const {
    // Every track has a node in the album branch: under its album, or under the unknown one.
    const TTreeNode& albums = tree_.AlbumsNode();
    return albums.Children().size() <= 1 && tree_.UnknownAlbumNode().Children().empty();
}

void TEmptyTreeHint::FollowLater() {
    if (queued_) {
        return;
    }
    queued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            queued_ = false;
            Follow();
        },
        Qt::QueuedConnection);
}

void TEmptyTreeHint::Follow() {
    if (!TreeEmpty()) {
        label_->hide();
        return;
    }
    // An empty tree has a handful of rows: the fixed ones, perhaps open.
    int below_rows = 0;
    for (QModelIndex row = view_.model()->index(0, 0); row.isValid(); row = view_.indexBelow(row)) {
        below_rows = std::max(below_rows, view_.visualRect(row).bottom() + 1);
    }
    const int width = std::max(0, view_.viewport()->width() - 2 * kMarginPx);
    label_->setGeometry(kMarginPx, below_rows + kMarginPx, width, label_->heightForWidth(width));
    label_->show();
}

}  // namespace mp3skelno
