#include "library/collection.h"
#include "library/scan/track_reader.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "killed_at_random.h"
#include "sql.h"
#include "temp_tree.h"
#include "tree_render.h"
#include "unprivileged.h"

namespace mp3skelno {
namespace {

using test::Sql;
namespace fs = std::filesystem;

using test::ScratchDir;
using testing::Id3v1File;
using testing::WriteFile;

std::string Render(const TCollectionTree& tree) {
    return test::RenderTree(tree, true);
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class StoredCollectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        music_ = dir_.MakeDir("music");
        file_ = dir_ / "data/collection.sqlite";
    }
    void Write(const std::string& name, std::string_view title, std::string_view artist,
               std::string_view album, std::size_t filler = 64) {
        WriteFile(music_ + "/" + name,
                  std::string(filler, '\xFF') + Id3v1File(title, artist, album).substr(64));
    }

    ScratchDir dir_;
    std::string music_;
    std::string file_;
};

TEST_F(StoredCollectionTest, RestartShowsTheTreeAsLeftWithoutReadingAnyFile) {
    Write("a.mp3", "One", "Queen", "Jazz");
    Write("b.mp3", "Two", "Queen", "News");
    Write("\xC0.mp3", "", "", "");              // a CP1251 name, an empty tag
    WriteFile(music_ + "/none.mp3", "no tag");  // defaults from the file name
    std::string before;
    TStringList paths;
    {
        TCollection collection;
        EXPECT_EQ(collection.Open(file_), "");
        collection.AddDirectory(music_);
        TCollectionTree& tree = collection.Tree();
        tree.RenameNode(*test::ChildNamed(tree.PerformersNode(), "Queen"), "Queen!");
        tree.RenameNode(*test::ChildNamed(tree.AlbumsNode(), "Jazz")->Children()[0],
                        "Renamed track");
        tree.SetExpanded(tree.PerformersNode(), true);
        tree.SetExpanded(*test::ChildNamed(tree.PerformersNode(), "Queen!"), true);
        collection.SaveTree();
        before = Render(tree);
        paths = collection.List().Paths();
        ASSERT_EQ(paths.size(), 4u);
    }
    std::filesystem::remove_all(music_);  // nothing left to read

    TCollection restarted;
    EXPECT_EQ(restarted.Open(file_), "");
    EXPECT_EQ(Render(restarted.Tree()), before);
    EXPECT_EQ(restarted.List().Paths(), paths);
    EXPECT_EQ(restarted.Roots(), TStringList{music_});
    EXPECT_TRUE(restarted.Remembered());
    EXPECT_EQ(Sql(file_, "PRAGMA journal_mode"), "wal");
}

// Each folder's bytes are kept once for all its files, by an add and by a start from the store.
TEST_F(StoredCollectionTest, TheFilesOfAFolderKeepItOnceAddedAndRestored) {
    for (const char* name : {"a.mp3", "b.mp3", "sub/c.mp3", "sub/d.mp3", "e.mp3"}) {
        fs::create_directories(fs::path(music_ + "/" + name).parent_path());
        Write(name, name, "Queen", "Jazz");
    }
    const auto folders_kept_once = [](const TCollectionList& list) {
        std::map<std::string_view, const char*> bytes;  // folder -> where its bytes lie
        for (std::size_t i = 0; i < list.Count(); ++i) {
            const TTrackEntry& track = list.At(i);
            const auto [it, first] = bytes.emplace(track.Folder(), track.FolderPrefix().data());
            if (!first && it->second != track.FolderPrefix().data()) {
                return false;
            }
        }
        return bytes.size() == 2 && list.Count() == 5;
    };
    {
        TCollection collection;
        collection.Open(file_);
        collection.AddDirectory(music_);
        EXPECT_TRUE(folders_kept_once(collection.List()));
    }
    TCollection restarted;
    restarted.Open(file_);
    EXPECT_TRUE(folders_kept_once(restarted.List()));
}

TEST_F(StoredCollectionTest, RefreshReadsWhatChangedDropsWhatVanishedAndAddsWhatIsNew) {
    // A folder each, added in turn: the order does not depend on the file system's.
    Write("1/a.mp3", "A", "X", "Al");
    Write("2/b.mp3", "B", "X", "Al");
    Write("3/c.mp3", "C", "Y", "Bl");
    Write("4/d.mp3", "D", "Z", "Cl");
    auto owner = std::make_unique<TCollection>();
    TCollection& collection = *owner;
    collection.Open(file_);
    for (const char* folder : {"/1", "/2", "/3", "/4"}) {
        collection.AddDirectory(music_ + folder);
    }

    Write("2/b.mp3", "B2", "Y", "Bl", 80);  // changed performer, album and title
    std::filesystem::remove(music_ + "/4/d.mp3");
    Write("4/sub/e.mp3", "E", "W", "Dl");
    collection.Refresh();

    const std::string expected =
        "Альбомы\n  Неивестные\n  Al\n    A\n  Bl\n    C\n    B2\n  Dl\n    E\n"
        "Испольнители и группы\n  Неисвестные\n  X\n    A\n  Y\n    C\n    B2\n  W\n    E\n";
    EXPECT_EQ(test::RenderTree(collection.Tree()), expected);
    EXPECT_EQ(collection.List().Paths(),
              (TStringList{music_ + "/1/a.mp3", music_ + "/2/b.mp3", music_ + "/3/c.mp3",
                           music_ + "/4/sub/e.mp3"}));

    // Unchanged files are not read again: a refresh of an unchanged folder changes nothing.
    const std::string after = Render(collection.Tree());
    collection.Refresh();
    EXPECT_EQ(Render(collection.Tree()), after);

    // The file was changed node by node as the tree was: a restart shows the same tree.
    collection.Tree().SetExpanded(*test::ChildNamed(collection.Tree().AlbumsNode(), "Bl"), true);
    collection.SaveTree();
    const std::string left = Render(collection.Tree());
    const TStringList paths = collection.List().Paths();
    owner.reset();  // lets go of the file
    TCollection restarted;
    restarted.Open(file_);
    EXPECT_EQ(Render(restarted.Tree()), left);
    EXPECT_EQ(restarted.List().Paths(), paths);
}

// What a collection file held before it kept what makes an album beyond its text.
const std::string kDropAlbumFacts =
    "ALTER TABLE files DROP COLUMN album_artist; ALTER TABLE files DROP COLUMN genre;"
    " ALTER TABLE files DROP COLUMN disc_title; ALTER TABLE files DROP COLUMN disc;"
    " ALTER TABLE files DROP COLUMN discs; ALTER TABLE files DROP COLUMN tracks;"
    " ALTER TABLE files DROP COLUMN compilation;";
// What a file of the steps before the play figures does not hold.
const std::string kDropPlayFigures =
    " ALTER TABLE files DROP COLUMN plays; ALTER TABLE files DROP COLUMN last_played;"
    " ALTER TABLE files DROP COLUMN added;";

// What a collection file held before it kept playlists.
const std::string kDropPlaylists = " DROP TABLE playlists; DROP TABLE playlist_entries;";
// What a file held before it knew each file's device and inode.
const std::string kDropFileIdentity =
    " ALTER TABLE files DROP COLUMN device; ALTER TABLE files DROP COLUMN inode;";

// The version this program gives a collection file it makes, so that an upgrade test says "up
// to date" without naming the number.
std::string CurrentVersion() {
    ScratchDir dir;
    const std::string file = dir / "current.sqlite";
    TCollection().Open(file);
    return Sql(file, "PRAGMA user_version");
}

// A file with an ID3v2 tag that says all it can of its album, and an ID3v1 tag behind the audio.
std::string AlbumFactsFile() {
    test::Bytes bytes = test::Id3v2Builder(3)
                            .Text("TIT2", "Song")
                            .Text("TPE1", "Singer")
                            .Text("TALB", "Hits")
                            .Text("TPE2", "Various", 1)
                            .Text("TPOS", "2/3", 0)
                            .Text("TRCK", "4/9", 0)
                            .Text("TCON", "(17)", 0)
                            .Text("TSST", "Live", 0)
                            .Text("TCMP", "1", 0)
                            .Build();
    const test::Bytes frame = test::MpegFrame();
    const test::Bytes v1 = test::Id3v1Block("Song", "Singer", "Hits", "", "", 4, 13);
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    bytes.insert(bytes.end(), v1.begin(), v1.end());
    return std::string(bytes.begin(), bytes.end());
}

struct StoredFacts {
    std::string album_artist{}, genre{}, disc_title{};
    int disc = 0, discs = 0, tracks = 0;
    bool compilation = false;
    friend bool operator==(const StoredFacts&, const StoredFacts&) = default;
};

StoredFacts FactsOf(const TTrackEntry& track) {
    return {std::string(track.AlbumArtist()),
            std::string(track.Genre()),
            std::string(track.DiscTitle()),
            track.Disc(),
            track.Discs(),
            track.Tracks(),
            track.Compilation()};
}

const StoredFacts kAlbumFacts = {"Various", "Rock", "Live", 2, 3, 9, true};

// The facts of the listed file whose path ends in `name` (a walk lists a folder's files in the
// file system's order).
StoredFacts FactsOf(const TCollection& collection, std::string_view name) {
    for (std::size_t i = 0; i < collection.Count(); ++i) {
        if (collection.List().PathAt(i).ends_with(name)) {
            return FactsOf(collection.List().At(i));
        }
    }
    ADD_FAILURE() << name << " is not listed";
    return {};
}

TEST_F(StoredCollectionTest, WhatMakesTheAlbumIsStoredAndRestored) {
    WriteFile(music_ + "/a.mp3", AlbumFactsFile());
    Write("b.mp3", "Only", "Id3v1", "Tag");  // genre byte 12
    {
        TCollection collection;
        collection.Open(file_);
        collection.AddDirectory(music_);
        ASSERT_EQ(collection.Count(), 2u);
        EXPECT_EQ(FactsOf(collection, "/a.mp3"), kAlbumFacts);
    }
    std::filesystem::remove_all(music_);
    TCollection restarted;
    restarted.Open(file_);
    ASSERT_EQ(restarted.Count(), 2u);
    EXPECT_EQ(FactsOf(restarted, "/a.mp3"), kAlbumFacts);
    EXPECT_EQ(FactsOf(restarted, "/b.mp3"), (StoredFacts{"", "Other"}));
}

// A file stored before the album's facts were kept: its texts and tree stay, the genre of an
// ID3v1 tag is named from the stored block at once, and the next refresh reads each file that
// is there again, once, for what its ID3v2 tag may hold.
TEST_F(StoredCollectionTest, AFileWithoutTheAlbumFactsIsUpgradedAndReadAgainOnce) {
    WriteFile(music_ + "/a.mp3", AlbumFactsFile());
    Write("b.mp3", "Only", "Id3v1", "Tag");
    std::string before;
    {
        TCollection collection;
        collection.Open(file_);
        collection.AddDirectory(music_);
        collection.Tree().RenameNode(*test::ChildNamed(collection.Tree().AlbumsNode(), "Tag"),
                                     "Mine");
        before = Render(collection.Tree());
    }
    Sql(file_, kDropAlbumFacts + kDropPlayFigures +
                   " DROP TABLE properties; DROP TABLE tag_originals;"
                   " DROP TABLE queue;" +
                   kDropPlaylists + kDropFileIdentity + " PRAGMA user_version=4");

    TCollection upgraded;
    EXPECT_EQ(upgraded.Open(file_), "");
    EXPECT_EQ(Sql(file_, "PRAGMA user_version"), CurrentVersion());
    EXPECT_EQ(Render(upgraded.Tree()), before);
    ASSERT_EQ(upgraded.Count(), 2u);
    EXPECT_EQ(FactsOf(upgraded, "/a.mp3"), (StoredFacts{"", "Pop"}));  // its ID3v1 byte, 13
    EXPECT_EQ(FactsOf(upgraded, "/b.mp3"), (StoredFacts{"", "Other"}));

    EXPECT_EQ(upgraded.Refresh().Reread, 2u);
    EXPECT_EQ(FactsOf(upgraded, "/a.mp3"), kAlbumFacts);
    EXPECT_EQ(upgraded.Refresh().Reread, 0u);
    EXPECT_EQ(Render(upgraded.Tree()), before);
}

// A file of the first stored version named each track's file by its place in the list; one
// opened now is brought up to date in place and shows the same tree.
TEST_F(StoredCollectionTest, AFileOfTheFirstVersionIsUpgradedInPlace) {
    for (const char* name : {"a", "b", "c"}) {
        Write(std::string(name) + "/" + name + ".mp3", name, "X", std::string("Al") + name);
    }
    Write("a/z.mp3", "z", "X", "Ala");  // so that the folder is not emptied
    std::string before;
    {
        TCollection collection;
        collection.Open(file_);
        for (const char* folder : {"/a", "/b", "/c"}) {
            collection.AddDirectory(music_ + folder);
        }
        std::filesystem::remove(music_ + "/a/a.mp3");
        collection.Refresh();  // the keys of b and c are no longer their places
        // What only the stored tree keeps, lost if the tree were grouped again.
        collection.Tree().RenameNode(*test::ChildNamed(collection.Tree().AlbumsNode(), "Alc"),
                                     "Mine");
        before = Render(collection.Tree());
    }
    Sql(file_,
        "UPDATE nodes SET file = (SELECT count(*) FROM files WHERE files.ord < nodes.file)"
        " WHERE file IS NOT NULL; ALTER TABLE files DROP COLUMN unavailable;"
        " ALTER TABLE roots DROP COLUMN own_device; ALTER TABLE files DROP COLUMN track;"
        " DROP TABLE folder_pages; DROP TABLE properties; DROP TABLE tag_originals;"
        " DROP TABLE queue;" +
            kDropPlaylists + kDropFileIdentity + kDropPlayFigures + kDropAlbumFacts +
            " PRAGMA user_version=1");

    TCollection upgraded;
    EXPECT_EQ(upgraded.Open(file_), "");
    EXPECT_EQ(Render(upgraded.Tree()), before);
    EXPECT_EQ(Sql(file_, "PRAGMA user_version"), CurrentVersion());
    // Stored without track numbers: the next refresh reads every file's tags again, once.
    EXPECT_EQ(upgraded.Refresh().Reread, 3u);
    EXPECT_EQ(upgraded.Refresh().Reread, 0u);
    EXPECT_EQ(Render(upgraded.Tree()), before);
}

// The queue comes back in its order, its paths as the file system's bytes: a file of the
// collection, one twice, one the collection does not hold; a queue kept again replaces it whole.
TEST_F(StoredCollectionTest, ThePlayQueueComesBackAsKept) {
    Write("a.mp3", "A", "X", "Al");
    Write("\xC0.mp3", "B", "X", "Al");
    const std::vector<std::string> first = {music_ + "/\xC0.mp3", "/elsewhere/loose.mp3",
                                            music_ + "/a.mp3", music_ + "/\xC0.mp3"};
    const std::vector<std::string> second = {music_ + "/a.mp3"};
    {
        TCollection collection;
        collection.Open(file_);
        collection.AddDirectory(music_);
        EXPECT_TRUE(collection.KeptQueue().empty());
        collection.KeepQueue(first);
        EXPECT_EQ(collection.KeptQueue(), first);
    }
    {
        TCollection restarted;
        restarted.Open(file_);
        EXPECT_EQ(restarted.KeptQueue(), first);
        restarted.Clear();  // the collection's files go; the queue is the player's to change
        EXPECT_EQ(restarted.KeptQueue(), first);
        restarted.KeepQueue(second);
    }
    TCollection reader;
    reader.OpenToRead(file_);
    EXPECT_EQ(reader.KeptQueue(), second);
    {
        TCollection restarted;
        restarted.Open(file_);
        restarted.KeepQueue({});
    }
    reader.OpenToRead(file_);
    EXPECT_TRUE(reader.KeptQueue().empty());

    TCollection unremembered;  // kept for the run only
    unremembered.KeepQueue(second);
    EXPECT_EQ(unremembered.KeptQueue(), second);
}

// A file stored before the queue was kept: all it held stays, and the queue is empty.
TEST_F(StoredCollectionTest, AFileFromBeforeTheQueueKeepsAllItHeldWithAnEmptyQueue) {
    Write("a/a.mp3", "A", "X", "Al");
    Write("b/b.mp3", "B", "Y", "Bl");
    std::string before;
    TStringList paths;
    {
        TCollection collection;
        collection.Open(file_);
        collection.AddDirectory(music_ + "/a");
        collection.AddDirectory(music_ + "/b");
        collection.SetFolderPage({music_ + "/b"}, TCodePage::kKoi8R);
        collection.SetGrouping({TAlbumIdentity::kTitleAndPerformer, false});
        collection.Tree().RenameNode(*test::ChildNamed(collection.Tree().AlbumsNode(), "Bl"),
                                     "Mine");
        before = Render(collection.Tree());
        paths = collection.List().Paths();
    }
    Sql(file_, "INSERT INTO tag_originals VALUES(1, x'4944', x'', 1, 2, 3); DROP TABLE queue;" +
                   kDropPlaylists + kDropFileIdentity + kDropPlayFigures +
                   " PRAGMA user_version=7");

    TCollection upgraded;
    upgraded.SetGrouping({TAlbumIdentity::kTitleAndPerformer, false});
    EXPECT_EQ(upgraded.Open(file_), "");
    EXPECT_EQ(Sql(file_, "PRAGMA user_version"), CurrentVersion());
    EXPECT_EQ(Render(upgraded.Tree()), before);
    EXPECT_EQ(upgraded.List().Paths(), paths);
    EXPECT_EQ(upgraded.Roots(), (TStringList{music_ + "/a", music_ + "/b"}));
    EXPECT_EQ(upgraded.FolderPage(music_ + "/b"), TCodePage::kKoi8R);
    EXPECT_TRUE(upgraded.HasOriginalTags(music_ + "/a/a.mp3"));
    EXPECT_TRUE(upgraded.KeptQueue().empty());
    upgraded.KeepQueue({music_ + "/b/b.mp3"});
    EXPECT_EQ(Sql(file_, "SELECT path FROM queue"), music_ + "/b/b.mp3");
}

TPlayStats StatsOf(const TCollection& collection, const std::string& path) {
    const std::ptrdiff_t i = collection.List().IndexOf(path);
    if (i < 0) {
        ADD_FAILURE() << path << " is not listed";
        return {};
    }
    return collection.List().At(static_cast<std::size_t>(i)).Stats();
}

std::int64_t SecondsNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// What was played of a file and the day it came are the collection's, not the file's: a refresh
// that reads the file again, a tag edit and a restart keep them, and the tree's nodes show them.
TEST_F(StoredCollectionTest, PlayFiguresOutliveReadsAgainAndARestart) {
    Write("a.mp3", "A", "X", "Al");
    Write("b.mp3", "B", "X", "Al");
    const std::string a = music_ + "/a.mp3";
    const std::string b = music_ + "/b.mp3";
    constexpr std::int64_t kFirst = 1798756200;
    constexpr std::int64_t kSecond = 1798797600;
    TPlayStats kept;
    {
        TCollection collection;
        collection.Open(file_);
        const std::int64_t before = SecondsNow();
        collection.AddDirectory(music_);
        const std::int64_t after = SecondsNow();
        const TPlayStats fresh = StatsOf(collection, a);
        EXPECT_EQ(fresh.Plays, 0u);
        EXPECT_EQ(fresh.LastPlayed, 0);
        EXPECT_GE(fresh.Added, before);
        EXPECT_LE(fresh.Added, after);
        EXPECT_TRUE(collection.RecordPlay(a, kFirst));
        EXPECT_TRUE(collection.RecordPlay(a, kSecond));
        EXPECT_FALSE(collection.RecordPlay(music_ + "/elsewhere.mp3", kFirst));
        kept = {2, kSecond, fresh.Added};
        EXPECT_EQ(StatsOf(collection, a), kept);
        for (const TTreeNode* node : collection.Tree().TrackNodesOf(a)) {
            EXPECT_EQ(node->Track()->Stats(), kept);
        }

        // Another tag on the disk, seen by a refresh, then a tag edit of the program's.
        Write("a.mp3", "A2", "X", "Al", 65);
        EXPECT_EQ(collection.Refresh().Reread, 1u);
        EXPECT_EQ(StatsOf(collection, a), kept);
        TTagChanges changes;
        changes[TTagField::kTitle] = TFieldChange::Set("A3");
        collection.ChangeTags({{a, changes}});
        EXPECT_EQ(
            collection.List().At(static_cast<std::size_t>(collection.List().IndexOf(a))).Title(),
            "A3");
        EXPECT_EQ(StatsOf(collection, a), kept);
        EXPECT_EQ(StatsOf(collection, b).Plays, 0u);
    }
    TCollection restarted;
    restarted.Open(file_);
    EXPECT_EQ(StatsOf(restarted, a), kept);
    EXPECT_EQ(StatsOf(restarted, b).Added, kept.Added);
    EXPECT_EQ(restarted.Refresh().Reread, 0u);
    TCollection reader;
    reader.OpenToRead(file_);
    EXPECT_EQ(StatsOf(reader, a), kept);
}

// The files of a collection from before the play figures were kept came on no known day and were
// never played; the figures count from the upgrade on.
TEST_F(StoredCollectionTest, AFileFromBeforeThePlayFiguresKeepsAllItHeld) {
    Write("a/a.mp3", "A", "X", "Al");
    const std::string a = music_ + "/a/a.mp3";
    std::string before;
    {
        TCollection collection;
        collection.Open(file_);
        collection.AddDirectory(music_ + "/a");
        collection.KeepQueue({a});
        collection.Tree().RenameNode(*test::ChildNamed(collection.Tree().AlbumsNode(), "Al"),
                                     "Mine");
        before = Render(collection.Tree());
    }
    Sql(file_, kDropPlaylists + kDropFileIdentity + kDropPlayFigures + " PRAGMA user_version=8");

    TCollection upgraded;
    EXPECT_EQ(upgraded.Open(file_), "");
    EXPECT_EQ(Sql(file_, "PRAGMA user_version"), CurrentVersion());
    EXPECT_EQ(Render(upgraded.Tree()), before);
    EXPECT_EQ(upgraded.KeptQueue(), std::vector<std::string>{a});
    EXPECT_EQ(StatsOf(upgraded, a), TPlayStats{});
    EXPECT_EQ(
        Sql(file_, "SELECT plays || ifnull(last_played, '-') || ifnull(added, '-') FROM files"),
        "0--");
    upgraded.RecordPlay(a, 1798756200);
    Write("b/b.mp3", "B", "Y", "Bl");
    upgraded.AddDirectory(music_ + "/b");
    EXPECT_GT(StatsOf(upgraded, music_ + "/b/b.mp3").Added, 0);
    EXPECT_EQ(upgraded.Refresh().Reread, 0u);
    TCollection reader;
    reader.OpenToRead(file_);
    EXPECT_EQ(StatsOf(reader, a), (TPlayStats{1, 1798756200, 0}));
}

// A queue kept again is one transaction: killed at any moment, the file holds one whole queue,
// the one before or the one after, never a part of one or none.
TEST_F(StoredCollectionTest, AKillWhileKeepingTheQueueLeavesOneWholeQueue) {
    const auto queue_of = [](char name, std::size_t count) {
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < count; ++i) {
            paths.push_back("/music/" + std::string(1, name) + std::to_string(i) + ".mp3");
        }
        return paths;
    };
    const std::vector<std::string> one = queue_of('a', 3000);
    const std::vector<std::string> other = queue_of('b', 2000);
    {
        TCollection collection;
        collection.Open(file_);
        collection.KeepQueue(one);
    }
    test::KillAtRandomMoments(
        8, 30000,
        [&](const std::function<void()>& started) {
            TCollection collection;
            collection.Open(file_);
            started();
            for (;;) {
                collection.KeepQueue(other);
                collection.KeepQueue(one);
            }
        },
        [&](const std::string& trace) {
            SCOPED_TRACE(trace);
            EXPECT_EQ(Sql(file_, "PRAGMA integrity_check"), "ok");
            TCollection reopened;
            reopened.Open(file_);
            EXPECT_TRUE(reopened.KeptQueue() == one || reopened.KeptQueue() == other)
                << reopened.KeptQueue().size() << " paths kept";
        });
}

TEST_F(StoredCollectionTest, TheGroupingIsStoredWithTheTreeAndAnotherRegroupsItOnOpen) {
    Write("a.mp3", "One", "Queen", "Jazz");
    Write("b.mp3", "Two", "Queen", "Jazz");
    Write("c.mp3", "Three", "Queen", "");
    const TGroupingChoice nested{TAlbumIdentity::kTitleAndPerformer, true};
    std::string flat;
    std::string grouped;
    {
        TCollection collection;
        collection.Open(file_);
        collection.AddDirectory(music_);
        TCollectionTree& tree = collection.Tree();
        flat = Render(tree);
        tree.RenameNode(*test::ChildNamed(tree.PerformersNode(), "Queen"), "Queen!");
        collection.SetGrouping(nested);  // stored at once, the rename kept
        EXPECT_EQ(collection.Grouping(), nested);
        grouped = Render(tree);
        EXPECT_NE(grouped.find("  Queen!\n    Three ["), std::string::npos) << grouped;
    }
    {
        // Reopened under the same grouping: the stored tree as it is, nothing regrouped.
        TCollection collection;
        collection.SetGrouping(nested);
        collection.Open(file_);
        EXPECT_EQ(Render(collection.Tree()), grouped);
    }
    {
        // The tool's way: the file is only read, the tree grouped again in memory.
        TCollection reader;
        reader.OpenToRead(file_);
        EXPECT_EQ(Render(reader.Tree()),
                  std::string(flat).replace(flat.find("Queen\n"), 5, "Queen!"));
        EXPECT_EQ(Sql(file_, "SELECT value FROM properties"),
                  "albums-by-performer,performer-albums");
    }
    {
        // A window back on the grouping by texts stores it so.
        TCollection collection;
        collection.Open(file_);
        EXPECT_EQ(Sql(file_, "SELECT value FROM properties"), "");
        collection.SetGrouping(nested);
        EXPECT_EQ(Render(collection.Tree()), grouped);
    }
}

TEST_F(StoredCollectionTest, ClearGoesBackToTheStartUpStateAndStaysSo) {
    Write("a.mp3", "A", "X", "Al");
    const std::string fresh = Render(TCollection().Tree());
    {
        TCollection collection;
        collection.Open(file_);
        collection.AddDirectory(music_);
        collection.Tree().RenameNode(collection.Tree().AlbumsNode(), "Mine");
        collection.Tree().SetExpanded(collection.Tree().AlbumsNode(), true);
        collection.Clear();
        EXPECT_EQ(Render(collection.Tree()), fresh);
        EXPECT_EQ(collection.Count(), 0u);
    }
    TCollection restarted;
    restarted.Open(file_);
    EXPECT_EQ(Render(restarted.Tree()), fresh);
    EXPECT_TRUE(restarted.Roots().empty());
    restarted.Refresh();  // no roots: nothing comes back
    EXPECT_EQ(restarted.Count(), 0u);
}

// A file whose header still says SQLite but whose tables are garbage: found as it is read.
TEST_F(StoredCollectionTest, AFileDamagedInsideIsMovedAsideAndTheCollectionStartsEmpty) {
    Write("a.mp3", "A", "X", "Al");
    {
        TCollection collection;
        collection.Open(file_);
        collection.AddDirectory(music_);
    }
    std::string bytes = ReadAll(file_);
    ASSERT_GT(bytes.size(), 4096u);
    std::fill(bytes.begin() + 4096, bytes.end(), 'x');  // every page after the schema's
    WriteFile(file_, bytes);

    TCollection collection;
    const std::string notice = collection.Open(file_);
    EXPECT_NE(notice.find(file_ + ".broken-"), std::string::npos) << notice;
    EXPECT_TRUE(collection.Remembered());
    EXPECT_EQ(collection.Count(), 0u);
    EXPECT_EQ(test::RenderTree(collection.Tree()), test::RenderTree(TCollection().Tree()));
}

TEST_F(StoredCollectionTest, ABrokenFileIsMovedAsideAndTheCollectionStartsEmpty) {
    std::filesystem::create_directories(dir_ / "data");
    WriteFile(file_, std::string(5000, 'x'));
    TCollection collection;
    const std::string notice = collection.Open(file_);
    ASSERT_NE(notice.find(file_ + ".broken-"), std::string::npos) << notice;
    std::vector<std::string> aside;
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "data")) {
        if (entry.path().filename().string().starts_with("collection.sqlite.broken-")) {
            aside.push_back(entry.path());
        }
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadAll(aside[0]), std::string(5000, 'x'));
    EXPECT_NE(notice.find(aside[0]), std::string::npos);
    EXPECT_TRUE(collection.Remembered());
    EXPECT_EQ(collection.Count(), 0u);
}

TEST_F(StoredCollectionTest, ANewerFileIsLeftUntouchedAndNothingIsRemembered) {
    Write("a.mp3", "A", "X", "Al");
    {
        TCollection collection;
        collection.Open(file_);
        collection.AddDirectory(music_);
    }
    Sql(file_, "PRAGMA user_version=99");
    const std::string bytes = ReadAll(file_);

    TCollection collection;
    try {
        collection.Open(file_);
        FAIL() << "a newer file opened";
    } catch (const ECollectionStore& error) {
        EXPECT_EQ(error.kind(), ECollectionStore::Kind::kNewer);
        EXPECT_EQ(error.reason(), ECollectionStore::Reason::kNewer);
        EXPECT_EQ(error.path(), file_);
    }
    EXPECT_FALSE(collection.Remembered());
    collection.AddDirectory(music_);  // goes on in memory
    EXPECT_EQ(collection.Count(), 1u);
    EXPECT_EQ(ReadAll(file_), bytes);
}

TEST_F(StoredCollectionTest, ASecondHolderIsRefusedAndChangesNothing) {
    Write("a.mp3", "A", "X", "Al");
    TCollection first;
    first.Open(file_);
    first.AddDirectory(music_);

    TCollection second;
    try {
        second.Open(file_);
        FAIL() << "opened twice";
    } catch (const ECollectionStore& error) {
        EXPECT_EQ(error.kind(), ECollectionStore::Kind::kBusy);
        EXPECT_EQ(error.reason(), ECollectionStore::Reason::kHeld);
        EXPECT_EQ(error.path(), file_);
    }
    second.Clear();
    EXPECT_EQ(first.Count(), 1u);
    first.Refresh();
    EXPECT_EQ(Sql(file_, "SELECT count(*) FROM files"), "1");
}

TEST_F(StoredCollectionTest, AFolderThatCannotBeMadeLeavesTheCollectionInMemory) {
    WriteFile(dir_ / "plain", "a file where the folder would be");
    Write("a.mp3", "A", "X", "Al");
    TCollection collection;
    try {
        collection.Open(dir_ / "plain/mp3skelno/collection.sqlite");
        FAIL() << "opened below a file";
    } catch (const ECollectionStore& error) {
        EXPECT_EQ(error.kind(), ECollectionStore::Kind::kFailed);
        EXPECT_EQ(error.reason(), ECollectionStore::Reason::kNoFolder);
        EXPECT_NE(error.path().find("plain/mp3skelno"), std::string::npos);
    }
    collection.AddDirectory(music_);
    EXPECT_EQ(collection.Count(), 1u);
}

TEST_F(StoredCollectionTest, AReadOnlyFolderIsReportedAndTheCollectionGoesOn) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes to read-only folders";
    }
    Write("a.mp3", "A", "X", "Al");
    const std::string folder = dir_.MakeDir("locked");
    ::chmod(folder.c_str(), 0555);
    TCollection collection;
    EXPECT_THROW(collection.Open(folder + "/collection.sqlite"), ECollectionStore);
    collection.AddDirectory(music_);
    EXPECT_EQ(collection.Count(), 1u);
}

TEST_F(StoredCollectionTest, AListThatDisagreesWithTheStoredTreeIsGroupedAgain) {
    Write("a.mp3", "A", "X", "Al");
    Write("b.mp3", "B", "Y", "Bl");
    std::string full;
    {
        TCollection collection;
        collection.Open(file_);
        collection.AddDirectory(music_);
        full = Render(collection.Tree());
    }
    // b loses its node in one branch.
    Sql(file_, "DELETE FROM nodes WHERE id = (SELECT max(id) FROM nodes WHERE file = 2)");

    TCollection restarted;
    restarted.Open(file_);
    EXPECT_EQ(Render(restarted.Tree()), full);
}

TEST_F(StoredCollectionTest, AnOpenThatFailsLeavesTheCollectionAsItWas) {
    Write("a.mp3", "A", "X", "Al");
    Write("b.mp3", "B", "Y", "Bl");
    {
        TCollection collection;
        collection.Open(file_);
        collection.AddDirectory(music_);
    }
    // The stored tree no longer fits the list, and storing the one grouped again fails: the
    // file was read whole, the tree built, and then the write is refused.
    Sql(file_, "DELETE FROM nodes WHERE id = (SELECT max(id) FROM nodes WHERE file = 2)");
    Sql(file_,
        "CREATE TRIGGER refused BEFORE INSERT ON nodes BEGIN SELECT RAISE(ABORT, 'no'); END");

    const std::string other = dir_.MakeDir("other");
    WriteFile(other + "/c.mp3", Id3v1File("C", "Z", "Cl"));
    TCollection collection;
    collection.SetShowsFolders(true);
    collection.AddDirectory(other);
    const std::string before = Render(collection.Tree());

    EXPECT_THROW(collection.Open(file_), ECollectionStore);
    EXPECT_FALSE(collection.Remembered());
    EXPECT_EQ(Render(collection.Tree()), before);
    EXPECT_EQ(collection.List().Paths(), TStringList{other + "/c.mp3"});
    EXPECT_EQ(collection.Roots(), TStringList{other});
    // What it holds still works as before: the added folder is known and can go.
    EXPECT_EQ(collection.RemoveFolder(other), std::optional<std::size_t>(1));
    EXPECT_EQ(collection.Count(), 0u);
}

TEST_F(StoredCollectionTest, AFolderThatIsNotThereKeepsItsFilesThroughARefresh) {
    Write("a.mp3", "A", "X", "Al");
    Write("b.mp3", "B", "X", "Al");
    TCollection collection;
    collection.AddDirectory(music_);
    const std::string before = test::RenderTree(collection.Tree());

    std::filesystem::rename(music_, dir_ / "unplugged");  // a disk taken away
    collection.Refresh();
    EXPECT_EQ(collection.Count(), 2u);
    EXPECT_EQ(test::RenderTree(collection.Tree()), before);
    EXPECT_TRUE(collection.List().At(0).Unavailable());

    std::filesystem::rename(dir_ / "unplugged", music_);
    std::filesystem::remove(music_ + "/a.mp3");
    collection.Refresh();
    EXPECT_EQ(collection.List().Paths(), TStringList{music_ + "/b.mp3"});
}

// A full disk, as the kernel reports it to a process over its file-size limit: the add goes on
// in memory, the failure is thrown once it is done, and the file keeps its last commit.
TEST_F(StoredCollectionTest, AFullDiskStopsStoringButNotTheAdd) {
    for (int i = 0; i < 3000; ++i) {
        Write(std::to_string(i % 30) + "/" + std::to_string(i) + ".mp3", "T" + std::to_string(i),
              "P" + std::to_string(i % 50), "A" + std::to_string(i % 70));
    }
    TCollection collection;
    collection.Open(file_);
    rlimit old_limit{};
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    const sighandler_t old_handler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_limit;
    small.rlim_cur = 256 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
    bool thrown = false;
    try {
        collection.AddDirectory(music_);
    } catch (const ECollectionStore& error) {
        thrown = true;
        EXPECT_EQ(error.kind(), ECollectionStore::Kind::kFailed);
    }
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::signal(SIGXFSZ, old_handler);
    EXPECT_TRUE(thrown);
    EXPECT_FALSE(collection.Remembered());
    EXPECT_EQ(collection.Count(), 3000u);
    EXPECT_EQ(collection.Tree().PerformersNode().Children().size(), 51u);

    TCollection collection_copy;  // the first let go of the file when it stopped storing
    collection_copy.Open(file_);
    EXPECT_LT(collection_copy.Count(), 3000u);
    EXPECT_EQ(Sql(file_, "PRAGMA integrity_check"), "ok");
}

// The folder branch is a user setting laid over the stored tree: on, it comes back with its open
// folders; a run without it stores the tree without it, and the next run with it makes it again.
TEST_F(StoredCollectionTest, TheFolderBranchComesBackWithItsOpenFolders) {
    Write("a.mp3", "One", "Queen", "Jazz");
    WriteFile(music_ + "/cd2/b.mp3", Id3v1File("Two", "Queen", "Jazz"));
    std::string before;
    {
        TCollection collection;
        collection.SetShowsFolders(true);
        EXPECT_EQ(collection.Open(file_), "");
        collection.AddDirectory(music_);
        TCollectionTree& tree = collection.Tree();
        const TTreeNode& music = *tree.FoldersNode()->Children()[0];
        tree.SetExpanded(music, true);
        tree.SetExpanded(*test::ChildNamed(music, "cd2"), true);
        collection.SaveTree();
        before = Render(tree);
        EXPECT_EQ(before.substr(before.find("Папки")),
                  "Папки\n  +" + music_ + "\n    +cd2\n      b.mp3 [" + music_ +
                      "/cd2/b.mp3|Two|Queen|Jazz|1999|]\n    a.mp3 [" + music_ +
                      "/a.mp3|One|Queen|Jazz|1999|]\n");
    }
    {
        // A program that makes no choice, as the tool, leaves the stored branch as it is.
        TCollection tool;
        EXPECT_EQ(tool.Open(file_), "");
        EXPECT_EQ(Render(tool.Tree()), before);
    }
    {
        TCollection restarted;
        restarted.SetShowsFolders(true);
        EXPECT_EQ(restarted.Open(file_), "");
        EXPECT_EQ(Render(restarted.Tree()), before);
    }
    {
        TCollection without;
        without.SetShowsFolders(false);
        EXPECT_EQ(without.Open(file_), "");
        EXPECT_FALSE(without.Tree().ShowsFolders());
        EXPECT_EQ(Render(without.Tree()), before.substr(0, before.find("Папки")));
    }
    std::string last;
    {
        TCollection again;
        again.SetShowsFolders(true);
        EXPECT_EQ(again.Open(file_), "");
        std::string shut = before;
        std::erase(shut, '+');
        const std::string shown = Render(again.Tree());
        EXPECT_EQ(shown.substr(shown.find("Папки")), shut.substr(shut.find("Папки")));

        // Turned off and on while open, the store follows; the two other branches stay as they are.
        again.SetShowsFolders(false);
        again.SetShowsFolders(true);
        again.Tree().SetExpanded(*again.Tree().FoldersNode(), true);
        again.SaveTree();
        last = Render(again.Tree());
    }
    TCollection reopened;
    reopened.SetShowsFolders(true);
    EXPECT_EQ(reopened.Open(file_), "");
    EXPECT_EQ(Render(reopened.Tree()), last);
}

// "Удалить папку из коллекции": the folder and its tracks go from the list, every branch and the
// file, the other folder's renames stay, and nothing of it comes back at a refresh or a restart.
TEST_F(StoredCollectionTest, RemovingAFolderTakesItsTracksFromEveryBranchAndTheFile) {
    Write("rock/a.mp3", "One", "Queen", "Jazz");
    Write("rock/cd2/b.mp3", "Two", "Alisa", "Jazz");
    Write("pop/c.mp3", "Three", "ABBA", "Jazz");  // an album shared with the folder removed
    Write("pop/d.mp3", "Four", "Kino", "Jazz");
    const std::string rock = music_ + "/rock";
    const std::string pop = music_ + "/pop";
    auto rename_kept = [](TCollectionTree& tree) {
        tree.RenameNode(*test::ChildNamed(tree.PerformersNode(), "ABBA"), "ABBA!");
    };
    std::string expected;
    TStringList expected_paths;
    {
        TCollection only_pop;  // what the collection is once "rock" is gone
        only_pop.SetShowsFolders(true);
        only_pop.AddDirectory(pop);
        rename_kept(only_pop.Tree());
        expected = Render(only_pop.Tree());
        expected_paths = only_pop.List().Paths();
    }
    {
        TCollection collection;
        collection.SetShowsFolders(true);
        collection.Open(file_);
        collection.AddDirectory(rock);
        collection.AddDirectory(pop);
        rename_kept(collection.Tree());
        EXPECT_EQ(collection.TracksOfFolder(rock), 2u);
        EXPECT_EQ(collection.TracksOfFolder(music_), 0u) << "not an added folder";

        EXPECT_EQ(collection.RemoveFolder(music_ + "/./rock/"), 2u) << "named as --add names it";
        EXPECT_EQ(Render(collection.Tree()), expected);
        EXPECT_EQ(collection.Roots(), TStringList{pop});
        EXPECT_EQ(collection.List().Paths(), expected_paths);
        EXPECT_EQ(collection.RemoveFolder(rock), std::nullopt) << "gone already";
        EXPECT_EQ(Render(collection.Tree()), expected);
    }
    EXPECT_EQ(Sql(file_, "SELECT count(*) FROM files"), "2");
    TCollection restarted;
    restarted.SetShowsFolders(true);
    EXPECT_EQ(restarted.Open(file_), "");
    EXPECT_EQ(Render(restarted.Tree()), expected);
    EXPECT_EQ(restarted.Roots(), TStringList{pop});
    restarted.Refresh();
    EXPECT_EQ(restarted.Count(), 2u) << "the folder removed is not walked again";
}

// A folder added inside another: its tracks are the outer folder's too, and a refresh of that
// one would find them again, so they stay when either folder goes alone.
TEST_F(StoredCollectionTest, RemovingOneOfTwoNestedFoldersKeepsTheTracksTheOtherHolds) {
    Write("a.mp3", "Outer", "X", "Al");
    Write("inner/b.mp3", "Inner", "Y", "Bl");
    const std::string inner = music_ + "/inner";
    for (const bool outer_first : {true, false}) {
        SCOPED_TRACE(outer_first ? "the outer folder removed" : "the inner folder removed");
        TCollection collection;
        collection.SetShowsFolders(true);
        collection.AddDirectory(music_);
        collection.AddDirectory(inner);
        const std::string gone = outer_first ? music_ : inner;
        const std::string stays = outer_first ? inner : music_;
        const std::size_t removed = outer_first ? 1 : 0;
        EXPECT_EQ(collection.TracksOfFolder(gone), removed);
        EXPECT_EQ(collection.RemoveFolder(gone), removed);
        EXPECT_EQ(collection.Roots(), TStringList{stays});
        TCollection fresh;  // the folder that stays, added alone
        fresh.SetShowsFolders(true);
        fresh.AddDirectory(stays);
        EXPECT_EQ(Render(collection.Tree()), Render(fresh.Tree()));
    }
}

// An add reads while it walks, and comes out as a walk then a read of the whole list would: the
// list in found order without the paths held before, keys in that order, the tree the same. The
// tree has more files than one read batch, nested folders, a folder of more files than a walk's
// batch, and a locked folder; some of its files were added before.
TEST_F(StoredCollectionTest, AnAddThatReadsWhileItWalksEqualsTheWalkThenTheRead) {
    fs::permissions(music_, fs::perms::all);  // the files are written as the user of the walk
    test::AsUnprivilegedUser(dir_.path(), [&] {
        const std::size_t kFiles = 5300;
        for (std::size_t i = 0; i < kFiles; ++i) {
            const std::string n = std::to_string(i);
            const std::string folder =
                i < 400 ? "big/"
                        : "p" + std::to_string(i % 7) + "/a" + std::to_string(i % 13) + "/";
            Write(folder + n + ".mp3", "T" + n, "P" + std::to_string(i % 7),
                  "A" + std::to_string(i % 13));
        }
        Write("locked/x.mp3", "X", "X", "X");
        fs::permissions(music_ + "/locked", fs::perms::none);
        const TStringList held = {music_ + "/p4/a10/3000.mp3", music_ + "/big/7.mp3",
                                  music_ + "/elsewhere.mp3"};
        Write("elsewhere.mp3", "E", "E", "E");

        TCollection collection;
        collection.AddFound(held, "");
        std::vector<std::size_t> counts;
        collection.AddDirectory(music_, {{}, [&](std::size_t n) { counts.push_back(n); }});

        // The reference, a step at a time on one list and one tree.
        TStringList found;
        SearchMusic(music_, found);
        TCollectionList list;
        TCollectionTree tree;
        FillCollectionTree(tree, MergeIntoCollection(held, list));
        FillCollectionTree(tree, MergeIntoCollection(found, list));

        EXPECT_EQ(collection.List().Paths(), list.Paths());
        EXPECT_EQ(collection.Count(), kFiles + 1);
        EXPECT_EQ(Render(collection.Tree()), Render(tree));
        for (std::size_t i = 0; i < collection.Count(); ++i) {
            ASSERT_EQ(collection.List().KeyAt(i), static_cast<std::int64_t>(i + 1));
            ASSERT_GE(collection.List().StampAt(i).Size, 0);
        }
        ASSERT_FALSE(counts.empty());
        EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
        EXPECT_EQ(counts.back(), collection.Count());
        fs::permissions(music_ + "/locked", fs::perms::owner_all);
    });
}

// An add that fails half way (here its progress throws, as a cancel would) leaves the list with
// the files it hung in the tree and stored, not paths it never read: the next add takes the
// rest, and the collection file holds what the list holds.
TEST_F(StoredCollectionTest, AnAddThatFailsHalfWayKeepsOnlyWhatItHung) {
    for (std::size_t i = 0; i < 5200; ++i) {
        Write("f" + std::to_string(i % 9) + "/" + std::to_string(i) + ".mp3",
              "T" + std::to_string(i), "P", "A" + std::to_string(i % 9));
    }
    {
        TCollection collection;
        collection.Open(file_);
        const TCollectionProgress failing{{},
                                          [](std::size_t) { throw std::runtime_error("stop"); }};
        EXPECT_THROW(collection.AddDirectory(music_, failing), std::runtime_error);
        EXPECT_EQ(collection.Count(), 0u);
        EXPECT_EQ(Render(collection.Tree()), Render(TCollectionTree()));
        collection.AddDirectory(music_);
        EXPECT_EQ(collection.Count(), 5200u);
    }
    TCollection reopened;
    reopened.Open(file_);
    EXPECT_EQ(reopened.Count(), 5200u);
    TCollection fresh;
    fresh.AddDirectory(music_);
    EXPECT_EQ(Render(reopened.Tree()), Render(fresh.Tree()));
}

// Steps an add on this thread as the window does: a step, then a wait for the run's Ready when
// nothing was ready.
class Stepper {
  public:
    TAddSteps Steps(std::size_t slice) {
        return {[this] {
                    {
                        const std::lock_guard lock(mutex_);
                        ready_ = true;
                    }
                    wake_.notify_one();
                },
                slice};
    }
    // Steps until the run is over or `enough` says so; the steps' count and the longest one.
    void Run(TCollection::TAddRun& run, const std::function<bool()>& enough = {},
             std::chrono::nanoseconds time = std::chrono::milliseconds(1)) {
        using State = TCollection::TAddRun::TState;
        while (!enough || !enough()) {
            {
                const std::lock_guard lock(mutex_);
                ready_ = false;
            }
            const auto start = std::chrono::steady_clock::now();
            const State state = run.Step(time);
            longest = std::max(longest, std::chrono::steady_clock::now() - start);
            ++steps;
            if (state == State::kOver) {
                return;
            }
            if (state == State::kWaiting) {
                ++waits;
                std::unique_lock lock(mutex_);
                wake_.wait_for(lock, std::chrono::seconds(5), [&] { return ready_; });
            }
        }
    }

    int steps = 0;
    int waits = 0;
    std::chrono::steady_clock::duration longest{};

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool ready_ = false;
};

std::size_t TracksIn(const TCollectionTree& tree) {
    std::size_t count = 0;
    for (const auto& album : tree.AlbumsNode().Children()) {
        count += album->Children().size();
    }
    return count;
}

class SteppedAddTest : public StoredCollectionTest {
  protected:
    static constexpr std::size_t kFiles = 1500;
    void SetUp() override {
        StoredCollectionTest::SetUp();
        for (std::size_t i = 0; i < kFiles; ++i) {
            const std::string n = std::to_string(i);
            Write("p" + std::to_string(i % 7) + "/a" + std::to_string(i % 23) + "/" + n + ".mp3",
                  "T" + n, "P" + std::to_string(i % 7), "A" + std::to_string(i % 23));
        }
        reference_.AddDirectory(music_);
        ASSERT_EQ(reference_.Count(), kFiles);
    }
    // The tree a collection of the first `count` files of the reference's order shows.
    std::string PrefixTree(std::size_t count) const {
        const auto paths = reference_.List().Paths();
        TCollectionTree tree;
        FillCollectionTree(tree, TStringList(paths.begin(), paths.begin() + count));
        return Render(tree);
    }
    std::vector<std::string> Prefix(std::size_t count) const {
        const auto paths = reference_.List().Paths();
        return {paths.begin(), paths.begin() + count};
    }
    TCollection reference_;  // the blocking add's
};

// The window's add, stepped with a small slice: a step out of time returns after one slice, each
// returns at once when nothing is read, and the end is the blocking add's, in the list, the keys,
// the tree and the file.
TEST_F(SteppedAddTest, AnAddInStepsEndsAsTheBlockingAddAndNoStepWaits) {
    for (const bool walked : {true, false}) {
        SCOPED_TRACE(walked ? "search and add" : "the found list");
        fs::remove(file_);
        {
            TCollection collection;
            collection.Open(file_);
            Stepper stepper;
            TStringList found;
            SearchMusic(music_, found);
            const auto run = walked
                                 ? collection.StartSearchAndAdd(music_, music_, stepper.Steps(40))
                                 : collection.StartAdd(found, music_, stepper.Steps(40));
            stepper.Run(*run, {}, std::chrono::nanoseconds(0));
            run->Finish();
            EXPECT_GT(stepper.waits, 0);
            EXPECT_GE(stepper.steps, static_cast<int>(kFiles / 40));
            EXPECT_LT(stepper.longest, std::chrono::milliseconds(250));
            EXPECT_EQ(collection.List().Paths(), reference_.List().Paths());
            EXPECT_EQ(Render(collection.Tree()), Render(reference_.Tree()));
            EXPECT_EQ(collection.Roots(), reference_.Roots());
            for (std::size_t i = 0; i < collection.Count(); ++i) {
                ASSERT_EQ(collection.List().KeyAt(i), static_cast<std::int64_t>(i + 1));
            }
        }
        TCollection reopened;
        reopened.Open(file_);
        EXPECT_EQ(reopened.List().Paths(), reference_.List().Paths());
        EXPECT_EQ(Render(reopened.Tree()), Render(reference_.Tree()));
    }
}

// Cancelled half way, an add keeps the files it hung, in found order, as the tree shows them and
// the file holds them; its folder stays added, and the next add takes the rest in their order.
TEST_F(SteppedAddTest, ACancelledAddKeepsAPrefixShownAndStored) {
    std::size_t kept = 0;
    {
        TCollection collection;
        collection.Open(file_);
        Stepper stepper;
        const auto run = collection.StartSearchAndAdd(music_, music_, stepper.Steps(40));
        stepper.Run(*run, [&] { return TracksIn(collection.Tree()) >= 100; });
        run->Cancel();
        EXPECT_TRUE(run->Cancelled());
        EXPECT_EQ(run->Step(std::chrono::milliseconds(1)), TCollection::TAddRun::TState::kOver);
        run->Finish();
        kept = collection.Count();
        ASSERT_GE(kept, 100u);
        ASSERT_LT(kept, kFiles);
        EXPECT_EQ(collection.List().Paths(), Prefix(kept));
        EXPECT_EQ(TracksIn(collection.Tree()), kept);
        EXPECT_EQ(Render(collection.Tree()), PrefixTree(kept));
        EXPECT_EQ(collection.Roots(), TStringList{music_});
    }
    TCollection reopened;
    reopened.Open(file_);
    EXPECT_EQ(reopened.List().Paths(), Prefix(kept));
    EXPECT_EQ(Render(reopened.Tree()), PrefixTree(kept));
    reopened.AddDirectory(music_);
    EXPECT_EQ(reopened.List().Paths(), reference_.List().Paths());
    EXPECT_EQ(Render(reopened.Tree()), Render(reference_.Tree()));
}

// Killed at any moment of a stepped add, the collection file opens and holds a prefix of the
// found order, its tree the tree of exactly those files.
TEST_F(SteppedAddTest, AKillDuringASteppedAddLeavesAPrefixThatOpens) {
    test::KillAtRandomMoments(
        8, 400000,
        [&](const std::function<void()>& started) {
            TCollection collection;
            collection.Open(file_);
            started();
            for (;;) {
                Stepper stepper;
                const auto run = collection.StartSearchAndAdd(music_, music_, stepper.Steps(40));
                stepper.Run(*run);
                run->Finish();
                collection.Clear();
            }
        },
        [&](const std::string& trace) {
            SCOPED_TRACE(trace);
            EXPECT_EQ(Sql(file_, "PRAGMA integrity_check"), "ok");
            TCollection reopened;
            ASSERT_NO_THROW(reopened.Open(file_));
            const std::size_t count = reopened.Count();
            EXPECT_EQ(reopened.List().Paths(), Prefix(count));
            EXPECT_EQ(Render(reopened.Tree()), PrefixTree(count));
        });
}

}  // namespace
}  // namespace mp3skelno
