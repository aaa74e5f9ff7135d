#include "library/store/store_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "temp_tree.h"

namespace mp3skelno {
namespace {

// The writes of an add run on the writer's thread in the order posted; a failure stops the
// writes after it (they belong to a transaction already rolled back) until it is handed over.
TEST(StoreWriter, RunsJobsInOrderAndAfterAFailureSkipsTheRestUntilWait) {
    test::ScratchDir dir;
    TStoredCollection stored;
    const auto store = TCollectionStore::Open(dir / "collection.sqlite", stored);
    std::vector<int> ran;  // the writer's until Wait returns
    TStoreWriter writer(*store);
    for (int i = 0; i < 50; ++i) {  // more than the queue holds: Post waits for room
        writer.Post([&ran, i](TCollectionStore&) { ran.push_back(i); });
    }
    EXPECT_EQ(writer.Wait(), nullptr);
    ASSERT_EQ(ran.size(), 50u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
    }

    writer.Post([&ran](TCollectionStore&) { ran.push_back(100); });
    writer.Post([](TCollectionStore&) {
        throw ECollectionStore(ECollectionStore::Kind::kFailed, ECollectionStore::Reason::kRefused,
                               "collection.sqlite", "the disk is full");
    });
    writer.Post([&ran](TCollectionStore&) { ran.push_back(101); });
    const std::exception_ptr failure = writer.Wait();
    ASSERT_NE(failure, nullptr);
    try {
        std::rethrow_exception(failure);
    } catch (const ECollectionStore& error) {
        EXPECT_EQ(error.detail(), "the disk is full");
    }
    EXPECT_EQ(ran.back(), 100);

    writer.Post([&ran](TCollectionStore&) { ran.push_back(102); });
    EXPECT_EQ(writer.Wait(), nullptr);
    EXPECT_EQ(ran.back(), 102);
}

}  // namespace
}  // namespace mp3skelno
