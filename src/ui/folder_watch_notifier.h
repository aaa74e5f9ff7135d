#pragma once

#include <QObject>
#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "library/scan/refresh_scope.h"
#include "watch/folder_watcher.h"

class QSocketNotifier;

namespace mp3skelno {

// A TFolderWatcher run by the event loop: whenever its descriptor is readable, the changes are
// read and handed on in Changed. The collection's TCollectionWatcher and the add-music dialog
// each hold one.
class TFolderWatchNotifier : public QObject {
    Q_OBJECT

  public:
    explicit TFolderWatchNotifier(TFolderWatcher::Reach reach,
                                  std::size_t max_watches = TFolderWatcher::kSystemLimit,
                                  QObject* parent = nullptr);
    ~TFolderWatchNotifier() override;

    // What is watched is set here; the events are read by this object alone. Waits for a walk
    // that SetRootsAside started, so what it gives is the walked watcher.
    TFolderWatcher& Watcher();
    const TFolderWatcher& Watcher() const;

    // Watcher().SetRoots(roots) with the walk on a thread of its own, so that a window shows and
    // answers while thousands of folders are walked. The events that come meanwhile wait in the
    // descriptor and are read once the walk is done; then Walked.
    void SetRootsAside(std::vector<std::string> roots);
    bool Walking() const { return walk_.joinable(); }

  signals:
    // Events were read: the folders to look at again (see TFolderWatcher::ReadChanges). Empty
    // when the events were about other files, which still tells that something is going on.
    void Changed(const std::vector<mp3skelno::TRefreshScope>& scopes);
    // A walk of SetRootsAside is done.
    void Walked();

  private:
    void ReadChanges();
    // Waits for the walk in flight, if any, and reads the events again; what the walk threw is
    // thrown here.
    void Settle() const;

    // Changed only by Settle, which a const caller needs too.
    mutable TFolderWatcher watcher_;
    mutable std::thread walk_;
    mutable std::exception_ptr walk_error_;
    // On watcher_'s descriptor (none when the system gave none); goes before watcher_ closes it.
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace mp3skelno
