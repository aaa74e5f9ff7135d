// mp3skelno-info as a user runs it: output lines, exit status, usage errors.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "hostile_files.h"
#include "iconv_text.h"
#include "json_text.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "tag_builder.h"

namespace mp3skelno {
namespace {

// The status stays -1 when no exit code was obtained. The tool's expected codes here are 0, 1 and
// 2, so a failed start cannot pass for one of them.
struct ToolRun {
    int status = -1;
    std::string out;
};

// Inside single quotes the shell takes every byte as it is, apart from the single quote itself.
// That one closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
// Paths with spaces or double quotes need this.
std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

ToolRun RunTool(const std::vector<std::string>& arguments) {
    std::string command = ShellQuote(MP3SKELNO_INFO_TOOL);
    for (const std::string& argument : arguments) {
        command += " " + ShellQuote(argument);
    }
    // popen captures standard output alone; error messages are dropped here, so tests can judge a
    // failure just by its status and by what went to standard output.
    command += " 2>/dev/null";
    ToolRun run;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char buffer[4096];
    std::size_t got = 0;
    // Read to the end before pclose: closing the pipe early could stop a tool that is still
    // writing. Appending by count keeps NUL bytes.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        run.out.append(buffer, got);
    }
    const int status = ::pclose(pipe);
    // pclose returns a wait status, and WEXITSTATUS has a meaning only after a normal exit.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

const std::string kDemo = MP3SKELNO_DEMO_DIR;

TEST(InfoTool, JsonLineOfACyrillicTaggedVbrFile) {
    const ToolRun run = RunTool({"--json", kDemo + "/02 Kino.mp3"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "{\"path\": \"" + kDemo +
                  "/02 Kino.mp3\", \"tag\": true, \"title\": \"Кино\", \"artist\": \"Группа\", "
                  "\"album\": \"Демо\", \"year\": \"1988\", \"comment\": \"Демонстрация\", "
                  "\"album_artist\": \"\", \"disc\": 0, \"discs\": 0, "
                  "\"tracks\": 0, \"compilation\": false, \"genre\": \"Pop\", "
                  "\"raw\": {\"title\": \"cae8edee\", \"artist\": \"c3f0f3efefe0\", \"album\": "
                  "\"c4e5ecee\", \"year\": \"31393838\", \"comment\": "
                  "\"c4e5eceeedf1f2f0e0f6e8ff\", \"genre\": \"0d\"}, \"encoding\": "
                  "\"WINDOWS-1251\", \"track\": 2, \"id3v2\": "
                  "{\"version\": \"2.3\", \"title\": \"Кино\", \"artist\": \"Группа\", "
                  "\"album\": \"Демо\", \"year\": \"1988\", \"track\": 2}, \"first_frame\": "
                  "185, \"vbr\": true, \"length_source\": \"xing\", \"duration_ms\": 6000, "
                  "\"length\": \"0:06\", \"cover\": null}\n");
}

TEST(InfoTool, FailedFileGivesErrorObjectAndTheOthersGoOn) {
    const ToolRun run =
        RunTool({"--json", "/nonexistent/a\"b\xFF.mp3", kDemo + "/04 Layer II.mp3"});
    // One failed file is enough for status 1, even though the second one is read and printed.
    EXPECT_EQ(run.status, 1);
    const std::size_t newline = run.out.find('\n');
    ASSERT_NE(newline, std::string::npos);
    EXPECT_EQ(run.out.substr(0, newline),
              "{\"path\": \"/nonexistent/a\\\"b\uFFFD.mp3\", \"error\": \"Cannot open file "
              "\\\"/nonexistent/a\\\"b\uFFFD.mp3\\\". No such file or directory\"}");
    EXPECT_NE(run.out.find("\"title\": \"04 Layer II\", \"artist\": \"Unknown\""),
              std::string::npos);
    EXPECT_NE(run.out.find("\"tag\": false"), std::string::npos);
}

TEST(InfoTool, ReadableLinesCarryTheWindowLabels) {
    const ToolRun run = RunTool({kDemo + "/01 Sine 440.mp3"});
    EXPECT_EQ(run.status, 0);
    for (const char* line : {"  title:       Sine 440\n", "  performer:   Skelno Test Tones\n",
                             "  comment:     constant 128 kbit/s\n", "  track:       1\n",
                             "  genre:       12\n", "  length:      0:04\n"}) {
        EXPECT_NE(run.out.find(line), std::string::npos) << line;
    }
}

// The track line shows the merged number, as the text lines show the merged texts; the JSON
// keeps the ID3v1 byte beside the ID3v2 frame.
TEST(InfoTool, TrackLineShowsTheMergedNumber) {
    const test::ScratchDir dir;
    const std::string path = dir / "t.mp3";
    test::Bytes bytes = test::Id3v2Builder(3).Text("TIT2", "Title").Text("TRCK", "1/12").Build();
    const test::Bytes frame = test::MpegFrame();
    const test::Bytes v1 = test::Id3v1Block("Old", "", "");  // ID3v1.1 track 0: none
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    bytes.insert(bytes.end(), v1.begin(), v1.end());
    test::WriteBytes(path,
                     std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    const ToolRun text = RunTool({path});
    EXPECT_NE(text.out.find("  title:       Title\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("  track:       1\n"), std::string::npos) << text.out;
    const ToolRun json = RunTool({"--json", path});
    EXPECT_NE(json.out.find("\"track\": 0, "), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"track\": 1}"), std::string::npos) << json.out;
}

// What the tags say of the album, its performer marked Latin-1 but written in the file's
// Windows-1251 and too short to be judged alone.
TEST(InfoTool, JsonShowsWhatMakesTheAlbum) {
    const test::ScratchDir dir;
    const std::string path = dir / "t.mp3";
    const auto cp1251 = [](std::string_view text) {
        return test::ConvertWithIconv(text, "UTF-8", "WINDOWS-1251").value();
    };
    test::Bytes bytes = test::Id3v2Builder(3)
                            .Text("TIT2", cp1251("Песня о друге"), 0)
                            .Text("TPE1", cp1251("Группа крови"), 0)
                            .Text("TPE2", cp1251("ЯША"), 0)
                            .Text("TPOS", "1/2", 0)
                            .Text("TRCK", "3/12", 0)
                            .Text("TCON", "(17)", 0)
                            .Text("TCMP", "1", 0)
                            .Build();
    const test::Bytes frame = test::MpegFrame();
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    test::WriteBytes(path,
                     std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    const ToolRun json = RunTool({"--json", path});
    EXPECT_EQ(json.status, 0);
    EXPECT_NE(json.out.find("\"album_artist\": \"ЯША\", \"disc\": 1, "
                            "\"discs\": 2, \"tracks\": 12, \"compilation\": true, \"genre\": "
                            "\"Rock\", "),
              std::string::npos)
        << json.out;
}

TEST(InfoTool, UsageErrorsExitWith2) {
    EXPECT_EQ(RunTool({}).status, 2);
    EXPECT_EQ(RunTool({"--json"}).status, 2);
    EXPECT_EQ(RunTool({"--frobnicate", kDemo + "/01 Sine 440.mp3"}).status, 2);
    const ToolRun help = RunTool({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: mp3skelno-info"), std::string::npos);
    // After "--" a name that looks like an option is a file.
    EXPECT_EQ(RunTool({"--", "--json"}).status, 1);
    // An unknown code page is one line naming the known ones, not the whole help.
    const test::ProgramRun page =
        test::RunProgram(MP3SKELNO_INFO_TOOL, {"--encoding", "EBCDIC", kDemo + "/02 Kino.mp3"});
    EXPECT_EQ(page.status, 2);
    EXPECT_EQ(page.out, "");
    EXPECT_EQ(page.err,
              "mp3skelno-info: unknown code page EBCDIC; the known: UTF-8, WINDOWS-1251, KOI8-R, "
              "KOI8-U, CP866, ISO-8859-5, MAC-CYRILLIC, WINDOWS-1252\n");
    EXPECT_EQ(RunTool({"--encoding"}).status, 2);
    // A stored tree is printed as stored: a page for the run would change nothing.
    EXPECT_EQ(
        RunTool({"--collection", "/nonexistent/c.sqlite", "--tree", "--encoding", "KOI8-R"}).status,
        2);
}

// The page each file was read in, judged or forced for the run (case ignored in its name).
TEST(InfoTool, EncodingIsJudgedOrChosenForTheRun) {
    const std::string koi = kDemo + "/09 KOI8-R.mp3";
    const std::string kino = kDemo + "/02 Kino.mp3";
    const std::string utf16 = kDemo + "/05 UTF-16 Cyrillic.mp3";
    const ToolRun judged = RunTool({"--json", koi, kino, utf16});
    ASSERT_EQ(judged.status, 0);
    const std::string lines[] = {"\"encoding\": \"KOI8-R\"", "\"encoding\": \"WINDOWS-1251\"",
                                 "\"encoding\": null"};
    std::size_t at = 0;
    for (const std::string& line : lines) {
        // Each search starts at the previous match, so the output must follow the order of the
        // arguments. After a miss, at is npos and the later searches fail as well.
        at = judged.out.find(line, at);
        EXPECT_NE(at, std::string::npos) << line << " in " << judged.out;
    }

    const ToolRun chosen = RunTool({"--json", "--encoding", "koi8-r", kino});
    ASSERT_EQ(chosen.status, 0);
    EXPECT_NE(chosen.out.find("\"encoding\": \"KOI8-R\""), std::string::npos) << chosen.out;
    // The comment's Windows-1251 bytes spell other letters in KOI8-R, so the forced page must make
    // this word disappear.
    EXPECT_EQ(chosen.out.find("Демонстрация"), std::string::npos) << chosen.out;
}

TEST(JsonText, EscapesAndRepairsText) {
    std::string out;
    // The lone C3 starts a character that never ends, so it becomes U+FFFD, while 7F passes
    // unescaped.
    AppendJsonString(out, "q\"b\\n\n\t\x01\x7F\xC3");
    EXPECT_EQ(out, "\"q\\\"b\\\\n\\n\\t\\u0001\x7F\uFFFD\"");
    std::string hex = "x";
    // The length is given because the first byte is NUL, which would otherwise end the text at
    // once. The leading "x" shows that the function appends.
    AppendHexBytes(hex, std::string_view("\x00\xAB z", 4));
    EXPECT_EQ(hex, "x00ab207a");
}

// The writer steps over plain text eight bytes at a time: a byte that needs work must be seen at
// every place in and across those steps, and a bad sequence must repair the whole text, also the
// part already written.
TEST(JsonText, SeesEveryByteThatNeedsWorkWherever) {
    const struct {
        std::string_view in;
        std::string_view out;
    } kCases[] = {
        {"\"", "\\\""},
        {"\\", "\\\\"},
        {"\n", "\\n"},
        {"\x1F", "\\u001f"},
        {std::string_view("\0", 1), "\\u0000"},
        {"\x7F", "\x7F"},
        {" ", " "},
        {"\xD0\xAF", "\xD0\xAF"},                                  // valid two bytes, kept
        {"\xF0\x9F\x8E\xB5", "\xF0\x9F\x8E\xB5"},                  // valid four bytes, kept
        {"\xFF", "\xEF\xBF\xBD"},                                  // invalid, U+FFFD
        {"\xD0", "\xEF\xBF\xBD"},                                  // a cut sequence
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate, byte by byte
    };
    const std::string plain = "abcdefghijklmnopq";  // more than two steps
    for (const auto& test : kCases) {
        for (std::size_t at = 0; at <= plain.size(); ++at) {
            std::string text = plain;
            text.insert(at, test.in);
            std::string expected = "\"" + plain;
            expected.insert(1 + at, test.out);
            expected += '"';
            std::string out = "[";
            AppendJsonString(out, text);
            EXPECT_EQ(out, "[" + expected)
                << "byte " << at << " of " << testing::PrintToString(text);
        }
    }
}

// An edit that fits in place, seen from the system calls: the MP3 file is opened once, and
// written only where its tags are: the ID3v2 tag's bytes and, where the file has one, the ID3v1
// block. The journal's own writes go to files of their own.
TEST(InfoTool, AnEditInPlaceOpensTheFileOnceAndWritesOnlyItsTags) {
    if (test::RunProgram("/usr/bin/strace", {"-o", "/dev/null", "/bin/true"}).status != 0) {
        GTEST_SKIP() << "strace is missing or may not trace here";
    }
    const test::ScratchDir dir;
    for (const bool id3v1 : {false, true}) {
        test::Bytes bytes = test::Id3v2Builder(3).Text("TIT2", "Old", 0).Padding(512).Build();
        const std::int64_t tag_size = std::ssize(bytes);
        for (int i = 0; i < 4; ++i) {
            const test::Bytes frame = test::MpegFrame(128);
            bytes.insert(bytes.end(), frame.begin(), frame.end());
        }
        if (id3v1) {
            const test::Bytes block = test::Id3v1Block("Old", "Kino", "Zvezda");
            bytes.insert(bytes.end(), block.begin(), block.end());
        }
        const std::string path = dir / (id3v1 ? "with-v1.mp3" : "v2-only.mp3");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));
        const std::string log = dir / "calls.txt";
        // LeakSanitizer cannot run under ptrace: a sanitizer build's tool leaves its leak check
        // to the runs that are not traced.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string asan_options =
            "ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
        const test::ProgramRun run =
            test::RunProgram("/usr/bin/strace", {"-f", "-o", log, "-E", asan_options, "-e",
                                                 "trace=open,openat,pwrite64,write,close",
                                                 MP3SKELNO_INFO_TOOL, "--set", "title=New", path});
        ASSERT_EQ(run.status, 0) << run.err;

        // Each open of the file, then each write through that descriptor until it is closed.
        std::ifstream in(log);
        const std::regex open_call("open(at)?\\(.*\"" + path + "\".*\\) = (\\d+)");
        const std::regex pwrite_call("pwrite64\\((\\d+), .*, (\\d+), (\\d+)\\) = ");
        const std::regex write_call("(^|[^p])write\\((\\d+), .*, (\\d+)\\) = ");
        const std::regex close_call("close\\((\\d+)\\)");
        int opens = 0;
        std::string fd;
        std::vector<std::string> writes;  // "size@offset"
        for (std::string line; std::getline(in, line);) {
            std::smatch match;
            if (std::regex_search(line, match, open_call)) {
                ++opens;
                fd = match[2];
            } else if (!fd.empty() && std::regex_search(line, match, pwrite_call) &&
                       match[1] == fd) {
                writes.push_back(match[2].str() + "@" + match[3].str());
            } else if (!fd.empty() && std::regex_search(line, match, write_call) &&
                       match[2] == fd) {
                writes.push_back(match[3].str() + "@?");  // where the file's offset was
            } else if (!fd.empty() && std::regex_search(line, match, close_call) &&
                       match[1] == fd) {
                fd.clear();
            }
        }
        EXPECT_EQ(opens, 1) << path;
        std::vector<std::string> expected{std::to_string(tag_size) + "@0"};
        if (id3v1) {
            expected.push_back("128@" + std::to_string(std::ssize(bytes) - 128));
        }
        EXPECT_EQ(writes, expected) << path;
    }
}

}  // namespace
}  // namespace mp3skelno
