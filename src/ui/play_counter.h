#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "play/listen_tally.h"
#include "playback/media_player.h"

namespace mp3skelno {

class TCollection;

// Counts the window's listenings: one TListenTally for the track playing, fed from the player's
// reports and looked at each second while it plays; a track that counts has a play kept by the
// collection (TCollection::RecordPlay). It observes the player itself, beside the window, so
// that the play control stays free of clocks and the window only makes it. Plays counted while
// the collection is busy (a refresh, an add, a tag save) wait until it is not.
class TPlayCounter : public QObject, public TMediaPlayerObserver {
  public:
    using TSteadyClock = std::function<TListenTally::TClock::time_point()>;
    using TWallClock = std::function<std::int64_t()>;  // seconds since 1970 UTC

    // The player and the collection outlive the counter; `busy` says whether the collection
    // must not change now.
    TPlayCounter(TMediaPlayer& player, TCollection& collection, std::function<bool()> busy,
                 QObject* parent);
    ~TPlayCounter() override;
    TPlayCounter(const TPlayCounter&) = delete;
    TPlayCounter& operator=(const TPlayCounter&) = delete;

    // Tests hand in their own clocks.
    void SetClocks(TSteadyClock steady, TWallClock wall);
    // Called once the plays waiting were kept, so that what shows them follows.
    void SetOnKept(std::function<void()> kept) { kept_ = std::move(kept); }
    // What the timer does: counts the track playing once it has played enough, and keeps the
    // plays that wait.
    void Check();

  private:
    // TMediaPlayerObserver
    void ModeChanged(TMediaPlayer::TMPModes mode) override;
    void TrackEnded() override;
    void TrackChanged(const std::string& path) override;
    void Seeked(std::int64_t position_ms) override;
    void DurationChanged(std::int64_t duration_ms) override;

    void Start();
    // Keeps a play of the track listened to, once the event loop has left the player's report.
    void Counted();
    void KeepWaiting();

    TMediaPlayer& player_;
    TCollection& collection_;
    std::function<bool()> busy_;
    std::function<void()> kept_;
    TSteadyClock steady_;
    TWallClock wall_;
    TListenTally tally_;
    std::string path_;  // the track the tally is about
    bool listening_ = false;
    TMediaPlayer::TMPModes mode_ = TMediaPlayer::TMPModes::NotOpen;
    std::vector<std::pair<std::string, std::int64_t>> waiting_;  // paths and times to keep
    QTimer timer_;
};

}  // namespace mp3skelno
