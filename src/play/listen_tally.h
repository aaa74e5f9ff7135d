#pragma once

#include <chrono>

namespace mp3skelno {

// Whether the track playing has been listened to: it counts once it played to its end, for half
// its length, or for four minutes, whichever comes first. What counts is time spent playing,
// taken from the caller's clock, so a seek adds nothing and a pause stops the count. A track
// whose end is reached after a seek counts only by the time it really played: jumping to the
// last seconds is not listening to it.
//
// The play control keeps one per playing track and asks it at each report of the player; it
// says "counted" once per track start.
class TListenTally {
  public:
    using TClock = std::chrono::steady_clock;
    using TDuration = std::chrono::milliseconds;

    static constexpr TDuration kEnough = std::chrono::minutes(4);

    // A track of `length` (zero when not known yet) starts playing at `now`.
    void Started(TClock::time_point now, TDuration length);
    // The length became known (the player reports it after the stream began).
    void LengthKnown(TDuration length) { length_ = length; }
    void Paused(TClock::time_point now);
    void Resumed(TClock::time_point now);
    // A seek: what follows plays from elsewhere, and the end is no longer reached by playing.
    void Seeked() { seeked_ = true; }
    // The track came to its end by itself at `now`.
    bool Ended(TClock::time_point now);
    // True once, at the first call after the track has played enough.
    bool Check(TClock::time_point now);

    TDuration Played(TClock::time_point now) const;

  private:
    bool Enough(TClock::time_point now) const;
    bool Count();

    TDuration length_{};
    TDuration played_{};  // in the playing stretches that have ended
    TClock::time_point playing_since_{};
    bool playing_ = false;
    bool seeked_ = false;
    bool counted_ = true;  // nothing to count before a track starts
};

}  // namespace mp3skelno
