#include "ui/collection_tree_model.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QLocale>
#include <QMimeData>
#include <QPalette>
#include <QStyle>
#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "metadata/audio_info.h"
#include "ui/application.h"
#include "ui/panel_reads.h"

namespace mp3skelno {
namespace {

// How long a playing time's read may take before its file counts as not answering.
constexpr int kLengthWaitMs = 2000;
// Playing times kept for descriptions; past this they are read again.
constexpr std::size_t kLengthsKept = 1024;

// A queue row dragged within the branch: its row, as text.
constexpr char kQueueRowType[] = "application/x-mp3skelno-queue-row";
// A playlist's entry dragged within its playlist: "list row", as text.
constexpr char kEntryRowType[] = "application/x-mp3skelno-playlist-row";
// A track or a group of the tree dragged to the queue or a playlist: the process's id, then the
// rows from the top down to it, as text. Only this process's drags are taken.
constexpr char kTreeRowType[] = "application/x-mp3skelno-tree-row";

// Where a row dragged from `from` goes among `rows` rows, dropped on the row `onto` (-1: none) or
// between rows before `row` (-1, or `rows`: below the last).
int DropPlace(int from, int onto, int row, int rows) {
    if (onto >= 0) {
        return onto;  // dropped on a row: takes its place
    }
    if (row < 0 || row >= rows) {
        return rows - 1;  // on the branch, or below its last row
    }
    return row > from ? row - 1 : row;  // between rows: before the one at `row`
}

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
      playing_icon_(QApplication::style()->standardIcon(QStyle::SP_MediaPlay)),
      read_length_([](const std::string& path) { return TrackLengthText(path); }),
      // One read at a time: a screen reader walking down the tree reads where it stops.
      length_reads_(std::make_unique<TPanelReads>(*this, 1)) {
    length_wait_.setSingleShot(true);
    length_wait_.setInterval(kLengthWaitMs);
    connect(&length_wait_, &QTimer::timeout, this, [this] {
        // The file does not answer: it is described without its time, not asked again on every
        // look (its read still answers when it can), and the next row's read goes on.
        length_reads_->WriteOffRunning();
        lengths_.emplace(std::move(length_asked_), std::string());
        length_asked_.clear();
    });
    tree_.AddObserver(this);
}

TCollectionTreeModel::~TCollectionTreeModel() {
    tree_.RemoveObserver(this);
}

const TTreeNode& TCollectionTreeModel::NodeAt(const QModelIndex& index) const {
    if (!index.isValid()) {
        return tree_.Top();
    }
    if (InQueue(index) || InPlaylists(index)) {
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
    if (!parent.isValid() && row == PlaylistsRow()) {
        return PlaylistsBranchIndex();
    }
    if (IsPlaylistsBranch(parent)) {
        return PlaylistIndex(row);
    }
    if (const int list = PlaylistAt(parent); list >= 0) {
        return EntryIndex(list, row);
    }
    if (InPlaylists(parent)) {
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
    if (IsPlaylistsBranch(child)) {
        return {};
    }
    if (PlaylistAt(child) >= 0) {
        return PlaylistsBranchIndex();
    }
    if (const auto [list, row] = EntryAt(child); list >= 0) {
        return PlaylistIndex(list);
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
    if (IsPlaylistsBranch(parent)) {
        return Playlists();
    }
    if (const int list = PlaylistAt(parent); list >= 0) {
        return lists_[static_cast<std::size_t>(list)]->entries;
    }
    if (InPlaylists(parent)) {
        return 0;
    }
    const int rows = static_cast<int>(NodeAt(parent).Children().size());
    return parent.isValid() ? rows : rows + TopOffset() + (lists_.empty() ? 0 : 1);
}

int TCollectionTreeModel::PlaylistsRow() const {
    return lists_.empty() ? -1 : TopOffset() + static_cast<int>(tree_.Top().Children().size());
}

QModelIndex TCollectionTreeModel::PlaylistsBranchIndex() const {
    return lists_.empty() ? QModelIndex() : createIndex(PlaylistsRow(), 0, &playlists_tag_);
}

int TCollectionTreeModel::ListOfNode(const void* pointer) const {
    for (std::size_t i = 0; i < lists_.size(); ++i) {
        if (pointer == &lists_[i]->node) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int TCollectionTreeModel::ListOfEntry(const void* pointer) const {
    for (std::size_t i = 0; i < lists_.size(); ++i) {
        if (pointer == &lists_[i]->entry) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool TCollectionTreeModel::IsPlaylistsBranch(const QModelIndex& index) const {
    return index.isValid() && index.model() == this &&
           index.constInternalPointer() == &playlists_tag_;
}

int TCollectionTreeModel::PlaylistAt(const QModelIndex& index) const {
    return index.isValid() && index.model() == this ? ListOfNode(index.constInternalPointer()) : -1;
}

std::pair<int, int> TCollectionTreeModel::EntryAt(const QModelIndex& index) const {
    const int list =
        index.isValid() && index.model() == this ? ListOfEntry(index.constInternalPointer()) : -1;
    return list < 0 ? std::pair(-1, -1) : std::pair(list, index.row());
}

bool TCollectionTreeModel::InPlaylists(const QModelIndex& index) const {
    return IsPlaylistsBranch(index) || PlaylistAt(index) >= 0 || EntryAt(index).first >= 0;
}

QModelIndex TCollectionTreeModel::PlaylistIndex(int list) const {
    return list >= 0 && list < Playlists()
               ? createIndex(list, 0, &lists_[static_cast<std::size_t>(list)]->node)
               : QModelIndex();
}

QModelIndex TCollectionTreeModel::EntryIndex(int list, int row) const {
    if (list < 0 || list >= Playlists()) {
        return {};
    }
    TListTags& tags = *lists_[static_cast<std::size_t>(list)];
    return row >= 0 && row < tags.entries ? createIndex(row, 0, &tags.entry) : QModelIndex();
}

const TTrackEntry* TCollectionTreeModel::EntryTrack(const QModelIndex& index) const {
    const auto [list, row] = EntryAt(index);
    return list >= 0 && playlist_rows_ != nullptr ? playlist_rows_->EntryTrack(list, row) : nullptr;
}

void TCollectionTreeModel::InsertPlaylists(int first, const std::vector<int>& entries,
                                           const std::function<void()>& change) {
    const auto count = static_cast<int>(entries.size());
    if (count == 0 || first < 0 || first > Playlists()) {
        return;
    }
    const auto insert = [&] {
        change();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            auto tags = std::make_unique<TListTags>();
            tags->entries = entries[i];
            lists_.insert(lists_.begin() + first + static_cast<std::ptrdiff_t>(i), std::move(tags));
        }
    };
    ++changing_queue_;
    if (lists_.empty()) {
        // The branch arrives with its playlists.
        const int row = TopOffset() + static_cast<int>(tree_.Top().Children().size());
        beginInsertRows({}, row, row);
        insert();
        endInsertRows();
    } else {
        beginInsertRows(PlaylistsBranchIndex(), first, first + count - 1);
        insert();
        endInsertRows();
    }
    --changing_queue_;
}

void TCollectionTreeModel::RemovePlaylists(int first, int count,
                                           const std::function<void()>& change) {
    if (count <= 0 || first < 0 || first + count > Playlists()) {
        return;
    }
    ++changing_queue_;
    emit RowsLeaving();
    const bool all = count == Playlists();
    if (all) {
        beginRemoveRows({}, PlaylistsRow(), PlaylistsRow());
    } else {
        beginRemoveRows(PlaylistsBranchIndex(), first, first + count - 1);
    }
    change();
    lists_.erase(lists_.begin() + first, lists_.begin() + first + count);
    endRemoveRows();
    emit RowsLeft();
    --changing_queue_;
}

void TCollectionTreeModel::InsertEntries(int list, int first, int count,
                                         const std::function<void()>& change) {
    if (count <= 0 || list < 0 || list >= Playlists()) {
        return;
    }
    TListTags& tags = *lists_[static_cast<std::size_t>(list)];
    ++changing_queue_;
    beginInsertRows(PlaylistIndex(list), first, first + count - 1);
    change();
    tags.entries += count;
    endInsertRows();
    --changing_queue_;
}

void TCollectionTreeModel::RemoveEntries(int list, int first, int count,
                                         const std::function<void()>& change) {
    if (count <= 0 || list < 0 || list >= Playlists()) {
        return;
    }
    TListTags& tags = *lists_[static_cast<std::size_t>(list)];
    ++changing_queue_;
    emit RowsLeaving();
    beginRemoveRows(PlaylistIndex(list), first, first + count - 1);
    change();
    tags.entries -= count;
    endRemoveRows();
    emit RowsLeft();
    --changing_queue_;
}

void TCollectionTreeModel::MoveEntry(int list, int from, int to,
                                     const std::function<void()>& change) {
    if (list < 0 || list >= Playlists()) {
        return;
    }
    const int rows = lists_[static_cast<std::size_t>(list)]->entries;
    if (from == to || from < 0 || to < 0 || from >= rows || to >= rows) {
        return;
    }
    ++changing_queue_;
    emit RowsLeaving();
    const QModelIndex node = PlaylistIndex(list);
    beginMoveRows(node, from, from, node, to > from ? to + 1 : to);
    change();
    endMoveRows();
    emit RowsLeft();
    --changing_queue_;
}

void TCollectionTreeModel::PlaylistDataChanged(int list) {
    if (list < 0 || list >= Playlists()) {
        return;
    }
    ++changing_queue_;
    const QModelIndex node = PlaylistIndex(list);
    emit dataChanged(node, node);
    if (const int rows = lists_[static_cast<std::size_t>(list)]->entries; rows > 0) {
        emit dataChanged(EntryIndex(list, 0), EntryIndex(list, rows - 1));
    }
    --changing_queue_;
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
    if (IsPlaylistsBranch(index)) {
        return role == Qt::DisplayRole ? tr("Плейлисты") : QVariant();
    }
    if (const int list = PlaylistAt(index); list >= 0) {
        return playlist_rows_ != nullptr && (role == Qt::DisplayRole || role == Qt::EditRole)
                   ? QVariant(playlist_rows_->PlaylistName(list))
                   : QVariant();
    }
    if (const auto [list, row] = EntryAt(index); list >= 0) {
        return playlist_rows_ != nullptr && role != Qt::EditRole
                   ? playlist_rows_->EntryData(list, row, role)
                   : QVariant();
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
           node.Track()->HasPath(playing_file_);
}

QString TCollectionTreeModel::PlayingText() {
    return tr("сейчас играет");
}

QString TCollectionTreeModel::TrackDescription(const TTreeNode& node) const {
    // What a screen reader says after the row's text: the performer, which the album branch
    // does not show, and the playing time. Read from the frames when first asked, a few
    // kilobytes of one file for the row the reader is on; a file out of reach is not touched.
    const TTrackEntry* track = node.Track();
    if (track == nullptr) {
        return {};
    }
    const std::string_view artist = track->Artist();
    QString text = QString::fromUtf8(artist.data(), static_cast<qsizetype>(artist.size()));
    std::string length;
    if (!track->Unavailable()) {
        const std::string path = track->Path();
        if (const auto known = lengths_.find(path); known != lengths_.end()) {
            length = known->second;
        } else {
            RequestLength(path);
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

void TCollectionTreeModel::RequestLength(const std::string& path) const {
    if (path == length_asked_) {
        return;
    }
    length_asked_ = path;
    // The answer runs later, from the event loop, where the model is no longer being read.
    auto* self = const_cast<TCollectionTreeModel*>(this);
    length_reads_->Run([self, path, read = read_length_]() -> TPanelReads::TAnswer {
        std::string length;
        try {
            length = read(path);
        } catch (const std::exception&) {
            // No length for a file that cannot be read now; the performer is still worth saying.
        }
        return [self, path, length = std::move(length)]() mutable {
            self->LengthRead(path, std::move(length));
        };
    });
    length_wait_.start();
}

void TCollectionTreeModel::LengthRead(const std::string& path, std::string length) {
    if (path == length_asked_) {
        length_asked_.clear();
        length_wait_.stop();
    }
    if (lengths_.size() >= kLengthsKept) {
        lengths_.clear();  // a few kilobytes read again, against a map that grows with each row
    }
    lengths_[path] = std::move(length);
    for (const TTreeNode* node : tree_.TrackNodesOf(path)) {
        const QModelIndex index = IndexOf(*node);
        emit dataChanged(index, index, {Qt::AccessibleDescriptionRole});
    }
    QueueDataChanged();  // a queued copy of the track is described as its row is
    for (int list = 0; list < Playlists(); ++list) {
        PlaylistDataChanged(list);
    }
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
    for (int list = 0; list < Playlists(); ++list) {
        PlaylistDataChanged(list);  // and an entry of it
    }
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
    if (const int list = PlaylistAt(index); list >= 0 && role == Qt::EditRole) {
        bool renamed = false;
        RunAction([&] {
            renamed = playlist_rows_ != nullptr &&
                      playlist_rows_->RenamePlaylist(list, value.toString().trimmed());
        });
        return renamed;
    }
    if (!index.isValid() || role != Qt::EditRole || InQueue(index) || InPlaylists(index)) {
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
    if (QueueRowAt(index) >= 0 || EntryAt(index).first >= 0) {
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled |
               Qt::ItemIsDropEnabled;
    }
    if (IsPlaylistsBranch(index)) {
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }
    if (PlaylistAt(index) >= 0) {
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable |
               Qt::ItemIsDropEnabled;
    }
    const Qt::ItemFlags dragged = DraggableTreeRow(index) ? Qt::ItemIsDragEnabled : Qt::NoItemFlags;
    // The folder branch shows the file system's names, which a rename here could not change.
    if (TCollectionTree::InFolderBranch(NodeAt(index))) {
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | dragged;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | dragged;
}

bool TCollectionTreeModel::DraggableTreeRow(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this || InQueue(index) || InPlaylists(index)) {
        return false;
    }
    const TTreeNode* parent = NodeAt(index).Parent();
    return parent != nullptr && parent != &tree_.Top();
}

QModelIndex TCollectionTreeModel::DraggedTreeRow(const QMimeData& data) const {
    const QList<QByteArray> parts = data.data(QLatin1String(kTreeRowType)).split(' ');
    bool number = false;
    if (parts.size() < 2 || parts[0].toLongLong(&number) != QCoreApplication::applicationPid() ||
        !number) {
        return {};
    }
    QModelIndex at;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const int row = parts[i].toInt(&number);
        if (!number || row < 0 || row >= rowCount(at)) {
            return {};
        }
        at = index(row, 0, at);
    }
    return DraggableTreeRow(at) ? at : QModelIndex();
}

QStringList TCollectionTreeModel::mimeTypes() const {
    return {QLatin1String(kQueueRowType), QLatin1String(kEntryRowType),
            QLatin1String(kTreeRowType)};
}

QMimeData* TCollectionTreeModel::mimeData(const QModelIndexList& indexes) const {
    // One row at a time: a queue row or a playlist entry to move, or a track or a group of the
    // tree to add.
    if (indexes.size() != 1) {
        return nullptr;
    }
    const QModelIndex& dragged = indexes.front();
    if (DraggableTreeRow(dragged)) {
        QByteArray rows;
        for (QModelIndex at = dragged; at.isValid(); at = at.parent()) {
            rows.prepend(' ' + QByteArray::number(at.row()));
        }
        auto* data = new QMimeData;
        data->setData(QLatin1String(kTreeRowType),
                      QByteArray::number(QCoreApplication::applicationPid()) + rows);
        return data;
    }
    if (QueueRowAt(dragged) >= 0) {
        auto* data = new QMimeData;
        data->setData(QLatin1String(kQueueRowType), QByteArray::number(dragged.row()));
        return data;
    }
    if (const auto [list, row] = EntryAt(dragged); list >= 0) {
        auto* data = new QMimeData;
        data->setData(QLatin1String(kEntryRowType),
                      QByteArray::number(list) + ' ' + QByteArray::number(row));
        return data;
    }
    return nullptr;
}

namespace {

// The playlist and entry of a dragged entry; none for data that says none.
std::optional<std::pair<int, int>> DraggedEntry(const QMimeData& data) {
    const QList<QByteArray> parts = data.data(QLatin1String(kEntryRowType)).split(' ');
    bool list_number = false;
    bool row_number = false;
    if (parts.size() != 2) {
        return std::nullopt;
    }
    const int list = parts[0].toInt(&list_number);
    const int row = parts[1].toInt(&row_number);
    if (!list_number || !row_number) {
        return std::nullopt;
    }
    return std::pair(list, row);
}

}  // namespace

bool TCollectionTreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int, int,
                                           const QModelIndex& parent) const {
    if (data == nullptr || action != Qt::MoveAction) {
        return false;
    }
    if (data->hasFormat(QLatin1String(kQueueRowType))) {
        return InQueue(parent);
    }
    if (data->hasFormat(QLatin1String(kTreeRowType))) {
        const bool to_queue = InQueue(parent) && queue_drop_;
        const bool to_playlist =
            (PlaylistAt(parent) >= 0 || EntryAt(parent).first >= 0) && playlist_rows_ != nullptr;
        return (to_queue || to_playlist) && DraggedTreeRow(*data).isValid();
    }
    // An entry moves within its own playlist only.
    if (const std::optional<std::pair<int, int>> dragged = DraggedEntry(*data)) {
        return PlaylistAt(parent) == dragged->first || EntryAt(parent).first == dragged->first;
    }
    return false;
}

bool TCollectionTreeModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row,
                                        int column, const QModelIndex& parent) {
    if (!canDropMimeData(data, action, row, column, parent)) {
        return false;
    }
    // The queue or the playlist moves or adds the rows itself: nothing for the view to remove
    // after the drop, so every answer is false.
    if (data->hasFormat(QLatin1String(kTreeRowType))) {
        // The handlers find the tracks in the view's order; the index stays valid meanwhile, as
        // nothing changes before they look.
        const QModelIndex dragged = DraggedTreeRow(*data);
        if (InQueue(parent)) {
            const int at = QueueRowAt(parent) >= 0 ? QueueRowAt(parent) : row;
            queue_drop_(dragged, at);
        } else if (const int list = PlaylistAt(parent); list >= 0) {
            RunAction([&] { playlist_rows_->AddEntries(list, row, dragged); });
        } else {
            const auto [entry_list, entry] = EntryAt(parent);
            RunAction([&] { playlist_rows_->AddEntries(entry_list, entry, dragged); });
        }
        return false;
    }
    if (data->hasFormat(QLatin1String(kQueueRowType))) {
        bool number = false;
        const int from = data->data(QLatin1String(kQueueRowType)).toInt(&number);
        if (!number || from < 0 || from >= queue_rows_ || !queue_move_) {
            return false;
        }
        if (const int to = DropPlace(from, QueueRowAt(parent), row, queue_rows_); to != from) {
            queue_move_(from, to);
        }
        return false;
    }
    const auto [list, from] = *DraggedEntry(*data);
    const int rows = lists_[static_cast<std::size_t>(list)]->entries;
    if (from < 0 || from >= rows || playlist_rows_ == nullptr) {
        return false;
    }
    const int onto = EntryAt(parent).first == list ? EntryAt(parent).second : -1;
    if (const int to = DropPlace(from, onto, row, rows); to != from) {
        RunAction([&] { playlist_rows_->MoveEntry(list, from, to); });
    }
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
    if (const TTrackEntry* track = node.Track(); track != nullptr) {
        lengths_.erase(track->Path());  // the file changed or went: its time is read again
    }
    const QModelIndex index = IndexOf(node);
    emit dataChanged(index, index, {Qt::ForegroundRole, Qt::ToolTipRole});
}

}  // namespace mp3skelno
