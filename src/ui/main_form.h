#pragma once

#include <QMainWindow>
#include <QModelIndex>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/collection.h"
#include "library/tag_edits.h"
#include "metadata/mp3_tag.h"
#include "play/play_control.h"
#include "playback/media_player.h"
#include "ui/view_order.h"

class QAction;
class QLabel;
class QMenu;

namespace Ui {
class TMainForm;
}

namespace mp3skelno {

class TAboutBox;
class TAddFileForm;
class TCollectionSortModel;
class TCollectionTreeModel;
class TCollectionWatcher;
class TLoudnessChoice;
class TPlaybackButtons;
class TPlayModesMenu;
class TPlaylistBranch;
class TPositionDisplay;
class TQueueBranch;
class TRefreshQueue;
class TTrackPanel;
class TTreeSearch;

// The main window: the collection tree TV1, the track information panel and the playback
// controls over the invisible MediaPlayer1. main hands in the collection, which the window shows,
// refreshes and clears, the player, and the add-music dialog, which counts a refresh, and the
// About box. What plays and what is shown is the play control's (TPlayControl) over the order of
// TV1's rows (TViewOrder); the controls follow the player's reports and the control's state, and
// remote controls reach the selection through it (NowPlaying). The collection's folders are
// watched, and what changes in them is refreshed as F5 would; the status line at the bottom says
// what the last refresh changed.
class TMainForm : public QMainWindow, private TPlayView, private TMediaPlayerObserver {
    Q_OBJECT

  public:
    // Asks for one existing MP3 file; nothing when the user cancels.
    using OpenFileDialog = std::function<std::optional<QString>(QWidget* parent)>;
    // Asks where to save the playlist named `name`; nothing when the user cancels.
    using SaveDialog = std::function<std::optional<QString>(QWidget* parent, const QString& name)>;
    // Asks the user to confirm `question`; true for yes. Asked before "Очистить коллекцию" and
    // before a refresh removes most of an added folder's tracks.
    using Confirm = std::function<bool(QWidget* parent, const QString& question)>;

    // The collection and the player must outlive the window.
    TMainForm(TCollection& collection, TMediaPlayer& player, QWidget* parent = nullptr);
    ~TMainForm() override;

    TCollection& Collection() { return collection_; }
    TCollectionTree& Tree() { return collection_.Tree(); }
    const TMediaPlayer& MediaPlayer1() const { return player_; }
    TMediaPlayer& MediaPlayer1() { return player_; }
    // The exact path of the shown track, as the file system's bytes: what playback opens. The
    // FileName label only shows it, and cannot give back names that are not valid UTF-8.
    std::string ShownFileName() const;
    // The track information panel.
    TTrackPanel& TrackPanel() { return *panel_; }

    // The dialog counts the window's refreshes; its adds change the folders watched.
    void SetAddFileForm(TAddFileForm* form);
    void SetAboutBox(TAboutBox* box) { about_box_ = box; }
    void SetOpenDialog(OpenFileDialog dialog) { open_dialog_ = std::move(dialog); }
    void SetConfirm(Confirm confirm) { confirm_ = std::move(confirm); }
    void SetSaveDialog(SaveDialog dialog) { save_dialog_ = std::move(dialog); }
    // Asked after each file a tag save writes, on the thread that writes: false stops the save
    // there, as "Отмена" does. For tests, to cancel at a chosen file.
    void SetTagProgressWatch(TTagEditProgress watch) { tag_progress_watch_ = std::move(watch); }
    // What remote controls and the window's own media keys act on: the play control over TV1.
    TNowPlaying& NowPlaying() { return *play_; }

    // The play mode: true when a track plays as soon as it is selected ("При выделении").
    bool PlaysOnSelection() const;
    void SetPlaysOnSelection(bool on_selection);
    // "Играть дальше по списку": a track that ends is followed by the next one.
    bool PlaysOn() const;
    void SetPlaysOn(bool play_on);
    // "Следить за изменениями в папках": the collection's folders are watched, and what changes
    // in them is refreshed without F5. On unless turned off.
    bool WatchesFolders() const;
    void SetWatchesFolders(bool watch);
    // "Сортировать по алфавиту": TV1 shows albums, performers and tracks in the order a reader
    // expects (TTreeOrder); off, in the order the files were found. Next, previous and playing
    // on follow the order shown. The window starts in the order of finding; the program turns
    // the order on unless the user turned it off.
    bool SortsTree() const;
    void SetSortsTree(bool sorted);
    // "Показывать папки": TV1 shows a third branch, "Папки", the tracks by the folders they lie
    // in (the collection's tree keeps it, TCollection::SetShowsFolders). Starts as the
    // collection has it; off unless the user turned it on.
    bool ShowsFolders() const;
    void SetShowsFolders(bool shows);
    // "Альбомы внутри исполнителей" and "Группировка альбомов" ("По исполнителю альбома" or
    // "По названию"): how the tree makes its albums (TCollection::SetGrouping). Starts as the
    // collection has it: main hands the collection the user's choice before it opens. A change
    // regroups the tree at once; the chosen row stays chosen, the search's query applies to the
    // new groups, and the track shown and the one playing keep their places in the order.
    TGroupingChoice Grouping() const;
    void SetGrouping(TGroupingChoice choice);
    // "Перемешать" and "Повтор" of the "Проигрывание" menu; "Выкл" unless the user chose otherwise.
    TShuffle Shuffle() const;
    void SetShuffle(TShuffle shuffle);
    TRepeat Repeat() const;
    void SetRepeat(TRepeat repeat);
    // The play queue's branch of TV1 and its commands; what main keeps of the queue goes
    // through it.
    TQueueBranch& QueueBranch() { return *queue_; }
    // The "Плейлисты" branch of TV1, as remote controls see the playlists too.
    TPlaylistBranch& Playlists() { return *playlists_; }
    // "Выравнивание громкости": the player evens out loudness by the files' ReplayGain values,
    // track by track or album by album; "Выкл" unless the user chose otherwise.
    TLoudnessMode LoudnessMode() const;
    void SetLoudnessMode(TLoudnessMode mode);

    // Fills the panel from `track` (TTrackPanel::Show): the length comes off the window's
    // thread, or, handed in (TPlayView::Show), at once.
    void ShowTrack(const TTrackEntry& track, TShowFor purpose = TShowFor::Browsing);
    // Shows the file at `path` (the file system's bytes) as "Открыть ..." shows a chosen one.
    // Throws as ShowTrack.
    void ShowFile(const std::string& path);
    // Says `text` in the status line (plain text).
    void ShowStatus(const QString& text);
    // Shows a file handed over from outside (TPlayControl::ShowHandedFile): its track node
    // when the collection holds it; a playlist file is imported and its playlist shown. Throws
    // as ShowTrack, or EPlaylistError for a playlist file refused.
    void ShowHandedFile(const std::string& path);
    // Plays the shown track when the window plays on selection ("При выделении"): a file handed
    // in from outside (command line, a drop) is played as a selected track would be.
    void PlayIfOnSelection();
    // Looks at the collection's folders again (or only at `scopes`), as F5 does, counting in the
    // add-music dialog when there is one, where it runs off the window's thread (without one it
    // runs at once, waiting); asks before large removals and says in the status line what
    // changed. A request while a search, add or refresh runs waits for it, merged with the
    // others waiting. Errors go to the error box.
    void RefreshCollection(std::vector<TRefreshScope> scopes = {});

    // Brings the window up, also from a minimized state (the desktop's media controls' Raise).
    void Raise();

  signals:
    // The window was closed (menu, F4 or its own close button): the program ends.
    void Closed();
    // The collection was emptied by "Очистить коллекцию".
    void CollectionCleared();

  public slots:
    // Each handler reports its errors through the application's error box and returns.

    // TV1: another node made current
    void TV1Change(const QModelIndex& current);
    // "Открыть ..." (F2)
    void N2Click();
    // "Добавить файлы" (F3)
    void N3Click();
    // "Выход" (F4)
    void N4Click();
    // "Справка"
    void N5Click();
    // "Обновить коллекцию" (F5)
    void N6Click();
    // "Очистить коллекцию"
    void N7Click();
    // "Удалить папку из коллекции" on the added folder `folder` (the folder branch's menu, or the
    // list of added folders in "Файл"): after a question that names how many tracks go, the
    // folder leaves the collection with them. Nothing while a search, add or refresh runs.
    void RemoveFolderClick(const std::string& folder);
    // "Изменить теги..." (Ctrl+E) on TV1's current node.
    void EditTagsClick();
    // "Изменить теги..." for the files at `paths`: the dialog, then the save with its progress;
    // the tree regroups at once, the status line counts, and the error box names the files that
    // could not be written and why.
    void EditTags(const TStringList& paths);
    // "Записать теги в Юникоде": the files at `paths` whose shown texts are not yet Unicode in
    // their ID3v2 tags, previewed, then written as above with their ID3v1 tags left alone.
    void WriteUnicode(const TStringList& paths);
    // "Отменить изменение тегов": the tags kept from before the program's first change put back
    // into the files at `paths` that have not changed since.
    void UndoTagChanges(const TStringList& paths);
    // "Забыть исходные теги (...)": after a question, no undo is kept any more.
    void ForgetOriginalsClick();
    // "Следить за изменениями в папках"
    void N8Click(bool watch);
    // "Сортировать по алфавиту"
    void N9Click(bool sorted);
    // "Показывать папки"
    void N10Click(bool shows);
    // "Альбомы внутри исполнителей"
    void PerformerAlbumsClick(bool on);
    // "По исполнителю альбома" checked, or "По названию"
    void AlbumsByPerformerClick(bool by_performer);
    // "Проиграть"
    void BitBtn1Click();
    // "Пауза "
    void PauseClick();
    // "Стоп"
    void StopClick();
    // "При нажатие"
    void RadioButton1Click();
    // "При выделении"
    void RadioButton2Click();
    // "Следующая" (the Next media key)
    void NextTrackClick();
    // "Предыдущая" (the Previous media key)
    void PreviousTrackClick();
    // The play/pause media key: pauses, resumes, or plays the shown track.
    void PlayPauseKey();
    // Pause and stop keys act only on what they can: no error box from a key press.
    void PauseKey();
    void StopKey();
    // Enter (or a double click that renames nothing) on a track row: it plays, or goes on when
    // it is the paused one; the track playing already plays on.
    void PlaySelectedKey(const QModelIndex& index);
    // Ctrl+Up and Ctrl+Down: the volume slider one step up or down.
    void VolumeUpKey();
    void VolumeDownKey();
    // The tree's context menu at `pos` (TV1's viewport coordinates): "Кодировка тегов".
    void TV1ContextMenu(const QPoint& pos);

  public:
    // The tree's context menu for the node at `index` of TV1's model; none for the branch
    // roots, which stand for no files of their own.
    std::unique_ptr<QMenu> TreeMenuFor(const QModelIndex& index);

    // Where the splitter divides the tree's side from the panel's, as the settings keep it.
    QByteArray PanesState() const;
    void RestorePanes(const QByteArray& state);

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    // TPlayView
    void Select(const TPlace& place) override;
    void Show(const TPlace& place, TShowFor purpose) override;
    TPlace LooseFile(const std::string& path) override;
    void SayPlayStatus(TPlayStatus status, const std::exception* error) override;
    // TMediaPlayerObserver
    void ModeChanged(TMediaPlayer::TMPModes mode) override;
    void OpenStarted() override;
    void ModeOnceOpenChanged() override;
    void OpenFailed(const std::string& message) override;
    void TrackEnded() override;
    void TrackChanged(const std::string& path) override;
    void PlaybackFailed(const std::string& message) override;
    void Seeked(std::int64_t position_ms) override;
    void DurationChanged(std::int64_t duration_ms) override;
    void VolumeChanged(int percent) override;

    // The "Проигрывание" menu: the keys of the commands that have no button of their own.
    void AddPlaybackMenu();
    // The added folders under "Удалить папку из коллекции", as the collection has them now.
    void FillRemoveFolderMenu();
    void SetTabOrder();
    // One refresh of `scopes`, once nothing else runs (TRefreshQueue).
    void RunRefresh(std::vector<TRefreshScope> scopes);
    // Hands the collection's folders, as they are now, to the watcher.
    void WatchRoots();
    // After a refresh, stopped or not (none: it failed): the status line says what changed, the
    // windows follow, and the next refresh waiting may run.
    void EndRefresh(const std::optional<TRefreshSummary>& done, bool stopped);
    // After a refresh: the panel and the playing track follow the files that moved.
    void FollowMoves(const TRefreshSummary& summary);
    void NodeExpanded(const QModelIndex& index, bool expanded);
    // The tree grouped by `choice`, the window following it.
    void Regroup(TGroupingChoice choice);
    // A search, add, refresh or tag save runs: the collection must not change under it.
    bool CollectionBusy() const;
    // Writes `batch` (TTagEditBatch) and has the window follow, as EditTags says.
    void SaveTags(TTagEditBatch& batch);
    // "Забыть исходные теги" with what the kept tags take.
    void ShowOriginalsSize();

    std::unique_ptr<Ui::TMainForm> ui_;
    TCollection& collection_;
    std::unique_ptr<TCollectionTreeModel> model_;
    // TV1's model over model_; every index the window keeps or is given by TV1 is one of its.
    std::unique_ptr<TCollectionSortModel> sort_model_;
    // The search field's filter over TV1, and which of TV1's open nodes are the user's.
    std::unique_ptr<TTreeSearch> search_;
    TMediaPlayer& player_;
    QSocketNotifier player_messages_;
    // Over sort_model_; the control over the order, the player and the window.
    std::unique_ptr<TViewOrder> order_;
    std::unique_ptr<TPlayControl> play_;
    std::unique_ptr<TPlaybackButtons> buttons_;   // over play_
    std::unique_ptr<TQueueBranch> queue_;         // over play_, TV1 and the models
    std::unique_ptr<TPlaylistBranch> playlists_;  // the same
    std::unique_ptr<TPlayModesMenu> modes_menu_;
    // Set while the window moves the selection itself, so that the selection handler stays out.
    bool stepping_ = false;
    bool setting_grouping_ = false;  // SetGrouping checks the actions, then regroups once
    bool saving_tags_ = false;       // the event loop runs while a save writes
    TTagEditProgress tag_progress_watch_;
    TAddFileForm* add_file_form_ = nullptr;
    TAboutBox* about_box_ = nullptr;
    OpenFileDialog open_dialog_;
    SaveDialog save_dialog_;
    Confirm confirm_;
    QTimer save_tree_timer_;          // the open nodes are stored a moment after the user stops
    QLabel* status_panel_ = nullptr;  // the status bar's only panel; owned by the bar
    TTrackPanel* panel_ = nullptr;    // QObject children
    TPositionDisplay* position_ = nullptr;
    TLoudnessChoice* loudness_ = nullptr;
    TRefreshQueue* refreshes_ = nullptr;     // owned as a child
    TCollectionWatcher* watcher_ = nullptr;  // owned as a child
};

}  // namespace mp3skelno
