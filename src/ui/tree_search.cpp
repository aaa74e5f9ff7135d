#include "ui/tree_search.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QToolButton>
#include <QTreeView>

#include "ui/collection_sort_model.h"
#include "ui/proxy_chain.h"

namespace mp3skelno {
namespace {

// Groups are opened while a query is on as far down as this many screens below the top shown:
// opening every group a one-letter query keeps would lay out most of the collection at each
// keystroke. The rest open as the user scrolls to them.
constexpr int kScreensOpened = 3;

}  // namespace

TTreeSearch::TTreeSearch(QLineEdit& field, QTreeView& view, TCollectionSortModel& model,
                         QWidget& window)
    : field_(field), view_(view), model_(model) {
    field_.setClearButtonEnabled(true);
    for (auto* clear : field_.findChildren<QToolButton*>()) {
        clear->setAccessibleName(tr("Очистить поиск"));
    }
    field_.installEventFilter(this);
    connect(&field_, &QLineEdit::textChanged, this, &TTreeSearch::QueryChanged);

    find_ = new QAction(&field_);
    find_->setObjectName(QStringLiteral("FindItem"));
    find_->setShortcut(QKeySequence::Find);
    find_->setShortcutContext(Qt::WindowShortcut);
    connect(find_, &QAction::triggered, this, &TTreeSearch::Focus);
    window.addAction(find_);

    // The row the user chooses, not one the view falls back on as rows leave.
    connect(view_.selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (!changing_ && !model_.Leaving()) {
                    chosen_ = BelowProxies(model_, current);
                }
            });
    // Groups that arrive while a query is on (an add, a refresh) are open like the others, and
    // so are those the user scrolls to.
    connect(&model_, &QAbstractItemModel::rowsInserted, this, &TTreeSearch::OpenShownGroups);
    connect(view_.verticalScrollBar(), &QScrollBar::valueChanged, this,
            &TTreeSearch::OpenShownGroups);
}

bool TTreeSearch::Active() const {
    return model_.Filtering();
}

bool TTreeSearch::Changing() const {
    return changing_;
}

void TTreeSearch::ExpandStoredNodes() {
    ExpandStoredBelow(model_.NodeAt({}));
}

void TTreeSearch::ExpandStoredBelow(const TTreeNode& node) {
    // The tree's own flags, not the view's rows: a branch of ten thousand groups has a handful
    // open, and only those are looked up in the view.
    for (const auto& child : node.Children()) {
        if (child->Expanded()) {
            view_.expand(model_.IndexOf(*child));
            ExpandStoredBelow(*child);
        }
    }
}

void TTreeSearch::Focus() {
    field_.setFocus(Qt::ShortcutFocusReason);
    field_.selectAll();
}

void TTreeSearch::ClearAndLeave() {
    field_.clear();
    view_.setFocus(Qt::OtherFocusReason);
}

bool TTreeSearch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &field_ && event->type() == QEvent::FocusIn) {
        model_.PrepareFilter();  // the user is about to type
    }
    if (watched == &field_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        ClearAndLeave();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void TTreeSearch::QueryChanged(const QString& text) {
    if (!Active() && text.trimmed().isEmpty()) {
        return;  // blanks typed into an empty field
    }
    const QScopedValueRollback changing(changing_, true);
    const std::vector<QPersistentModelIndex> own_open = OpenInOwnBranches();
    // Folded before the rows change: rows that leave or come back under open groups cost the
    // view a walk over every row it shows, once per group. Then opened again: the search's
    // groups while a query is on, the user's own after. None of it is the user's folding
    // (UsersFolding), the first letter's folding of the user's groups least of all.
    view_.collapseAll();
    model_.SetFilter(text);
    if (Active()) {
        OpenGroupsInSight();
    } else {
        ExpandStoredNodes();
    }
    // Shown whole whatever the query, they never moved: open again what was open.
    for (const QPersistentModelIndex& open : own_open) {
        view_.expand(open);
    }
    const QModelIndex chosen = ThroughProxies(model_, chosen_);
    if (chosen != view_.currentIndex()) {
        // Hidden, it is not chosen in the view: nothing else is either.
        view_.setCurrentIndex(chosen);
    }
    // Scrolling to a row opens the groups above it: while a query is on they are the search's;
    // after it, a group the user folded over the chosen row stays folded, as does the queue's or
    // a playlist's at any time.
    if (chosen.isValid() &&
        ((Active() && !model_.InOwnBranch(chosen)) || ShownByTheUsersTree(chosen))) {
        view_.scrollTo(chosen);
    }
}

std::vector<QPersistentModelIndex> TTreeSearch::OpenInOwnBranches() const {
    std::vector<QPersistentModelIndex> open;
    // The branches stand at the top level, first and last; only their nodes are looked at.
    for (int row = 0; row < model_.rowCount(); ++row) {
        if (const QModelIndex top = model_.index(row, 0); model_.InOwnBranch(top)) {
            if (view_.isExpanded(top)) {
                open.emplace_back(top);
                OpenInOwnBranchesBelow(top, open);
            }
        }
    }
    return open;
}

void TTreeSearch::OpenInOwnBranchesBelow(const QModelIndex& parent,
                                         std::vector<QPersistentModelIndex>& open) const {
    for (int row = 0; row < model_.rowCount(parent); ++row) {
        if (const QModelIndex child = model_.index(row, 0, parent); view_.isExpanded(child)) {
            open.emplace_back(child);
            OpenInOwnBranchesBelow(child, open);
        }
    }
}

bool TTreeSearch::ShownByTheUsersTree(const QModelIndex& index) const {
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) {
        if (!view_.isExpanded(up)) {
            return false;
        }
    }
    return true;
}

void TTreeSearch::OpenGroupsInSight() {
    const int row_height = std::max(1, view_.sizeHintForRow(0));
    const int page = std::max(1, view_.viewport()->height() / row_height);
    int top = view_.verticalScrollBar()->value();
    if (view_.verticalScrollMode() == QAbstractItemView::ScrollPerPixel) {
        top /= row_height;
    }
    int budget = top + kScreensOpened * page;
    OpenGroupsBelow({}, budget);
}

void TTreeSearch::OpenGroupsBelow(const QModelIndex& parent, int& budget) {
    const int rows = model_.rowCount(parent);
    for (int row = 0; row < rows && budget > 0; ++row) {
        --budget;
        const QModelIndex child = model_.index(row, 0, parent);
        if (!model_.hasChildren(child) || model_.InOwnBranch(child)) {
            continue;  // the queue and the playlists stay as the user left them
        }
        if (!view_.isExpanded(child)) {
            view_.expand(child);
        }
        OpenGroupsBelow(child, budget);
    }
}

void TTreeSearch::OpenShownGroups() {
    if (open_queued_ || !Active()) {
        return;
    }
    open_queued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            open_queued_ = false;
            if (Active()) {
                OpenGroupsInSight();
            }
        },
        Qt::QueuedConnection);
}

}  // namespace mp3skelno
