// A refresh on a real file system: what it removes, what it keeps out of reach, and what it
// brings back.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "library/collection.h"
#include "sql.h"
#include "temp_tree.h"
#include "tree_render.h"
#include "unprivileged.h"

namespace mp3skelno {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;
using test::Sql;
using testing::Id3v1File;
using testing::WriteFile;

std::size_t CountUnavailable(const TCollection& collection) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < collection.Count(); ++i) {
        count += collection.List().At(i).Unavailable() ? 1 : 0;
    }
    return count;
}

// Two added folders: music with the albums "one" and "two" (files 1..n each), and more.
class RefreshTest : public ::testing::Test {
  public:  // the cases' lambdas reach in through a reference
    void SetUp() override { Use(dir_); }
    void Use(const ScratchDir& dir) {
        music_ = dir / "music";
        more_ = dir / "more";
        file_ = dir / "data/collection.sqlite";
    }
    void Fill(std::size_t per_album) {
        for (const char* album : {"one", "two"}) {
            for (std::size_t i = 1; i <= per_album; ++i) {
                Put(music_ + "/" + album + "/" + std::to_string(i) + ".mp3", album);
            }
        }
        Put(more_ + "/m.mp3", "more");
        Put(more_ + "/n.mp3", "more");
    }
    static void Put(const std::string& path, std::string_view album) {
        const std::string title = fs::path(path).stem().string();
        WriteFile(path, Id3v1File(title, "X", album));
    }
    void Start(TCollection& collection) {
        collection.Open(file_);
        collection.AddDirectory(music_);
        collection.AddDirectory(more_);
    }

    // An empty tmpfs over `folder`, taken off again at the end of the test at the latest.
    void Mount(const std::string& folder) {
        ASSERT_EQ(::mount("none", folder.c_str(), "tmpfs", 0, "size=1m"), 0) << folder;
        mounts_.push_back(folder);
    }
    void Unmount(const std::string& folder) {
        EXPECT_EQ(::umount2(folder.c_str(), 0), 0) << folder;
        std::erase(mounts_, folder);
    }
    void UnmountAll() {
        for (const std::string& folder : mounts_) {
            ::umount2(folder.c_str(), MNT_DETACH);
        }
        mounts_.clear();
    }
    void TearDown() override { UnmountAll(); }
    static bool CanMount() {
        const ScratchDir probe;
        const std::string folder = probe.MakeDir("probe");
        if (::mount("none", folder.c_str(), "tmpfs", 0, "size=1m") != 0) {
            return false;
        }
        ::umount2(folder.c_str(), MNT_DETACH);
        return true;
    }

    ScratchDir dir_;
    std::vector<std::string> mounts_;
    std::string music_;
    std::string more_;
    std::string file_;
};

// Whatever made the music folder unreadable at the refresh, its tracks stay, marked; the rest of
// the collection is refreshed as usual.
TEST_F(RefreshTest, TracksOfAFolderOutOfReachStayMarked) {
    struct Case {
        const char* name;
        std::function<void(RefreshTest&)> damage;
        std::function<void(RefreshTest&)> mend;
        std::size_t unavailable;  // of the 7 tracks of music
        std::size_t removed;
        bool mounts = false;
    };
    const Case cases[] = {
        {"added folder missing", [](auto& t) { fs::rename(t.music_, t.music_ + ".away"); },
         [](auto& t) { fs::rename(t.music_ + ".away", t.music_); }, 6, 0},
        {"added folder emptied, as an unmounted drive's mount point",
         [](auto& t) {
             fs::rename(t.music_, t.music_ + ".away");
             fs::create_directory(t.music_);
         },
         [](auto& t) {
             fs::remove(t.music_);
             fs::rename(t.music_ + ".away", t.music_);
         },
         6, 0},
        // A folder that had a device of its own when added and now sits on its parent's,
        // holding only a file written to the mount point while the drive was away; back with
        // its files, it is reached though it stays on its parent's device.
        {"a mount point now on its parent's device",
         [](auto& t) {
             Sql(t.file_, "UPDATE roots SET own_device = 1 WHERE ord = 1");
             fs::rename(t.music_, t.music_ + ".away");
             Put(t.music_ + "/stray.mp3", "stray");
         },
         [](auto& t) {
             fs::remove_all(t.music_);
             fs::rename(t.music_ + ".away", t.music_);
         },
         6, 0},
        // A drive with nothing on it mounted over the folder, then unmounted: the folder is
        // its own again.
        {"an empty drive mounted over the folder, then unmounted",
         [](auto& t) { t.Mount(t.music_); }, [](auto& t) { t.Unmount(t.music_); }, 6, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.mounts && !CanMount()) {
            std::cout << "skipped \"" << c.name << "\": mounting is not allowed here\n";
            continue;
        }
        ScratchDir scratch;
        Use(scratch);
        Fill(3);
        {
            TCollection collection;
            Start(collection);
        }
        c.damage(*this);
        fs::remove(more_ + "/m.mp3");  // the reachable folder is refreshed as ever
        {
            TCollection collection;
            collection.Open(file_);
            const TRefreshSummary summary = collection.Refresh();
            EXPECT_EQ(summary.Removed, c.removed + 1);
            EXPECT_EQ(summary.Unavailable, c.unavailable);
            EXPECT_EQ(summary.UnreachableFolders, TStringList{music_});
            EXPECT_EQ(collection.Count(), 7u);
            EXPECT_EQ(CountUnavailable(collection), c.unavailable);
        }
        c.mend(*this);
        {
            // Marked in the file too; the next refresh that reaches them brings them back.
            TCollection collection;
            collection.Open(file_);
            EXPECT_EQ(CountUnavailable(collection), c.unavailable);
            const TRefreshSummary summary = collection.Refresh();
            EXPECT_EQ(summary.Returned, c.unavailable);
            EXPECT_TRUE(summary.UnreachableFolders.empty());
            EXPECT_EQ(CountUnavailable(collection), 0u);
            EXPECT_EQ(collection.Count(), 7u);
            // Each added folder is known for what it is now, and walked as any other: a
            // file deleted goes (which a refresh of a folder out of reach would refuse).
            EXPECT_EQ(Sql(file_, "SELECT group_concat(own_device) FROM roots"), "0,0");
            fs::remove(music_ + "/one/1.mp3");
            const TRefreshSummary pruned = collection.Refresh();
            EXPECT_EQ(pruned.Removed, 1u);
            EXPECT_TRUE(pruned.UnreachableFolders.empty());
        }
        UnmountAll();  // before the scratch goes, had the case failed half way
    }
}

TEST_F(RefreshTest, UnreadableFoldersKeepTheirTracks) {
    test::AsUnprivilegedUser(dir_.path(), [&] {
        Fill(3);  // the files are the unprivileged user's own
        TCollection collection;
        Start(collection);
        ASSERT_EQ(collection.Count(), 8u);
        // Album "one" cannot be read, and a file of "two" is deleted: it goes, the others stay.
        ::chmod((music_ + "/one").c_str(), 0);
        fs::remove(music_ + "/two/1.mp3");
        TRefreshSummary summary = collection.Refresh();
        EXPECT_EQ(summary.Removed, 1u);
        EXPECT_EQ(summary.Unavailable, 3u);
        EXPECT_EQ(summary.UnreachableFolders, TStringList{music_ + "/one"});
        EXPECT_EQ(collection.Count(), 7u);
        // The added folder itself unreadable: everything below it stays.
        ::chmod((music_ + "/one").c_str(), 0755);
        ::chmod(music_.c_str(), 0);
        summary = collection.Refresh();
        EXPECT_EQ(summary.Removed, 0u);
        EXPECT_EQ(summary.UnreachableFolders, TStringList{music_});
        EXPECT_EQ(CountUnavailable(collection), 5u);
        ::chmod(music_.c_str(), 0755);
        summary = collection.Refresh();
        EXPECT_EQ(summary.Returned, 5u);
        EXPECT_EQ(CountUnavailable(collection), 0u);
    });
}

// The user's renames and open groups are in the nodes, which never went away.
TEST_F(RefreshTest, TracksComingBackKeepRenamesAndFolds) {
    Fill(2);
    std::string before;
    {
        TCollection collection;
        Start(collection);
        TCollectionTree& tree = collection.Tree();
        tree.RenameNode(*test::ChildNamed(tree.AlbumsNode(), "one"), "Первый");
        tree.RenameNode(*test::ChildNamed(tree.AlbumsNode(), "two")->Children()[0], "Моя");
        tree.SetExpanded(tree.AlbumsNode(), true);
        tree.SetExpanded(*test::ChildNamed(tree.AlbumsNode(), "Первый"), true);
        collection.SaveTree();
        before = test::RenderTree(tree, true);
        fs::rename(music_, music_ + ".away");
        collection.Refresh();
        fs::rename(music_ + ".away", music_);
    }
    TCollection collection;
    collection.Open(file_);
    collection.Refresh();
    EXPECT_EQ(test::RenderTree(collection.Tree(), true), before);
}

TPlayStats StatsAt(const TCollection& collection, const std::string& path) {
    const std::ptrdiff_t at = collection.List().IndexOf(path);
    return at < 0 ? TPlayStats{} : collection.List().At(static_cast<std::size_t>(at)).Stats();
}

std::vector<std::string> EntryPaths(const TCollection& collection, std::int64_t playlist) {
    std::vector<std::string> paths;
    for (const TStoredPlaylistEntry& entry : collection.Playlist(playlist)->Entries) {
        paths.push_back(entry.Path);
    }
    return paths;
}

// A file renamed, its folder renamed, moved to the other added folder, or copied there (another
// inode) and deleted: the same track, which keeps its key, the user's name of its node, its
// album's fold, its places in the kept queue and a playlist, and what was played of it, under its
// new path, through a restart too.
TEST_F(RefreshTest, AMovedFileKeepsWhatTheUserGaveIt) {
    struct Case {
        const char* name;
        std::function<void(RefreshTest&)> move;
        std::string to;  // below the scratch folder
        std::size_t moved;
    };
    const std::vector<Case> cases = {
        {"renamed",
         [](RefreshTest& t) { fs::rename(t.music_ + "/one/1.mp3", t.music_ + "/one/x.mp3"); },
         "music/one/x.mp3", 1},
        {"folder renamed", [](RefreshTest& t) { fs::rename(t.music_ + "/one", t.music_ + "/uno"); },
         "music/uno/1.mp3", 4},
        {"to the other added folder",
         [](RefreshTest& t) { fs::rename(t.music_ + "/one/1.mp3", t.more_ + "/1.mp3"); },
         "more/1.mp3", 1},
        {"copied, then deleted",
         [](RefreshTest& t) {
             fs::create_directories(t.more_ + "/copy");
             fs::copy_file(t.music_ + "/one/1.mp3", t.more_ + "/copy/1.mp3");
             fs::remove(t.music_ + "/one/1.mp3");
         },
         "more/copy/1.mp3", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchDir dir;
        Use(dir);
        Fill(4);
        const std::string from = music_ + "/one/1.mp3";
        const std::string to = dir / c.to;
        std::string before;
        {
            TCollection collection;
            Start(collection);
            const std::int64_t key =
                collection.List().KeyAt(static_cast<std::size_t>(collection.List().IndexOf(from)));
            TCollectionTree& tree = collection.Tree();
            const TTreeNode* one = test::ChildNamed(tree.AlbumsNode(), "one");
            ASSERT_NE(one, nullptr);
            ASSERT_TRUE(tree.RenameNode(*test::ChildNamed(*one, "1"), "Моя"));
            tree.SetExpanded(tree.AlbumsNode(), true);
            tree.SetExpanded(*one, true);
            collection.SaveTree();
            collection.KeepQueue({from, music_ + "/two/2.mp3"});
            ASSERT_TRUE(collection.RecordPlay(from, 1798756200));
            const std::int64_t added = StatsAt(collection, from).Added;
            const std::int64_t playlist = collection.NewPlaylist("Лучшее");
            collection.AddToPlaylist(playlist, {music_ + "/two/2.mp3", from});

            c.move(*this);
            const TRefreshSummary summary = collection.Refresh();
            EXPECT_EQ(summary.Moved, c.moved);
            EXPECT_EQ(summary.Removed, 0u);
            EXPECT_EQ(summary.Added, 0u);
            ASSERT_EQ(summary.MovedPaths.size(), c.moved);
            const std::ptrdiff_t at = collection.List().IndexOf(to);
            ASSERT_GE(at, 0);
            EXPECT_EQ(collection.List().KeyAt(static_cast<std::size_t>(at)), key);
            EXPECT_LT(collection.List().IndexOf(from), 0);
            one = test::ChildNamed(tree.AlbumsNode(), "one");
            ASSERT_NE(one, nullptr);
            EXPECT_TRUE(one->Expanded());
            const TTreeNode* mine = test::ChildNamed(*one, "Моя");
            ASSERT_NE(mine, nullptr);
            EXPECT_EQ(mine->Track()->Path(), to);
            EXPECT_EQ(collection.KeptQueue(),
                      (std::vector<std::string>{to, music_ + "/two/2.mp3"}));
            EXPECT_EQ(StatsAt(collection, to), (TPlayStats{1, 1798756200, added}));
            EXPECT_EQ(mine->Track()->Stats(), StatsAt(collection, to)) << "one entry, shared";
            EXPECT_EQ(EntryPaths(collection, playlist),
                      (std::vector<std::string>{music_ + "/two/2.mp3", to}));
            before = test::RenderTree(tree, true);
        }
        TCollection reopened;
        reopened.Open(file_);
        EXPECT_EQ(test::RenderTree(reopened.Tree(), true), before);
        EXPECT_EQ(reopened.KeptQueue(), (std::vector<std::string>{to, music_ + "/two/2.mp3"}));
        EXPECT_EQ(StatsAt(reopened, to).Plays, 1u);
        EXPECT_EQ(EntryPaths(reopened, reopened.Playlists().front().Id),
                  (std::vector<std::string>{music_ + "/two/2.mp3", to}));
        EXPECT_EQ(reopened.Refresh().Reread, 0u);  // the stamp kept is the new path's
    }
    Use(dir_);
}

// Two copies of a file that left match it equally: neither is taken for it, both are new.
TEST_F(RefreshTest, TwoCopiesOfAFileGoneAreNotItsMove) {
    Fill(2);
    TCollection collection;
    Start(collection);
    fs::copy_file(music_ + "/one/1.mp3", more_ + "/a.mp3");
    fs::copy_file(music_ + "/one/1.mp3", more_ + "/b.mp3");
    fs::remove(music_ + "/one/1.mp3");
    const TRefreshSummary summary = collection.Refresh();
    EXPECT_EQ(summary.Moved, 0u);
    EXPECT_EQ(summary.Removed, 1u);
    EXPECT_EQ(summary.Added, 2u);
}

TEST_F(RefreshTest, FilesDeletedFromAFolderReadWholeGo) {
    Fill(3);
    TCollection collection;
    Start(collection);
    fs::remove(music_ + "/one/1.mp3");
    fs::remove_all(music_ + "/two");
    const TRefreshSummary summary = collection.Refresh();
    EXPECT_EQ(summary.Removed, 4u);
    EXPECT_EQ(summary.Unavailable, 0u);
    EXPECT_TRUE(summary.KeptRemovals.empty());
    EXPECT_EQ(collection.Count(), 4u);
    EXPECT_EQ(test::ChildNamed(collection.Tree().AlbumsNode(), "two"), nullptr);
}

// Two thirds of a folder of 30 deleted: a half-synchronised folder or a mistaken deletion
// until the user says otherwise.
TEST_F(RefreshTest, ALargeRemovalIsAskedAboutFirst) {
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "removal confirmed" : "removal declined");
        ScratchDir scratch;
        const std::string music = scratch / "music";
        for (int i = 0; i < 30; ++i) {
            Put(music + "/" + std::to_string(i) + ".mp3", "A");
        }
        TCollection collection;
        collection.Open(scratch / "collection.sqlite");
        collection.AddDirectory(music);
        for (int i = 0; i < 20; ++i) {
            fs::remove(music + "/" + std::to_string(i) + ".mp3");
        }
        std::vector<std::pair<std::string, std::size_t>> asked;
        TRefreshOptions options;
        options.ConfirmRemoval = [&](const std::string& folder, std::size_t count) {
            asked.emplace_back(folder, count);
            return yes;
        };
        const TRefreshSummary summary = collection.Refresh({}, options);
        const std::vector<std::pair<std::string, std::size_t>> expected = {{music, 20}};
        EXPECT_EQ(asked, expected);
        EXPECT_EQ(summary.Removed, yes ? 20u : 0u);
        EXPECT_EQ(summary.KeptRemovals, yes ? decltype(expected){} : expected);
        EXPECT_EQ(collection.Count(), yes ? 10u : 30u);
        EXPECT_EQ(CountUnavailable(collection), yes ? 0u : 20u);
        // Without anyone to ask, nothing of it goes.
        if (!yes) {
            EXPECT_EQ(collection.Refresh().Removed, 0u);
            EXPECT_EQ(collection.Count(), 30u);
        }
    }
}

// A scope limits the look to one folder: files elsewhere are not looked at, even when gone.
TEST_F(RefreshTest, AScopedRefreshLooksOnlyWhereItIsTold) {
    Fill(2);
    TCollection collection;
    Start(collection);
    fs::remove(music_ + "/one/1.mp3");
    fs::remove(music_ + "/two/1.mp3");
    Put(music_ + "/two/new.mp3", "two");
    Put(music_ + "/two/deeper/d.mp3", "two");
    TRefreshOptions options;
    options.Scopes = {{music_ + "/two", false}};
    TRefreshSummary summary = collection.Refresh({}, options);
    EXPECT_EQ(summary.Removed, 1u);
    EXPECT_EQ(summary.Added, 1u);
    options.Scopes = {{music_ + "/two/deeper", true}, {dir_ / "elsewhere", true}};
    summary = collection.Refresh({}, options);
    EXPECT_EQ(summary.Added, 1u);
    EXPECT_EQ(collection.List().IndexOf(music_ + "/one/1.mp3") >= 0, true);
}

// A change that fails half way (here a view that throws as the tree changes) leaves the file as
// of the last commit, and the next change is stored as usual.
TEST_F(RefreshTest, AFailedChangeLeavesTheStoreUsable) {
    class Throwing : public TTreeObserver {
      public:
        void BeginAppend(const TTreeNode&, int, int) override {
            if (armed) {
                armed = false;
                throw std::runtime_error("view failed");
            }
        }
        void EndAppend() override {}
        void TextChanged(const TTreeNode&) override {}
        bool armed = true;
    } throwing;
    Fill(1);
    {
        TCollection collection;
        collection.Open(file_);
        collection.Tree().AddObserver(&throwing);
        EXPECT_THROW(collection.AddDirectory(music_), std::runtime_error);
        collection.Tree().RemoveObserver(&throwing);
        collection.AddDirectory(more_);
        collection.Tree().RenameNode(*test::ChildNamed(collection.Tree().AlbumsNode(), "more"),
                                     "More!");
    }
    TCollection collection;
    collection.Open(file_);
    EXPECT_NE(test::ChildNamed(collection.Tree().AlbumsNode(), "More!"), nullptr);
    EXPECT_EQ(Sql(file_, "PRAGMA integrity_check"), "ok");
}

// Ids beyond 32 bits, as a long-lived collection reaches: the stored tree still fits, and new
// nodes go on from there.
TEST_F(RefreshTest, NodeIdsBeyondThirtyTwoBitsAreKept) {
    Fill(1);
    {
        TCollection collection;
        Start(collection);
    }
    Sql(file_,
        "UPDATE nodes SET id = id + 8589934592,"
        " parent = CASE parent WHEN 0 THEN 0 ELSE parent + 8589934592 END");
    Put(dir_ / "later/l.mp3", "later");
    {
        TCollection collection;
        collection.Open(file_);
        collection.Tree().RenameNode(*test::ChildNamed(collection.Tree().AlbumsNode(), "one"),
                                     "Один");
        collection.AddDirectory(dir_ / "later");
    }
    TCollection collection;
    collection.Open(file_);
    EXPECT_NE(test::ChildNamed(collection.Tree().AlbumsNode(), "Один"), nullptr);
    EXPECT_NE(test::ChildNamed(collection.Tree().AlbumsNode(), "later"), nullptr);
    EXPECT_EQ(Sql(file_, "SELECT min(id) > 8589934592 FROM nodes"), "1");
}

// A real mount point of this machine tells a drive's folder from a plain one; nothing is walked.
TEST(CollectionRoot, AMountPointIsKnownAndReachedOnlyOnItsOwnDevice) {
    struct stat self {};
    struct stat parent {};
    if (::stat("/proc", &self) != 0 || ::stat("/", &parent) != 0 || self.st_dev == parent.st_dev) {
        GTEST_SKIP() << "no mount point at /proc here";
    }
    const TCollectionRoot mount = MakeCollectionRoot("/proc");
    EXPECT_TRUE(mount.OwnDevice);
    EXPECT_EQ(ReachRoot(mount), TRootState::kReachable);

    ScratchDir dir;
    const TCollectionRoot plain = MakeCollectionRoot(dir.MakeDir("music"));
    EXPECT_FALSE(plain.OwnDevice);
    EXPECT_EQ(ReachRoot(plain), TRootState::kReachable);
    EXPECT_EQ(ReachRoot({plain.Path, true}), TRootState::kUnmounted);
    EXPECT_EQ(ReachRoot({dir / "gone", false}), TRootState::kMissing);
}

// The folder branch follows a refresh as the other branches do: a folder deleted loses its node,
// an added folder that is gone keeps its tracks, out of reach.
TEST_F(RefreshTest, TheFolderBranchFollowsRemovedFolders) {
    Fill(1);
    TCollection collection;
    collection.SetShowsFolders(true);
    Start(collection);
    const TTreeNode& folders = *collection.Tree().FoldersNode();
    ASSERT_EQ(folders.Children().size(), 2u);
    const TTreeNode& music = *folders.Children()[0];
    EXPECT_EQ(music.Text(), music_);
    ASSERT_EQ(music.Children().size(), 2u);

    fs::remove_all(music_ + "/two");
    collection.Refresh();
    ASSERT_EQ(music.Children().size(), 1u);
    EXPECT_EQ(music.Children()[0]->Text(), "one");

    fs::remove_all(more_);
    const TRefreshSummary summary = collection.Refresh();
    EXPECT_EQ(summary.Unavailable, 2u);
    ASSERT_EQ(folders.Children().size(), 2u);
    for (const auto& track : folders.Children()[1]->Children()) {
        EXPECT_TRUE(track->Track()->Unavailable()) << track->Text();
    }
    collection.Clear();
    EXPECT_TRUE(folders.Children().empty());
    EXPECT_TRUE(collection.Tree().ShowsFolders());
}

// Steps `run` as the window does, a slice a step, sleeping while it waits for the walk or the
// reads, until it is over or `enough` says so.
void StepRefresh(TCollection::TRefreshRun& run, const std::function<bool()>& enough = {}) {
    using State = TCollection::TRefreshRun::TState;
    while (!enough || !enough()) {
        const State state = run.Step(std::chrono::nanoseconds(0));
        if (state == State::kOver) {
            return;
        }
        if (state == State::kWaiting) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

// A refresh of every kind of change: files gone, read again, renamed, copied and new.
void ChangeEverything(RefreshTest& t) {
    fs::remove(t.music_ + "/one/1.mp3");
    fs::rename(t.music_ + "/one/2.mp3", t.music_ + "/one/renamed.mp3");
    fs::copy_file(t.music_ + "/one/3.mp3", t.more_ + "/3.mp3");
    fs::remove(t.music_ + "/one/3.mp3");
    for (int i = 1; i <= 8; ++i) {
        WriteFile(t.music_ + "/two/" + std::to_string(i) + ".mp3",
                  Id3v1File("again " + std::to_string(i), "Y", "two"));
    }
    for (int i = 1; i <= 10; ++i) {
        RefreshTest::Put(t.more_ + "/new/" + std::to_string(i) + ".mp3", "new");
    }
}

// In steps, the refresh ends as the blocking one: the list, the tree, the summary and the file.
// Stopped before its first step (its walk under way or just over), it changes nothing, shown or
// stored.
TEST_F(RefreshTest, ARefreshInStepsEndsAsTheBlockingOneAndAStopBeforeChangesNothing) {
    Fill(8);
    TCollection blocking;
    Start(blocking);
    const std::string stepped_file = dir_ / "data/stepped.sqlite";
    TCollection stepped;
    stepped.Open(stepped_file);
    stepped.AddDirectory(music_);
    stepped.AddDirectory(more_);
    const std::string before = test::RenderTree(stepped.Tree(), true);
    ChangeEverything(*this);

    auto stopped = stepped.StartRefresh({}, {[] {}, 1});
    stopped->Cancel();
    EXPECT_TRUE(stopped->Cancelled());
    EXPECT_EQ(stopped->Step(std::chrono::milliseconds(1)), TCollection::TRefreshRun::TState::kOver);
    const TRefreshSummary nothing = stopped->Finish();
    EXPECT_EQ(nothing.Added + nothing.Removed + nothing.Reread + nothing.Moved, 0u);
    stopped.reset();
    EXPECT_EQ(test::RenderTree(stepped.Tree(), true), before);
    {
        TCollection reopened;
        reopened.OpenToRead(stepped_file);
        EXPECT_EQ(test::RenderTree(reopened.Tree(), true), before);
    }

    const TRefreshSummary expected = blocking.Refresh();
    const auto run = stepped.StartRefresh({}, {[] {}, 1});
    StepRefresh(*run);
    const TRefreshSummary summary = run->Finish();
    EXPECT_EQ(summary.Added, expected.Added);
    EXPECT_EQ(summary.Removed, expected.Removed);
    EXPECT_EQ(summary.Reread, expected.Reread);
    EXPECT_EQ(summary.Moved, expected.Moved);
    EXPECT_EQ(summary.MovedPaths, expected.MovedPaths);
    EXPECT_EQ((std::vector{expected.Added, expected.Removed, expected.Reread, expected.Moved}),
              (std::vector<std::size_t>{10, 1, 8, 2}));
    EXPECT_EQ(stepped.List().Paths(), blocking.List().Paths());
    EXPECT_EQ(test::RenderTree(stepped.Tree(), true), test::RenderTree(blocking.Tree(), true));
    TCollection reopened;
    reopened.OpenToRead(stepped_file);
    EXPECT_EQ(test::RenderTree(reopened.Tree(), true), test::RenderTree(blocking.Tree(), true));
}

// Stopped while its changes are made, a refresh keeps those made, as the file stores them: the
// collection reopened shows what the stopped one showed, and the next refresh does the rest.
TEST_F(RefreshTest, ARefreshStoppedWhileApplyingLeavesAStoreThatTheNextRefreshFinishes) {
    Fill(8);
    TCollection blocking;
    blocking.Open(dir_ / "data/blocking.sqlite");
    blocking.AddDirectory(music_);
    blocking.AddDirectory(more_);
    std::string shown;
    {
        TCollection collection;
        Start(collection);
        ChangeEverything(*this);
        blocking.Refresh();
        const auto run = collection.StartRefresh({}, {[] {}, 1});
        // Some of the new files hung, not all of them.
        const std::size_t before = collection.Count();
        StepRefresh(*run, [&] { return collection.Count() >= before + 3; });
        EXPECT_LT(collection.Count(), before + 10);
        run->Cancel();
        run->Finish();
        shown = test::RenderTree(collection.Tree(), true);
        EXPECT_NE(shown, test::RenderTree(blocking.Tree(), true));
    }
    TCollection reopened;
    reopened.Open(file_);
    EXPECT_EQ(test::RenderTree(reopened.Tree(), true), shown);
    const TRefreshSummary rest = reopened.Refresh();
    EXPECT_EQ(rest.Moved + rest.Removed + rest.Reread, 0u) << "made before the add";
    EXPECT_GE(rest.Added, 1u);
    EXPECT_EQ(reopened.List().Paths(), blocking.List().Paths());
    EXPECT_EQ(test::RenderTree(reopened.Tree(), true), test::RenderTree(blocking.Tree(), true));
}

}  // namespace
}  // namespace mp3skelno
