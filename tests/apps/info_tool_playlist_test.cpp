// mp3skelno-info --playlist as a user runs it: each entry as resolved in both forms of output,
// the web addresses counted on standard error, and the files it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostile_files.h"
#include "run_program.h"
#include "scratch_dir.h"

namespace mp3skelno {
namespace {

using test::ProgramRun;
using test::ScratchDir;

// Both tests start the tool through here and get its exit status, standard output and standard
// error apart, so a message on the wrong stream fails a check.
ProgramRun RunTool(const std::vector<std::string>& arguments) {
    return test::RunProgram(MP3SKELNO_INFO_TOOL, arguments);
}

TEST(InfoToolPlaylist, PrintsEachEntryAsResolvedInOrder) {
    const ScratchDir dir;
    dir.MakeDir("music");
    // The quotes in the name exercise both the %22 of the URI entry and the escaping in the JSON
    // output. Three bytes are enough, as the file only has to exist.
    test::WriteBytes(dir / "music/a \"b\".mp3", "ID3");
    // A CP1251 name that is not there, a URI with an escape, a Windows path, a stream.
    test::WriteBytes(dir / "list.m3u",
                     "#EXTM3U\r\n#EXTINF:215,\xCA\xE8\xED\xEE - \xC7\xE2\xE5\xE7\xE4\xE0\r\n"
                     "\xCF\xF0\xEE\xEF\xE0\xE6\xE0.mp3\r\nfile://" +
                         dir.path() +
                         "/music/a%20%22b%22.mp3\r\nhttp://radio.example/live\r\n"
                         "music\\a \"b\".mp3\r\nfile://nas/x.mp3\r\n");
    const ProgramRun text = RunTool({"--playlist", dir / "list.m3u"});
    EXPECT_EQ(text.status, 0) << text.err;
    const std::string found = dir / "music/a \"b\".mp3";
    // The URI and the Windows path resolve to the same file and both stay, so duplicates are not
    // merged. The address with a host, nas, comes out as written. An entry whose file is missing
    // leaves the status at 0.
    EXPECT_EQ(text.out, dir / "Пропажа.mp3\n" + found + "\n" + found + "\nfile://nas/x.mp3\n");
    EXPECT_EQ(text.err,
              "mp3skelno-info: 1 web address left out of \"" + dir / "list.m3u" + "\".\n");

    const ProgramRun json = RunTool({"--json", "--playlist", dir / "list.m3u"});
    EXPECT_EQ(json.status, 0) << json.err;
    // Each quote is expected as a backslash and a quote here, while the text form above prints the
    // name raw.
    const std::string escaped = dir / "music/a \\\"b\\\".mp3";
    // "#EXTINF:215,Кино - Звезда" splits at " - " into artist and title, and 215 seconds become
    // 215000 ms. Entries without that line get empty texts and a null duration.
    EXPECT_EQ(json.out, "{\"path\": \"" + dir / "Пропажа.mp3" +
                            "\", \"found\": false, \"title\": \"Звезда\", \"artist\": \"Кино\", "
                            "\"duration_ms\": 215000}\n"
                            "{\"path\": \"" +
                            escaped +
                            "\", \"found\": true, \"title\": \"\", \"artist\": "
                            "\"\", \"duration_ms\": null}\n"
                            "{\"path\": \"" +
                            escaped +
                            "\", \"found\": true, \"title\": \"\", \"artist\": "
                            "\"\", \"duration_ms\": null}\n"
                            "{\"path\": \"file://nas/x.mp3\", \"found\": false, \"title\": \"\", "
                            "\"artist\": \"\", \"duration_ms\": null}\n");
}

TEST(InfoToolPlaylist, RefusesWhatIsNoPlaylistWithOneLine) {
    const ScratchDir dir;
    // The length 10 is needed: without it the string would end at the first zero byte, after
    // "ID3\x04".
    test::WriteBytes(dir / "song.pls", std::string("ID3\x04\0\0\0\0\0\0", 10) + "xxxx");
    // Well-formed XML, so it is the DTD alone that gets this one refused.
    test::WriteBytes(dir / "bad.xspf", "<!DOCTYPE x [<!ENTITY a 'b'>]><playlist/>");
    // The content would pass as a list of one entry; the extension decides.
    test::WriteBytes(dir / "list.txt", "a.mp3\n");
    // Status 1 is for a file that is refused, 2 for wrong usage. list.m3u is not created in this
    // test, yet its case expects 2: the arguments are judged before the file is opened.
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string err;  // after "mp3skelno-info: "
    } cases[] = {
        {{"--playlist", dir / "song.pls"},
         1,
         "The playlist \"" + dir / "song.pls" + "\" is refused: it is not text."},
        {{"--playlist", dir / "bad.xspf", "--json"},
         1,
         "The playlist \"" + dir / "bad.xspf" +
             "\" is refused: it is not well-formed XML, or holds a DTD."},
        {{"--playlist", dir / "none.m3u8"},
         1,
         "Cannot open playlist \"" + dir / "none.m3u8" + "\". No such file or directory"},
        {{"--playlist", dir / "list.txt"},
         1,
         "\"" + dir / "list.txt" +
             "\" is not a playlist file: the playlists read are .m3u, .m3u8, .pls and .xspf "
             "files, those written .m3u8 and .xspf."},
        {{"--playlist", dir / "list.m3u", "--tree"},
         2,
         "--playlist takes no other action and no other file; --json only"},
        {{"--playlist"}, 2, "--playlist takes a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front() + " " + c.arguments.back());
        const ProgramRun run = RunTool(c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, "");
        // Just the first line is compared, so more may follow it. With no newline at all, npos + 1
        // wraps to 0 and the empty string fails the check.
        EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), "mp3skelno-info: " + c.err + "\n");
    }
}

}  // namespace
}  // namespace mp3skelno
