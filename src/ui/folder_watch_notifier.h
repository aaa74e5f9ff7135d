#pragma once

#include <QObject>
#include <cstddef>
#include <memory>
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

    // What is watched is set here; the events are read by this object alone.
    TFolderWatcher& Watcher() { return watcher_; }
    const TFolderWatcher& Watcher() const { return watcher_; }

  signals:
    // Events were read: the folders to look at again (see TFolderWatcher::ReadChanges). Empty
    // when the events were about other files, which still tells that something is going on.
    void Changed(const std::vector<mp3skelno::TRefreshScope>& scopes);

  private:
    void ReadChanges();

    TFolderWatcher watcher_;
    // On watcher_'s descriptor (none when the system gave none); goes before watcher_ closes it.
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace mp3skelno
