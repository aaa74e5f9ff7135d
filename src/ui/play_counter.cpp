#include "ui/play_counter.h"

#include "library/collection.h"
#include "ui/application.h"

namespace mp3skelno {
namespace {

// How often a playing track is asked whether it counts: a play is kept at most this late.
constexpr int kCheckIntervalMs = 1000;

}  // namespace

TPlayCounter::TPlayCounter(TMediaPlayer& player, TCollection& collection,
                           std::function<bool()> busy, QObject* parent)
    : QObject(parent),
      player_(player),
      collection_(collection),
      busy_(std::move(busy)),
      steady_([] { return TListenTally::TClock::now(); }),
      wall_([] {
          return std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
              .count();
      }) {
    timer_.setInterval(kCheckIntervalMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        Check();
        KeepWaiting();
    });
    player_.AddObserver(this);
}

TPlayCounter::~TPlayCounter() {
    player_.RemoveObserver(this);
}

void TPlayCounter::SetClocks(TSteadyClock steady, TWallClock wall) {
    steady_ = std::move(steady);
    wall_ = std::move(wall);
}

void TPlayCounter::Start() {
    path_ = player_.GetFileName();
    tally_.Started(steady_(), std::chrono::milliseconds(player_.GetDurationMs()));
    listening_ = true;
}

void TPlayCounter::ModeChanged(TMediaPlayer::TMPModes mode) {
    const TMediaPlayer::TMPModes before = std::exchange(mode_, mode);
    const auto now = steady_();
    switch (mode) {
        case TMediaPlayer::TMPModes::Playing:
            if (listening_ && before == TMediaPlayer::TMPModes::Paused) {
                tally_.Resumed(now);
            } else {
                Start();  // from the start, or a track held paused as it was stepped to
            }
            break;
        case TMediaPlayer::TMPModes::Paused:
            if (listening_) {
                tally_.Paused(now);
            }
            break;
        default:
            // Stopped, failed or closed: what plays next is a listening of its own. The end of
            // the stream, reported next, is still this one's.
            if (listening_) {
                tally_.Paused(now);
                listening_ = false;
            }
            break;
    }
    Check();
}

void TPlayCounter::TrackEnded() {
    if (tally_.Ended(steady_())) {
        Counted();
    }
}

void TPlayCounter::TrackChanged(const std::string& path) {
    // Played on without a gap: the track before ran to its end as the next began.
    if (listening_ && tally_.Ended(steady_())) {
        Counted();
    }
    Start();
    path_ = path;
}

void TPlayCounter::Seeked(std::int64_t position_ms) {
    // Back to the start skips nothing: it is also how Play rewinds a track that ended.
    if (listening_ && position_ms > 0) {
        tally_.Seeked();
    }
}

void TPlayCounter::DurationChanged(std::int64_t duration_ms) {
    if (listening_) {
        tally_.LengthKnown(std::chrono::milliseconds(duration_ms));
    }
}

void TPlayCounter::Check() {
    if (listening_ && tally_.Check(steady_())) {
        Counted();
    }
    if (listening_ && mode_ == TMediaPlayer::TMPModes::Playing) {
        if (!timer_.isActive()) {
            timer_.start();
        }
    } else if (waiting_.empty()) {
        timer_.stop();
    }
}

void TPlayCounter::Counted() {
    waiting_.emplace_back(path_, wall_());
    // Not from inside the player's report: keeping it may wait for the store, or fail.
    QMetaObject::invokeMethod(this, &TPlayCounter::KeepWaiting, Qt::QueuedConnection);
}

void TPlayCounter::KeepWaiting() {
    if (waiting_.empty()) {
        return;
    }
    if (busy_ && busy_()) {
        timer_.start();  // tried again at the next check
        return;
    }
    std::vector<std::pair<std::string, std::int64_t>> plays = std::move(waiting_);
    waiting_.clear();
    RunAction([&] {
        for (const auto& [path, when] : plays) {
            collection_.RecordPlay(path, when);
        }
    });
    if (kept_) {
        kept_();
    }
}

}  // namespace mp3skelno
