#include "collection/track_reader.h"

#include <gtest/gtest.h>

#include <string>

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
