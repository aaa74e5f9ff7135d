#include "ui/collection_tree_model.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QLocale>
#include <QPalette>
#include <QStyle>
#include <algorithm>
#include <limits>

#include "metadata/audio_info.h"
#include "ui/application.h"

namespace mp3skelno {
namespace {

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
    return *static_cast<const TTreeNode*>(index.constInternalPointer());
}

QModelIndex TCollectionTreeModel::IndexOf(const TTreeNode& node) const {
    if (&node == &tree_.Top()) {
        return {};
    }
    return createIndex(node.Row(), 0, &node);
}

QModelIndex TCollectionTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0 || (parent.isValid() && parent.column() != 0)) {
        return {};
    }
    const TTreeNode& node = NodeAt(parent);
    if (static_cast<std::size_t>(row) >= node.Children().size()) {
        return {};
    }
    return createIndex(row, 0, node.Children()[static_cast<std::size_t>(row)].get());
}

QModelIndex TCollectionTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) {
        return {};
    }
    const TTreeNode* parent = NodeAt(child).Parent();
    return parent == nullptr ? QModelIndex() : IndexOf(*parent);
}

int TCollectionTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() != 0) {
        return 0;
    }
    return static_cast<int>(NodeAt(parent).Children().size());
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
    if (!index.isValid() || role != Qt::EditRole) {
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
    // The folder branch shows the file system's names, which a rename here could not change.
    if (TCollectionTree::InFolderBranch(NodeAt(index))) {
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

void TCollectionTreeModel::BeginAppend(const TTreeNode& parent, int first, int last) {
    beginInsertRows(IndexOf(parent), first, last);
}

void TCollectionTreeModel::EndAppend() {
    endInsertRows();
}

void TCollectionTreeModel::BeginRemove(const TTreeNode& parent, int first, int last) {
    emit RowsLeaving();
    beginRemoveRows(IndexOf(parent), first, last);
}

void TCollectionTreeModel::EndRemove() {
    endRemoveRows();
    emit RowsLeft();
}

void TCollectionTreeModel::BeginMove(const TTreeNode& from, int row, const TTreeNode& to,
                                     int to_row) {
    emit RowsLeaving();
    beginMoveRows(IndexOf(from), row, row, IndexOf(to), to_row);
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
