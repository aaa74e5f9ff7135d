#pragma once

#include <QModelIndex>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/model/track_entry.h"
#include "play/play_control.h"
#include "play/playlist_shelf.h"
#include "ui/collection_tree_model.h"

class QMenu;
class QTreeView;
class QWidget;

namespace mp3skelno {

class TCollection;
class TViewOrder;
struct TPlaylistImport;
struct TStoredPlaylistEntry;

// The user's playlists in the window: the "Плейлисты" branch of TV1 (a node per playlist, its
// rows the entries in the user's order), the commands that make, fill, order, rename, delete,
// import and save them, and what remote controls see of them (TPlaylistShelf). The playlists are
// the collection's (TCollection::Playlists); the branch changes them only through its calls and
// follows each change as row inserts, removals and moves, so that the view keeps its selection.
// An entry of a file the collection holds is shown as the file's track row is; any other shows
// the texts the playlist kept, dimmed while its file is not there. Tracks dragged onto the
// branch from the tree or from a file manager join the playlist where they are dropped.
class TPlaylistBranch : public QObject,
                        public TPlaylistShelf,
                        private TPlaylistRows,
                        private TNowPlayingObserver {
    Q_OBJECT

  public:
    // Asks the user to confirm `question`; true for yes.
    using Confirm = std::function<bool(const QString& question)>;
    // Asks where to save the playlist named `name`; nothing when the user cancels.
    using SaveDialog = std::function<std::optional<QString>(const QString& name)>;
    // Makes `place` the view's current row without taking it for the user's choice.
    using SelectQuietly = std::function<void(const TPlace& place)>;

    // `view` shows `model` through proxies; all outlive the branch.
    TPlaylistBranch(QTreeView& view, TCollectionTreeModel& model, TViewOrder& order,
                    TPlayControl& control, TCollection& collection, SelectQuietly select);
    ~TPlaylistBranch() override;
    TPlaylistBranch(const TPlaylistBranch&) = delete;
    TPlaylistBranch& operator=(const TPlaylistBranch&) = delete;

    // "Сохранить плейлист как...": the window's dialog, which offers .m3u8 and .xspf. A name is
    // completed (PlaylistFileName) before the dialog asks whether to replace a file of that name,
    // so that no file is written over unasked. The name; nothing when the user cancels.
    static std::optional<QString> AskSaveFile(QWidget* parent, const QString& name);
    // The file a name typed into that dialog under `filter` (one of its filters) saves to: a name
    // that ends in .m3u8 or .xspf keeps its format; any other gets the filter's extension after
    // it, whatever it ends in (a dot of the name, or .m3u, which would promise the code page).
    static QString PlaylistFileName(const QString& typed, const QString& filter);

    void SetConfirm(Confirm confirm) { confirm_ = std::move(confirm); }
    void SetSaveDialog(SaveDialog dialog) { save_dialog_ = std::move(dialog); }
    // For what the commands have to say (an import's count of web addresses left out).
    void SetStatus(std::function<void(const QString&)> status) { status_ = std::move(status); }

    // The playlist of the view's `index`: its node or one of its entries; none for any other.
    std::optional<std::int64_t> PlaylistOf(const QModelIndex& index) const;
    // Whether the view's `index` is the branch's node, a playlist's or an entry's row.
    bool Holds(const QModelIndex& index) const;

    // "Новый плейлист": an empty playlist, its name open for editing. Its id.
    std::int64_t NewPlaylist();
    // "Добавить в плейлист": the track at the view's `index`, or every track of the group there
    // in the group's order, at the end of playlist `id` (from its entry `at` on, when a drop put
    // them there); into a new playlist when `id` is none.
    void AddTo(const QModelIndex& index, std::optional<std::int64_t> id, int at = -1);
    // The entry at the view's `index` leaves its playlist, or moves `step` places in it; false
    // for any other row.
    bool Remove(const QModelIndex& index);
    bool Move(const QModelIndex& index, int step);
    // "Удалить плейлист", after the question.
    void Delete(std::int64_t id);
    // "Сохранить плейлист как...": the dialog, then the file written whole.
    void SaveAs(std::int64_t id);
    // A playlist file read into a new playlist, which is shown; the status line counts the web
    // addresses left out. Throws EPlaylistError when the file is refused.
    void Import(const std::string& path);

    // Brings the branch to the collection's playlists after the collection changed them itself
    // (a refresh that found files moved takes their entries along), and looks again at the
    // entries whose file was not there or not the collection's: one that came back shows it.
    void Reload();

    // The playlists' commands for the branch's rows: none for rows that are not its.
    std::unique_ptr<QMenu> MenuFor(const QModelIndex& index, QWidget& parent);
    // "Добавить в плейлист": fills `menu` with the playlists, then "Новый плейлист...", each
    // adding what stands at the view's current row when chosen (`target`).
    void FillAddMenu(QMenu& menu, std::function<QModelIndex()> target);

    // TPlaylistShelf
    std::vector<TPlaylistSummary> PlaylistList() const override;
    std::optional<std::int64_t> ActivePlaylist() const override { return active_; }
    void PlayPlaylist(std::int64_t id) override;
    bool ImportPlaylistFile(const std::string& path) override;
    void AddObserver(TPlaylistShelfObserver* observer) override;
    void RemoveObserver(TPlaylistShelfObserver* observer) override;

  protected:
    // Files from outside (a file manager's) dropped on a playlist's node or entry: every one an
    // MP3 file, they join the playlist there; anything else goes past the view to the window.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct TShown {
        std::int64_t id = 0;
        std::string name;
        std::vector<TTrackEntry> entries;
    };

    // TPlaylistRows
    QString PlaylistName(int list) const override;
    QVariant EntryData(int list, int row, int role) const override;
    const TTrackEntry* EntryTrack(int list, int row) const override;
    bool RenamePlaylist(int list, const QString& name) override;
    void MoveEntry(int list, int from, int to) override;
    void AddEntries(int list, int at, const QModelIndex& dragged) override;
    // TNowPlayingObserver
    void NowPlayingChanged() override;

    int ListOf(std::int64_t id) const;
    // The entry's track as the window shows it: the collection's, else one of the kept texts.
    TTrackEntry EntryFor(const TStoredPlaylistEntry& entry);
    // Brings the branch to the collection's playlists after a call changed them.
    void Sync();
    void SyncEntries(int list);
    // Opens the playlist's node in the view and, when `rename`, its name for editing.
    void Reveal(int list, bool rename);
    void TellObservers();
    // Reads the tags of the files found that the collection does not hold, off the window's
    // thread; each entry of them shows its texts once read.
    void ReadLooseFiles();
    void LooseFileRead(const std::string& path, const TTrackEntry& track);
    // The entries of files the collection has come to hold show its tracks from now on: a look
    // in its index each, no file read.
    void TakeHeldTracks();

    QTreeView& view_;
    TCollectionTreeModel& model_;
    TViewOrder& order_;
    TPlayControl& control_;
    TCollection& collection_;
    SelectQuietly select_;
    Confirm confirm_;
    SaveDialog save_dialog_;
    std::function<void(const QString&)> status_;
    std::vector<TShown> lists_;
    std::vector<std::string> to_read_;  // loose files found by EntryFor, read after the sync
    std::optional<std::int64_t> active_;
    bool taking_held_ = false;  // TakeHeldTracks is queued
    std::vector<TPlaylistShelfObserver*> observers_;
};

}  // namespace mp3skelno
