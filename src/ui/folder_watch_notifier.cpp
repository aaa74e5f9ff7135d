#include "ui/folder_watch_notifier.h"

#include <QSocketNotifier>

namespace mp3skelno {

TFolderWatchNotifier::TFolderWatchNotifier(TFolderWatcher::Reach reach, std::size_t max_watches,
                                           QObject* parent)
    : QObject(parent), watcher_(reach, max_watches) {
    if (watcher_.Fd() >= 0) {
        notifier_ = std::make_unique<QSocketNotifier>(watcher_.Fd(), QSocketNotifier::Read);
        connect(notifier_.get(), &QSocketNotifier::activated, this,
                &TFolderWatchNotifier::ReadChanges);
    }
}

TFolderWatchNotifier::~TFolderWatchNotifier() = default;

void TFolderWatchNotifier::ReadChanges() {
    emit Changed(watcher_.ReadChanges());
}

}  // namespace mp3skelno
