#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>
#include <vector>

#include "library/scan/refresh_scope.h"

namespace mp3skelno {

// The main window's refresh requests (F5, the folder watcher): a request while a search, add or
// refresh runs waits for it, merged with the others waiting, and is looked at again a moment
// later.
class TRefreshQueue : public QObject {
  public:
    // `busy` tells whether a command runs that a refresh must wait for; `run` starts the
    // refresh of the scopes (an empty list: every folder), which runs until Done is called.
    TRefreshQueue(std::function<bool()> busy, std::function<void(std::vector<TRefreshScope>)> run,
                  QObject* parent);

    // Runs the refresh of `scopes` (none: every folder) now, or once nothing runs any more.
    void Request(std::vector<TRefreshScope> scopes);
    // A refresh runs: the event loop goes on meanwhile.
    bool Running() const { return running_; }
    // The running refresh is over: the next request may run.
    void Done();

  private:
    void RunPending();

    std::function<bool()> busy_;
    std::function<void(std::vector<TRefreshScope>)> run_;
    // Requests not yet run (an empty list: every folder).
    std::optional<std::vector<TRefreshScope>> pending_;
    QTimer retry_timer_;
    bool running_ = false;
};

}  // namespace mp3skelno
