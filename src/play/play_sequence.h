#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "play/play_modes.h"
#include "play/play_order.h"

namespace mp3skelno {

// What plays after the current track and before it, over a TPlayOrder: the play queue first,
// then the order as the modes shape it. The group a shuffle or a repeat goes through is the
// order's tracks reachable from the current one by After and Before.
//
// Asking is cheap and gives the same answer until a track starts (Started): a shuffle's pick is
// made once and kept, so the file named ahead to the player is the one that then plays.
class TPlaySequence {
  public:
    // `order` must outlive the sequence; `seed` makes the shuffles repeatable.
    explicit TPlaySequence(TPlayOrder& order, std::uint64_t seed = std::random_device{}());
    TPlaySequence(const TPlaySequence&) = delete;
    TPlaySequence& operator=(const TPlaySequence&) = delete;

    const TPlayModes& Modes() const { return modes_; }
    void SetShuffle(TShuffle shuffle);
    void SetRepeat(TRepeat repeat);
    void SetStopAfter(bool stop_after) { modes_.stop_after = stop_after; }

    // The play queue: places of the order, kept as they are, so that a queued track stays queued
    // while a filter leaves its row out. Each leaves the queue as it starts playing.
    const std::vector<TPlace>& Queue() const { return queue_; }
    // Counts the queue's changes, its entries leaving as they start too.
    unsigned QueueChanges() const { return queue_changes_; }
    // "Добавить в очередь" and "Играть следующим": a track, or a group's tracks in their order
    // (at the end, or all of them before the queue's first).
    void Enqueue(TPlace place);
    void EnqueueFirst(TPlace place);
    void Enqueue(std::vector<TPlace> places, bool first);
    // A group's tracks dropped into the queue: before the entry at `at` (at the end for the
    // queue's size or more).
    void EnqueueAt(std::vector<TPlace> places, std::size_t at);
    void RemoveFromQueue(std::size_t at);
    // Moves the entry at `from` so that it stands at `to`.
    void MoveInQueue(std::size_t from, std::size_t to);
    void ClearQueue();

    // What plays after `from`: when `playing_on`, as the track ends (stop after and repeat Трек
    // apply); else as on "Следующая". None at the end, or where nothing is in reach.
    TPlace Next(const TPlace& from, bool playing_on) const;
    // What plays on "Предыдущая": in a shuffle, and from a queued track, the one really played
    // before; else the order's track before.
    TPlace Previous(const TPlace& from) const;

    // `place` started playing: reached by Next (`step` +1) or Previous (-1), or chosen by the
    // listener (0). True when tracks out of reach were passed over to reach it, for the play
    // line to say once.
    bool Started(const TPlace& place, int step);
    // The playing track came to its end by itself.
    void TrackEnded() { modes_.stop_after = false; }

  private:
    bool Reachable(const TPlace& place) const;
    // The next place of the order after `from` as the modes other than shuffle shape it.
    TPlace InOrderAfter(const TPlace& from) const;
    // The first track of the group `from` stands in.
    TPlace GroupStart(const TPlace& from) const;
    // The next pick of the shuffle round anchored at `from`.
    TPlace Shuffled(const TPlace& from) const;
    // Walks the group of `from` and deals a round that starts with it.
    void DealFrom(const TPlace& from) const;
    // A round over the whole group, for a repeat; none in it may come first that just played.
    std::vector<TPlace> WholeRound() const;
    // The group's albums, as runs of places.
    std::vector<std::vector<TPlace>> Albums() const;
    void Remember(const TPlace& place, bool from_queue);
    bool IsCurrent(const TPlace& place) const;
    // Whether "Предыдущая" from `from` goes back through the history rather than the order.
    bool BackThroughHistory(const TPlace& from) const;

    TPlayOrder& order_;
    TPlayModes modes_;
    std::vector<TPlace> queue_;
    unsigned queue_changes_ = 0;
    struct TPlayed {
        TPlace place;
        bool from_queue;
    };
    // What was really played, and where "Предыдущая" and "Следующая" stand in it.
    std::vector<TPlayed> history_;
    std::size_t at_ = 0;
    // The last track played that came from no queue: playing on goes on after it once the queue
    // is spent, as though the queue had been slipped in after it.
    TPlace resume_;
    // The shuffle's round: the group in its dealt order, `round_[cursor_]` the current track;
    // the next round is dealt once when a repeat asks for it, and kept.
    mutable std::mt19937_64 random_;
    mutable std::vector<TPlace> group_;
    mutable std::vector<TPlace> round_;
    mutable std::size_t cursor_ = 0;
    mutable std::vector<TPlace> next_round_;
    // Picks reached by passing over tracks out of reach.
    mutable std::vector<TPlace> skipped_to_;
};

}  // namespace mp3skelno
