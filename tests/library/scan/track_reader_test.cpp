#include "library/scan/track_reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "temp_tree.h"

namespace mp3skelno {
namespace {

// The pool must give each path its own record, in order, whatever thread read it: the tree is
// built from the list as if one thread had read it.
TEST(TrackReader, GivesEachPathItsRecordInOrderOnThePoolAsSerially) {
    test::ScratchDir dir;
    TStringList paths;
    for (int i = 0; i < 500; ++i) {
        const std::string path = dir / (std::to_string(i) + ".mp3");
        if (i % 7 == 3) {
            paths.push_back(path);  // never written: gone
        } else if (i % 11 == 5) {
            paths.emplace_back();  // an empty path names nothing
        } else {
            testing::WriteFile(path, testing::Id3v1File("T" + std::to_string(i), "P", "A"));
            paths.push_back(path);
        }
    }
    std::size_t last = 0;
    bool monotonic = true;
    const auto records = ReadTrackRecords(paths, [&](std::size_t done) {
        monotonic = monotonic && done >= last && done <= paths.size();
        last = done;
    });
    EXPECT_TRUE(monotonic);
    EXPECT_EQ(last, paths.size());
    ASSERT_EQ(records.size(), paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        TTrackRecord serial;
        const bool present = !paths[i].empty() && ReadTrackRecord(serial, paths[i]);
        ASSERT_EQ(records[i] != nullptr, present) << i;
        if (present) {
            EXPECT_EQ(*records[i], serial) << i;
        }
    }
}

}  // namespace
}  // namespace mp3skelno

namespace mp3skelno {
namespace {

std::size_t ThreadsOfThisProcess() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& task :
         std::filesystem::directory_iterator("/proc/self/task")) {
        ++count;
    }
    return count;
}

// One pool serves batch after batch, some read ahead and some dropped unread: every batch gets
// its own records in order, a dropped one waits for its reads in flight, and no thread is
// started after the pool's own.
TEST(TrackReader, OnePoolServesEveryBatchWithoutNewThreads) {
    test::ScratchDir dir;
    TStringList paths;
    for (int i = 0; i < 300; ++i) {
        paths.push_back(dir / (std::to_string(i) + ".mp3"));
        testing::WriteFile(paths.back(), testing::Id3v1File("T" + std::to_string(i), "P", "A"));
    }
    TReaderPool pool(4);
    const std::size_t threads = ThreadsOfThisProcess();
    for (int round = 0; round < 3; ++round) {
        std::vector<std::unique_ptr<TTrackReads>> ahead;
        for (int batch = 0; batch < 3; ++batch) {
            ahead.push_back(std::make_unique<TTrackReads>(
                TStringList(paths.begin() + batch * 100, paths.begin() + (batch + 1) * 100), pool));
        }
        EXPECT_EQ(ThreadsOfThisProcess(), threads) << "round " << round;
        ahead.pop_back();  // dropped while it may be read
        for (std::size_t batch = 0; batch < ahead.size(); ++batch) {
            const auto records = ahead[batch]->Take();
            ASSERT_EQ(records.size(), 100u);
            for (std::size_t i = 0; i < records.size(); ++i) {
                ASSERT_NE(records[i], nullptr);
                EXPECT_EQ(records[i]->Tag.Title.view(), "T" + std::to_string(batch * 100 + i));
            }
        }
    }
}

}  // namespace
}  // namespace mp3skelno

namespace mp3skelno {
namespace {

// Readers claim runs of the paths handed over, and sleep while none is left: paths handed over a
// few at a time, in runs shorter and longer than a claim, with pauses that let every reader fall
// asleep, are all read into their own places; and reads dropped while readers wait for more
// paths let them go.
TEST(TrackReader, PathsHandedOverInRunsOfAnySizeAreAllReadInOrder) {
    test::ScratchDir dir;
    TStringList paths;
    for (int i = 0; i < 400; ++i) {
        paths.push_back(dir / (std::to_string(i) + ".mp3"));
        testing::WriteFile(paths.back(), testing::Id3v1File("T" + std::to_string(i), "P", "A"));
    }
    TReaderPool pool(8);
    for (const std::size_t run : {1, 3, 63, 64, 65, 200}) {
        TTrackReads reads(paths.size(), pool);
        for (std::size_t at = 0; at < paths.size(); at += run) {
            TStringList more(
                paths.begin() + static_cast<std::ptrdiff_t>(at),
                paths.begin() + static_cast<std::ptrdiff_t>(std::min(paths.size(), at + run)));
            reads.Append(more);
            if (at % 97 < run) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        const auto records = reads.Take();
        ASSERT_EQ(records.size(), paths.size()) << "runs of " << run;
        for (std::size_t i = 0; i < records.size(); ++i) {
            ASSERT_NE(records[i], nullptr) << "runs of " << run << ", path " << i;
            EXPECT_EQ(records[i]->Tag.Title.view(), "T" + std::to_string(i)) << "runs of " << run;
        }
    }
    {
        TTrackReads dropped(paths.size(), pool);
        TStringList first(paths.begin(), paths.begin() + 100);
        dropped.Append(first);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the readers wait for more
    }
    TTrackReads after(TStringList(paths.begin(), paths.begin() + 100), pool);
    EXPECT_EQ(after.Take().size(), 100u);
}

}  // namespace
}  // namespace mp3skelno
