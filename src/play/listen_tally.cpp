/*
 * Adds up the stretches a track really plays, closed ones in played_ and the running one from
 * playing_since_, and reports it as listened to at most once per Started.
 */
#include "play/listen_tally.h"

#include <algorithm>

namespace mp3skelno {

void TListenTally::Started(TClock::time_point now, TDuration length) {
    length_ = length;
    played_ = {};
    playing_since_ = now;
    playing_ = true;
    seeked_ = false;
    counted_ = false;
}

void TListenTally::Paused(TClock::time_point now) {
    if (playing_) {
        played_ += std::chrono::duration_cast<TDuration>(now - playing_since_);
        playing_ = false;
    }
}

void TListenTally::Resumed(TClock::time_point now) {
    // A repeated resume must not move playing_since_, or the running stretch so far would be lost.
    if (!playing_) {
        playing_since_ = now;
        playing_ = true;
    }
}

TListenTally::TDuration TListenTally::Played(TClock::time_point now) const {
    if (!playing_ || now < playing_since_) {
        return played_;
    }
    return played_ + std::chrono::duration_cast<TDuration>(now - playing_since_);
}

bool TListenTally::Enough(TClock::time_point now) const {
    TDuration needed = kEnough;
    // Half of a length not yet known would count a track at once.
    if (length_ > TDuration::zero()) {
        // A 3-minute track needs 90 seconds; a 10-minute one needs 4 minutes, as its half is 5.
        needed = std::min(needed, length_ / 2);
    }
    return Played(now) >= needed;
}

bool TListenTally::Count() {
    if (counted_) {
        return false;
    }
    counted_ = true;
    return true;
}

bool TListenTally::Check(TClock::time_point now) {
    // Count comes last because it uses up the single report.
    return Enough(now) && Count();
}

bool TListenTally::Ended(TClock::time_point now) {
    Paused(now);
    return (!seeked_ || Enough(now)) && Count();
}

}  // namespace mp3skelno
