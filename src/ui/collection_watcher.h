#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "library/scan/refresh_scope.h"
#include "ui/folder_watch_notifier.h"
#include "watch/folder_watcher.h"

namespace mp3skelno {

// How long TCollectionWatcher lets a burst of changes settle before handing it over.
struct TWatchDelays {
    // A burst is over when nothing has happened in the folders for this long...
    std::chrono::milliseconds Quiet{1000};
    // ...or this long after its first change, so that a long copy is seen while it goes on.
    std::chrono::milliseconds Longest{3000};
};

// Keeps the collection in step with the disk while the window runs: watches the folders added to
// the collection (through TFolderWatcher, on the event loop) and, once a burst of changes has
// settled, hands the parts to look at again to the window in one ChangesReady, for the
// collection's refresh. A thousand files copied in are one emission. When something leaves
// changes unseen (the system's limit of watches, a network folder) it says so once, in words for
// the status line. Costs nothing while nothing changes: no timer runs between bursts.
class TCollectionWatcher : public QObject {
    Q_OBJECT

  public:
    // Enabled, with no folders yet. `max_watches` is TFolderWatcher's, for tests.
    explicit TCollectionWatcher(QObject* parent = nullptr, TWatchDelays delays = {},
                                std::size_t max_watches = TFolderWatcher::kSystemLimit);
    ~TCollectionWatcher() override;

    // The collection's added folders, as the file system's bytes; called again whenever they
    // change. Only the folders new to the list are walked, unless one was dropped; changes
    // waiting to be handed over that lie outside the new list are dropped with it. A folder that
    // went away (its disk unplugged) is taken up again by the next call once it is back. The walk
    // runs here, on the caller's thread: some 25 ms per thousand folders with a warm cache.
    void SetRoots(const std::vector<std::string>& roots);
    // The same with the walk on a thread of its own, for the window's start: the window shows
    // and answers while it goes on. Changes made meanwhile in folders already watched are handed
    // over once it is done; anything asked of the watcher meanwhile waits for it.
    void SetRootsAside(const std::vector<std::string>& roots);
    const std::vector<std::string>& Roots() const { return roots_; }

    // Off: no watches at all and nothing emitted (what waited is dropped); on again: the roots
    // are walked afresh. On at the start.
    void SetEnabled(bool enabled);
    bool Enabled() const { return enabled_; }

    // The conditions now in force that leave changes unseen, as WatchTrouble announced them.
    const QStringList& Troubles() const { return troubles_; }

  signals:
    // A burst of changes settled: the folders to refresh, coalesced (see watch/coalesce_scopes.h).
    void ChangesReady(const std::vector<mp3skelno::TRefreshScope>& scopes);
    // A condition that leaves changes unseen has arisen; each is announced once while it lasts.
    void WatchTrouble(const QString& message);

  private:
    void TakeRoots(const std::vector<std::string>& roots);
    void Start();
    void Stop();
    void TakeChanges(const std::vector<TRefreshScope>& scopes);
    void HandOver();
    void AnnounceTroubles();

    TWatchDelays delays_;
    std::size_t max_watches_;
    std::vector<std::string> roots_;
    bool enabled_ = true;
    std::unique_ptr<TFolderWatchNotifier> watcher_;       // while enabled
    QTimer settle_;                                       // single shot, runs while changes wait
    std::vector<TRefreshScope> waiting_;                  // coalesced
    std::chrono::steady_clock::time_point first_change_;  // of what waits
    QStringList troubles_;
};

}  // namespace mp3skelno
