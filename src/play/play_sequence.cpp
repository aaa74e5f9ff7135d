#include "play/play_sequence.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace mp3skelno {
namespace {

// Enough to step back through a long evening; older entries go.
constexpr std::size_t kHistoryLength = 1000;

template <typename T>
auto FindPlace(T& places, const TPlace& place) {
    return std::find(places.begin(), places.end(), place);
}

}  // namespace

TPlaySequence::TPlaySequence(TPlayOrder& order, std::uint64_t seed)
    : order_(order), random_(seed) {}

void TPlaySequence::SetShuffle(TShuffle shuffle) {
    modes_.shuffle = shuffle;
    // A shuffle deals its round from the track playing when it is next asked.
    round_.clear();
    next_round_.clear();
}

void TPlaySequence::SetRepeat(TRepeat repeat) {
    modes_.repeat = repeat;
}

void TPlaySequence::Enqueue(TPlace place) {
    if (place) {
        queue_.push_back(std::move(place));
        ++queue_changes_;
    }
}

void TPlaySequence::EnqueueFirst(TPlace place) {
    if (place) {
        queue_.insert(queue_.begin(), std::move(place));
        ++queue_changes_;
    }
}

void TPlaySequence::Enqueue(std::vector<TPlace> places, bool first) {
    EnqueueAt(std::move(places), first ? 0 : queue_.size());
}

void TPlaySequence::EnqueueAt(std::vector<TPlace> places, std::size_t at) {
    std::erase_if(places, [](const TPlace& place) { return !place; });
    if (places.empty()) {
        return;
    }
    queue_.insert(queue_.begin() + static_cast<std::ptrdiff_t>(std::min(at, queue_.size())),
                  std::make_move_iterator(places.begin()), std::make_move_iterator(places.end()));
    ++queue_changes_;
}

void TPlaySequence::RemoveFromQueue(std::size_t at) {
    if (at < queue_.size()) {
        queue_.erase(queue_.begin() + static_cast<std::ptrdiff_t>(at));
        ++queue_changes_;
    }
}

void TPlaySequence::ClearQueue() {
    if (!queue_.empty()) {
        queue_.clear();
        ++queue_changes_;
    }
}

void TPlaySequence::MoveInQueue(std::size_t from, std::size_t to) {
    if (from >= queue_.size() || to >= queue_.size() || from == to) {
        return;
    }
    const auto first = queue_.begin();
    if (from < to) {
        std::rotate(first + static_cast<std::ptrdiff_t>(from),
                    first + static_cast<std::ptrdiff_t>(from) + 1,
                    first + static_cast<std::ptrdiff_t>(to) + 1);
    } else {
        std::rotate(first + static_cast<std::ptrdiff_t>(to),
                    first + static_cast<std::ptrdiff_t>(from),
                    first + static_cast<std::ptrdiff_t>(from) + 1);
    }
    ++queue_changes_;
}

bool TPlaySequence::Reachable(const TPlace& place) const {
    return place && !order_.PlayablePath(place).empty();
}

TPlace TPlaySequence::Next(const TPlace& from, bool playing_on) const {
    if (!from || (playing_on && modes_.stop_after)) {
        return nullptr;
    }
    for (std::size_t i = 0; i < queue_.size(); ++i) {
        if (Reachable(queue_[i])) {
            if (i > 0) {
                skipped_to_.push_back(queue_[i]);
            }
            return queue_[i];
        }
    }
    if (playing_on && modes_.repeat == TRepeat::Track && Reachable(from)) {
        return from;
    }
    const bool is_current = IsCurrent(from);
    // After "Предыдущая" went back through what played, "Следующая" goes forward through it.
    if (is_current && at_ + 1 < history_.size()) {
        return history_[at_ + 1].place;
    }
    const TPlace& base = is_current && history_[at_].from_queue && resume_ ? resume_ : from;
    return modes_.shuffle != TShuffle::Off ? Shuffled(base) : InOrderAfter(base);
}

TPlace TPlaySequence::Previous(const TPlace& from) const {
    if (!from) {
        return nullptr;
    }
    if (BackThroughHistory(from)) {
        return at_ > 0 ? history_[at_ - 1].place : nullptr;
    }
    return order_.Before(from);
}

bool TPlaySequence::IsCurrent(const TPlace& place) const {
    return at_ < history_.size() && history_[at_].place == place;
}

bool TPlaySequence::BackThroughHistory(const TPlace& from) const {
    // In order, the order's track before is the one played before, unless the queue came between.
    return IsCurrent(from) && (modes_.shuffle != TShuffle::Off || history_[at_].from_queue ||
                               at_ + 1 < history_.size());
}

TPlace TPlaySequence::InOrderAfter(const TPlace& from) const {
    TPlace next = order_.After(from);
    if (modes_.repeat == TRepeat::Off) {
        // As the order stands: a row out of reach is where playing on stops, and the play line
        // says why.
        return next;
    }
    // A repeat must not stall on a track out of reach, nor go round for ever when none is in
    // reach: the group is walked at most once past its end.
    bool wrapped = false;
    bool passed = false;
    for (;;) {
        if (!next) {
            if (modes_.repeat != TRepeat::Group || wrapped) {
                return nullptr;
            }
            next = GroupStart(from);
            wrapped = true;
        }
        if (Reachable(next)) {
            if (passed) {
                skipped_to_.push_back(next);
            }
            return next;
        }
        if (wrapped && order_.Same(next, from)) {
            return nullptr;
        }
        passed = true;
        next = order_.After(next);
    }
}

TPlace TPlaySequence::GroupStart(const TPlace& from) const {
    TPlace first = from;
    while (TPlace before = order_.Before(first)) {
        first = std::move(before);
    }
    return first;
}

TPlace TPlaySequence::Shuffled(const TPlace& from) const {
    if (cursor_ >= round_.size() ||
        (round_[cursor_] != from && !order_.Same(round_[cursor_], from))) {
        DealFrom(from);
    }
    bool passed = false;
    const auto pick = [&](const std::vector<TPlace>& places, std::size_t first) -> TPlace {
        for (std::size_t i = first; i < places.size(); ++i) {
            if (Reachable(places[i])) {
                if (passed) {
                    skipped_to_.push_back(places[i]);
                }
                return places[i];
            }
            passed = true;
        }
        return nullptr;
    };
    if (TPlace next = pick(round_, cursor_ + 1)) {
        return next;
    }
    if (modes_.repeat != TRepeat::Group) {
        return nullptr;
    }
    if (next_round_.empty()) {
        next_round_ = WholeRound();
    }
    return pick(next_round_, 0);
}

void TPlaySequence::DealFrom(const TPlace& from) const {
    // The group is walked once here, both ways, and kept for the rounds after.
    std::vector<TPlace> before;
    for (TPlace p = order_.Before(from); p; p = order_.Before(p)) {
        before.push_back(p);
    }
    group_.assign(before.rbegin(), before.rend());
    const std::size_t at = group_.size();
    group_.push_back(from);
    for (TPlace p = order_.After(from); p; p = order_.After(p)) {
        group_.push_back(p);
    }

    round_.clear();
    next_round_.clear();
    cursor_ = 0;
    if (modes_.shuffle == TShuffle::Tracks) {
        round_.push_back(from);
        std::vector<TPlace> rest;
        for (std::size_t i = 0; i < group_.size(); ++i) {
            if (i != at) {
                rest.push_back(group_[i]);
            }
        }
        std::shuffle(rest.begin(), rest.end(), random_);
        round_.insert(round_.end(), rest.begin(), rest.end());
        return;
    }
    // The album playing goes on from the current track; the other albums follow in a random
    // order, each whole. Its tracks before the current one wait for the next round.
    std::vector<std::vector<TPlace>> albums = Albums();
    std::size_t own = 0;
    for (std::size_t a = 0, seen = 0; a < albums.size(); seen += albums[a].size(), ++a) {
        if (at < seen + albums[a].size()) {
            own = a;
            round_.assign(albums[a].begin() + static_cast<std::ptrdiff_t>(at - seen),
                          albums[a].end());
            break;
        }
    }
    albums.erase(albums.begin() + static_cast<std::ptrdiff_t>(own));
    std::shuffle(albums.begin(), albums.end(), random_);
    for (const auto& album : albums) {
        round_.insert(round_.end(), album.begin(), album.end());
    }
}

std::vector<std::vector<TPlace>> TPlaySequence::Albums() const {
    std::vector<std::vector<TPlace>> albums;
    std::string key;
    for (const TPlace& place : group_) {
        std::string own = order_.AlbumKey(place);
        if (albums.empty() || own != key) {
            albums.emplace_back();
            key = std::move(own);
        }
        albums.back().push_back(place);
    }
    return albums;
}

std::vector<TPlace> TPlaySequence::WholeRound() const {
    const TPlace last = cursor_ < round_.size() ? round_[cursor_] : nullptr;
    if (modes_.shuffle == TShuffle::Tracks) {
        std::vector<TPlace> round = group_;
        std::shuffle(round.begin(), round.end(), random_);
        // The track that ended the round does not begin the next one.
        if (round.size() > 1 && round.front() == last) {
            std::uniform_int_distribution<std::size_t> other(1, round.size() - 1);
            std::swap(round.front(), round[other(random_)]);
        }
        return round;
    }
    std::vector<std::vector<TPlace>> albums = Albums();
    std::shuffle(albums.begin(), albums.end(), random_);
    if (albums.size() > 1 && FindPlace(albums.front(), last) != albums.front().end()) {
        std::uniform_int_distribution<std::size_t> other(1, albums.size() - 1);
        std::swap(albums.front(), albums[other(random_)]);
    }
    std::vector<TPlace> round;
    for (const auto& album : albums) {
        round.insert(round.end(), album.begin(), album.end());
    }
    return round;
}

bool TPlaySequence::Started(const TPlace& place, int step) {
    const bool skipped = FindPlace(skipped_to_, place) != skipped_to_.end();
    skipped_to_.clear();
    // Back and forth through what played; the round stays where it was.
    if (step < 0 && at_ > 0 && at_ < history_.size() && BackThroughHistory(history_[at_].place) &&
        history_[at_ - 1].place == place) {
        --at_;
        return skipped;
    }
    if (step > 0 && at_ + 1 < history_.size() && history_[at_ + 1].place == place) {
        ++at_;
        return skipped;
    }
    if (const auto queued = FindPlace(queue_, place); queued != queue_.end()) {
        // Reached by Next, the entries passed over on the way (out of reach) leave with it; one
        // the listener chose leaves alone, and what was queued before it still plays next.
        queue_.erase(step > 0 ? queue_.begin() : queued, std::next(queued));
        ++queue_changes_;
        Remember(place, true);
        return skipped;
    }
    resume_ = place;
    if (step > 0 && modes_.shuffle != TShuffle::Off) {
        // The round's pick or the next round's. A track the listener chose deals a new round
        // from it when one is asked for.
        const auto after =
            round_.begin() + static_cast<std::ptrdiff_t>(std::min(cursor_ + 1, round_.size()));
        if (const auto in = std::find(after, round_.end(), place); in != round_.end()) {
            cursor_ = static_cast<std::size_t>(in - round_.begin());
        } else if (const auto in_next = FindPlace(next_round_, place);
                   in_next != next_round_.end()) {
            cursor_ = static_cast<std::size_t>(in_next - next_round_.begin());
            round_ = std::move(next_round_);
            next_round_.clear();
        }
    }
    Remember(place, false);
    return skipped;
}

void TPlaySequence::Remember(const TPlace& place, bool from_queue) {
    if (IsCurrent(place)) {
        return;  // played again
    }
    if (!history_.empty()) {
        history_.resize(at_ + 1);  // what was stepped back over is forgotten
    }
    history_.push_back({place, from_queue});
    if (history_.size() > kHistoryLength) {
        history_.erase(history_.begin());
    }
    at_ = history_.size() - 1;
}

}  // namespace mp3skelno
