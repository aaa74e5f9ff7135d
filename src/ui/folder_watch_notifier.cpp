/*
 * Brings a folder watcher's changes into the Qt event loop and lets a long walk over the roots run
 * on a second thread. During the walk that thread alone uses the watcher, with the socket notifier
 * disabled. Settle ends this state, and both Watcher and SetRootsAside pass through it before they
 * touch the watcher.
 */
#include "ui/folder_watch_notifier.h"

#include <QSocketNotifier>
#include <utility>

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

TFolderWatchNotifier::~TFolderWatchNotifier() {
    if (walk_.joinable()) {
        walk_.join();  // it uses watcher_
    }
}

TFolderWatcher& TFolderWatchNotifier::Watcher() {
    Settle();
    return watcher_;
}

const TFolderWatcher& TFolderWatchNotifier::Watcher() const {
    Settle();
    return watcher_;
}

void TFolderWatchNotifier::SetRootsAside(std::vector<std::string> roots) {
    // Assigning to a std::thread that is still joinable terminates the program, so an earlier walk
    // is joined first.
    Settle();
    if (notifier_) {
        notifier_->setEnabled(false);  // the watcher is the walk's until it is done
    }
    walk_ = std::thread([this, roots = std::move(roots)] {
        try {
            watcher_.SetRoots(roots);
        } catch (...) {
            walk_error_ = std::current_exception();
        }
        // Dropped if this object is gone meanwhile (its destructor joined the walk).
        QMetaObject::invokeMethod(
            this,
            [this] {
                Settle();
                emit Walked();
            },
            Qt::QueuedConnection);
    });
}

void TFolderWatchNotifier::Settle() const {
    if (!walk_.joinable()) {
        return;
    }
    walk_.join();
    if (notifier_) {
        notifier_->setEnabled(true);
    }
    // Thrown last, so the thread is joined and the notifier is on again even after a failed walk;
    // the exchange clears the error, which is thrown once.
    if (walk_error_) {
        std::rethrow_exception(std::exchange(walk_error_, nullptr));
    }
}

void TFolderWatchNotifier::ReadChanges() {
    emit Changed(watcher_.ReadChanges());
}

}  // namespace mp3skelno
