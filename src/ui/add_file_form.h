#pragma once

#include <QWidget>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/collection.h"
#include "library/scan/directory_lines.h"
#include "library/scan/mounted_drives.h"
#include "ui/accessible_names.h"
#include "ui/folder_watch_notifier.h"

class QLabel;
class QTimer;
class QTreeWidgetItem;

namespace Ui {
class TAddFileForm;
}

namespace mp3skelno {

// The "Добавить музыку" window, how files enter the collection: the user opens a directory,
// searches it for MP3 files into the found list, then adds what was found to the collection.
// A refresh of the collection counts here too. main creates it hidden; the main window's F3
// shows it without blocking; closing it (or Escape) only hides it, and both lists and the
// counters stay as they were. Everything in it works from the keyboard.
class TAddFileForm : public QWidget {
    Q_OBJECT

  public:
    explicit TAddFileForm(TCollection& collection, QWidget* parent = nullptr);
    ~TAddFileForm() override;

    // Where the dialog opens: `last_used` while it is still a directory, else the desktop's
    // music folder (XDG_MUSIC_DIR) when there is one, else the home directory; never the working
    // directory, which is wherever the program happened to be started.
    static std::string StartDirectory(const std::string& last_used);
    // Opens StartDirectory(last_used); main hands it the folder kept in the settings. The
    // constructor has opened StartDirectory({}) already.
    void OpenStartDirectory(const std::string& last_used);

    // The opened directory of DirectoryListBox1, which a search walks (the file system's bytes).
    const std::string& CurrentDirectory() const { return directory_; }
    // Opens `directory` (relative ones against the working directory) in DirectoryListBox1 and
    // shows its drive in DriveComboBox1. Opening another directory than the one shown forgets the
    // last search's result, so that it cannot be added as if it were this one's. Throws
    // std::system_error when it cannot be read; the list then stays as it was.
    void SetCurrentDirectory(const std::string& directory);

    // The result of the last search: full paths in the order the search met them.
    const TStringList& FoundList() const { return found_; }

    // The system beep (QApplication::beep unless replaced; tests count the calls).
    void SetBeep(std::function<void()> beep);
    // How often a running search or add updates its counter.
    void SetProgressInterval(std::chrono::milliseconds interval);
    // The longest an add's step keeps the window's thread (at least one slice of files is hung
    // per step, however short).
    void SetStepTime(std::chrono::milliseconds time) { step_time_ = time; }

    // "Начать поиск": starts the search of the opened directory for "*.mp3" into the found
    // list, on a thread of its own; the window answers meanwhile, and "Готово", the count and the
    // beep come at its end. Nothing while a command runs.
    void Button1Click();
    // "Добавить найденое ": starts merging the found list into the collection, the paths new to
    // it hung in the tree in small steps as their reads come in, between which the windows
    // answer. Nothing while a command runs.
    void Button2Click();
    // "Остановить": stops the running search or add. A search keeps the paths found so far, in
    // found order, to be added; an add keeps the files it hung (the collection file holds
    // exactly those) and drops the rest. The status says "Остановлено".
    void StopClick();
    // Whether the last command was stopped by StopClick.
    bool Stopped() const { return stopped_; }
    // What a refresh gives at its end: what it changed, also when stopped (what was applied), or
    // none when it failed (the error is thrown on, to the error box).
    using RefreshDone = std::function<void(const std::optional<TRefreshSummary>& summary)>;
    // "Обновить коллекцию": starts the walk of the collection's folders again (or the scopes of
    // `options`), off the window's thread, counting live as an add does; the changes are made
    // in small steps between which the windows answer, and `done` is called at the end. False,
    // and nothing starts, while a command runs. The main window calls it, with its question
    // before large removals, which is asked once the walk is over, before anything is removed.
    // "Остановить" stops it: stopped before the changes, nothing changes; while they are made,
    // what is made stays and the next refresh does the rest.
    bool RefreshCollection(TRefreshOptions options, RefreshDone done);
    // Shows the collection's count (after it was cleared elsewhere).
    void ShowCollectionCount();
    // A drive chosen in DriveComboBox1: opens its mount point. Throws as SetCurrentDirectory;
    // the chooser then shows the new drive while the list stays where it was.
    void DriveComboBox1Change();
    // A right-click on DirectoryListBox1: a beep, no menu.
    void DirectoryListBox1ContextPopup();
    // A search, an add or a refresh is running (the windows answer meanwhile).
    bool Busy() const { return command_ != Command::kNone; }

  signals:
    // An add is over, stored or not: the collection may have new folders.
    void FoundAdded();
    // A search, add or refresh is over, the dialog no longer busy.
    void CommandFinished();

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Opens the directory of a line of DirectoryListBox1 (double-click or Enter).
    void OpenLine(const QTreeWidgetItem* item);
    // Shows `directory` (read into `lines`) as the opened one, and follows it on the disk.
    void ShowDirectory(std::string directory, const std::vector<TDirectoryLine>& lines);
    // `keep_highlight`: the same directory listed again, so the highlighted line stays.
    void ShowDirectoryLines(const std::vector<TDirectoryLine>& lines, bool keep_highlight);
    // The opened directory changed on the disk: its subdirectories are listed again, keeping the
    // highlighted line; when it is gone, the nearest ancestor still there is opened.
    void FollowDirectoryChange();
    void WatchDirectory();
    // Empties the found list and its counter, and disables "Добавить найденое ".
    void ForgetFound();
    void ShowCount(QLabel* label, std::size_t count);
    void FillDriveList();
    void SelectDriveHolding(const std::string& path);
    void SetStatus(const QString& text);

    enum class Command { kNone, kSearch, kAdd, kRefresh };
    // The dialog's state while `command` runs: the two commands refused, "Остановить" enabled
    // for a search or an add, the counter following it.
    void Begin(Command command);
    void End();
    // The live counter of the running search or add.
    void ShowProgress();
    void EndSearch();
    // One step of the running add, and another soon when there is work ready.
    void StepAdd();
    void PostStep();
    void EndAdd();
    void StepRefresh();
    void EndRefresh(std::optional<TRefreshSummary> summary);

    struct TSearch;

    std::unique_ptr<Ui::TAddFileForm> ui_;
    QLabel* status_panel_ = nullptr;  // the status bar's only panel; owned by the bar
    TFolderWatchNotifier* directory_watcher_ = nullptr;  // on directory_ alone; a child
    QTimer* directory_settle_ = nullptr;  // a burst of changes is one new listing; a child
    TPanelValues counters_;               // the two counters, named by their captions
    TCollection& collection_;
    TStringList found_;
    std::string searched_directory_;  // the directory the found list came from
    std::string directory_;
    std::vector<TDirectoryLine> lines_;  // what DirectoryListBox1 shows
    std::vector<TMountedDrive> drives_;
    std::function<void()> beep_;
    std::chrono::milliseconds progress_interval_{100};
    std::chrono::milliseconds step_time_{8};
    Command command_ = Command::kNone;
    bool stopped_ = false;                               // see Stopped
    QTimer* progress_timer_ = nullptr;                   // a child
    std::unique_ptr<TSearch> search_;                    // the running search
    std::unique_ptr<TCollection::TAddRun> add_;          // the running add
    std::unique_ptr<TCollection::TRefreshRun> refresh_;  // the running refresh
    RefreshDone refresh_done_;
    std::atomic<bool> step_posted_{false};  // a StepAdd waits in the event loop
    QWidget* started_from_ = nullptr;       // the button with the focus at Begin
};

}  // namespace mp3skelno
