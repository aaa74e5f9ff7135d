#pragma once

#include <QObject>
#include <deque>
#include <string>
#include <unordered_set>
#include <vector>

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
    bool Idle() const { return pending_.empty() && !opening_; }
    std::size_t WaitingPaths() const { return waiting_.size(); }

  private:
    void OpenPending();
    void OpenRequest(const std::vector<std::string>& paths);

    TMainForm& main_form_;
    TAddFileForm& add_file_form_;
    std::deque<std::vector<std::string>> pending_;
    std::unordered_set<std::string> waiting_;  // every path of pending_
    bool opening_ = false;
};

}  // namespace mp3skelno
