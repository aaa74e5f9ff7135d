/*
 * Drives TListenTally through scripted listenings and checks at which moment a track counts as
 * listened to. Each case starts a fresh tally, feeds it checks, pauses, resumes, seeks and ends in
 * turn, and compares the answer after every step. Time is handed in as clock points built from
 * whole seconds, so an hour of listening takes no real time. A separate test covers the tally
 * before any start and across two starts.
 */
#include "play/listen_tally.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <string>
#include <vector>

namespace mp3skelno {
namespace {

using namespace std::chrono_literals;
using TClock = TListenTally::TClock;

// A listening told as steps: each at a second of the clock, the tally's answer expected at it.
struct TStep {
    enum TKind { Check, Pause, Resume, Seek, End } kind;
    // Seconds since the start of the track, not since the previous step; time spent paused is
    // included.
    int at_s;
    bool counts;
};

struct TCase {
    std::string name;
    int length_s;  // 0: not known
    std::vector<TStep> steps;
};

class ListenTallyTest : public testing::TestWithParam<TCase> {};

TEST_P(ListenTallyTest, CountsOnceWhenListenedEnough) {
    const TCase& c = GetParam();
    const TClock::time_point start{};
    TListenTally tally;
    tally.Started(start, std::chrono::seconds(c.length_s));
    for (const TStep& step : c.steps) {
        const TClock::time_point now = start + std::chrono::seconds(step.at_s);
        // Pause, Resume and Seek give no answer, so this stays false and their rows must expect
        // false.
        bool counted = false;
        switch (step.kind) {
            case TStep::Check:
                counted = tally.Check(now);
                break;
            case TStep::Pause:
                tally.Paused(now);
                break;
            case TStep::Resume:
                tally.Resumed(now);
                break;
            case TStep::Seek:
                tally.Seeked();
                break;
            case TStep::End:
                counted = tally.Ended(now);
                break;
        }
        EXPECT_EQ(counted, step.counts) << c.name << ", at " << step.at_s << " s";
    }
}

// Half the length is enough, but four minutes is the most needed: 3600 s counts at 240, not 1800.
// With a pause from 30 to 500, the check at 520 has 30 + 20 = 50 s, half of 100.
INSTANTIATE_TEST_SUITE_P(
    Rules, ListenTallyTest,
    testing::Values(
        TCase{"half of a short track",
              100,
              {{TStep::Check, 49, false},
               {TStep::Check, 50, true},
               {TStep::Check, 60, false},
               {TStep::End, 100, false}}},
        TCase{"four minutes of a long one",
              3600,
              {{TStep::Check, 239, false}, {TStep::Check, 240, true}}},
        TCase{"played to its end", 10, {{TStep::End, 4, true}}},
        TCase{"a pause stops the count",
              100,
              {{TStep::Pause, 30, false},
               {TStep::Check, 500, false},
               {TStep::Resume, 500, false},
               {TStep::Check, 519, false},
               {TStep::Check, 520, true}}},
        TCase{"a seek to the end is not listening",
              600,
              {{TStep::Seek, 5, false}, {TStep::End, 20, false}}},
        TCase{"after a seek, the time played still counts",
              100,
              {{TStep::Seek, 5, false}, {TStep::Check, 50, true}, {TStep::End, 60, false}}},
        TCase{"a length not yet known waits for four minutes",
              0,
              {{TStep::Check, 100, false}, {TStep::Check, 240, true}}}),
    [](const testing::TestParamInfo<TCase>& info) {
        // GoogleTest accepts only letters, digits and underscores here, and names must stay unique
        // after the replacement.
        std::string name;
        for (char ch : info.param.name) {
            // The cast matters because std::isalnum is undefined for negative char values.
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        }
        return name;
    });

TEST(ListenTally, NothingCountsBeforeATrackStartsAndEachStartCountsAgain) {
    TListenTally tally;
    const TClock::time_point start{};
    EXPECT_FALSE(tally.Check(start + 1h));
    EXPECT_FALSE(tally.Ended(start + 1h));

    tally.Started(start, 10s);
    EXPECT_TRUE(tally.Ended(start + 10s));
    tally.Started(start + 10s, 10s);  // repeat Трек: the same file again
    // Five seconds since the second start, half of 10, so the count already given doesn't block
    // this one.
    EXPECT_TRUE(tally.Check(start + 15s));
}

}  // namespace
}  // namespace mp3skelno
