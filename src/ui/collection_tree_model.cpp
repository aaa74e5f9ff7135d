#include "ui/collection_tree_model.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QMimeData>
#include <QLocale>
#include <QPalette>
#include <QStyle>
#include <algorithm>
#include <limits>

#include "metadata/audio_info.h"
#include "ui/application.h"

namespace mp3skelno {
namespace {

// A queue row dragged within the branch: its row, as text.
constexpr char kQueueRowType[] = "application/x-mp3skelno-queue-row";

// What NodeAt gives for the queue's rows: no track, no children, no parent.
const TTreeNode& NoNode() {
    static const TTreeNode none;
    return none;
}

bool OutOfReach(const TTreeNode& node) {
    return node.Track() != nullptr && node.Track()->Unavailable();
}

// The fixed nodes' texts as the collection keeps them (TCollectionTree::FixedText), listed for
// the translation files: they are translated only where they are shown.
[[maybe_unused]] constexpr const char* kFixedNodeTexts[] = {
    QT_TRANSLATE_NOOP("TCollectionTree", "Альбомы"),
    QT_TRANSLATE_NOOP("TCollectionTree", "Неивестные"),
    QT_TRANSLATE_NOOP("TCollectionTree", "Испольнители и группы"),
    QT_TRANSLATE_NOOP("TCollectionTree", "Неисвестные"),
    QT_TRANSLATE_NOOP("TCollectionTree", "Папки"),
};

}  // namespace

TCollectionTreeModel::TCollectionTreeModel(TCollectionTree& tree, QObject* parent)
    : QAbstractItemModel(parent),
      tree_(tree),
      playing_icon_(QApplication::style()->standardIcon(QStyle::SP_MediaPlay)) {
    tree_.AddObserver(this);
}

TCollectionTreeModel::~TCollectionTreeModel() {
    tree_.RemoveObserver(this);
}

const TTreeNode& TCollectionTreeModel::NodeAt(const QModelIndex& index) const {
    if (!index.isValid()) {
        return tree_.Top();
    }
    if (InQueue(index)) {
        return NoNode();
    }
    return *static_cast<const TTreeNode*>(index.constInternalPointer());
}

int TCollectionTreeModel::RowOf(const TTreeNode& node) const {
    return node.Parent() == &tree_.Top() ? node.Row() + TopOffset() : node.Row();
}

QModelIndex TCollectionTreeModel::IndexOf(const TTreeNode& node) const {
    if (&node == &tree_.Top() || node.Parent() == nullptr) {
        return {};
    }
    return createIndex(RowOf(node), 0, &node);
}

QModelIndex TCollectionTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0 || (parent.isValid() && parent.column() != 0)) {
        return {};
    }
    if (!parent.isValid() && row == 0 && queue_rows_ > 0) {
        return createIndex(0, 0, &branch_tag_);
    }
    if (IsQueueBranch(parent)) {
        return row < queue_rows_ ? createIndex(row, 0, &row_tag_) : QModelIndex();
    }
    if (InQueue(parent)) {
        return {};
    }
    const TTreeNode& node = NodeAt(parent);
    const int tree_row = TreeRow(row, parent);
    if (static_cast<std::size_t>(tree_row) >= node.Children().size()) {
        return {};
    }
    return createIndex(row, 0, node.Children()[static_cast<std::size_t>(tree_row)].get());
}

QModelIndex TCollectionTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || IsQueueBranch(child)) {
        return {};
    }
    if (QueueRowAt(child) >= 0) {
        return createIndex(0, 0, &branch_tag_);
    }
    const TTreeNode* parent = NodeAt(child).Parent();
    return parent == nullptr ? QModelIndex() : IndexOf(*parent);
}

int TCollectionTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() != 0) {
        return 0;
    }
    if (IsQueueBranch(parent)) {
        return queue_rows_;
    }
    if (InQueue(parent)) {
        return 0;
    }
    const int rows = static_cast<int>(NodeAt(parent).Children().size());
    return parent.isValid() ? rows : rows + TopOffset();
}

int TCollectionTreeModel::TreeRow(int row, const QModelIndex& parent) const {
    return parent.isValid() ? row : row - TopOffset();
}

int TCollectionTreeModel::QueueRowAt(const QModelIndex& index) const {
    return index.isValid() && index.model() == this && index.constInternalPointer() == &row_tag_
               ? index.row()
               : -1;
}

bool TCollectionTreeModel::IsQueueBranch(const QModelIndex& index) const {
    return index.isValid() && index.model() == this && index.constInternalPointer() == &branch_tag_;
}

bool TCollectionTreeModel::InQueue(const QModelIndex& index) const {
    return IsQueueBranch(index) || QueueRowAt(index) >= 0;
}

QModelIndex TCollectionTreeModel::QueueRowIndex(int row) const {
    return row >= 0 && row < queue_rows_ ? createIndex(row, 0, &row_tag_) : QModelIndex();
}

void TCollectionTreeModel::SetQueueRows(std::function<QVariant(int row, int role)> data,
                                        std::function<void(int from, int to)> move) {
    queue_data_ = std::move(data);
    queue_move_ = std::move(move);
}

void TCollectionTreeModel::InsertQueueRows(int first, int count,
                                           const std::function<void()>& change) {
    if (count <= 0) {
        return;
    }
    ++changing_queue_;
    if (queue_rows_ == 0) {
        // The branch arrives with its rows.
        beginInsertRows({}, 0, 0);
        change();
        queue_rows_ = count;
        endInsertRows();
    } else {
        beginInsertRows(createIndex(0, 0, &branch_tag_), first, first + count - 1);
        change();
        queue_rows_ += count;
        endInsertRows();
    }
    --changing_queue_;
}

void TCollectionTreeModel::RemoveQueueRows(int first, int count,
                                           const std::function<void()>& change) {
    if (count <= 0) {
        return;
    }
    ++changing_queue_;
    emit RowsLeaving();
    if (count >= queue_rows_) {
        beginRemoveRows({}, 0, 0);
        change();
        queue_rows_ = 0;
        endRemoveRows();
    } else {
        beginRemoveRows(createIndex(0, 0, &branch_tag_), first, first + count - 1);
        change();
        queue_rows_ -= count;
        endRemoveRows();
    }
    emit RowsLeft();
    --changing_queue_;
}

void TCollectionTreeModel::MoveQueueRow(int from, int to, const std::function<void()>& change) {
    if (from == to || from < 0 || to < 0 || from >= queue_rows_ || to >= queue_rows_) {
        return;
    }
    ++changing_queue_;
    emit RowsLeaving();
    const QModelIndex branch = createIndex(0, 0, &branch_tag_);
    // Qt names the row the moved one goes before, counted before the move.
    beginMoveRows(branch, from, from, branch, to > from ? to + 1 : to);
    change();
    endMoveRows();
    emit RowsLeft();
    --changing_queue_;
}

void TCollectionTreeModel::QueueDataChanged() {
    if (queue_rows_ > 0) {
        ++changing_queue_;
        emit dataChanged(QueueRowIndex(0), QueueRowIndex(queue_rows_ - 1));
        --changing_queue_;
    }
}

int TCollectionTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

bool TCollectionTreeModel::hasChildren(const QModelIndex& parent) const {
    return rowCount(parent) > 0;
}

QVariant TCollectionTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    if (IsQueueBranch(index)) {
        return role == Qt::DisplayRole ? tr("Очередь") : QVariant();
    }
    if (const int row = QueueRowAt(index); row >= 0) {
        return queue_data_ && role != Qt::EditRole ? queue_data_(row, role) : QVariant();
    }
    const TTreeNode& node = NodeAt(index);
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return ShownText(node);
        case Qt::ForegroundRole:
            // The row stays enabled: it can still be selected, renamed and shown in the panel.
            if (OutOfReach(node)) {
                return QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text);
            }
            return {};
        case Qt::DecorationRole:
            // Every row of TV1 is drawn bold already: a bold face would mark nothing. A symbol
            // beside the text is no part of it, so sorting, the search and a rename never see it.
            if (Playing(node)) {
                return playing_icon_;
            }
            return {};
        case Qt::ToolTipRole:
            if (QString tip = TrackToolTip(node); !tip.isEmpty()) {
                return tip;
            }
            return {};
        case Qt::AccessibleDescriptionRole:
            if (Playing(node)) {
                // What the symbol shows, said first: the row's text is what a reader hears
                // before it.
                const QString description = TrackDescription(node);
                return description.isEmpty() ? PlayingText()
                                             : PlayingText() + QStringLiteral(", ") + description;
            }
            return TrackDescription(node);
        default:
            return {};
    }
}

bool TCollectionTreeModel::Playing(const TTreeNode& node) const {
    return !playing_file_.empty() && node.Track() != nullptr &&
           node.Track()->FileName() == playing_file_;
}

QString TCollectionTreeModel::PlayingText() {
    return tr("сейчас играет");
}

QString TCollectionTreeModel::TrackDescription(const TTreeNode& node) {
    // What a screen reader says after the row's text: the performer, which the album branch
    // does not show, and the playing time. Read from the frames when asked, a few kilobytes of
    // one file for the row the reader is on; a file out of reach is not touched.
    const TTrackEntry* track = node.Track();
    if (track == nullptr) {
        return {};
    }
    const std::string_view artist = track->Artist();
    QString text = QString::fromUtf8(artist.data(), static_cast<qsizetype>(artist.size()));
    std::string length;
    if (!track->Unavailable()) {
        try {
            length = TrackLengthText(std::string(track->FileName()));
        } catch (const std::exception&) {
            // No length for a file that cannot be read now; the performer is still worth saying.
        }
    }
    if (!length.empty()) {
        if (!text.isEmpty()) {
            text += QStringLiteral(", ");
        }
        text += QString::fromStdString(length);
    }
    return text;
}

QString TCollectionTreeModel::TrackToolTip(const TTreeNode& node) {
    const TTrackEntry* track = node.Track();
    if (track == nullptr) {
        return {};
    }
    QStringList lines;
    if (track->Unavailable()) {
        lines << tr("Файл недоступен: его диск отключён или папка не читается");
    }
    const TPlayStats stats = track->Stats();
    const auto date = [](std::int64_t seconds) {
        return QLocale().toString(QDateTime::fromSecsSinceEpoch(seconds), QLocale::ShortFormat);
    };
    if (stats.Plays > 0) {
        lines << tr("Сыграно: %n раз", nullptr,
                    static_cast<int>(
                        std::min<std::uint32_t>(stats.Plays, std::numeric_limits<int>::max())));
    }
    if (stats.LastPlayed > 0) {
        lines << tr("Последний раз: %1").arg(date(stats.LastPlayed));
    }
    if (stats.Added > 0) {
        lines << tr("Добавлено: %1").arg(date(stats.Added));
    }
    return lines.join(QLatin1Char('\n'));
}

QString TCollectionTreeModel::ShownText(const TTreeNode& node) const {
    const std::string_view text = node.Text();
    // A fixed node the user renamed shows the user's text, in any language.
    if (const std::string_view key = tree_.FixedText(node); !key.empty() && text == key) {
        return QCoreApplication::translate("TCollectionTree", std::string(key).c_str());
    }
    if (const int disc = tree_.DiscGroupNumber(node); disc > 0) {
        return tr("Диск %1").arg(disc);
    }
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void TCollectionTreeModel::SetPlayingFile(std::string path) {
    if (path == playing_file_) {
        return;
    }
    std::swap(playing_file_, path);
    TellPlayingChanged(path);
    TellPlayingChanged(playing_file_);
    QueueDataChanged();  // a queued copy of the track is marked as its row is
}

void TCollectionTreeModel::TellPlayingChanged(std::string_view path) {
    if (path.empty()) {
        return;
    }
    for (const TTreeNode* node : tree_.TrackNodesOf(path)) {
        const QModelIndex index = IndexOf(*node);
        emit dataChanged(index, index, {Qt::DecorationRole, Qt::AccessibleDescriptionRole});
    }
}

bool TCollectionTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || InQueue(index)) {
        return false;
    }
    // TextChanged tells the views; storing the new text can fail (a full disk), which the error
    // box reports while the rename stands.
    const TTreeNode& node = NodeAt(index);
    if ((!tree_.FixedText(node).empty() || tree_.DiscGroupNumber(node) > 0) &&
        value.toString() == ShownText(node)) {
        // A fixed node or a disc group left as the edit box showed it, translated, keeps the text
        // it is stored by.
        return true;
    }
    bool renamed = true;
    RunAction([&] { renamed = tree_.RenameNode(node, value.toString().toStdString()); });
    return renamed;
}

Qt::ItemFlags TCollectionTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    if (IsQueueBranch(index)) {
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
    }
    if (QueueRowAt(index) >= 0) {
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled |
               Qt::ItemIsDropEnabled;
    }
    // The folder branch shows the file system's names, which a rename here could not change.
    if (TCollectionTree::InFolderBranch(NodeAt(index))) {
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

QStringList TCollectionTreeModel::mimeTypes() const {
    return {QLatin1String(kQueueRowType)};
}

QMimeData* TCollectionTreeModel::mimeData(const QModelIndexList& indexes) const {
    // One queue row at a time: the tree's own rows do not move by dragging.
    if (indexes.size() != 1 || QueueRowAt(indexes.front()) < 0) {
        return nullptr;
    }
    auto* data = new QMimeData;
    data->setData(QLatin1String(kQueueRowType), QByteArray::number(indexes.front().row()));
    return data;
}

bool TCollectionTreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int, int,
                                           const QModelIndex& parent) const {
    return data != nullptr && action == Qt::MoveAction &&
           data->hasFormat(QLatin1String(kQueueRowType)) && InQueue(parent);
}

bool TCollectionTreeModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row,
                                        int column, const QModelIndex& parent) {
    if (!canDropMimeData(data, action, row, column, parent) || !queue_move_) {
        return false;
    }
    bool number = false;
    const int from = data->data(QLatin1String(kQueueRowType)).toInt(&number);
    if (!number || from < 0 || from >= queue_rows_) {
        return false;
    }
    int to = 0;
    if (const int onto = QueueRowAt(parent); onto >= 0) {
        to = onto;  // dropped on a row: takes its place
    } else if (row < 0 || row >= queue_rows_) {
        to = queue_rows_ - 1;  // on the branch, or below its last row
    } else {
        to = row > from ? row - 1 : row;  // between rows: before the one at `row`
    }
    if (to != from) {
        queue_move_(from, to);
    }
    // The queue moved the row itself: nothing for the view to remove after the drop.
    return false;
}

void TCollectionTreeModel::BeginAppend(const TTreeNode& parent, int first, int last) {
    const int offset = &parent == &tree_.Top() ? TopOffset() : 0;
    beginInsertRows(IndexOf(parent), first + offset, last + offset);
}

void TCollectionTreeModel::EndAppend() {
    endInsertRows();
}

void TCollectionTreeModel::BeginRemove(const TTreeNode& parent, int first, int last) {
    emit RowsLeaving();
    const int offset = &parent == &tree_.Top() ? TopOffset() : 0;
    beginRemoveRows(IndexOf(parent), first + offset, last + offset);
}

void TCollectionTreeModel::EndRemove() {
    endRemoveRows();
    emit RowsLeft();
}

void TCollectionTreeModel::BeginMove(const TTreeNode& from, int row, const TTreeNode& to,
                                     int to_row) {
    emit RowsLeaving();
    const int from_offset = &from == &tree_.Top() ? TopOffset() : 0;
    const int to_offset = &to == &tree_.Top() ? TopOffset() : 0;
    beginMoveRows(IndexOf(from), row + from_offset, row + from_offset, IndexOf(to),
                  to_row + to_offset);
}

void TCollectionTreeModel::EndMove() {
    endMoveRows();
    emit RowsLeft();
}

void TCollectionTreeModel::TextChanged(const TTreeNode& node) {
    const QModelIndex index = IndexOf(node);
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
}

void TCollectionTreeModel::TrackStateChanged(const TTreeNode& node) {
    const QModelIndex index = IndexOf(node);
    emit dataChanged(index, index, {Qt::ForegroundRole, Qt::ToolTipRole});
}

}  // namespace mp3skelno
