/*
 * Gathers folder changes into bursts and reports a settled burst with one signal. The notifier's
 * Changed leads to TakeChanges, which merges the scopes into waiting_ and restarts the settle_
 * timer; the timer then runs HandOver, which emits ChangesReady. roots_ outlives the watcher, so
 * switching off and on again walks the same folders, and roots given while it is off are stored
 * until Start uses them. Troubles are compared with the list announced last, so a lasting one is
 * told once.
 */
#include "ui/collection_watcher.h"

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <string_view>
#include <utility>

#include "watch/coalesce_scopes.h"

namespace mp3skelno {

namespace {

// `folder` is `root` or lies below it.
bool IsWithin(std::string_view folder, std::string_view root) {
    // Trailing slashes go, so "/music/" and "/music" compare alike; a lone "/" is kept.
    while (root.size() > 1 && root.back() == '/') {
        root.remove_suffix(1);
    }
    if (folder.substr(0, root.size()) != root) {
        return false;
    }
    // A shared prefix is not enough: with root "/music", "/music/rock" passes on its '/', while
    // "/music2" fails on its '2'. With root "/" the root's own slash is the boundary.
    return folder.size() == root.size() || root.back() == '/' || folder[root.size()] == '/';
}

QString LimitText() {
    return TCollectionWatcher::tr(
        "Слежение за папками остановлено: достигнут предел системы. "
        "Обновляйте коллекцию клавишей F5.");
}

QString NoEventsText(const std::string& folder) {
    return TCollectionWatcher::tr(
               "Папка «%1» на сетевом диске: изменения в ней не видны, обновляйте коллекцию "
               "клавишей F5.")
        .arg(QFile::decodeName(QByteArray::fromStdString(folder)));
}

}  // namespace

TCollectionWatcher::TCollectionWatcher(QObject* parent, TWatchDelays delays,
                                       std::size_t max_watches)
    : QObject(parent), delays_(delays), max_watches_(max_watches) {
    settle_.setSingleShot(true);
    connect(&settle_, &QTimer::timeout, this, &TCollectionWatcher::HandOver);
    Start();
}

TCollectionWatcher::~TCollectionWatcher() = default;

void TCollectionWatcher::SetRoots(const std::vector<std::string>& roots) {
    TakeRoots(roots);
    if (watcher_) {
        watcher_->Watcher().SetRoots(roots_);
        AnnounceTroubles();
    }
}

void TCollectionWatcher::SetRootsAside(const std::vector<std::string>& roots) {
    TakeRoots(roots);
    if (watcher_) {
        watcher_->SetRootsAside(roots_);  // its troubles are said once it is done
    }
}

void TCollectionWatcher::TakeRoots(const std::vector<std::string>& roots) {
    roots_ = roots;
    std::erase_if(waiting_, [this](const TRefreshScope& scope) {
        return std::none_of(roots_.begin(), roots_.end(), [&scope](const std::string& root) {
            return IsWithin(scope.Folder, root);
        });
    });
    // The timer runs on behalf of waiting_; once that is empty, the next change starts a burst
    // with its own first_change_.
    if (waiting_.empty()) {
        settle_.stop();
    }
}

void TCollectionWatcher::SetEnabled(bool enabled) {
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    if (enabled_) {
        Start();
    } else {
        Stop();
    }
}

void TCollectionWatcher::Start() {
    watcher_ = std::make_unique<TFolderWatchNotifier>(TFolderWatcher::Reach::kTrees, max_watches_);
    // This walk comes before the signals are connected, so its troubles are fetched by the direct
    // call below.
    watcher_->Watcher().SetRoots(roots_);
    connect(watcher_.get(), &TFolderWatchNotifier::Changed, this, &TCollectionWatcher::TakeChanges);
    connect(watcher_.get(), &TFolderWatchNotifier::Walked, this,
            &TCollectionWatcher::AnnounceTroubles);
    AnnounceTroubles();
}

void TCollectionWatcher::Stop() {
    settle_.stop();
    waiting_.clear();
    watcher_.reset();  // closing the descriptor drops every watch at once
    troubles_.clear();
}

void TCollectionWatcher::TakeChanges(const std::vector<TRefreshScope>& scopes) {
    AnnounceTroubles();  // a folder made meanwhile may have met the limit
    const auto now = std::chrono::steady_clock::now();
    if (waiting_.empty()) {
        if (scopes.empty()) {
            return;  // nothing the collection holds, and nothing waits to be settled
        }
        first_change_ = now;
    }
    // Any event, even one about other files, means the burst goes on: a folder being copied
    // brings its pictures and playlists along with its tracks.
    waiting_.insert(waiting_.end(), scopes.begin(), scopes.end());
    waiting_ = CoalesceScopes(std::move(waiting_));
    // With the default delays, a change 500 ms into the burst has 2500 ms left and waits the full
    // 1000; one at 2400 ms waits 600; past 3000 ms the negative rest becomes 0 and the timer fires
    // on the next turn of the event loop.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(delays_.Longest -
                                                                            (now - first_change_));
    settle_.start(std::clamp(left, std::chrono::milliseconds(0), delays_.Quiet));
}

void TCollectionWatcher::HandOver() {
    if (waiting_.empty()) {
        return;
    }
    // waiting_ is emptied before the signal goes out, so changes that arrive while a slot runs
    // form a new burst instead of being lost or sent twice.
    const std::vector<TRefreshScope> scopes = std::exchange(waiting_, {});
    emit ChangesReady(scopes);
}

void TCollectionWatcher::AnnounceTroubles() {
    QStringList now;
    if (watcher_) {
        if (watcher_->Watcher().LimitReached()) {
            now << LimitText();
        }
        for (const std::string& folder : watcher_->Watcher().FoldersWithoutEvents()) {
            now << NoEventsText(folder);
        }
    }
    // The new list is stored before anything is emitted, so a slot that asks Troubles() sees the
    // present state. A trouble that ended and came back is missing from `before` and is announced
    // again.
    const QStringList before = std::exchange(troubles_, now);
    for (const QString& message : now) {
        if (!before.contains(message)) {
            emit WatchTrouble(message);
        }
    }
}

}  // namespace mp3skelno
