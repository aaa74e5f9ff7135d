/*
 * Keeps the playlists' rows of the collection tree equal to the playlists the collection stores.
 * lists_ holds what is shown; an edit goes to the collection first, and Sync then compares the two
 * and passes the differences to the model, with the change of lists_ as a callback. MoveEntry is
 * the exception: it moves the shown entry itself. Entries whose files the collection does not hold
 * are shown from the playlist's own text, then read in the thread pool and replaced on the
 * window's thread. Indexes that come from the view are brought down through its proxies before the
 * model is asked about them, and the model's are brought up before the view gets them.
 */
#include "ui/playlist_branch.h"

#include <QAction>
#include <QCoreApplication>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QPalette>
#include <QPointer>
#include <QThreadPool>
#include <QTreeView>
#include <algorithm>
#include <stdexcept>

#include "library/collection.h"
#include "library/playlist/playlist_file.h"
#include "library/scan/find_files.h"
#include "library/scan/refresh_plan.h"
#include "metadata/file_path.h"
#include "metadata/track_record.h"
#include "ui/application.h"
#include "ui/drop_target.h"
#include "ui/proxy_chain.h"
#include "ui/view_order.h"

namespace mp3skelno {
namespace {

// The size is passed along because a string_view need not end with a null character.
QString Utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The filters of the save dialog; the first word of each names its format.
const char kM3u8Filter[] = "M3U8 (*.m3u8)";
// PlaylistFileName compares the chosen filter with this same text, so the dialog has to offer it
// unchanged.
const char kXspfFilter[] = "XSPF (*.xspf)";

// Qt's own dialog, not the desktop's: only it lets the name be completed before its question
// whether to replace the file.
class TPlaylistSaveDialog : public QFileDialog {
  public:
    TPlaylistSaveDialog(QWidget* parent, const QString& name)
        : QFileDialog(parent, TPlaylistBranch::tr("Сохранить плейлист как...")) {
        setOption(QFileDialog::DontUseNativeDialog);
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
        setNameFilters({QLatin1String(kM3u8Filter), QLatin1String(kXspfFilter)});
        selectFile(name + QStringLiteral(".m3u8"));
    }

    // Completes the name before the base class looks at it, so the question about replacing
    // concerns the file that will really be written. "mix" under the XSPF filter becomes
    // "mix.xspf". A folder gets no ending.
    void accept() override {
        const QStringList typed = selectedFiles();
        if (typed.size() == 1 && !QFileInfo(typed.front()).isDir()) {
            const QString named =
                TPlaylistBranch::PlaylistFileName(typed.front(), selectedNameFilter());
            if (named != typed.front()) {
                selectFile(named);
            }
        }
        QFileDialog::accept();  // asks before replacing a file, of the name completed
    }
};

}  // namespace

TPlaylistBranch::TPlaylistBranch(QTreeView& view, TCollectionTreeModel& model, TViewOrder& order,
                                 TPlayControl& control, TCollection& collection,
                                 SelectQuietly select)
    : view_(view),
      model_(model),
      order_(order),
      control_(control),
      collection_(collection),
      select_(std::move(select)) {
    // From here on the model asks this object for the playlists' names and entries, so it comes
    // before Sync, which announces rows.
    model_.SetPlaylistRows(this);
    // Renamed or out of reach, a track of a playlist shows so in the branch too.
    connect(&model_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                // An empty list of roles is Qt's way of saying that anything may have changed, so
                // it counts like the text or the colour. The changed rows are not looked up in the
                // playlists; every playlist is announced instead.
                if (!model_.ChangingQueue() && !lists_.empty() &&
                    (roles.isEmpty() || roles.contains(Qt::DisplayRole) ||
                     roles.contains(Qt::ForegroundRole))) {
                    for (int list = 0; list < static_cast<int>(lists_.size()); ++list) {
                        model_.PlaylistDataChanged(list);
                    }
                }
            });
    // Tracks the tree gained (an add, a refresh) may be files of entries kept apart: those
    // become the collection's tracks once the announcements of the change are over.
    connect(&model_, &QAbstractItemModel::rowsInserted, this, [this] {
        // The flag joins many insertions into one pass: a refresh that adds 500 rows one by one
        // queues a single TakeHeldTracks.
        if (!model_.ChangingQueue() && !lists_.empty() && !taking_held_) {
            taking_held_ = true;
            QMetaObject::invokeMethod(this, &TPlaylistBranch::TakeHeldTracks, Qt::QueuedConnection);
        }
    });
    control_.AddObserver(this);
    // Drag and drop events of a scroll area arrive at its viewport, not at the view itself.
    view_.viewport()->installEventFilter(this);
    Sync();
}

// Takes music files dragged from another program onto a playlist or one of its entries. False
// passes the event on to the view as usual; true ends it here.
bool TPlaylistBranch::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) {
        return QObject::eventFilter(watched, event);
    }
    // A drag of this window's own rows is the view's to take.
    auto* drop = static_cast<QDropEvent*>(event);
    if (drop->source() != nullptr || drop->mimeData() == nullptr) {
        return false;
    }
    const QModelIndex onto = view_.indexAt(drop->position().toPoint());
    const std::optional<std::int64_t> id = PlaylistOf(onto);
    if (!id) {
        return false;
    }
    // Folders and playlist files are opened as the window opens them.
    const std::optional<std::vector<std::string>> paths =
        TDropTarget::AcceptablePaths(*drop->mimeData());
    // One path that is not an existing music file hands the whole drag on, so a mixed drop is not
    // split. For a path without a slash rfind gives npos, and npos + 1 is 0, so the whole string
    // is the name.
    if (!paths || !std::all_of(paths->begin(), paths->end(), [](const std::string& path) {
            return MatchesMask(path.substr(path.rfind('/') + 1), kMusicMask) && IsRegularFile(path);
        })) {
        return false;
    }
    // Enter and move events are accepted as well as the drop, since Qt delivers a drop only where
    // the drag was accepted.
    drop->acceptProposedAction();
    if (type == QEvent::Drop) {
        // On an entry: before it, as a drop takes an entry's place; on the node: at the end.
        const int at = model_.EntryAt(BelowProxies(*view_.model(), onto)).second;
        RunAction([&] {
            // A row of -1 means the node was hit; cast to std::size_t it is the largest value,
            // which stands for the end of the playlist.
            collection_.AddToPlaylist(
                *id, *paths, at < 0 ? static_cast<std::size_t>(-1) : static_cast<std::size_t>(at));
            Sync();
        });
    }
    return true;
}

// The control and the model both hold a pointer to this object, so both have to let go of it
// before it is gone.
TPlaylistBranch::~TPlaylistBranch() {
    control_.RemoveObserver(this);
    model_.SetPlaylistRows(nullptr);
}

// Finds the row of a playlist in lists_, or -1. Rows shift as playlists come and go, so code that
// acts later keeps the id and asks for the row when it needs it.
int TPlaylistBranch::ListOf(std::int64_t id) const {
    for (std::size_t i = 0; i < lists_.size(); ++i) {
        if (lists_[i].id == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Makes the shown entry for a stored one. A file found on disk that the collection does not hold
// is also noted in to_read_, so a caller has to run ReadLooseFiles afterwards, as Sync and Reload
// do.
TTrackEntry TPlaylistBranch::EntryFor(const TStoredPlaylistEntry& entry) {
    if (!entry.Path.empty()) {
        if (const TTrackEntry* held = collection_.HeldTrack(entry.Path)) {
            return *held;  // shares the file's state: dimmed while it is out of reach
        }
    }
    // What the playlist said of it; else the file's name, else the entry as written.
    std::string title = entry.Title;
    // With no title, "/music/a.mp3" is shown as "a.mp3"; an entry without a path shows its text.
    if (title.empty()) {
        title = entry.Path.empty() ? entry.Text : entry.Path.substr(entry.Path.rfind('/') + 1);
    }
    TTrackEntry shown(entry.Path, title, entry.Performer, entry.Album, {}, {});
    const bool found = !entry.Path.empty() && IsRegularFile(entry.Path);
    // An entry without a path counts as unavailable too, so PlayPlaylist passes over it.
    shown.SetUnavailable(!found);
    if (found) {
        to_read_.push_back(entry.Path);
    }
    return shown;
}

// Brings lists_ in line with the collection in three steps: playlists gone are removed, new ones
// are inserted, then the names and entries of those present are compared. It has to follow a
// change made in the collection, because ListOf and the rows know nothing of that change before.
void TPlaylistBranch::Sync() {
    const std::vector<TStoredPlaylist>& stored = collection_.Playlists();
    const auto kept = [&](std::int64_t id) {
        return std::any_of(stored.begin(), stored.end(),
                           [&](const TStoredPlaylist& playlist) { return playlist.Id == id; });
    };
    // Goes from the last row to the first, so that an erase does not shift the rows still to be
    // looked at.
    for (int list = static_cast<int>(lists_.size()) - 1; list >= 0; --list) {
        if (!kept(lists_[static_cast<std::size_t>(list)].id)) {
            // A Qt model's rows have to change between its begin and end announcements, so the
            // erase is handed over as a callback instead of being done before or after the call.
            model_.RemovePlaylists(list, 1, [&] { lists_.erase(lists_.begin() + list); });
        }
    }
    // New playlists come last in the collection's order, as the branch shows them.
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (ListOf(stored[i].Id) >= 0) {
            continue;
        }
        // The entries are built before the row is announced, as the model is told their number
        // along with it: a playlist of 12 entries is inserted with {12}.
        TShown shown{stored[i].Id, stored[i].Name, {}};
        for (const TStoredPlaylistEntry& entry : stored[i].Entries) {
            shown.entries.push_back(EntryFor(entry));
        }
        // The smaller of the two keeps the insertion point within lists_, whatever its length at
        // this moment.
        const auto at = static_cast<int>(std::min(i, lists_.size()));
        model_.InsertPlaylists(at, {static_cast<int>(shown.entries.size())},
                               [&] { lists_.insert(lists_.begin() + at, std::move(shown)); });
    }
    for (std::size_t list = 0; list < lists_.size(); ++list) {
        SyncEntries(static_cast<int>(list));
    }
    ReadLooseFiles();
    // Observers hear of every Sync, also one that found no difference.
    TellObservers();
}

// Starts a pool task for each file noted by EntryFor. The task works on its own copies and does
// not touch the collection or lists_; its result comes back as a queued call to LooseFileRead.
void TPlaylistBranch::ReadLooseFiles() {
    std::vector<std::string> paths;
    // The swap empties to_read_, so the next call does not read the same files again.
    paths.swap(to_read_);
    for (std::string& path : paths) {
        // The collection is asked here, on the calling thread, and before the path is moved into
        // the task.
        const std::optional<TCodePage> page = collection_.FolderPage(FolderOfFile(path));
        // Answered on the window's thread, through the application, which outlives the pool's
        // tasks; the branch may be gone by then.
        QThreadPool::globalInstance()->start([branch = QPointer<TPlaylistBranch>(this),
                                              path = std::move(path), page]() mutable {
            TTrackRecord record;
            // A file that cannot be read keeps the entry made from the playlist's text.
            if (!ReadTrackRecord(record, path, nullptr, page)) {
                return;
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [branch = std::move(branch), path = std::move(path), record = std::move(record)] {
                    if (branch) {
                        branch->LooseFileRead(path, TTrackEntry(record));
                    }
                },
                Qt::QueuedConnection);
        });
    }
}

// Replaces every entry with this path, as one file may stand in several playlists or twice in one.
void TPlaylistBranch::LooseFileRead(const std::string& path, const TTrackEntry& track) {
    for (std::size_t list = 0; list < lists_.size(); ++list) {
        bool changed = false;
        for (TTrackEntry& entry : lists_[list].entries) {
            // The file may have joined the collection while it was being read. Its entry is then
            // left to the collection's track, which a copy read from disk must not replace.
            if (entry.HasPath(path) && collection_.HeldTrack(path) == nullptr) {
                entry = track;
                changed = true;
            }
        }
        if (changed) {
            model_.PlaylistDataChanged(static_cast<int>(list));
        }
    }
}

// Replaces entries of their own by the collection's tracks for the same files, once the queued
// call arrives.
void TPlaylistBranch::TakeHeldTracks() {
    // Cleared before the work, so that rows inserted from now on queue another pass.
    taking_held_ = false;
    bool taken = false;
    for (std::size_t list = 0; list < lists_.size(); ++list) {
        bool changed = false;
        for (TTrackEntry& entry : lists_[list].entries) {
            const TTrackEntry* held = collection_.HeldTrack(entry);
            // A different identity means that the entry is still a separate copy of the track the
            // collection holds. Entries that already share its identity are skipped and cause no
            // announcement.
            if (held != nullptr && held->Identity() != entry.Identity()) {
                entry = *held;
                changed = true;
            }
        }
        if (changed) {
            model_.PlaylistDataChanged(static_cast<int>(list));
            taken = true;
        }
    }
    if (taken) {
        control_.AnnounceChanges();  // what plays next may be the collection's track now
    }
}

// Does what Sync does and then looks again at entries whose path stayed the same. Sync compares
// paths, so it does not notice that a missing file has come back or that a file has joined the
// collection.
void TPlaylistBranch::Reload() {
    Sync();
    for (std::size_t list = 0; list < lists_.size(); ++list) {
        const TStoredPlaylist* stored = collection_.Playlist(lists_[list].id);
        std::vector<TTrackEntry>& entries = lists_[list].entries;
        // Entry i is paired with stored entry i below, which holds only while both have the same
        // length.
        if (stored == nullptr || stored->Entries.size() != entries.size()) {
            continue;
        }
        bool changed = false;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const TTrackEntry* held = collection_.HeldTrack(entries[i]);
            const bool kept_apart = held != nullptr && held->Identity() != entries[i].Identity();
            // Two kinds are made anew: copies of a track the collection now holds, and entries
            // outside the collection that were out of reach.
            if (kept_apart || (held == nullptr && entries[i].Unavailable())) {
                TTrackEntry again = EntryFor(stored->Entries[i]);
                // An entry that was missing and still is does not count as a change, so a playlist
                // of nothing but such entries is not announced.
                changed = changed || kept_apart || !again.Unavailable();
                entries[i] = std::move(again);
            }
        }
        if (changed) {
            model_.PlaylistDataChanged(static_cast<int>(list));
        }
    }
    // Sync has emptied to_read_ already; this takes the files that the loop above found.
    ReadLooseFiles();
}

// Compares one shown playlist with the stored one by path and replaces the differing middle part.
// Shown A B C D against stored A X C D gives head = 1 and tail = 2, so one entry is removed at row
// 1 and one inserted there.
void TPlaylistBranch::SyncEntries(int list) {
    TShown& shown = lists_[static_cast<std::size_t>(list)];
    const TStoredPlaylist* stored = collection_.Playlist(shown.id);
    if (stored == nullptr) {
        return;
    }
    if (stored->Name != shown.name) {
        shown.name = stored->Name;
        model_.PlaylistDataChanged(list);
    }
    // One call adds a run or removes entries: what differs lies between what stayed before it
    // and after it.
    const std::vector<TStoredPlaylistEntry>& entries = stored->Entries;
    const auto same = [&](std::size_t shown_at, std::size_t stored_at) {
        return shown.entries[shown_at].HasPath(entries[stored_at].Path);
    };
    std::size_t head = 0;
    while (head < shown.entries.size() && head < entries.size() && same(head, head)) {
        ++head;
    }
    std::size_t tail = 0;
    // Entries counted in head are taken off both lengths, so that none is counted twice. Shown A A
    // against stored A gives head = 1 and tail = 0: one entry goes and none comes.
    while (tail < shown.entries.size() - head && tail < entries.size() - head &&
           same(shown.entries.size() - 1 - tail, entries.size() - 1 - tail)) {
        ++tail;
    }
    const auto gone = static_cast<int>(shown.entries.size() - head - tail);
    const auto come = static_cast<int>(entries.size() - head - tail);
    const auto first = static_cast<int>(head);
    model_.RemoveEntries(list, first, gone, [&] {
        shown.entries.erase(shown.entries.begin() + first, shown.entries.begin() + first + gone);
    });
    // The removal began at the same row, so first still points to the gap. Each entry goes one
    // place further than the one before, which keeps the stored order.
    model_.InsertEntries(list, first, come, [&] {
        for (int i = 0; i < come; ++i) {
            shown.entries.insert(shown.entries.begin() + first + i,
                                 EntryFor(entries[head + static_cast<std::size_t>(i)]));
        }
    });
}

// Takes an index of the view, either a playlist's node or one of its entries, and gives the
// playlist's id; other rows give nothing.
std::optional<std::int64_t> TPlaylistBranch::PlaylistOf(const QModelIndex& index) const {
    const QModelIndex below = BelowProxies(*view_.model(), index);
    int list = model_.PlaylistAt(below);
    if (list < 0) {
        list = model_.EntryAt(below).first;
    }
    if (list < 0 || static_cast<std::size_t>(list) >= lists_.size()) {
        return std::nullopt;
    }
    return lists_[static_cast<std::size_t>(list)].id;
}

bool TPlaylistBranch::Holds(const QModelIndex& index) const {
    return model_.InPlaylists(BelowProxies(*view_.model(), index));
}

// Makes a playlist the current row, and opens its name for editing on request. The row has to
// exist in the model by now, so callers run Sync first.
void TPlaylistBranch::Reveal(int list, bool rename) {
    const QModelIndex node = ThroughProxies(*view_.model(), model_.PlaylistIndex(list));
    // The branch is expanded first, as a row inside a closed one cannot be scrolled to or edited.
    view_.expand(node.parent());
    view_.setCurrentIndex(node);
    view_.scrollTo(node);
    if (rename) {
        view_.edit(node);
    }
}

std::int64_t TPlaylistBranch::NewPlaylist() {
    const std::int64_t id = collection_.NewPlaylist(tr("Новый плейлист").toStdString());
    Sync();
    Reveal(ListOf(id), true);
    return id;
}

// Adds the tracks below a row of the view to a playlist: the one with this id, or a new one if
// there is none. A negative place means the end.
void TPlaylistBranch::AddTo(const QModelIndex& index, std::optional<std::int64_t> id, int at) {
    if (!index.isValid()) {
        return;
    }
    const QModelIndex below = BelowProxies(*view_.model(), index);
    if (model_.NodeAt(below).Parent() == &model_.NodeAt({}) || model_.IsQueueBranch(below) ||
        model_.IsPlaylistsBranch(below)) {
        return;  // a branch's root: no group of its own
    }
    // The paths are copied out before anything is changed, since Sync may move or remove the rows
    // that the index and the places refer to.
    std::vector<std::string> paths;
    for (const TPlace& place : order_.TracksBelow(index)) {
        paths.push_back(TViewOrder::TrackOf(place).Path());
    }
    // Checked before a playlist is made, so a row without tracks leaves no empty playlist behind.
    if (paths.empty()) {
        return;
    }
    // Remembered now, because id is filled in just below and no longer tells a new playlist from a
    // given one.
    const bool made = !id;
    if (made) {
        id = collection_.NewPlaylist(tr("Новый плейлист").toStdString());
    }
    collection_.AddToPlaylist(*id, paths,
                              at < 0 ? static_cast<std::size_t>(-1) : static_cast<std::size_t>(at));
    Sync();
    if (made) {
        Reveal(ListOf(*id), true);
    }
}

// The result says whether the row was an entry of a playlist at all; false leaves the row to the
// caller.
bool TPlaylistBranch::Remove(const QModelIndex& index) {
    const auto [list, row] = model_.EntryAt(BelowProxies(*view_.model(), index));
    if (list < 0) {
        return false;
    }
    collection_.RemoveFromPlaylist(lists_[static_cast<std::size_t>(list)].id,
                                   {static_cast<std::size_t>(row)});
    Sync();
    return true;
}

bool TPlaylistBranch::Move(const QModelIndex& index, int step) {
    const auto [list, row] = model_.EntryAt(BelowProxies(*view_.model(), index));
    if (list < 0) {
        return false;
    }
    const int to = row + step;
    // At either end there is nowhere to go: row 0 with a step of -1 gives -1 and nothing moves.
    // The result is still true, as the row was an entry.
    if (to >= 0 && to < static_cast<int>(lists_[static_cast<std::size_t>(list)].entries.size())) {
        MoveEntry(list, row, to);
        view_.scrollTo(view_.currentIndex());
    }
    return true;
}

// Moves the shown entry directly instead of calling Sync, which would see A B C turned into B C A
// as three entries removed and three inserted. The place `to` is the one the entry has after the
// move.
void TPlaylistBranch::MoveEntry(int list, int from, int to) {
    TShown& shown = lists_[static_cast<std::size_t>(list)];
    // The collection decides first; if it declines, the rows stay as they are.
    if (!collection_.MoveInPlaylist(shown.id, static_cast<std::size_t>(from),
                                    static_cast<std::size_t>(to))) {
        return;
    }
    model_.MoveEntry(list, from, to, [&] {
        const auto at = shown.entries.begin();
        // With A B C D, from 0 to 2 rotates the first three to the left and gives B C A D; from 2
        // to 0 rotates them the other way and gives C A B D.
        if (from < to) {
            std::rotate(at + from, at + from + 1, at + to + 1);
        } else {
            std::rotate(at + to, at + from, at + from + 1);
        }
    });
    // What plays next may be another entry now.
    control_.AnnounceChanges();
}

void TPlaylistBranch::AddEntries(int list, int at, const QModelIndex& dragged) {
    if (list >= 0 && static_cast<std::size_t>(list) < lists_.size()) {
        // The dragged index belongs to the model, while AddTo expects one of the view, so it is
        // brought up through the proxies. An index that ends up invalid adds nothing.
        AddTo(ThroughProxies(*view_.model(), dragged), lists_[static_cast<std::size_t>(list)].id,
              at);
    }
}

void TPlaylistBranch::Delete(std::int64_t id) {
    const int list = ListOf(id);
    if (list < 0) {
        return;
    }
    const QString question = tr("Удалить плейлист \"%1\"? Файлы его записей останутся на месте.")
                                 .arg(Utf8(lists_[static_cast<std::size_t>(list)].name));
    // Without a confirm_ callback the playlist is deleted with no question; a refusal leaves
    // everything in place.
    if (confirm_ && !confirm_(question)) {
        return;
    }
    collection_.DeletePlaylist(id);
    Sync();
}

std::optional<QString> TPlaylistBranch::AskSaveFile(QWidget* parent, const QString& name) {
    TPlaylistSaveDialog dialog(parent, name);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().size() != 1) {
        return std::nullopt;
    }
    return dialog.selectedFiles().front();
}

// The ending typed wins over the filter: "mix.m3u8" stays so under the XSPF filter. A name of
// another format, or of none, gets the filter's ending added, and a filter other than the XSPF one
// means ".m3u8".
QString TPlaylistBranch::PlaylistFileName(const QString& typed, const QString& filter) {
    const std::optional<TPlaylistFormat> format =
        PlaylistFormatOfName(QFile::encodeName(typed).toStdString());
    if (format == TPlaylistFormat::kM3u8 || format == TPlaylistFormat::kXspf) {
        return typed;
    }
    return typed + (filter == QLatin1String(kXspfFilter) ? QStringLiteral(".xspf")
                                                         : QStringLiteral(".m3u8"));
}

// Does nothing without a save dialog, for an unknown id, or when the dialog gives no name.
void TPlaylistBranch::SaveAs(std::int64_t id) {
    const int list = ListOf(id);
    if (list < 0 || !save_dialog_) {
        return;
    }
    const std::optional<QString> file =
        save_dialog_(Utf8(lists_[static_cast<std::size_t>(list)].name));
    if (!file || file->isEmpty()) {
        return;
    }
    const std::string path = QFile::encodeName(*file).toStdString();
    collection_.ExportPlaylist(id, path);
    // Reached only when the export did not throw, so the message is not shown for a failed one.
    if (status_) {
        status_(tr("Плейлист записан в \"%1\"").arg(*file));
    }
}

void TPlaylistBranch::Import(const std::string& path) {
    const TPlaylistImport made = collection_.ImportPlaylist(path);
    Sync();
    Reveal(ListOf(made.Id), false);
    view_.expand(ThroughProxies(*view_.model(), model_.PlaylistIndex(ListOf(made.Id))));
    if (status_) {
        QString text = tr("Плейлист \"%1\": записей: %2, не найдено: %3")
                           .arg(Utf8(made.Name))
                           .arg(made.Found + made.NotFound)
                           .arg(made.NotFound);
        // Web addresses are counted apart from the entries found and not found, and are mentioned
        // only when there were some.
        if (made.WebAddressesLeftOut > 0) {
            text += tr("; веб-адресов пропущено: %1").arg(made.WebAddressesLeftOut);
        }
        status_(text);
    }
}

// Builds the context menu for a row of the playlists, or gives nullptr for other rows so that the
// caller can offer its own. An entry gets its removal as well as the saving and deleting of its
// playlist; renaming is offered on the playlist's node alone.
std::unique_ptr<QMenu> TPlaylistBranch::MenuFor(const QModelIndex& index, QWidget& parent) {
    if (!Holds(index)) {
        return nullptr;
    }
    auto menu = std::make_unique<QMenu>(&parent);
    // Each once the menu has closed: the rows it was opened on may go.
    const QPersistentModelIndex at(index);
    if (model_.EntryAt(BelowProxies(*view_.model(), index)).first >= 0) {
        QAction* remove = menu->addAction(tr("Удалить из плейлиста"));
        remove->setObjectName(QStringLiteral("RemoveFromPlaylistRow"));
        connect(
            remove, &QAction::triggered, this, [this, at] { RunAction([&] { Remove(at); }); },
            Qt::QueuedConnection);
    }
    if (const std::optional<std::int64_t> id = PlaylistOf(index)) {
        if (model_.PlaylistAt(BelowProxies(*view_.model(), index)) >= 0) {
            QAction* rename = menu->addAction(tr("Переименовать"));
            rename->setObjectName(QStringLiteral("RenamePlaylistRow"));
            connect(
                rename, &QAction::triggered, this, [this, at] { view_.edit(at); },
                Qt::QueuedConnection);
        }
        QAction* save = menu->addAction(tr("Сохранить плейлист как..."));
        save->setObjectName(QStringLiteral("SavePlaylistRow"));
        // The id is captured rather than the row, which may belong to another playlist by the time
        // the queued call runs.
        connect(
            save, &QAction::triggered, this, [this, id = *id] { RunAction([&] { SaveAs(id); }); },
            Qt::QueuedConnection);
        QAction* remove = menu->addAction(tr("Удалить плейлист"));
        remove->setObjectName(QStringLiteral("DeletePlaylistRow"));
        connect(
            remove, &QAction::triggered, this, [this, id = *id] { RunAction([&] { Delete(id); }); },
            Qt::QueuedConnection);
        menu->addSeparator();
    }
    QAction* made = menu->addAction(tr("Новый плейлист"));
    made->setObjectName(QStringLiteral("NewPlaylistRow"));
    connect(
        made, &QAction::triggered, this, [this] { RunAction([&] { NewPlaylist(); }); },
        Qt::QueuedConnection);
    return menu;
}

// Can be run again on the same menu, as the old items are cleared first. `target` is called when
// an item is chosen, not while the menu is filled, so the tracks added are those of the row it
// names at that moment.
void TPlaylistBranch::FillAddMenu(QMenu& menu, std::function<QModelIndex()> target) {
    menu.clear();
    for (const TShown& shown : lists_) {
        // A name's "&" is a letter of the name, not the item's key.
        QAction* add = menu.addAction(Utf8(shown.name).replace(u'&', QStringLiteral("&&")));
        connect(
            add, &QAction::triggered, this,
            [this, target, id = shown.id] { RunAction([&] { AddTo(target(), id); }); },
            Qt::QueuedConnection);
    }
    if (!lists_.empty()) {
        menu.addSeparator();
    }
    QAction* made = menu.addAction(tr("&Новый плейлист..."));
    made->setObjectName(QStringLiteral("AddToNewPlaylist"));
    connect(
        made, &QAction::triggered, this,
        [this, target] { RunAction([&] { AddTo(target(), std::nullopt); }); },
        Qt::QueuedConnection);
}

QString TPlaylistBranch::PlaylistName(int list) const {
    return list >= 0 && static_cast<std::size_t>(list) < lists_.size()
               ? Utf8(lists_[static_cast<std::size_t>(list)].name)
               : QString();
}

// The pointer leads into lists_ and holds only until the entries change. A row or list out of
// range gives nullptr.
const TTrackEntry* TPlaylistBranch::EntryTrack(int list, int row) const {
    if (list < 0 || static_cast<std::size_t>(list) >= lists_.size()) {
        return nullptr;
    }
    const std::vector<TTrackEntry>& entries = lists_[static_cast<std::size_t>(list)].entries;
    return row >= 0 && static_cast<std::size_t>(row) < entries.size()
               ? &entries[static_cast<std::size_t>(row)]
               : nullptr;
}

QVariant TPlaylistBranch::EntryData(int list, int row, int role) const {
    const TTrackEntry* track = EntryTrack(list, row);
    if (track == nullptr) {
        return {};
    }
    // A file of the collection as its own row shows it: its text, its state, the play symbol.
    if (const TTrackEntry* held = collection_.HeldTrack(*track);
        held != nullptr && held->Identity() == track->Identity()) {
        // Without such a node the entry falls through to the answers below, made from its own
        // title and state.
        if (const TTreeNode* node = collection_.Tree().AlbumTrackOf(track->Path())) {
            return model_.data(model_.IndexOf(*node), role);
        }
    }
    switch (role) {
        case Qt::DisplayRole:
            return Utf8(track->Title());
        case Qt::ForegroundRole:
            if (track->Unavailable()) {
                return QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text);
            }
            return {};
        case Qt::ToolTipRole:
            if (track->Unavailable()) {
                return tr("Файл не найден: %1")
                    .arg(QFile::decodeName(QByteArray::fromStdString(track->Path())));
            }
            return {};
        default:
            return {};
    }
}

// False refuses the new name: an empty one, or a list that does not exist. An unchanged name is
// accepted without writing to the collection. Otherwise Sync takes the new name over into lists_
// and announces it.
bool TPlaylistBranch::RenamePlaylist(int list, const QString& name) {
    if (list < 0 || static_cast<std::size_t>(list) >= lists_.size() || name.isEmpty()) {
        return false;
    }
    if (name == Utf8(lists_[static_cast<std::size_t>(list)].name)) {
        return true;
    }
    collection_.RenamePlaylist(lists_[static_cast<std::size_t>(list)].id, name.toStdString());
    Sync();
    return true;
}

std::vector<TPlaylistSummary> TPlaylistBranch::PlaylistList() const {
    std::vector<TPlaylistSummary> playlists;
    for (const TShown& shown : lists_) {
        playlists.push_back({shown.id, shown.name});
    }
    return playlists;
}

// Starts with the first entry that is within reach. An unknown id, or a playlist with no such
// entry, ends in an exception whose text is meant for the user.
void TPlaylistBranch::PlayPlaylist(std::int64_t id) {
    const int list = ListOf(id);
    if (list < 0) {
        throw std::runtime_error(tr("Нет такого плейлиста").toStdString());
    }
    const std::vector<TTrackEntry>& entries = lists_[static_cast<std::size_t>(list)].entries;
    const auto playable =
        std::find_if(entries.begin(), entries.end(),
                     [](const TTrackEntry& entry) { return !entry.Unavailable(); });
    if (playable == entries.end()) {
        throw std::runtime_error(
            tr("В плейлисте \"%1\" нечего играть").arg(PlaylistName(list)).toStdString());
    }
    const TPlace place = order_.PlaceAt(ThroughProxies(
        *view_.model(), model_.EntryIndex(list, static_cast<int>(playable - entries.begin()))));
    select_(place);
    control_.Select(place);
    // Where selecting does not itself play the track, PlayShown is the step that starts it.
    if (!control_.PlaysOnSelection()) {
        control_.PlayShown();
    }
}

// False means the name is of no playlist format and nothing was done, so the caller may handle the
// path otherwise.
bool TPlaylistBranch::ImportPlaylistFile(const std::string& path) {
    if (!PlaylistFormatOfName(path)) {
        return false;
    }
    Import(path);
    return true;
}

// Works out which playlist the playing track belongs to; nothing playing, or a track played from
// elsewhere in the tree, gives none. The id is kept instead of the row, as rows shift.
void TPlaylistBranch::NowPlayingChanged() {
    std::optional<std::int64_t> active;
    if (const TPlace& playing = control_.PlayingPlace()) {
        const int list = model_.EntryAt(order_.TreeIndexOf(playing)).first;
        if (list >= 0 && static_cast<std::size_t>(list) < lists_.size()) {
            active = lists_[static_cast<std::size_t>(list)].id;
        }
    }
    // The control reports other changes too, so observers are told only when the active playlist
    // is a different one.
    if (active != active_) {
        active_ = active;
        TellObservers();
    }
}

// The pointer is not owned: an observer has to remove itself before it is destroyed.
void TPlaylistBranch::AddObserver(TPlaylistShelfObserver* observer) {
    observers_.push_back(observer);
}

void TPlaylistBranch::RemoveObserver(TPlaylistShelfObserver* observer) {
    std::erase(observers_, observer);
}

void TPlaylistBranch::TellObservers() {
    // Walks observers_ itself, so an observer must not add or remove observers while it is being
    // told.
    for (TPlaylistShelfObserver* observer : observers_) {
        observer->PlaylistsChanged();
    }
}

}  // namespace mp3skelno
