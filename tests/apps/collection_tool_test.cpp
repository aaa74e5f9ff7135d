// mp3skelno-info over a stored collection, run as a user runs it; and killed while it writes.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "hostile_files.h"
#include "library/collection.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "sql.h"
#include "tag_builder.h"

namespace mp3skelno {
namespace {

using test::Sql;

using test::ProgramRun;
using test::ScratchDir;

// Runs the command-line tool as a separate process on collections kept in scratch directories, and
// checks its exit status, standard output and error text. Tests build tagged files with
// WriteTrack, store them with --add, change the disk between runs, then print the tree or query
// the database file with Sql to see what was kept. Each run is a new process, so whatever one run
// passes to the next goes through the collection file. The statuses expected here are 0 for
// success, 1 for a problem met while working and 2 for arguments that do not go together.
ProgramRun RunTool(const std::vector<std::string>& arguments) {
    return test::RunProgram(MP3SKELNO_INFO_TOOL, arguments);
}

// Moves on by one character after each match, so overlapping matches count too: "aa" is found
// twice in "aaa". The callers look for a newline or a quoted JSON key, which cannot overlap
// themselves.
std::size_t Occurrences(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

// A stored collection's JSON tree without what only a collection file holds (what was played of
// each file, when it came), to compare with the tree of a folder.
std::string WithoutPlayFigures(const std::string& json) {
    static const std::regex kFigures(
        R"(, "plays": \d+, "last_played": (null|"[^"]*"), "added": (null|"[^"]*"))");
    return std::regex_replace(json, kFigures, "");
}

// Puts the tag after the four body bytes because ID3v1 is read from the end of a file. Missing
// parent folders are made, and a file already at the path is replaced, which the kill test uses to
// change tracks. A failed ASSERT_NE leaves only this helper: the calling test goes on, though it
// is marked failed. A `track` of 0 stands for a track without a number.
void WriteTrack(const std::string& path, const std::string& title, const std::string& artist,
                const std::string& album, std::uint8_t track = 1) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const test::Bytes block = test::Id3v1Block(title, artist, album, "2001", {}, track);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite("body", 1, 4, file);
    std::fwrite(block.data(), 1, block.size(), file);
    std::fclose(file);
}

TEST(CollectionTool, AddsStoresPrintsWithoutReadingAndClears) {
    ScratchDir dir;
    const std::string music = dir.MakeDir("music");
    WriteTrack(music + "/a.mp3", "One", "Queen", "Jazz");
    WriteTrack(music + "/sub/b.mp3", "Two", "", "Jazz");
    const std::string file = dir / "c.sqlite";
    const ProgramRun direct = RunTool({"--tree", music});
    const ProgramRun direct_json = RunTool({"--tree", music, "--json"});

    const ProgramRun added = RunTool({"--collection", file, "--add", music});
    EXPECT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(added.out, "");
    EXPECT_EQ(added.err, "") << "no progress line on a file";
    std::filesystem::rename(music, dir / "moved");  // nothing left to read
    const ProgramRun stored = RunTool({"--collection", file, "--tree"});
    EXPECT_EQ(stored.status, 0) << stored.err;
    EXPECT_EQ(stored.out, direct.out);
    EXPECT_EQ(WithoutPlayFigures(RunTool({"--collection", file, "--tree", "--json"}).out),
              direct_json.out);

    std::filesystem::rename(dir / "moved", music);
    WriteTrack(music + "/c.mp3", "Three", "Kino", "Gruppa");
    EXPECT_EQ(RunTool({"--collection", file, "--refresh"}).status, 0);
    // The new file joins the end of its new groups, whatever the walk's order.
    const std::string refreshed = RunTool({"--collection", file, "--tree"}).out;
    EXPECT_NE(refreshed.find("  Gruppa\n    Three\n"), std::string::npos) << refreshed;
    EXPECT_TRUE(refreshed.ends_with("  Kino\n    Three\n")) << refreshed;

    EXPECT_EQ(RunTool({"--collection", file, "--clear"}).status, 0);
    EXPECT_EQ(RunTool({"--collection", file, "--tree"}).out,
              "Альбомы\n  Неивестные\nИспольнители и группы\n  Неисвестные\n");
}

// Only a writer needs the collection to itself: the tree is printed beside the window that
// holds it, from the window's last commit, while a change is refused.
TEST(CollectionTool, ReadsACollectionHeldByAWindowAndRefusesToChangeIt) {
    ScratchDir dir;
    const std::string music = dir.MakeDir("music");
    WriteTrack(music + "/a.mp3", "One", "Queen", "Jazz");
    const std::string file = dir / "c.sqlite";
    TCollection window;
    window.Open(file);
    window.AddDirectory(music);
    const ProgramRun read = RunTool({"--collection", file, "--tree"});
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, RunTool({"--tree", music}).out);
    for (const char* change : {"--refresh", "--clear"}) {
        const ProgramRun held = RunTool({"--collection", file, change});
        EXPECT_EQ(held.status, 1) << change;
        EXPECT_NE(held.err.find("is open in another window"), std::string::npos) << held.err;
    }
    EXPECT_EQ(window.Count(), 1u);
    EXPECT_EQ(Sql(file, "SELECT count(*) FROM files"), "1");
}

// The queue the window kept, printed beside it: its paths in order as the file system's bytes,
// or as JSON strings (a name that is not UTF-8 shows U+FFFD there); an empty queue prints
// nothing.
TEST(CollectionTool, PrintsTheKeptQueueBesideTheWindow) {
    ScratchDir dir;
    const std::string file = dir / "c.sqlite";
    TCollection window;
    window.Open(file);
    for (const bool json : {false, true}) {
        const ProgramRun empty =
            RunTool(json ? std::vector<std::string>{"--collection", file, "--queue", "--json"}
                         : std::vector<std::string>{"--collection", file, "--queue"});
        EXPECT_EQ(empty.status, 0) << empty.err;
        EXPECT_EQ(empty.out, "");
        EXPECT_EQ(empty.err, "");
    }
    window.KeepQueue({"/music/\"Кино\".mp3", "/music/\xC0.mp3", "/music/\"Кино\".mp3"});

    const ProgramRun text = RunTool({"--collection", file, "--queue"});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, "/music/\"Кино\".mp3\n/music/\xC0.mp3\n/music/\"Кино\".mp3\n");
    const ProgramRun json = RunTool({"--collection", file, "--json", "--queue"});
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out,
              "{\"path\": \"/music/\\\"Кино\\\".mp3\"}\n{\"path\": \"/music/\xEF\xBF\xBD.mp3\"}\n"
              "{\"path\": \"/music/\\\"Кино\\\".mp3\"}\n");
}

// A playlist file kept in the collection, listed and written out again beside the window that
// holds it; what cannot be imported or exported is one line, exit 1, and nothing written.
TEST(CollectionTool, ImportsListsAndExportsPlaylists) {
    ScratchDir dir;
    const std::string music = dir.MakeDir("music");
    WriteTrack(music + "/a.mp3", "One", "Queen", "Jazz");
    const std::string file = dir / "c.sqlite";
    const std::string list = dir / "lists/Мой список.m3u";
    std::filesystem::create_directories(dir / "lists");
    test::WriteBytes(list, "#EXTINF:61,X - Y\n../music/a.mp3\n/nowhere/b.mp3\nhttp://radio/s\n");
    test::WriteBytes(dir / "lists/binary.m3u", std::string("\x00\x01", 2));
    ASSERT_EQ(RunTool({"--collection", file, "--add", music}).status, 0);

    const ProgramRun text = RunTool({"--collection", file, "--import", list});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, "Imported \"Мой список\": 1 found, 1 not found, 1 web address left out\n");
    const ProgramRun json = RunTool({"--collection", file, "--import", list, "--json"});
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out,
              "{\"name\": \"Мой список (2)\", \"found\": 1, \"not_found\": 1, "
              "\"web_addresses\": 1}\n");
    const ProgramRun binary = RunTool({"--collection", file, "--import", dir / "lists/binary.m3u"});
    EXPECT_EQ(binary.status, 1);
    EXPECT_EQ(binary.out, "");
    EXPECT_EQ(Occurrences(binary.err, "\n"), 1u) << binary.err;

    TCollection window;
    window.Open(file);
    ASSERT_EQ(window.Playlists().size(), 2u);
    const ProgramRun names = RunTool({"--collection", file, "--playlists"});
    EXPECT_EQ(names.status, 0) << names.err;
    EXPECT_EQ(names.out, "Мой список\nМой список (2)\n");
    EXPECT_EQ(RunTool({"--collection", file, "--playlists", "--json"}).out,
              "{\"name\": \"Мой список\", \"entries\": 2}\n"
              "{\"name\": \"Мой список (2)\", \"entries\": 2}\n");
    const ProgramRun held = RunTool({"--collection", file, "--import", list});
    EXPECT_EQ(held.status, 1);
    EXPECT_NE(held.err.find("is open in another window"), std::string::npos) << held.err;

    // The file the collection holds is named by the collection's texts, with the length the
    // playlist gave; the one not found as it was kept.
    std::filesystem::create_directories(dir / "out");
    const ProgramRun exported =
        RunTool({"--collection", file, "--export", "Мой список", "--to", dir / "out/x.m3u8"});
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(exported.out, "");
    EXPECT_EQ(test::ReadBytes(dir / "out/x.m3u8"),
              "#EXTM3U\n#EXTINF:61,Queen - One\n" + music + "/a.mp3\n/nowhere/b.mp3\n");
    const struct {
        std::string name, to, said;
    } refused[] = {
        {"Нет такого", dir / "out/y.m3u8", "keeps no playlist named \"Нет такого\""},
        {"Мой список", dir / "missing/y.xspf", "missing/y.xspf"},
    };
    for (const auto& r : refused) {
        const ProgramRun run = RunTool({"--collection", file, "--export", r.name, "--to", r.to});
        EXPECT_EQ(run.status, 1) << r.to;
        EXPECT_NE(run.err.find(r.said), std::string::npos) << run.err;
        EXPECT_EQ(Occurrences(run.err, "\n"), 1u) << run.err;
        EXPECT_FALSE(std::filesystem::exists(r.to));
    }
}

// A reader makes nothing, upgrades nothing and moves nothing aside: each file it cannot read is
// one clear line and left exactly as it was, for the window to deal with.
TEST(CollectionTool, AReaderLeavesAFileItCannotReadAsItIs) {
    const struct {
        const char* name;
        const char* damage;  // SQL on a stored collection; none: garbage bytes
        const char* said;
    } cases[] = {
        {"newer", "PRAGMA user_version = 99", "newer version"},
        {"older", "PRAGMA user_version = 3", "older version"},
        {"damaged", nullptr, "damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string file = dir / "c.sqlite";
        if (c.damage != nullptr) {
            ASSERT_EQ(RunTool({"--collection", file, "--clear"}).status, 0);
            Sql(file, c.damage);
        } else {
            test::WriteBytes(file, std::string(8192, 'x'));
        }
        const std::string before = test::ReadBytes(file);
        const ProgramRun run = RunTool({"--collection", file, "--tree"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(Occurrences(run.err, "\n"), 1u) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_EQ(test::ReadBytes(file), before);
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            EXPECT_EQ(entry.path().string().find(".broken-"), std::string::npos) << "moved aside";
        }
    }
    // A file not there is not made.
    ScratchDir dir;
    const ProgramRun missing = RunTool({"--collection", dir / "c.sqlite", "--tree"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("No such file"), std::string::npos) << missing.err;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    // A stored tree that does not fit the list is grouped afresh for the output, not stored.
    WriteTrack(dir / "music/a.mp3", "One", "Queen", "Jazz");
    const std::string file = dir / "c.sqlite";
    ASSERT_EQ(RunTool({"--collection", file, "--add", dir / "music"}).status, 0);
    Sql(file, "DELETE FROM nodes");
    const ProgramRun regrouped = RunTool({"--collection", file, "--tree"});
    EXPECT_EQ(regrouped.status, 0) << regrouped.err;
    EXPECT_EQ(regrouped.out, RunTool({"--tree", dir / "music"}).out);
    EXPECT_EQ(Sql(file, "SELECT count(*) FROM nodes"), "0");
}

TEST(CollectionTool, RefusesBadUsage) {
    ScratchDir dir;
    const std::string file = dir / "c.sqlite";

    for (const std::vector<std::string>& usage :
         std::vector<std::vector<std::string>>{{"--add", dir.path()},
                                               {"--refresh"},
                                               {"--collection", file},
                                               {"--collection", file, "--add"},
                                               {"--collection", file, "--tree", "--clear"},
                                               {"--collection", file, "--refresh", dir.path()},
                                               {"--collection"}}) {
        EXPECT_EQ(RunTool(usage).status, 2) << usage.back();
    }
}

// An album added a folder at a time, so that it is found out of order: --sorted prints it in
// the window's order (by track number, the unnumbered bonus last, performers and albums by name)
// from the stored tree as from a folder, and the plain --tree keeps the order of finding.
TEST(CollectionTool, SortedTreeIsInTheWindowsOrderAndThePlainOneAsFound) {
    ScratchDir dir;
    const std::string file = dir / "c.sqlite";
    const struct {
        const char* folder;
        const char* title;
        std::uint8_t track;
    } found[] = {{"d1", "Three", 3}, {"d2", "Bonus", 0}, {"d3", "One", 1}, {"d4", "Two", 2}};
    for (const auto& track : found) {
        const std::string folder = dir.MakeDir(std::string("music/") + track.folder);
        WriteTrack(folder + "/t.mp3", track.title, "Кино", "Группа крови", track.track);
        ASSERT_EQ(RunTool({"--collection", file, "--add", folder}).status, 0);
    }
    const std::string other = dir.MakeDir("music/d5");
    WriteTrack(other + "/t.mp3", "Dancing Queen", "ABBA", "Arrival", 2);
    ASSERT_EQ(RunTool({"--collection", file, "--add", other}).status, 0);

    EXPECT_EQ(RunTool({"--collection", file, "--tree"}).out,
              "Альбомы\n  Неивестные\n  Группа крови\n    Three\n    Bonus\n    One\n    Two\n"
              "  Arrival\n    Dancing Queen\n"
              "Испольнители и группы\n  Неисвестные\n  Кино\n    Three\n    Bonus\n    One\n"
              "    Two\n  ABBA\n    Dancing Queen\n");
    const ProgramRun sorted = RunTool({"--collection", file, "--tree", "--sorted"});
    EXPECT_EQ(sorted.status, 0) << sorted.err;
    EXPECT_EQ(sorted.out,
              "Альбомы\n  Неивестные\n  Группа крови\n    One\n    Two\n    Three\n    Bonus\n"
              "  Arrival\n    Dancing Queen\n"
              "Испольнители и группы\n  Неисвестные\n  Кино\n    One\n    Two\n    Three\n"
              "    Bonus\n  ABBA\n    Dancing Queen\n");
    // Read from the folder, in whatever order the walk finds the files, the same.
    EXPECT_EQ(RunTool({"--tree", dir / "music", "--sorted"}).out, sorted.out);
    const std::string json = RunTool({"--tree", dir / "music", "--sorted", "--json"}).out;
    EXPECT_EQ(
        WithoutPlayFigures(RunTool({"--collection", file, "--tree", "--json", "--sorted"}).out),
        json);
    const std::size_t one = json.find("\"One\"");
    const std::size_t two = json.find("\"Two\"");
    const std::size_t three = json.find("\"Three\"");
    EXPECT_TRUE(one < two && two < three && three < json.find("\"Bonus\"")) << json;

    EXPECT_EQ(RunTool({"--collection", file, "--sorted"}).status, 2);
    EXPECT_EQ(RunTool({"--sorted", dir / "music"}).status, 2);
}

// A folder given relative to where the tool runs is kept as the window would keep it: absolute,
// so the window started anywhere finds the files, and one folder however it was named.
// A stored collection's track objects say what was played of their file and when it came, in
// UTC, null where not known; the filter finds them by it.
TEST(CollectionTool, TheJsonTreeSaysWhatWasPlayedAndWhenItCame) {
    ScratchDir dir;
    const std::string music = dir.MakeDir("music");
    WriteTrack(music + "/a.mp3", "One", "Queen", "Jazz");
    WriteTrack(music + "/b.mp3", "Two", "Queen", "Jazz");
    const std::string file = dir / "c.sqlite";
    const auto before = std::chrono::system_clock::now();
    ASSERT_EQ(RunTool({"--collection", file, "--add", music}).status, 0);
    Sql(file,
        "UPDATE files SET plays = 3, last_played = 1798761540, added = NULL"
        " WHERE title = 'One'");

    const ProgramRun run = RunTool({"--collection", file, "--tree", "--json"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Occurrences(run.out, "\"path\": \"" + music +
                                       "/a.mp3\", \"plays\": 3, \"last_played\": "
                                       "\"2026-12-31T23:59:00Z\", \"added\": null"),
              2u)
        << run.out;
    const std::smatch added = [&] {
        std::smatch match;
        static const std::regex kAdded(
            R"(/b.mp3", "plays": 0, "last_played": null, "added": "(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)Z")");
        EXPECT_TRUE(std::regex_search(run.out, match, kAdded)) << run.out;
        return match;
    }();
    if (!added.empty()) {
        std::tm time{};
        time.tm_year = std::stoi(added[1]) - 1900;
        time.tm_mon = std::stoi(added[2]) - 1;
        time.tm_mday = std::stoi(added[3]);
        time.tm_hour = std::stoi(added[4]);
        time.tm_min = std::stoi(added[5]);
        time.tm_sec = std::stoi(added[6]);
        const auto when = std::chrono::system_clock::from_time_t(timegm(&time));
        EXPECT_GE(when, std::chrono::floor<std::chrono::seconds>(before));
        EXPECT_LE(when, std::chrono::system_clock::now());
    }
    EXPECT_EQ(RunTool({"--collection", file, "--tree", "--filter", "played:>2"}).out,
              "Альбомы\n  Jazz\n    One\nИспольнители и группы\n  Queen\n    One\n");
    // The tree of a folder is no collection's: no figures.
    EXPECT_EQ(Occurrences(RunTool({"--tree", music, "--json"}).out, "\"plays\""), 0u);
}

// A folder given relative to where the tool runs is kept as the window would keep it: absolute,
// so the window started anywhere finds the files, and one folder however it was named.
TEST(CollectionTool, AddKeepsAbsolutePathsAndAFolderOnce) {
    ScratchDir dir;
    const std::string music = dir.MakeDir("music");
    WriteTrack(music + "/a.mp3", "One", "Queen", "Jazz");
    const std::string file = dir / "c.sqlite";
    // The path is relative and also ends in "/./", so the tool has both to make it absolute and to
    // drop the empty parts. The assertion below guards the premise that it does not start at "/".
    const std::string relative =
        std::filesystem::relative(music, std::filesystem::current_path()).string() + "/./";
    ASSERT_NE(relative.front(), '/');
    EXPECT_EQ(RunTool({"--collection", file, "--add", relative}).status, 0);
    // The same folder again, now by its absolute name. The queries below expect one root and one
    // file, so a second spelling must not add a second row.
    EXPECT_EQ(RunTool({"--collection", file, "--add", music}).status, 0);
    EXPECT_EQ(Sql(file, "SELECT CAST(path AS TEXT) FROM roots"), music);
    EXPECT_EQ(Sql(file, "SELECT CAST(path AS TEXT) FROM files"), music + "/a.mp3");
}

TEST(CollectionTool, ADamagedCollectionFileIsReportedWhereItWent) {
    ScratchDir dir;
    const std::string file = dir / "c.sqlite";
    std::FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fputs(std::string(8192, 'x').c_str(), out);
    std::fclose(out);
    const ProgramRun run = RunTool({"--collection", file, "--refresh"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Occurrences(run.err, "\n"), 1u) << run.err;
    EXPECT_NE(run.err.find("moved to \"" + file + ".broken-"), std::string::npos) << run.err;
    const ProgramRun empty = RunTool({"--collection", file, "--tree"});
    EXPECT_EQ(empty.status, 0) << "reported once";
    EXPECT_NE(empty.out.find("Альбомы"), std::string::npos) << "the new, empty collection";
}

// Out of reach, not gone: an absent folder and a folder that lost most of its files keep their
// tracks, marked in the JSON tree; --prune removes the second.
TEST(CollectionTool, RefreshKeepsWhatItCannotSeeAndPruneRemovesALargeLoss) {
    ScratchDir dir;
    const std::string music = dir.MakeDir("music");
    const std::string usb = dir.MakeDir("usb");
    // 30 tracks in one folder and one in the other: removing 20 of the 30 is the large loss, and
    // renaming the second folder makes a whole root absent.
    for (int i = 0; i < 30; ++i) {
        WriteTrack(music + "/" + std::to_string(i) + ".mp3", "T" + std::to_string(i), "P", "A");
    }
    WriteTrack(usb + "/u.mp3", "U", "Q", "B");
    const std::string file = dir / "c.sqlite";
    ASSERT_EQ(RunTool({"--collection", file, "--add", music, usb}).status, 0);
    for (int i = 0; i < 20; ++i) {
        std::filesystem::remove(music + "/" + std::to_string(i) + ".mp3");
    }
    std::filesystem::rename(usb, dir / "unplugged");

    const ProgramRun refreshed = RunTool({"--collection", file, "--refresh"});
    EXPECT_EQ(refreshed.status, 1) << "a folder could not be read";
    // One line for the absent folder and one for the 20 missing tracks, not a line for each track.
    EXPECT_EQ(Occurrences(refreshed.err, "\n"), 2u) << refreshed.err;
    EXPECT_NE(refreshed.err.find("\"" + usb + "\""), std::string::npos) << refreshed.err;
    EXPECT_NE(refreshed.err.find("20 tracks of \"" + music + "\""), std::string::npos);
    EXPECT_NE(refreshed.err.find("--prune"), std::string::npos);
    std::string json = RunTool({"--collection", file, "--tree", "--json"}).out;
    // 20 removed tracks and the one in the absent folder make 21, and each has a node under its
    // album and another under its performer, so 42 marks are expected.
    EXPECT_EQ(Occurrences(json, "\"unavailable\": true"), 2u * 21) << "two nodes a track";

    // The folder has to be back before pruning: its track then becomes available again, and the
    // run can end with status 0 and no messages.
    std::filesystem::rename(dir / "unplugged", usb);
    const ProgramRun pruned = RunTool({"--collection", file, "--refresh", "--prune"});
    EXPECT_EQ(pruned.status, 0) << pruned.err;
    EXPECT_EQ(pruned.err, "");
    json = RunTool({"--collection", file, "--tree", "--json"}).out;
    EXPECT_EQ(Occurrences(json, "\"unavailable\""), 0u) << json;
    // 10 tracks left of the 30, and the one in the folder that came back.
    EXPECT_EQ(Sql(file, "SELECT count(*) FROM files"), "11");
    EXPECT_EQ(RunTool({"--collection", file, "--tree", "--prune"}).status, 2);
}

// --remove takes one added folder out with its tracks; killed at any moment, it leaves the folder
// whole or gone with all of them.
TEST(CollectionTool, RemoveTakesAFolderOutWholeEvenWhenKilled) {
    ScratchDir dir;
    const std::string big = dir.MakeDir("music/big");
    const std::string small = dir.MakeDir("music/small");
    constexpr int kBig = 3000;
    for (int i = 0; i < kBig; ++i) {
        WriteTrack(big + "/" + std::to_string(i / 100) + "/" + std::to_string(i) + ".mp3",
                   "T" + std::to_string(i), "P" + std::to_string(i % 37),
                   "A" + std::to_string(i % 53));
    }
    WriteTrack(small + "/a.mp3", "One", "Queen", "Gruppa");
    WriteTrack(small + "/b.mp3", "Two", "Kino", "Jazz");
    const std::string seed_file = dir / "seed.sqlite";
    ASSERT_EQ(RunTool({"--collection", seed_file, "--add", big, small}).status, 0);

    const std::string file = dir / "c.sqlite";
    std::filesystem::copy_file(seed_file, file);
    const auto start = std::chrono::steady_clock::now();
    const ProgramRun removed = RunTool({"--collection", file, "--remove", big + "/"});
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_EQ(removed.out, "");
    EXPECT_EQ(removed.err, "");
    EXPECT_EQ(RunTool({"--collection", file, "--tree"}).out, RunTool({"--tree", small}).out);
    EXPECT_EQ(Sql(file, "SELECT count(*) FROM files"), "2");

    const ProgramRun again = RunTool({"--collection", file, "--remove", big});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "mp3skelno-info: Folder \"" + big +
                             "\" is not an added folder of the collection; nothing was removed.\n");
    for (const std::vector<std::string>& usage : std::vector<std::vector<std::string>>{
             {"--collection", file, "--remove"},
             {"--remove", big},
             {"--collection", file, "--remove", big, small},
             {"--collection", file, "--remove", big, "--clear"}}) {
        EXPECT_EQ(RunTool(usage).status, 2) << usage.back();
    }

    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    // The removal's one commit comes at the end of the run, after the start and the open: the
    // later half of it, and a little past, is where a kill can fall either side of it.
    std::uniform_int_distribution<long> moment(whole.count() / 2, whole.count() * 11 / 10);
    for (int round = 0; round < 6; ++round) {
        const std::string killed = dir / ("k" + std::to_string(round) + ".sqlite");
        std::filesystem::copy_file(seed_file, killed);
        const long at = moment(random);
        {
            test::RunningProgram tool(MP3SKELNO_INFO_TOOL,
                                      {"--collection", killed, "--remove", big});
            std::this_thread::sleep_for(std::chrono::microseconds(at));
            tool.Kill();
        }
        SCOPED_TRACE("seed " + std::to_string(seed) + ", killed after " + std::to_string(at) +
                     " us");
        EXPECT_EQ(Sql(killed, "PRAGMA integrity_check"), "ok");
        const std::string roots = Sql(killed, "SELECT count(*) FROM roots");
        const std::string files = Sql(killed, "SELECT count(*) FROM files");
        const std::string tracks = Sql(killed, "SELECT count(*) FROM nodes WHERE file IS NOT NULL");
        if (roots == "2") {
            EXPECT_EQ(files, std::to_string(kBig + 2));
            EXPECT_EQ(tracks, std::to_string(2 * (kBig + 2)));
        } else {
            EXPECT_EQ(roots, "1");
            EXPECT_EQ(files, "2");
            EXPECT_EQ(tracks, "4");
        }
        std::printf("remove round %d: killed after %ld us of %ld, %s folders left\n", round, at,
                    static_cast<long>(whole.count()), roots.c_str());
    }
}

// Killed at any moment of an add or a refresh, the tool leaves a collection that opens as of
// its last commit: whole batches of files, each with its two track nodes.
TEST(CollectionTool, AKillAtAnyMomentLeavesTheLastCommittedBatch) {
    ScratchDir dir;
    const std::string music = dir.MakeDir("music");
    // More than one batch of 5,000, so that an add commits part way through and a kill can fall
    // between two commits.
    constexpr int kFiles = 6000;
    for (int i = 0; i < kFiles; ++i) {
        WriteTrack(music + "/" + std::to_string(i / 100) + "/" + std::to_string(i) + ".mp3",
                   "T" + std::to_string(i), "P" + std::to_string(i % 37),
                   "A" + std::to_string(i % 53));
    }
    // One undisturbed add serves twice: its duration bounds the random moments of the kills, and
    // its finished collection is copied for the odd rounds, which need stored tracks to start
    // from.
    const std::string seed_file = dir / "timing.sqlite";
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(RunTool({"--collection", seed_file, "--add", music}).status, 0);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);

    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> moment(0, whole.count());
    for (int round = 0; round < 8; ++round) {
        const std::string file = dir / ("c" + std::to_string(round) + ".sqlite");
        const bool refresh = round % 2 == 1;
        if (refresh) {
            std::filesystem::copy_file(seed_file, file);
            // The step is odd, so the numbers alternate between even and odd, and files are
            // removed and rewritten in turn. Round 1 rewrites file 1, removes file 98, rewrites
            // 195, and so on. Each odd round starts at another number below 97, so no round meets
            // a file that an earlier one touched.
            for (int i = round; i < kFiles; i += 97) {  // some changed, some gone
                const std::string path =
                    music + "/" + std::to_string(i / 100) + "/" + std::to_string(i) + ".mp3";
                if (i % 2 == 0) {
                    std::filesystem::remove(path);
                } else {
                    WriteTrack(path, "Changed", "Q", "B" + std::to_string(round));
                }
            }
        }
        // Counted anew each round, because a finished add stores what is on disk now. Round 1
        // removes 31 files, so in round 2 a complete add gives 5,969, not 6,000.
        int on_disk = 0;  // earlier refresh rounds removed some
        for (const auto& entry : std::filesystem::recursive_directory_iterator(music)) {
            on_disk += entry.is_regular_file() ? 1 : 0;
        }
        const long at = moment(random);
        {
            test::RunningProgram tool(
                MP3SKELNO_INFO_TOOL,
                {"--collection", file, refresh ? "--refresh" : "--add", music});
            std::this_thread::sleep_for(std::chrono::microseconds(at));
            tool.Kill();
        }
        // The seed gives back the same kill times, though not the same point in the tool's work,
        // which depends on the machine's speed.
        SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round) +
                     ", killed after " + std::to_string(at) + " us");
        if (!std::filesystem::exists(file)) {
            continue;  // killed before it made the file
        }
        // This is the first opening after the kill, so SQLite recovers from any unfinished
        // transaction here, before the counts are taken.
        EXPECT_EQ(Sql(file, "PRAGMA integrity_check"), "ok");
        // The leading "0" lets std::stoi take an empty answer as zero instead of throwing. It
        // reads base 10, so "05000" is still 5000.
        const int files = std::stoi("0" + Sql(file, "SELECT count(*) FROM files"));
        const int present =
            std::stoi("0" + Sql(file, "SELECT count(*) FROM files WHERE size >= 0"));
        const int tracks =
            std::stoi("0" + Sql(file, "SELECT count(*) FROM nodes WHERE file IS NOT NULL"));
        // One node under the album and one under the performer for each file counted as present:
        // 5,000 files need 10,000 nodes. A batch stored by halves would break this.
        EXPECT_EQ(tracks, 2 * present) << "the list and the tree disagree";
        if (!refresh) {
            // In round 0 that allows 0, 5,000 or 6,000 files. Any other number means that part of
            // a batch was committed.
            EXPECT_TRUE(files % 5000 == 0 || files == on_disk) << files;  // batches of 5,000
        }
        std::printf("round %d (%s): killed after %ld us of %ld, %d files stored\n", round,
                    refresh ? "refresh" : "add", at, static_cast<long>(whole.count()), files);
        // Opening through the class checks more than raw SQL can: the collection must load without
        // a message and hold as many files as the table.
        TCollection reopened;
        EXPECT_EQ(reopened.Open(file), "");
        EXPECT_EQ(reopened.Count(), static_cast<std::size_t>(files));
    }
}

// The grouping options print the tree as the window groups it. ID3v1 files of one album text in
// two folders by two performers are one album by text, two named by their performers with
// --album-artist; --performer-albums hangs album groups between a performer and its tracks, a
// track of no album right under the performer. A stored tree prints as it was stored without
// them, regrouped for the run with them, and stays as it was stored.
TEST(CollectionTool, GroupingOptionsPrintTheTreeAsTheWindowGroupsIt) {
    ScratchDir dir;
    WriteTrack(dir / "music/a/1.mp3", "One", "Queen", "Greatest Hits", 1);
    WriteTrack(dir / "music/b/2.mp3", "Two", "ABBA", "Greatest Hits", 1);
    WriteTrack(dir / "music/b/3.mp3", "Three", "ABBA", "", 2);
    const std::string music = dir / "music";
    const std::string plain = RunTool({"--tree", music, "--sorted"}).out;
    EXPECT_EQ(plain,
              "Альбомы\n  Неивестные\n    Three\n  Greatest Hits\n    One\n    Two\n"
              "Испольнители и группы\n  Неисвестные\n  ABBA\n    Three\n    Two\n  Queen\n"
              "    One\n");
    const struct {
        std::vector<std::string> options;
        std::string tree;
    } cases[] = {
        {{"--album-artist"},
         "Альбомы\n  Неивестные\n    Three\n  Greatest Hits — ABBA\n    Two\n"
         "  Greatest Hits — Queen\n    One\n"
         "Испольнители и группы\n  Неисвестные\n  ABBA\n    Three\n    Two\n  Queen\n    One\n"},
        {{"--performer-albums"},
         "Альбомы\n  Неивестные\n    Three\n  Greatest Hits\n    One\n    Two\n"
         "Испольнители и группы\n  Неисвестные\n  ABBA\n    Greatest Hits\n      Two\n"
         "    Three\n  Queen\n    Greatest Hits\n      One\n"},
    };
    const std::string file = dir / "c.sqlite";
    ASSERT_EQ(RunTool({"--collection", file, "--add", music}).status, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options[0]);
        std::vector<std::string> arguments = {"--tree", music, "--sorted"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ProgramRun run = RunTool(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, c.tree);
        arguments[0] = "--collection";
        arguments[1] = file;
        arguments.insert(arguments.begin() + 2, "--tree");
        EXPECT_EQ(RunTool(arguments).out, c.tree);
    }
    EXPECT_EQ(RunTool({"--collection", file, "--tree", "--sorted"}).out, plain);
}

}  // namespace
}  // namespace mp3skelno
