// The collection following the disk on the event loop: bursts of changes handed over once they
// settle, nothing while switched off, troubles said once. The delays are short so that the tests
// run fast; the waits for them are generous.
#include "ui/collection_watcher.h"

#include <gtest/gtest.h>

#include <QTest>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "hostile_files.h"
#include "scratch_dir.h"
#include "ui/folder_watch_notifier.h"
#include "ui_test_support.h"

namespace mp3skelno {
namespace {

using namespace std::chrono_literals;
using test::WriteBytes;
using Scopes = std::vector<TRefreshScope>;

constexpr int kWaitMs = 10000;

// inotify descriptors this process holds: the watcher has one while it is on.
int InotifyDescriptors() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        count += std::filesystem::read_symlink(entry.path(), error) == "anon_inode:inotify";
    }
    return count;
}

class CollectionWatcherTest : public ::testing::Test {
  protected:
    void Follow(TCollectionWatcher& watcher) {
        QObject::connect(&watcher, &TCollectionWatcher::ChangesReady,
                         [this](const Scopes& scopes) { handed_over_.push_back(scopes); });
        QObject::connect(&watcher, &TCollectionWatcher::WatchTrouble,
                         [this](const QString& message) { troubles_.push_back(message); });
    }

    bool WaitForHandOvers(std::size_t count) {
        return QTest::qWaitFor([&] { return handed_over_.size() >= count; }, kWaitMs);
    }

    test::ScratchDir scratch_;
    const std::string root_ = scratch_.MakeDir("Музыка");
    std::vector<Scopes> handed_over_;
    std::vector<QString> troubles_;
};

TEST_F(CollectionWatcherTest, BurstOfCopiedFilesIsHandedOverOnce) {
    const TWatchDelays delays{1s, 20s};
    TCollectionWatcher watcher(nullptr, delays);
    Follow(watcher);
    scratch_.MakeDir("Музыка/Альбом");
    watcher.SetRoots({root_});
    // A thousand files in ten bursts with short pauses between, read as they come.
    for (int part = 0; part < 10; ++part) {
        for (int i = 0; i < 100; ++i) {
            WriteBytes(root_ + "/Альбом/" + std::to_string(part * 100 + i) + ".mp3", "x");
        }
        QTest::qWait(20);
    }
    scratch_.MakeDir("Музыка/Альбом/CD 2");
    ASSERT_TRUE(WaitForHandOvers(1));
    QTest::qWait(2000);
    ASSERT_EQ(handed_over_.size(), 1u);
    EXPECT_EQ(handed_over_[0],
              (Scopes{{root_ + "/Альбом", false}, {root_ + "/Альбом/CD 2", true}}));
    EXPECT_TRUE(troubles_.empty());
}

TEST_F(CollectionWatcherTest, LongCopyIsHandedOverWhileItGoesOn) {
    TCollectionWatcher watcher(nullptr, {300ms, 600ms});
    Follow(watcher);
    watcher.SetRoots({root_});
    // A change every 50 ms never leaves 300 ms of quiet: only the longest wait hands over.
    const auto end = std::chrono::steady_clock::now() + 2s;
    for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
        WriteBytes(root_ + "/" + std::to_string(i) + ".mp3", "x");
        QTest::qWait(50);
    }
    EXPECT_GE(handed_over_.size(), 2u);
    QTest::qWait(1000);
    for (const Scopes& scopes : handed_over_) {
        EXPECT_EQ(scopes, (Scopes{{root_, false}}));
    }
}

TEST_F(CollectionWatcherTest, SwitchedOffHoldsNoWatchAndHandsOverNothing) {
    TCollectionWatcher watcher(nullptr, {100ms, 1s});
    Follow(watcher);
    watcher.SetRoots({root_});
    const int while_on = InotifyDescriptors();

    watcher.SetEnabled(false);
    EXPECT_EQ(InotifyDescriptors(), while_on - 1);
    WriteBytes(root_ + "/off.mp3", "x");
    QTest::qWait(500);
    EXPECT_TRUE(handed_over_.empty());

    watcher.SetEnabled(true);
    EXPECT_EQ(InotifyDescriptors(), while_on);
    WriteBytes(root_ + "/on.mp3", "x");
    ASSERT_TRUE(WaitForHandOvers(1));
    EXPECT_EQ(handed_over_[0], (Scopes{{root_, false}}));
}

TEST_F(CollectionWatcherTest, ChangesOfADroppedFolderAreDroppedWithIt) {
    const std::string other = scratch_.MakeDir("Другая");
    TCollectionWatcher watcher(nullptr, {300ms, 20s});
    Follow(watcher);
    watcher.SetRoots({root_, other});
    WriteBytes(root_ + "/a.mp3", "x");
    WriteBytes(other + "/b.mp3", "x");
    QTest::qWait(50);  // read, and waiting to settle
    watcher.SetRoots({other});
    ASSERT_TRUE(WaitForHandOvers(1));
    EXPECT_EQ(handed_over_[0], (Scopes{{other, false}}));
}

TEST_F(CollectionWatcherTest, WatchLimitIsSaidOnceWhileItLasts) {
    scratch_.MakeDir("Музыка/a");
    scratch_.MakeDir("Музыка/b");
    const QString limit = QStringLiteral(
        "Слежение за папками остановлено: достигнут предел системы. "
        "Обновляйте коллекцию клавишей F5.");
    TCollectionWatcher watcher(nullptr, {100ms, 1s}, 2);
    Follow(watcher);
    watcher.SetRoots({root_});
    EXPECT_EQ(troubles_, std::vector<QString>{limit});
    EXPECT_EQ(watcher.Troubles(), QStringList{limit});

    const std::string second = scratch_.MakeDir("Вторая");
    watcher.SetRoots({root_, second});
    scratch_.MakeDir("Музыка/c");
    QTest::qWait(300);
    EXPECT_EQ(troubles_.size(), 1u);

    // Off, the condition is gone; on again, it is there again and said again.
    watcher.SetEnabled(false);
    EXPECT_TRUE(watcher.Troubles().isEmpty());
    watcher.SetEnabled(true);
    EXPECT_EQ(troubles_.size(), 2u);
}

// The window's start walks its folders on a thread: the whole tree is watched once the walk is
// done, what asks the watcher meanwhile waits for it, and the events come after it.
TEST_F(CollectionWatcherTest, WalkAsideWatchesTheWholeTreeAndHandsOverAfterIt) {
    scratch_.MakeDir("Музыка/a");
    scratch_.MakeDir("Музыка/a/b");
    scratch_.MakeDir("Музыка/c");
    for (const bool ask_meanwhile : {false, true}) {
        SCOPED_TRACE(ask_meanwhile);
        TFolderWatchNotifier notifier(TFolderWatcher::Reach::kTrees);
        int walked = 0;
        Scopes changed;
        QObject::connect(&notifier, &TFolderWatchNotifier::Walked, [&] { ++walked; });
        QObject::connect(&notifier, &TFolderWatchNotifier::Changed,
                         [&](const Scopes& scopes) { changed = scopes; });
        notifier.SetRootsAside({root_});
        EXPECT_EQ(walked, 0);  // said from the event loop, never from the walk's thread
        if (ask_meanwhile) {
            EXPECT_EQ(notifier.Watcher().WatchCount(), 4u);
            EXPECT_FALSE(notifier.Walking());
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return walked == 1; }, kWaitMs));
        EXPECT_EQ(notifier.Watcher().WatchCount(), 4u);
        WriteBytes(root_ + "/a/b/new.mp3", "x");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !changed.empty(); }, kWaitMs));
        EXPECT_EQ(changed, (Scopes{{root_ + "/a/b", false}}));
        EXPECT_EQ(walked, 1);
    }
}

// What the walk aside met is said once it is done, as a walk on the caller's thread says it.
TEST_F(CollectionWatcherTest, WatchLimitMetAsideIsSaidOnceTheWalkIsDone) {
    scratch_.MakeDir("Музыка/a");
    scratch_.MakeDir("Музыка/b");
    TCollectionWatcher watcher(nullptr, {100ms, 1s}, 2);
    Follow(watcher);
    watcher.SetRootsAside({root_});
    EXPECT_TRUE(troubles_.empty());
    EXPECT_EQ(watcher.Roots(), std::vector<std::string>{root_});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !troubles_.empty(); }, kWaitMs));
    EXPECT_EQ(troubles_.size(), 1u);
    EXPECT_EQ(watcher.Troubles().size(), 1);
}

}  // namespace
}  // namespace mp3skelno
