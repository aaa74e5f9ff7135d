// The folder watcher on a real file system: what happens on the disk becomes the folders to look
// at again. The kernel queues an event before the call that caused it returns, so every change is
// there to read at once, without waiting.
#include "watch/folder_watcher.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "hostile_files.h"
#include "scope_printer.h"
#include "scratch_dir.h"

namespace mp3skelno {

namespace {

using test::ScratchDir;
using test::WriteBytes;
using Scopes = std::vector<TRefreshScope>;

void MakeDirs(const std::string& path) {
    std::filesystem::create_directories(path);
}

// A failed ASSERT leaves only this helper; the calling test goes on.
void Rename(const std::string& from, const std::string& to) {
    ASSERT_EQ(std::rename(from.c_str(), to.c_str()), 0) << from << " -> " << to;
}

// The zero timeout makes poll answer at once: 1 when events are waiting, 0 when the queue is
// empty. An error gives -1, which counts as not readable.
bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
}

// The watches the kernel holds for the inotify descriptor `fd`: each is a line of its fdinfo.
std::size_t KernelWatches(int fd) {
    // Asking the kernel checks the watcher's own WatchCount: a watch dropped from its books but
    // still held by the kernel shows up here. If the file cannot be opened, the loop reads nothing
    // and the count is 0.
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
    std::size_t count = 0;
    for (std::string line; std::getline(info, line);) {
        count += line.starts_with("inotify wd:");
    }
    return count;
}

// A watched folder "music" in a scratch directory, with room beside it for folders outside.
class FolderWatcherTest : public ::testing::Test {
  protected:
    // Only the root is made here; a test that needs `outside_` makes it itself.
    void SetUp() override { MakeDirs(root_); }

    // `root_` with `relative` appended; "" is the root itself.
    std::string At(const std::string& relative) const {
        return relative.empty() ? root_ : root_ + "/" + relative;
    }

    // Comes first because the two paths below are built from it. Both lie in the same scratch
    // directory, so a folder can move between them with a plain rename.
    ScratchDir scratch_;
    const std::string root_ = scratch_ / "music";
    const std::string outside_ = scratch_ / "elsewhere";
};

// Each case makes its files, starts a watcher, makes one change and compares the scopes read. The
// expected folders are written relative to the root and stand in path order, as ReadChanges
// returns them.
TEST_F(FolderWatcherTest, FileChangesNameTheirFolder) {
    struct Case {
        const char* what;
        std::vector<std::string> before;  // files made before watching, below the root
        // Takes the path function as an argument because the root differs from case to case and is
        // not yet known when the table is built.
        std::function<void(const std::function<std::string(const std::string&)>& at)> change;
        Scopes expected;  // folders below the root
    };
    const std::string odd = "\xCA\xE8\xED\xEE \xff";  // Windows-1251 and a byte no text has
    const Case cases[] = {
        {"new in the root", {}, [](auto at) { WriteBytes(at("new.mp3"), "x"); }, {{"", false}}},
        {"new in a subfolder",
         {"a/old.mp3"},
         [](auto at) { WriteBytes(at("a/new.mp3"), "x"); },
         {{"a", false}}},
        {"ending in capitals",
         {"a/old.mp3"},
         [](auto at) { WriteBytes(at("a/LOUD.Mp3"), "x"); },
         {{"a", false}}},
        {"removed", {"a/x.mp3"}, [](auto at) { unlink(at("a/x.mp3").c_str()); }, {{"a", false}}},
        {"written again",
         {"a/x.mp3"},
         [](auto at) { WriteBytes(at("a/x.mp3"), "longer"); },
         {{"a", false}}},
        {"touched",
         {"a/x.mp3"},
         [](auto at) { utimensat(AT_FDCWD, at("a/x.mp3").c_str(), nullptr, 0); },
         {{"a", false}}},
        {"renamed in its folder",
         {"a/x.mp3"},
         [](auto at) { Rename(at("a/x.mp3"), at("a/y.mp3")); },
         {{"a", false}}},
        {"moved to another folder",
         {"a/x.mp3", "b/y.mp3"},
         [](auto at) { Rename(at("a/x.mp3"), at("b/x.mp3")); },
         {{"a", false}, {"b", false}}},
        {"download renamed when complete",
         {"a/x.mp3.part"},
         [](auto at) { Rename(at("a/x.mp3.part"), at("a/x.mp3")); },
         {{"a", false}}},
        {"read, as the refresh and the player read",
         {"a/x.mp3"},
         [](auto at) { EXPECT_EQ(test::ReadBytes(at("a/x.mp3")), "before"); },
         {}},
        {"other files",
         {"a/readme.txt", "a/x.mp3"},
         [](auto at) {
             // None of these names ends in a dot and mp3: "x.mp3.part" has it in the middle, "mp3"
             // lacks the dot and ".mp" stops short. The removed text file is ignored in the same
             // way, so the whole case yields no scope.
             WriteBytes(at("a/cover.jpg"), "x");
             WriteBytes(at("a/x.mp3.part"), "x");
             WriteBytes(at("a/mp3"), "x");
             WriteBytes(at("a/.mp"), "x");
             unlink(at("a/readme.txt").c_str());
         },
         {}},
        {"name that is no text",
         {odd + "/x.mp3"},
         [odd](auto at) { WriteBytes(at(odd + "/y.mp3"), "x"); },
         {{odd, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A directory of its own for each case, used in place of the fixture's, so files left by
        // one case cannot show up in the next.
        ScratchDir scratch;
        const std::string root = scratch / "music";
        auto at = [&root](const std::string& relative) {
            return relative.empty() ? root : root + "/" + relative;
        };
        // Needed for a case with no files before, such as "new in the root", where the loop below
        // makes no folder.
        MakeDirs(root);
        for (const std::string& file : c.before) {
            MakeDirs(std::filesystem::path(at(file)).parent_path());
            WriteBytes(at(file), "before");
        }
        // Started after the files above are written, so their events are not among the changes
        // read.
        TFolderWatcher watcher;
        watcher.Watch(root);
        c.change(at);
        Scopes expected;
        for (const TRefreshScope& scope : c.expected) {
            expected.push_back({at(scope.Folder), scope.Recursive});
        }
        // A write raises several events, yet one scope is expected: the events of a folder are
        // merged within one read.
        EXPECT_EQ(watcher.ReadChanges(), expected);
        EXPECT_EQ(watcher.ReadChanges(), Scopes{});  // drained
    }
}

TEST_F(FolderWatcherTest, NothingChangedNothingToRead) {
    MakeDirs(At("a/b"));
    WriteBytes(At("a/b/x.mp3"), "x");
    TFolderWatcher watcher;
    watcher.Watch(root_ + "//");
    EXPECT_EQ(watcher.Roots(), std::vector<std::string>{root_});  // the trailing '/' dropped
    // One watch for each folder: music, a and a/b. The file x.mp3 has none of its own.
    EXPECT_EQ(watcher.WatchCount(), 3u);
    EXPECT_FALSE(watcher.LimitReached());
    EXPECT_TRUE(watcher.FoldersWithoutEvents().empty());
    // Taking up the tree must not make the descriptor readable, or a loop waiting on Fd() would
    // wake with nothing to do.
    EXPECT_FALSE(Readable(watcher.Fd()));
    EXPECT_EQ(watcher.ReadChanges(), Scopes{});

    WriteBytes(At("a/b/y.mp3"), "x");
    EXPECT_TRUE(Readable(watcher.Fd()));
    EXPECT_EQ(watcher.ReadChanges(), (Scopes{{At("a/b"), false}}));
}

TEST_F(FolderWatcherTest, NewFolderIsOneWholeScopeAndIsWatchedAtOnce) {
    TFolderWatcher watcher;
    watcher.Watch(root_);
    MakeDirs(At("album/cd1"));
    WriteBytes(At("album/cd1/01.mp3"), "x");
    WriteBytes(At("album/02.mp3"), "x");
    // Only the making of "album" reaches the root's watch, as nothing inside was watched while it
    // was filled. The whole scope therefore has to cover cd1 and both files, and this same read
    // puts watches on the two new folders.
    EXPECT_EQ(watcher.ReadChanges(), (Scopes{{At("album"), true}}));
    EXPECT_EQ(watcher.WatchCount(), 3u);

    WriteBytes(At("album/cd1/03.mp3"), "x");
    // Proves that the watch on cd1 works: the next change there names just that folder's files.
    EXPECT_EQ(watcher.ReadChanges(), (Scopes{{At("album/cd1"), false}}));
}

TEST_F(FolderWatcherTest, RemovedFolderIsOneWholeScopeAndItsWatchesGo) {
    MakeDirs(At("album/cd1"));
    MakeDirs(At("keep"));
    WriteBytes(At("album/cd1/01.mp3"), "x");
    WriteBytes(At("album/02.mp3"), "x");
    TFolderWatcher watcher;
    watcher.Watch(root_);
    // music, album, album/cd1 and keep.
    ASSERT_EQ(watcher.WatchCount(), 4u);
    std::filesystem::remove_all(At("album"));
    // Removing the tree also raises events for its files and for cd1; all lie below album and are
    // absorbed by its whole scope.
    EXPECT_EQ(watcher.ReadChanges(), (Scopes{{At("album"), true}}));
    EXPECT_EQ(watcher.WatchCount(), 2u);
    EXPECT_EQ(KernelWatches(watcher.Fd()), 2u);

    // A new folder of the same name is a new folder.
    MakeDirs(At("album"));
    EXPECT_EQ(watcher.ReadChanges(), (Scopes{{At("album"), true}}));
    WriteBytes(At("album/03.mp3"), "x");
    // The new folder must have a watch of its own under the old path. Were the path still taken
    // for watched from before, this write would go unnoticed.
    EXPECT_EQ(watcher.ReadChanges(), (Scopes{{At("album"), false}}));
}

TEST_F(FolderWatcherTest, FolderMovedOutIsLetGoAndFolderMovedInIsTakenUp) {
    MakeDirs(At("album/cd1"));
    // Also makes `outside_` itself, which has to exist before album can be moved into it.
    MakeDirs(outside_ + "/incoming/cd2");
    TFolderWatcher watcher;
    watcher.Watch(root_);

    // An inotify watch stays with the folder and not with its path, so after the move the watches
    // on album and cd1 would go on reporting from outside. The watcher has to remove them itself,
    // unlike after a deletion, when the kernel drops them.
    Rename(At("album"), outside_ + "/album");
    EXPECT_EQ(watcher.ReadChanges(), (Scopes{{At("album"), true}}));
    EXPECT_EQ(watcher.WatchCount(), 1u);
    EXPECT_EQ(KernelWatches(watcher.Fd()), 1u);  // not left on the folder wherever it went
    WriteBytes(outside_ + "/album/cd1/x.mp3", "x");
    EXPECT_EQ(watcher.ReadChanges(), Scopes{});

    Rename(outside_ + "/incoming", At("incoming"));
    // The move raises one event, for incoming alone; cd2 came along already made and is found only
    // by walking the folder.
    EXPECT_EQ(watcher.ReadChanges(), (Scopes{{At("incoming"), true}}));
    WriteBytes(At("incoming/cd2/x.mp3"), "x");
    EXPECT_EQ(watcher.ReadChanges(), (Scopes{{At("incoming/cd2"), false}}));
}

TEST_F(FolderWatcherTest, RenamedFolderIsFollowedUnderItsNewName) {
    MakeDirs(At("old/cd1"));
    TFolderWatcher watcher;
    watcher.Watch(root_);
    Rename(At("old"), At("new"));
    // Both names are whole scopes: what was known under old has to go and what is under new has to
    // be read. "new" sorts before "old".
    EXPECT_EQ(watcher.ReadChanges(), (Scopes{{At("new"), true}, {At("old"), true}}));
    EXPECT_EQ(watcher.WatchCount(), 3u);
    WriteBytes(At("new/cd1/x.mp3"), "x");
    // The path must be built from the new name, though cd1 itself was not renamed and raised no
    // event of its own.
    EXPECT_EQ(watcher.ReadChanges(), (Scopes{{At("new/cd1"), false}}));
}

TEST_F(FolderWatcherTest, BurstOfThousandFilesIsOneScope) {
    MakeDirs(At("big"));
    TFolderWatcher watcher;
    watcher.Watch(root_);
    // At two events or more for each file, at least 2000 wait in the queue before the first read.
    // They must fit the kernel's limit, since an overflow would name the root instead of big.
    for (int i = 0; i < 1000; ++i) {
        WriteBytes(At("big/" + std::to_string(i) + ".mp3"), "x");
    }
    EXPECT_EQ(watcher.ReadChanges(), (Scopes{{At("big"), false}}));
}

TEST_F(FolderWatcherTest, LinksToFoldersAreFollowedAndNoFolderIsWatchedTwice) {
    MakeDirs(At("a"));
    MakeDirs(outside_ + "/one");
    MakeDirs(outside_ + "/two");
    ASSERT_EQ(symlink(root_.c_str(), At("a/up").c_str()), 0);  // a loop
    ASSERT_EQ(symlink((outside_ + "/one").c_str(), At("one").c_str()), 0);
    TFolderWatcher watcher;
    watcher.Watch(root_);
    // The link a/up leads back to music, which is already watched, so the walk stops there and
    // adds no fourth watch.
    EXPECT_EQ(watcher.WatchCount(), 3u);  // music, a, one

    WriteBytes(outside_ + "/one/x.mp3", "x");
    // The file was written by its real path, but the scope names the folder by the link through
    // which the root reaches it.
    EXPECT_EQ(watcher.ReadChanges(), (Scopes{{At("one"), false}}));

    ASSERT_EQ(symlink((outside_ + "/two").c_str(), At("two").c_str()), 0);
    EXPECT_EQ(watcher.ReadChanges(), (Scopes{{At("two"), true}}));
    WriteBytes(outside_ + "/two/x.mp3", "x");
    EXPECT_EQ(watcher.ReadChanges(), (Scopes{{At("two"), false}}));

    // Removes the link and not the folder it leads to. That folder lives on, so the kernel keeps
    // its watch until the watcher lets go of it; the write below shows that it did.
    unlink(At("two").c_str());
    EXPECT_EQ(watcher.ReadChanges(), (Scopes{{At("two"), true}}));
    WriteBytes(outside_ + "/two/y.mp3", "x");
    EXPECT_EQ(watcher.ReadChanges(), Scopes{});
}

TEST_F(FolderWatcherTest, DeepChainsAreWatchedToTheirEnds) {
    // Each chain passes PATH_MAX and the number of folders the walk keeps open; the walk comes
    // back up through put-aside folders to take the next chain.
    constexpr int kDepth = 1500;
    for (const char* chain : {"a", "b", "c"}) {
        MakeDirs(At(chain));
        // One path string for the full depth would be too long for the system: 1500 times "/dd" is
        // 4500 bytes, over the 4096 of PATH_MAX.
        test::MakeNestedChain(At(chain), "dd", kDepth);
    }
    TFolderWatcher watcher;
    watcher.Watch(root_);
    // The root, and for each chain its top folder and 1500 below: 1 + 3 * 1501 = 4504. The
    // system's own limit on inotify watches must allow that many.
    EXPECT_EQ(watcher.WatchCount(), 1u + 3u * (1u + kDepth));
    EXPECT_FALSE(watcher.LimitReached());
}

TEST_F(FolderWatcherTest, RootRemovedOrRenamedIsTheWholeRoot) {
    // The two ways differ for the kernel: it drops the watches of removed folders by itself, while
    // those of a renamed root stay until the watcher removes them.
    for (const bool renamed : {false, true}) {
        SCOPED_TRACE(renamed ? "renamed" : "removed");
        MakeDirs(At("a"));
        TFolderWatcher watcher;
        watcher.Watch(root_);
        if (renamed) {
            Rename(root_, scratch_ / "music-old");
        } else {
            std::filesystem::remove_all(root_);
        }
        EXPECT_EQ(watcher.ReadChanges(), (Scopes{{root_, true}}));
        EXPECT_EQ(watcher.WatchCount(), 0u);
        EXPECT_EQ(KernelWatches(watcher.Fd()), 0u);
        if (renamed) {
            WriteBytes(scratch_ / "music-old/a/x.mp3", "x");
            // The old folder still exists under its new name, but a change in it is no longer the
            // collection's.
            EXPECT_EQ(watcher.ReadChanges(), Scopes{});
            std::filesystem::remove_all(scratch_ / "music-old");
        }
        // Back again (a disk plugged in again), it is taken up by the next call for it.
        MakeDirs(At("a"));
        // The root's parent is not watched, so its return raises no event and Watch has to be
        // called again. The call must walk anew even for a path it was given before.
        watcher.Watch(root_);
        EXPECT_EQ(watcher.WatchCount(), 2u);
        WriteBytes(At("a/x.mp3"), "x");
        EXPECT_EQ(watcher.ReadChanges(), (Scopes{{At("a"), false}}));
        // Leaves an empty root for the next round.
        std::filesystem::remove_all(root_);
        MakeDirs(root_);
    }
}

TEST_F(FolderWatcherTest, WatchLimitStopsAddingAndIsReportedUntilCleared) {
    for (const char* folder : {"a/a1", "b", "c"}) {
        MakeDirs(At(folder));
    }
    // The tree has five folders with the root (music, a, a/a1, b, c), so a limit of 3 leaves two
    // unwatched.
    TFolderWatcher watcher(3);
    watcher.Watch(root_);
    EXPECT_TRUE(watcher.LimitReached());
    EXPECT_EQ(watcher.WatchCount(), 3u);

    // A folder made in a watched folder (the root is watched first) is still named, but not
    // watched.
    MakeDirs(At("new"));
    // Naming a folder needs only the watch on its parent, so it works even when no watch is left
    // for the folder itself.
    EXPECT_EQ(watcher.ReadChanges(), (Scopes{{At("new"), true}}));
    EXPECT_EQ(watcher.WatchCount(), 3u);
    EXPECT_TRUE(watcher.LimitReached());

    // Forgets the roots and the reached limit along with the watches.
    watcher.Clear();
    EXPECT_FALSE(watcher.LimitReached());
    EXPECT_EQ(watcher.WatchCount(), 0u);
    EXPECT_EQ(KernelWatches(watcher.Fd()), 0u);
    EXPECT_TRUE(watcher.Roots().empty());

    TFolderWatcher roomy(100);
    roomy.Watch(root_);
    EXPECT_FALSE(roomy.LimitReached());
    // The five folders from before and "new".
    EXPECT_EQ(roomy.WatchCount(), 6u);
}

TEST_F(FolderWatcherTest, UnwatchKeepsWhatAnotherRootReaches) {
    MakeDirs(At("inner/cd1"));
    MakeDirs(At("other"));
    const std::string inner = At("inner");
    TFolderWatcher watcher;
    watcher.Watch(root_);
    watcher.Watch(inner);  // below the first root: its folders are watched already
    // music, inner, inner/cd1 and other; the second root adds no watch but is remembered as a
    // root.
    EXPECT_EQ(watcher.WatchCount(), 4u);

    watcher.Unwatch(root_);
    EXPECT_EQ(watcher.Roots(), std::vector<std::string>{inner});
    // music and other go; inner and cd1 stay because the second root still reaches them.
    EXPECT_EQ(watcher.WatchCount(), 2u);
    EXPECT_EQ(KernelWatches(watcher.Fd()), 2u);
    WriteBytes(At("other/x.mp3"), "x");
    WriteBytes(At("inner/cd1/x.mp3"), "x");
    // The write in other is not reported, as its watch went with the first root.
    EXPECT_EQ(watcher.ReadChanges(), (Scopes{{inner + "/cd1", false}}));

    watcher.Unwatch(inner);
    EXPECT_EQ(watcher.WatchCount(), 0u);
    EXPECT_EQ(KernelWatches(watcher.Fd()), 0u);
    WriteBytes(At("inner/cd1/y.mp3"), "x");
    EXPECT_EQ(watcher.ReadChanges(), Scopes{});
}

// The dialog's watch on the one folder it shows: the folders in it come and go as the tree
// watcher names them, while nothing below it is walked or watched, even for "/".
TEST_F(FolderWatcherTest, FolderItselfNamesFoldersInItAndWatchesNothingBelow) {
    MakeDirs(At("a/b"));
    MakeDirs(outside_ + "/incoming/cd1");
    TFolderWatcher watcher(TFolderWatcher::Reach::kFolderItself);
    watcher.Watch(root_);
    // a and a/b exist already, but this reach stops at the root.
    EXPECT_EQ(watcher.WatchCount(), 1u);
    EXPECT_EQ(KernelWatches(watcher.Fd()), 1u);

    struct Step {
        const char* what;
        std::function<void()> change;
        Scopes expected;
    };
    // The steps run in order on one watcher and build on each other: new becomes newer and is then
    // removed, and incoming is moved in and back out so that the link has a folder to lead to. A
    // link to a folder is named like a folder, without being followed.
    const Step steps[] = {
        {"a folder made", [&] { MakeDirs(At("new/deeper")); }, {{At("new"), true}}},
        {"a file below", [&] { WriteBytes(At("new/deeper/x.mp3"), "x"); }, {}},
        {"a folder renamed",
         [&] { Rename(At("new"), At("newer")); },
         {{At("new"), true}, {At("newer"), true}}},
        {"a folder removed",
         [&] { std::filesystem::remove_all(At("newer")); },
         {{At("newer"), true}}},
        {"a folder moved in",
         [&] { Rename(outside_ + "/incoming", At("incoming")); },
         {{At("incoming"), true}}},
        {"a file in the moved-in folder", [&] { WriteBytes(At("incoming/cd1/x.mp3"), "x"); }, {}},
        {"a folder moved out",
         [&] { Rename(At("incoming"), outside_ + "/incoming"); },
         {{At("incoming"), true}}},
        {"a link to a folder made",
         [&] { ASSERT_EQ(symlink((outside_ + "/incoming").c_str(), At("link").c_str()), 0); },
         {{At("link"), true}}},
        {"a file in the folder itself", [&] { WriteBytes(At("x.mp3"), "x"); }, {{root_, false}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(watcher.ReadChanges(), step.expected);
        // Checked after every step, since a folder that is made or moved in would get a watch
        // under the full reach.
        EXPECT_EQ(KernelWatches(watcher.Fd()), 1u);
    }

    std::filesystem::remove_all(root_);
    EXPECT_EQ(watcher.ReadChanges(), (Scopes{{root_, true}}));
    EXPECT_EQ(KernelWatches(watcher.Fd()), 0u);

    // Another folder shown: the watch moves, and the file system's root costs one watch too.
    watcher.SetRoots({"/"});
    // The new list replaces the removed root, and "/" keeps its slash, unlike the trailing ones
    // dropped from other paths.
    EXPECT_EQ(watcher.Roots(), std::vector<std::string>{"/"});
    EXPECT_EQ(watcher.WatchCount(), 1u);
    EXPECT_EQ(KernelWatches(watcher.Fd()), 1u);
}

TEST_F(FolderWatcherTest, OverflowNamesEveryRootAndTakesUpFoldersMadeMeanwhile) {
    int queue_limit = 0;
    // If the file cannot be read the limit stays 0 and the test is skipped, as it is for a queue
    // so long that filling it would take over 100000 files.
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queue_limit;
    if (queue_limit <= 0 || queue_limit > 200000) {
        GTEST_SKIP() << "event queue limit " << queue_limit;
    }
    const std::string second = scratch_ / "second";
    MakeDirs(At("a"));
    MakeDirs(second);
    TFolderWatcher watcher;
    watcher.Watch(root_);
    watcher.Watch(second);
    // Each file raises two events (made, closed), so half the queue's length overflows it.
    for (int i = 0; i <= queue_limit / 2; ++i) {
        // With a limit of 16384, i runs from 0 to 8192: 8193 files and 16386 events, none of them
        // read meanwhile. The .txt names would yield no scope by themselves, so what is read below
        // comes from the overflow.
        WriteBytes(At("a/" + std::to_string(i) + ".txt"), "");
    }
    MakeDirs(At("a/unseen"));
    // Lost events could have been anywhere, so both roots are named whole although nothing changed
    // in second.
    EXPECT_EQ(watcher.ReadChanges(), (Scopes{{root_, true}, {second, true}}));
    WriteBytes(At("a/unseen/x.mp3"), "x");
    // The event for the making of unseen was lost with the rest, so its watch can only come from
    // walking the roots again during the read above.
    EXPECT_EQ(watcher.ReadChanges(), (Scopes{{At("a/unseen"), false}}));
}

}  // namespace
}  // namespace mp3skelno
