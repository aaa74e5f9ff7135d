#pragma once

#include <QObject>
#include <QString>
#include <deque>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <exception>

namespace mp3skelno {

class TAddFileForm;
class TMainForm;

// Opens files and folders handed to the program from outside: the command line, a second start,
// a drop on the main window. Each folder is searched and added through the add-music dialog, as
// its "Начать поиск" then "Добавить найденое " would; each file is shown (its track node when the
// collection holds it, else as "Открыть ..." shows it), and the last file of a request stays
// shown and plays when the window plays on selection. Nobody pressed anything for these: what
// cannot be opened is said in the status line, not in a box per path. main owns it next to the
// two windows.
class TPathOpener : public QObject {
    Q_OBJECT

  public:
    TPathOpener(TMainForm& main_form, TAddFileForm& add_file_form);

    // At most this many requests wait; more are merged into the last one.
    static constexpr std::size_t kMaxWaitingRequests = 16;
    // At most this many paths wait in all; the status line says how many more were left out.
    static constexpr std::size_t kMaxWaitingPaths = 10000;

    // Queues one request (absolute paths, the file system's bytes) and opens it from the event
    // loop: a search or add that is running finishes first, and a caller on the bus is answered
    // before a long search starts. A path already waiting is not queued again.
    void Open(std::vector<std::string> paths);

    // Nothing queued and nothing being opened.
    bool Idle() const { return pending_.empty() && !request_ && stage_ == Stage::kNone; }
    std::size_t WaitingPaths() const { return waiting_.size(); }

  private:
    // The request being opened, a path at a time.
    struct TRequest {
        std::vector<std::string> Paths;
        std::size_t Next = 0;
        bool Shown = false;
        QString FirstFailure;
        std::size_t Failures = 0;
    };
    // A folder's search, then its add, run in the dialog while the event loop goes on.
    enum class Stage { kNone, kSearching, kAdding };

    void OpenPending();
    // Opens one path; true when a folder's search was started, whose end goes on.
    bool OpenPath(const std::string& path);
    void Failed(const std::string& path, const std::exception& error);
    void FinishRequest();
    // The dialog's command is over: the folder's add follows its search, else the next path.
    void CommandFinished();

    TMainForm& main_form_;
    TAddFileForm& add_file_form_;
    std::deque<std::vector<std::string>> pending_;
    std::unordered_set<std::string> waiting_;  // every path of pending_ and request_ not opened
    std::optional<TRequest> request_;
    Stage stage_ = Stage::kNone;
};

}  // namespace mp3skelno
