// Playlist files as other programs write them, read into local paths in a real folder (the
// files must exist to be found), written as .m3u8 and .xspf and read again, by this reader and by
// another; a write killed at any moment; and the files that are refused.
#include "library/playlist/playlist_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "hostile_files.h"
#include "iconv_text.h"
#include "killed_at_random.h"
#include "metadata/file_uri.h"
#include "run_program.h"
#include "scratch_dir.h"

namespace mp3skelno {
namespace {

using test::ScratchDir;

// What a test expects of an entry: the path below the scratch folder ("" for none, "/..." as
// it is), whether it is found, and what the playlist said of it.
struct Expected {
    std::string path;
    bool found;
    std::string title;
    std::string performer;
    std::int64_t duration_ms = -1;
};

const std::string kCyrillic = "01 Трек.mp3";                     // a UTF-8 name on the disk
const std::string kCp1251Name = "\xC0\xEB\xFC\xE1\xEE\xEC.mp3";  // "Альбом.mp3" as CP1251 bytes

// The music the playlists name, and the folders they lie in.
class PlaylistFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const std::string& file :
             {"music/Альбом/" + kCyrillic, std::string("music/Rock/02 b c.mp3"),
              "music/bytes/" + kCp1251Name, std::string("music/Rock/100%.mp3")}) {
            std::filesystem::create_directories(std::filesystem::path(dir_ / file).parent_path());
            test::WriteBytes(dir_ / file, "ID3");
        }
        dir_.MakeDir("lists");
        // A link whose ".." leads to music/, not back to lists/.
        ::symlink((dir_ / "music/Rock").c_str(), (dir_ / "lists/rock").c_str());
    }

    std::string Abs(const std::string& below) const { return dir_ / below; }

    void ExpectEntries(const TPlaylist& playlist, const std::vector<Expected>& expected,
                       bool whole_seconds = false) const {
        ASSERT_EQ(playlist.Entries.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE("entry " + std::to_string(i));
            const TPlaylistEntry& entry = playlist.Entries[i];
            const Expected& want = expected[i];
            const std::string path =
                want.path.empty() || want.path.starts_with('/') ? want.path : dir_ / want.path;
            EXPECT_EQ(entry.Path, path);
            EXPECT_EQ(entry.Found, want.found);
            EXPECT_EQ(entry.Title, want.title);
            EXPECT_EQ(entry.Performer, want.performer);
            const std::int64_t duration = whole_seconds && want.duration_ms >= 0
                                              ? (want.duration_ms + 500) / 1000 * 1000
                                              : want.duration_ms;
            EXPECT_EQ(entry.DurationMs, duration);
        }
    }

    ScratchDir dir_;
};

std::string Cp1251(const std::string& utf8) {
    return test::ConvertWithIconv(utf8, "UTF-8", "WINDOWS-1251").value();
}

TEST_F(PlaylistFiles, ReadAsOtherProgramsWriteThemWrittenAndReadAgain) {
    const std::string music = Abs("music");
    const struct {
        const char* name;  // the playlist's file, below the scratch folder
        std::string bytes;
        std::vector<Expected> entries;
        std::size_t web = 0;
    } cases[] = {
        {"lists/absolute.m3u",
         "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:215,Кино - Группа крови\r\n" + music + "/Альбом/" +
             kCyrillic + "\r\n\r\n" + music + "/Rock/02 b c.mp3\r\n",
         {{"music/Альбом/" + kCyrillic, true, "Группа крови", "Кино", 215000},
          {"music/Rock/02 b c.mp3", true, "", ""}}},
        // Relative entries, ".." taken by name; through a link, by the system; the old Mac's CR.
        {"lists/relative.m3u8",
         "#EXTINF:61.5,B C\r../music/Rock/02 b c.mp3\r./../music/Rock/100%.mp3\r"
         "rock/../Альбом/" +
             kCyrillic + "\r",
         {{"music/Rock/02 b c.mp3", true, "B C", "", 61500},
          {"music/Rock/100%.mp3", true, "", ""},
          {"lists/rock/../Альбом/" + kCyrillic, true, "", ""}}},
        // Windows: backslashes, and a drive path whose rest lies below the playlist's folder.
        {"windows.m3u",
         "music\\Rock\\02 b c.mp3\nC:\\Users\\me\\music\\Альбом\\" + kCyrillic +
             "\nD:\\gone\\x.mp3\n",
         {{"music/Rock/02 b c.mp3", true, "", ""},
          {"music/Альбом/" + kCyrillic, true, "", ""},
          {"gone/x.mp3", false, "", ""}}},
        // An old Windows playlist in CP1251, naming a file stored with a UTF-8 name and one
        // stored with CP1251 bytes, and one that is gone (kept by its converted name).
        {"lists/old.m3u",
         Cp1251("#EXTM3U\r\n#EXTINF:100,Кино - Звезда по имени Солнце\r\n..\\music\\Альбом\\" +
                kCyrillic + "\r\n#EXTINF:-1,Аквариум - Город золотой\r\n") +
             "..\\music\\bytes\\" + kCp1251Name + "\r\n" + Cp1251("Пропавший трек.mp3\r\n"),
         {{"music/Альбом/" + kCyrillic, true, "Звезда по имени Солнце", "Кино", 100000},
          {"music/bytes/" + kCp1251Name, true, "Город золотой", "Аквариум"},
          {"lists/Пропавший трек.mp3", false, "", ""}}},
        // URIs with escapes; another host's names no file here; web addresses are counted.
        {"lists/uris.m3u8",
         "#EXTM3U\n" + FileUriFor(music + "/Rock/02 b c.mp3") + "\nfile://localhost" + music +
             "/Rock/100%25.mp3\nfile://nas/music/a.mp3\nhttp://radio.example/live\n"
             "#EXTINF:0,Stream\nhttps://example.org/a.mp3\nrtsp://example.org/b\n"
             "Live: Wembley.mp3\n#EXTINF:30,Missing - Track\nmissing.mp3\n",
         {{"music/Rock/02 b c.mp3", true, "", ""},
          {"music/Rock/100%.mp3", true, "", ""},
          {"", false, "", ""},
          {"lists/Live: Wembley.mp3", false, "", ""},
          {"lists/missing.mp3", false, "Track", "Missing", 30000}},
         3},
        // A name that is not UTF-8 in a UTF-8 playlist: its bytes.
        {"lists/bytes.m3u8",
         "../music/bytes/" + kCp1251Name + "\n",
         {{"music/bytes/" + kCp1251Name, true, "", ""}}},
        // PLS in its entries' numbered order, keys in any case, a length of -1 unknown.
        {"lists/radio.pls",
         "[playlist]\r\nFile2=..\\music\\Rock\\02 b c.mp3\r\nTitle2=B C\r\nLength2=61\r\n"
         "file1=" +
             music + "/Альбом/" + kCyrillic +
             "\r\nTitle1=Кино - Группа крови\r\n"
             "Length1=-1\r\nFile3=http://radio.example/live\r\nNumberOfEntries=3\r\nVersion=2\r\n",
         {{"music/Альбом/" + kCyrillic, true, "Группа крови", "Кино"},
          {"music/Rock/02 b c.mp3", true, "B C", "", 61000}},
         1},
        // A PLS named .m3u, as web radio hands them out.
        {"lists/station.m3u",
         "[playlist]\nFile1=../music/Rock/02 b c.mp3\n",
         {{"music/Rock/02 b c.mp3", true, "", ""}}},
        {"lists/list.xspf",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- made by hand -->\n"
         "<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\"><title>x</title><trackList>\n"
         "<track><location>" +
             FileUriFor(music + "/Альбом/" + kCyrillic) +
             "</location>"
             "<title>Rock &amp; Roll &#x2014; &#1082;</title><creator><![CDATA[A<B>]]></creator>"
             "<album>Al</album><duration>215123</duration><extension application=\"x\">"
             "<title>not this</title></extension></track>\n"
             "<track><location>../music/Rock/02%20b%20c.mp3</location></track>\n"
             "<track><location>http://radio.example/live</location></track>\n"
             "<track><title>Nowhere</title></track>\n"
             "<track><location>file:///nowhere/x.mp3</location><title>Gone</title></track>\n"
             "</trackList></playlist>\n",
         {{"music/Альбом/" + kCyrillic, true, "Rock & Roll — к", "A<B>", 215123},
          {"music/Rock/02 b c.mp3", true, "", ""},
          {"", false, "Nowhere", ""},
          {"/nowhere/x.mp3", false, "Gone", ""}},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteBytes(dir_ / c.name, c.bytes);
        const TPlaylist read = ReadPlaylistFile(dir_ / c.name);
        ExpectEntries(read, c.entries);
        EXPECT_EQ(read.WebAddressesLeftOut, c.web);
        const std::string stem = std::filesystem::path(c.name).stem().string();
        EXPECT_EQ(read.Name, stem);
        // Written below the music (relative paths), beside it (absolute ones), read again.
        for (const std::string& out : {"music/" + stem + ".m3u8", "lists/out/" + stem + ".m3u8",
                                       "music/" + stem + ".xspf", "lists/" + stem + ".xspf"}) {
            SCOPED_TRACE(out);
            std::filesystem::create_directories(std::filesystem::path(dir_ / out).parent_path());
            WritePlaylistFile(read, dir_ / out);
            const TPlaylist again = ReadPlaylistFile(dir_ / out);
            const bool m3u8 = out.ends_with(".m3u8");
            std::vector<Expected> entries = c.entries;
            if (m3u8) {
                // No line can name an XSPF track without a location.
                std::erase_if(entries, [](const Expected& e) { return e.title == "Nowhere"; });
            }
            ExpectEntries(again, entries, m3u8);
            EXPECT_EQ(again.WebAddressesLeftOut, 0u);
        }
    }
    // The .m3u8 names what lies below its folder relatively, the rest absolutely.
    EXPECT_EQ(
        test::ReadBytes(Abs("music/absolute.m3u8")),
        "#EXTM3U\n#EXTINF:215,Кино - Группа крови\nАльбом/" + kCyrillic + "\nRock/02 b c.mp3\n");
    EXPECT_EQ(test::ReadBytes(Abs("lists/out/absolute.m3u8")),
              "#EXTM3U\n#EXTINF:215,Кино - Группа крови\n" + music + "/Альбом/" + kCyrillic + "\n" +
                  music + "/Rock/02 b c.mp3\n");
    EXPECT_NE(test::ReadBytes(Abs("music/list.xspf"))
                  .find("<title>Rock &amp; Roll — к</title>\n      <creator>A&lt;B&gt;</creator>"),
              std::string::npos);
}

TEST_F(PlaylistFiles, WritingKeepsOddNamesAndTextsOnTheirLines) {
    TPlaylist playlist;
    const std::string odd = Abs("music/#1 line\nbreak\\ .mp3");
    // A repeated '/' below the folder: the rest must not be written as if it were absolute.
    const std::string doubled = Abs("music//Rock/02 b c.mp3");
    playlist.Entries = {{odd, false, "Two\nlines", "", "", 1499, ""},
                        {Abs("music/Rock/02 b c.mp3"), true, "A - B", "", "", -1, ""},
                        {doubled, true, "", "", "", -1, ""}};
    for (const char* name : {"music/odd.m3u8", "music/odd.xspf"}) {
        SCOPED_TRACE(name);
        WritePlaylistFile(playlist, Abs(name));
        const TPlaylist again = ReadPlaylistFile(Abs(name));
        ASSERT_EQ(again.Entries.size(), 3u);
        EXPECT_EQ(again.Entries[0].Path, odd);
        // A line break cannot stand in an .m3u8 line; XSPF keeps it.
        EXPECT_EQ(again.Entries[0].Title,
                  std::string_view(name).ends_with(".m3u8") ? "Two lines" : "Two\nlines");
        EXPECT_EQ(again.Entries[1].Title, "A - B");
        EXPECT_EQ(again.Entries[1].Performer, "");
        EXPECT_TRUE(again.Entries[1].Found);
        EXPECT_EQ(again.Entries[2].Path, doubled);
    }
    EXPECT_THROW(WritePlaylistFile(playlist, Abs("music/odd.pls")), EPlaylistError);
    try {
        WritePlaylistFile(playlist, Abs("no/such/folder.m3u8"));
        ADD_FAILURE() << "written into a missing folder";
    } catch (const EPlaylistError& error) {
        EXPECT_EQ(error.Error().What, TPlaylistError::Kind::kWrite);
        EXPECT_EQ(error.Error().Reason, "No such file or directory");
    }
}

// An export over the file of an earlier one, killed at any moment: the file reads back whole as
// the one playlist or the other; a killed writer leaves only its own hidden temporary, never one
// by the file's name, and the next export of the file takes those of gone writers away.
TEST_F(PlaylistFiles, AnExportKilledAtAnyMomentLeavesTheOldFileOrTheNew) {
    const auto playlist = [&](const std::string& title, int entries) {
        TPlaylist made;
        for (int i = 0; i < entries; ++i) {
            made.Entries.push_back({Abs("music/Rock/02 b c.mp3"), true,
                                    title + " " + std::to_string(i), "Кино", "", 1000 * i, ""});
        }
        return made;
    };
    const TPlaylist one = playlist("One", 3000);
    const TPlaylist two = playlist("Two", 2000);
    const auto titles = [](const TPlaylist& read) {
        std::vector<std::string> all;
        for (const TPlaylistEntry& entry : read.Entries) {
            all.push_back(entry.Title);
        }
        return all;
    };
    for (const char* name : {"kept.m3u8", "kept.xspf"}) {
        SCOPED_TRACE(name);
        const std::string folder = dir_.MakeDir(std::string("out-") + name);
        const std::string target = folder + "/" + name;
        WritePlaylistFile(one, target);
        // The files beside the target, each a temporary of it named as the writer names them.
        const auto left = [&] {
            std::vector<std::string> files;
            for (const auto& item : std::filesystem::directory_iterator(folder)) {
                const std::string file = item.path().filename().string();
                if (file != name) {
                    files.push_back(file);
                }
            }
            return files;
        };
        test::KillAtRandomMoments(
            12, 20000,
            [&](const std::function<void()>& started) {
                started();
                for (unsigned round = 0;; ++round) {
                    WritePlaylistFile(round % 2 == 0 ? two : one, target);
                }
            },
            [&](const std::string& trace) {
                SCOPED_TRACE(trace);
                const std::vector<std::string> read = titles(ReadPlaylistFile(target));
                EXPECT_TRUE(read == titles(one) || read == titles(two))
                    << read.size() << " entries read";
                for (const std::string& file : left()) {
                    EXPECT_TRUE(file.starts_with("." + std::string(name) + ".") &&
                                file.ends_with(".new"))
                        << file;
                }
            });
        WritePlaylistFile(two, target);
        EXPECT_EQ(left(), std::vector<std::string>{});
        EXPECT_EQ(titles(ReadPlaylistFile(target)), titles(two));
    }
}

// The bytes of `text` in hex, as the other reader prints a path.
std::string Hex(std::string_view text) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : text) {
        hex += kDigits[static_cast<unsigned char>(c) >> 4];
        hex += kDigits[static_cast<unsigned char>(c) & 15];
    }
    return hex;
}

// What is exported, read by another reader (Python's XML parser and URI decoder, and a plain
// .m3u8 reader): the same files, names that are not UTF-8 and those with spaces, '#', '%', '?'
// and Cyrillic among them, relative lines resolved against the file's folder, and the texts.
TEST_F(PlaylistFiles, AnotherReaderFindsWhatIsExported) {
    for (const char* odd : {"music/Rock/#1 what?.mp3", "music/Rock/a%20b#c?d=e.mp3"}) {
        test::WriteBytes(Abs(odd), "ID3");
    }
    test::WriteBytes(Abs("lists/outside.mp3"), "ID3");
    const struct {
        std::string path;
        std::string title, performer, album;
        std::int64_t duration_ms;
    } entries[] = {
        {Abs("music/bytes/" + kCp1251Name), "Город золотой", "Аквариум", "Радио Африка", 185400},
        {Abs("music/Rock/02 b c.mp3"), "B C", "", "", 61000},
        {Abs("music/Rock/100%.mp3"), "", "", "", -1},
        {Abs("music/Альбом/" + kCyrillic), "Группа крови", "Кино", "Группа крови", 285499},
        {Abs("music/Rock/#1 what?.mp3"), "What?", "Who & <why>", "", 1000},
        {Abs("music/Rock/a%20b#c?d=e.mp3"), "", "", "", 0},
        {Abs("lists/outside.mp3"), "Outside", "", "", -1},
        {Abs("music/gone.mp3"), "Gone", "Nobody", "", 2000},
    };
    TPlaylist playlist;
    std::string xspf;
    std::string m3u8;
    for (const auto& e : entries) {
        playlist.Entries.push_back({e.path, std::filesystem::exists(e.path), e.title, e.performer,
                                    e.album, e.duration_ms, ""});
        const std::string duration = e.duration_ms < 0 ? "" : std::to_string(e.duration_ms);
        xspf += Hex(e.path) + "\t" + e.title + "\t" + e.performer + "\t" + e.album + "\t" +
                duration + "\n";
        const bool info = !e.title.empty() || !e.performer.empty() || e.duration_ms >= 0;
        const std::string seconds =
            e.duration_ms < 0 ? "-1" : std::to_string((e.duration_ms + 500) / 1000);
        m3u8 += Hex(e.path) + "\t" + (info ? seconds : "") + "\t" +
                (e.performer.empty() ? e.title : e.performer + " - " + e.title) + "\n";
    }
    WritePlaylistFile(playlist, Abs("music/list.xspf"));
    WritePlaylistFile(playlist, Abs("music/list.m3u8"));
    for (const auto& [name, expected] :
         {std::pair{"music/list.xspf", xspf}, std::pair{"music/list.m3u8", m3u8}}) {
        SCOPED_TRACE(name);
        const test::ProgramRun run = test::RunProgram(MP3SKELNO_PLAYLIST_READER, {Abs(name)});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, expected) << test::ReadBytes(Abs(name));
    }
}

TPlaylistError::Kind RefusalOf(const std::string& path) {
    try {
        ReadPlaylistFile(path);
    } catch (const EPlaylistError& error) {
        return error.Error().What;
    }
    return TPlaylistError::Kind::kNone;
}

TEST_F(PlaylistFiles, OutsideInputIsRefusedOrReadSafely) {
    using Kind = TPlaylistError::Kind;
    const auto make = [&](const char* name, const std::string& bytes) {
        test::WriteBytes(dir_ / name, bytes);
        return dir_ / name;
    };
    // Over the limit: a sparse file, so the test writes nothing of it.
    const std::string big = make("big.m3u", "");
    ASSERT_EQ(::truncate(big.c_str(), kLargestPlaylistFile + 1), 0);
    EXPECT_EQ(RefusalOf(big), Kind::kTooLarge);
    EXPECT_EQ(
        RefusalOf(make("song.m3u", "ID3\x03\x00\x00\x00\x00\x00\x00" + std::string(500, 'x'))),
        Kind::kBinary);
    EXPECT_EQ(RefusalOf(make("escape.pls", "[playlist]\nFile1=a\x1B[2J.mp3\n")), Kind::kBinary);
    EXPECT_EQ(RefusalOf(dir_ / "absent.m3u"), Kind::kOpen);
    EXPECT_EQ(RefusalOf(make("list.txt", "a.mp3\n")), Kind::kUnknownFormat);

    const std::string head = "<playlist><trackList><track><location>a.mp3</location>";
    const struct {
        const char* name;
        std::string bytes;
    } malformed[] = {
        {"bomb",
         "<?xml version=\"1.0\"?><!DOCTYPE p [<!ENTITY a \"aaaa\"><!ENTITY b "
         "\"&a;&a;&a;&a;\">]><playlist><title>&b;</title></playlist>"},
        {"external", "<!DOCTYPE p SYSTEM \"file:///etc/passwd\"><playlist/>"},
        {"unknown_entity", head + "<title>&nbsp;</title></track></trackList></playlist>"},
        {"nul_reference", head + "<title>&#0;</title></track></trackList></playlist>"},
        {"too_big_reference", head + "<title>&#x110000;</title></track></trackList></playlist>"},
        {"crossed", head + "<title></track></title></trackList></playlist>"},
        {"cut_short", head},
        {"two_roots", "<playlist/><playlist/>"},
    };
    for (const auto& c : malformed) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RefusalOf(make((std::string(c.name) + ".xspf").c_str(), c.bytes)),
                  Kind::kMalformed);
    }
    std::string deep = "<playlist>";
    for (int i = 0; i < 100000; ++i) {
        deep += "<a>";
    }
    EXPECT_EQ(RefusalOf(make("nested.xspf", deep)), Kind::kMalformed);

    // A huge attribute and a long text are read in one pass, in time.
    const std::string huge = "<playlist a=\"" + std::string(20 << 20, 'x') +
                             "\"><trackList><track><location>../music/Rock/02%20b%20c.mp3"
                             "</location><title>" +
                             std::string(1 << 20, 't') + "</title></track></trackList></playlist>";
    const auto start = std::chrono::steady_clock::now();
    const TPlaylist read = ReadPlaylistFile(make("lists/huge.xspf", huge));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ASSERT_EQ(read.Entries.size(), 1u);
    EXPECT_TRUE(read.Entries[0].Found);
    EXPECT_EQ(read.Entries[0].Title.size(), 1u << 20);
}

}  // namespace
}  // namespace mp3skelno
