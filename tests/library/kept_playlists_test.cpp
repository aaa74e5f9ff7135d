// The user's playlists kept in the collection file: made, changed and read back across a
// restart and beside the owner; entries as paths that outlive their files' leaving; a file from
// before playlists were kept; a kill during a change; playlist files imported, exported and
// imported again.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "iconv_text.h"
#include "killed_at_random.h"
#include "library/collection.h"
#include "sql.h"
#include "temp_tree.h"

namespace mp3skelno {
namespace {

using test::ScratchDir;
using test::Sql;
using testing::Id3v1File;
using testing::WriteFile;

const std::string kCp1251Name = "\xC0\xEB\xFC\xE1\xEE\xEC.mp3";  // "Альбом.mp3" as CP1251 bytes

class KeptPlaylists : public ::testing::Test {
  protected:
    void SetUp() override {
        music_ = dir_.MakeDir("music");
        file_ = dir_ / "data/collection.sqlite";
        WriteFile(music_ + "/a.mp3", Id3v1File("One", "Kino", "Album"));
        WriteFile(music_ + "/" + kCp1251Name, Id3v1File("Two", "Kino", "Album"));
    }

    std::string At(const std::string& name) const { return music_ + "/" + name; }

    ScratchDir dir_;
    std::string music_;
    std::string file_;
};

std::vector<std::string> PathsOf(const TStoredPlaylist& playlist) {
    std::vector<std::string> paths;
    for (const TStoredPlaylistEntry& entry : playlist.Entries) {
        paths.push_back(entry.Path);
    }
    return paths;
}

// The changes come back after a restart and to a reader beside the owner; an entry whose file
// leaves the collection keeps its place and name, and is that file again when it comes back.
TEST_F(KeptPlaylists, ChangesComeBackAndEntriesOutliveTheirFiles) {
    const std::string gone = "/elsewhere/never.mp3";
    std::vector<TStoredPlaylist> before;
    std::int64_t mine = 0;
    {
        TCollection collection;
        collection.Open(file_);
        collection.AddDirectory(music_);
        mine = collection.NewPlaylist("Моё");
        const std::int64_t second = collection.NewPlaylist("Моё");
        const std::int64_t third = collection.NewPlaylist("Третий");
        EXPECT_EQ(collection.Playlist(second)->Name, "Моё (2)");
        EXPECT_EQ(collection.RenamePlaylist(third, "Моё"), "Моё (3)");
        EXPECT_EQ(collection.RenamePlaylist(second, "Другой"), "Другой");
        EXPECT_TRUE(collection.DeletePlaylist(third));
        EXPECT_FALSE(collection.DeletePlaylist(third));
        EXPECT_EQ(collection.NewPlaylist("Новый"), third + 1);  // an id is not given again

        ASSERT_TRUE(collection.AddToPlaylist(mine, {At("a.mp3"), gone}));
        ASSERT_TRUE(collection.AddToPlaylist(mine, {At(kCp1251Name), At("a.mp3")}, 1));
        // a, Альбом, a, gone: the first a moved last, the second removed with nothing else.
        ASSERT_TRUE(collection.MoveInPlaylist(mine, 0, 3));
        ASSERT_TRUE(collection.RemoveFromPlaylist(mine, {1}));
        EXPECT_FALSE(collection.MoveInPlaylist(mine, 0, 3));
        EXPECT_FALSE(collection.RemoveFromPlaylist(mine, {0, 3}));
        EXPECT_FALSE(collection.AddToPlaylist(third, {gone}));
        EXPECT_EQ(PathsOf(*collection.Playlist(mine)),
                  (std::vector<std::string>{At(kCp1251Name), gone, At("a.mp3")}));
        const TStoredPlaylistEntry& named = collection.Playlist(mine)->Entries[0];
        EXPECT_EQ(named.Title, "Two");  // the collection's texts, kept for when the file is gone
        EXPECT_EQ(named.Performer, "Kino");
        EXPECT_EQ(collection.Playlist(mine)->Entries[1].Title, "");
        before = collection.Playlists();
    }

    TCollection reader;
    reader.OpenToRead(file_);
    EXPECT_EQ(reader.Playlists(), before);

    TCollection restarted;
    restarted.Open(file_);
    EXPECT_EQ(restarted.Playlists(), before);
    std::vector<std::string> names;
    for (const TStoredPlaylist& playlist : restarted.Playlists()) {
        names.push_back(playlist.Name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Моё", "Другой", "Новый"}));
    EXPECT_EQ(restarted.PlaylistNamed("Другой")->Id, before[1].Id);
    EXPECT_EQ(restarted.HeldTrack(gone), nullptr);
    ASSERT_NE(restarted.HeldTrack(At(kCp1251Name)), nullptr);

    ASSERT_EQ(restarted.RemoveFolder(music_), 2u);
    EXPECT_EQ(restarted.Playlists(), before);
    EXPECT_EQ(restarted.HeldTrack(At(kCp1251Name)), nullptr);
    restarted.Clear();
    EXPECT_EQ(restarted.Playlists(), before);
    restarted.AddDirectory(music_);
    ASSERT_NE(restarted.HeldTrack(At(kCp1251Name)), nullptr);
    EXPECT_EQ(restarted.HeldTrack(At(kCp1251Name))->Title(), "Two");

    TCollection unremembered;  // kept for the run only
    const std::int64_t loose = unremembered.NewPlaylist("Loose");
    EXPECT_TRUE(unremembered.AddToPlaylist(loose, {gone}));
    EXPECT_EQ(PathsOf(*unremembered.Playlist(loose)), std::vector<std::string>{gone});
}

// A file from before playlists were kept keeps all it held, with no playlists, and takes them
// from then on.
TEST_F(KeptPlaylists, AFileFromTheStepBeforeKeepsAllItHeld) {
    std::vector<std::string> paths;
    {
        TCollection collection;
        collection.Open(file_);
        collection.AddDirectory(music_);
        collection.Tree().RenameNode(*collection.Tree().AlbumsNode().Children().back(), "Mine");
        collection.KeepQueue({At("a.mp3")});
        paths = collection.List().Paths();
    }
    const int version = std::stoi(Sql(file_, "PRAGMA user_version"));
    // A file of the step before the playlists holds none of the steps after them either.
    Sql(file_,
        "DROP TABLE playlists; DROP TABLE playlist_entries;"
        " ALTER TABLE files DROP COLUMN plays; ALTER TABLE files DROP COLUMN last_played;"
        " ALTER TABLE files DROP COLUMN added;"
        " ALTER TABLE files DROP COLUMN device; ALTER TABLE files DROP COLUMN inode;"
        " PRAGMA user_version=8");

    {
        TCollection upgraded;
        EXPECT_EQ(upgraded.Open(file_), "");
        EXPECT_EQ(Sql(file_, "PRAGMA user_version"), std::to_string(version));
        EXPECT_EQ(upgraded.List().Paths(), paths);
        EXPECT_EQ(upgraded.Roots(), TStringList{music_});
        EXPECT_EQ(upgraded.KeptQueue(), std::vector<std::string>{At("a.mp3")});
        EXPECT_EQ(upgraded.Tree().AlbumsNode().Children().back()->Text(), "Mine");
        EXPECT_TRUE(upgraded.Playlists().empty());
        upgraded.AddToPlaylist(upgraded.NewPlaylist("После"), {At("a.mp3")});
    }
    TCollection reader;
    reader.OpenToRead(file_);
    ASSERT_EQ(reader.Playlists().size(), 1u);
    EXPECT_EQ(PathsOf(reader.Playlists()[0]), std::vector<std::string>{At("a.mp3")});
}

// Each change is one transaction: killed at any moment, the file holds the playlist whole as it
// was before a change or after it.
TEST_F(KeptPlaylists, AKillDuringAChangeLeavesOneWholePlaylist) {
    std::vector<std::string> base;
    std::vector<std::string> more;
    for (int i = 0; i < 2000; ++i) {
        base.push_back("/music/a" + std::to_string(i) + ".mp3");
        more.push_back("/music/b" + std::to_string(i) + ".mp3");
    }
    std::vector<std::size_t> added(more.size());
    for (std::size_t i = 0; i < added.size(); ++i) {
        added[i] = i;
    }
    std::vector<std::string> longer = more;
    longer.insert(longer.end(), base.begin(), base.end());
    std::int64_t id = 0;
    {
        TCollection collection;
        collection.Open(file_);
        id = collection.NewPlaylist("Long");
        collection.AddToPlaylist(id, base);
    }
    test::KillAtRandomMoments(
        8, 30000,
        [&](const std::function<void()>& started) {
            TCollection collection;
            collection.Open(file_);
            started();
            // From either state, on to the other: a round killed after an add starts longer.
            for (unsigned name = 0;; ++name) {
                if (collection.Playlist(id)->Entries.size() == base.size()) {
                    collection.AddToPlaylist(id, more, 0);
                } else {
                    collection.RemoveFromPlaylist(id, added);
                }
                collection.RenamePlaylist(id, std::to_string(name));
            }
        },
        [&](const std::string& trace) {
            SCOPED_TRACE(trace);
            EXPECT_EQ(Sql(file_, "PRAGMA integrity_check"), "ok");
            TCollection reopened;
            reopened.Open(file_);
            ASSERT_EQ(reopened.Playlists().size(), 1u);
            const std::vector<std::string> kept = PathsOf(reopened.Playlists()[0]);
            EXPECT_TRUE(kept == base || kept == longer) << kept.size() << " entries kept";
        });
}

struct RoundTrip {
    const char* name;  // the playlist file, in lists/
    std::string bytes;
    std::size_t web;  // web addresses left out
};

// What an entry is once imported, for comparing two imports.
struct Seen {
    std::string path, text, title, performer;
    std::int64_t seconds;
    bool operator==(const Seen&) const = default;
};

std::vector<Seen> SeenOf(const TStoredPlaylist& playlist) {
    std::vector<Seen> seen;
    for (const TStoredPlaylistEntry& e : playlist.Entries) {
        seen.push_back({e.Path, e.Text, e.Title, e.Performer,
                        e.DurationMs < 0 ? -1 : (e.DurationMs + 500) / 1000});
    }
    return seen;
}

// Playlist files as other programs write them, imported, exported in both formats and imported
// again: the same entries, in the same order, the files held named by the collection's texts.
TEST_F(KeptPlaylists, ImportedExportedAndImportedAgainGiveTheSameEntries) {
    const std::string cp1251_line =
        test::ConvertWithIconv("#EXTINF:61,Группа - Песня", "UTF-8", "WINDOWS-1251").value();
    const RoundTrip cases[] = {
        {"old.m3u",
         "#EXTM3U\r\n" + cp1251_line +
             "\r\n..\\music\\a.mp3\r\n#EXTINF:-1,Lost\r\n"
             "C:\\Music\\lost.mp3\r\nhttp://radio.example/stream\r\n",
         1},
        {"utf.m3u8",
         "../music/" + kCp1251Name + "\n#EXTINF:180,Who - Gone\n/nowhere/gone.mp3\n" +
             "file://otherhost/x.mp3\n",
         0},
        {"radio.pls",
         "[playlist]\nFile1=" + music_ +
             "/a.mp3\nTitle1=From PLS\nLength1=200\nFile2=missing.mp3\n"
             "Title2=Nothing\nNumberOfEntries=2\n",
         0},
        {"shared.xspf",
         "<?xml version=\"1.0\"?><playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">"
         "<trackList><track><location>file://" +
             music_ +
             "/%C0%EB%FC%E1%EE%EC.mp3</location><title>X</title><duration>5000</duration>"
             "</track><track><location>missing%20one.mp3</location><title>Gone too</title>"
             "<creator>Someone</creator></track><track><location>https://example.org/a.mp3"
             "</location></track></trackList></playlist>",
         1},
    };
    TCollection collection;
    collection.Open(file_);
    collection.AddDirectory(music_);
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = dir_ / (std::string("lists/") + c.name);
        WriteFile(source, c.bytes);
        const TPlaylistImport first = collection.ImportPlaylist(source);
        EXPECT_EQ(first.Found + first.NotFound, collection.Playlist(first.Id)->Entries.size());
        EXPECT_EQ(first.Found, 1u);
        ASSERT_GE(first.NotFound, 1u);
        EXPECT_EQ(first.WebAddressesLeftOut, c.web);
        EXPECT_EQ(first.Name, std::filesystem::path(c.name).stem().string());
        std::vector<Seen> expected = SeenOf(*collection.Playlist(first.Id));
        for (Seen& entry : expected) {
            if (const TTrackEntry* track = collection.HeldTrack(entry.path)) {
                entry.title = track->Title();
                entry.performer = track->Artist();
            }
        }
        for (const char* format : {".m3u8", ".xspf"}) {
            SCOPED_TRACE(format);
            // Written in another folder: the relative entries are written anew for it.
            const std::string exported = dir_ / (std::string("out/") + c.name + format);
            std::filesystem::create_directories(dir_ / "out");
            ASSERT_TRUE(collection.ExportPlaylist(first.Id, exported));
            const TPlaylistImport again = collection.ImportPlaylist(exported);
            EXPECT_EQ(SeenOf(*collection.Playlist(again.Id)), expected);
            EXPECT_EQ(again.Found, first.Found);
        }
    }
    // The same name imported again is another playlist's.
    const TPlaylistImport repeat = collection.ImportPlaylist(dir_ / "lists/radio.pls");
    EXPECT_EQ(repeat.Name, "radio (2)");
}

// A file that cannot be imported or a playlist that cannot be exported changes nothing.
TEST_F(KeptPlaylists, RefusedFilesChangeNothing) {
    TCollection collection;
    collection.Open(file_);
    const std::int64_t id = collection.NewPlaylist("Kept");
    collection.AddToPlaylist(id, {At("a.mp3")});
    WriteFile(dir_ / "binary.m3u", std::string("\x00\x01\x02", 3));
    for (const std::string& bad : {dir_ / "binary.m3u", dir_ / "absent.m3u8", dir_ / "a.txt"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(collection.ImportPlaylist(bad), EPlaylistError);
    }
    EXPECT_EQ(collection.Playlists().size(), 1u);
    EXPECT_THROW(collection.ExportPlaylist(id, dir_ / "out.pls"), EPlaylistError);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out.pls"));
    EXPECT_FALSE(collection.ExportPlaylist(id + 1, dir_ / "out.m3u8"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out.m3u8"));
}

}  // namespace
}  // namespace mp3skelno
