#pragma once

#include <QObject>
#include <deque>
#include <string>
#include <vector>

namespace mp3skelno {

class TAddFileForm;
class TMainForm;

// Opens files and folders handed to the program from outside: the command line, a second start,
// a drop on the main window. Each folder is searched and added through the add-music dialog, as
// its "Начать поиск" then "Добавить найденое " would; each file is shown as "Открыть ..." shows
// it, and the last file of a request stays shown and plays when the window plays on selection.
// main owns it next to the two windows.
class TPathOpener : public QObject {
    Q_OBJECT

  public:
    TPathOpener(TMainForm& main_form, TAddFileForm& add_file_form);

    // Queues one request (absolute paths, the file system's bytes) and opens it from the event
    // loop: a search or add that is running finishes first, and a caller on the bus is answered
    // before a long search starts.
    void Open(std::vector<std::string> paths);

    // Nothing queued and nothing being opened.
    bool Idle() const { return pending_.empty() && !opening_; }

  private:
    void OpenPending();
    void OpenRequest(const std::vector<std::string>& paths);

    TMainForm& main_form_;
    TAddFileForm& add_file_form_;
    std::deque<std::vector<std::string>> pending_;
    bool opening_ = false;
};

}  // namespace mp3skelno
