// mp3skelno-info given files and folders a music collection should not hold: each bad file gives
// one line on standard error and exit status 1, anything it can read gives its report, and the
// tool neither hangs nor crashes.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "hostile_files.h"
#include "run_program.h"
#include "scratch_dir.h"

namespace mp3skelno {
namespace {

using test::ProgramRun;
using test::ScratchDir;

const std::string kDemo = MP3SKELNO_DEMO_DIR;

ProgramRun RunTool(const std::vector<std::string>& arguments) {
    return test::RunProgram(MP3SKELNO_INFO_TOOL, arguments);
}

std::string Replace(std::string text, const std::string& path) {
    const std::size_t at = text.find("{}");
    return at == std::string::npos ? text : text.replace(at, 2, path);
}

// The demo sine without its ID3v1 tag: MPEG-1 layer III frames at 128 kbit/s from offset 0.
std::string SineFrames() {
    const std::string sine = test::ReadBytes(kDemo + "/01 Sine 440.mp3");
    return sine.substr(0, sine.size() - 128);
}

struct FileCase {
    const char* name;
    std::function<std::string(const ScratchDir&)> make;  // returns the argument
    int status;
    std::vector<std::string> out;  // lines the report holds
    std::string err;               // after "mp3skelno-info: "; {} stands for the path
    bool needs_non_root = false;
};

std::string Make(const ScratchDir& dir, const char* name, const std::string& bytes) {
    test::WriteBytes(dir / name, bytes);
    return dir / name;
}

const FileCase kFileCases[] = {
    {"empty_file",
     [](const ScratchDir& d) { return Make(d, "empty.mp3", ""); },
     0,
     {"  title:       empty\n", "  length:      0:00\n", "  tag:         none\n"},
     ""},
    {"hundred_bytes",
     [](const ScratchDir& d) { return Make(d, "hundred.mp3", test::NoiseBytes(100)); },
     0,
     {"  title:       hundred\n", "  length:      0:00\n"},
     ""},
    // One frame header and less than a frame: nothing to confirm it by, 300 bytes of 128 kbit/s.
    {"truncated_frame",
     [](const ScratchDir& d) {
         return Make(d, "cut.mp3", test::WithoutFrameCount(SineFrames()).substr(0, 300));
     },
     0,
     {"  length:      0:00\n", "  first frame: 0\n"},
     ""},
    {"text_named_mp3",
     [](const ScratchDir& d) {
         std::string text;
         for (int i = 0; i < 50; ++i) {
             text += "This is a shopping list, not music.\n";
         }
         return Make(d, "list.mp3", text);
     },
     0,
     {"  length:      0:00\n", "  first frame: none\n"},
     ""},
    {"random_bytes",
     [](const ScratchDir& d) { return Make(d, "noise.mp3", test::NoiseBytes(65536, 7)); },
     0,
     {"  title:       noise\n", "  tag:         none\n"},
     ""},
    // 5 GiB and a tag: the tag at the very end, the length from the whole size.
    {"sparse_over_4_gib",
     [](const ScratchDir& d) {
         test::WriteSparseFile(d / "giant.mp3", (std::int64_t{5} << 30) + 128,
                               test::WithoutFrameCount(SineFrames()),
                               test::Id3v1String("Giant", "Sparse", "Disk"));
         return d / "giant.mp3";
     },
     0,
     {"  title:       Giant\n", "  length:      5592:24\n"},  // 5 GiB x 8 / 128,000 s
     ""},
    {"fifo",
     [](const ScratchDir& d) {
         test::MakeFifo(d / "pipe.mp3");
         return d / "pipe.mp3";
     },
     1,
     {"  error:"},
     "Cannot open file \"{}\". Not a regular file"},
    {"socket",
     [](const ScratchDir& d) {
         test::MakeSocketFile(d / "sock.mp3");
         return d / "sock.mp3";
     },
     1,
     {"  error:"},
     "Cannot open file \"{}\". Not a regular file"},
    {"dev_zero_linked_as_mp3",
     [](const ScratchDir& d) {
         EXPECT_EQ(symlink("/dev/zero", (d / "zero.mp3").c_str()), 0);
         return d / "zero.mp3";
     },
     1,
     {"  error:"},
     "Cannot open file \"{}\". Not a regular file"},
    {"dangling_link",
     [](const ScratchDir& d) {
         EXPECT_EQ(symlink("gone.mp3", (d / "link.mp3").c_str()), 0);
         return d / "link.mp3";
     },
     1,
     {"  error:"},
     "Cannot open file \"{}\". No such file or directory"},
    {"path_past_path_max",
     [](const ScratchDir& d) {
         const std::string deepest = test::MakeNestedChain(d.path(), std::string(250, 'd'), 17);
         EXPECT_GT(deepest.size(), static_cast<std::size_t>(PATH_MAX));
         return deepest + "/deep.mp3";
     },
     1,
     {"  error:"},
     "Cannot open file \"{}\". File name too long"},
    {"unreadable_file",
     [](const ScratchDir& d) {
         const std::string path = Make(d, "locked.mp3", SineFrames());
         chmod(path.c_str(), 0);
         return path;
     },
     1,
     {"  error:"},
     "Cannot open file \"{}\". Permission denied",
     true},
};

void PrintTo(const FileCase& c, std::ostream* out) {
    *out << c.name;
}

class HostileFileTable : public testing::TestWithParam<FileCase> {};

TEST_P(HostileFileTable, ReportsTheFileOrOneErrorLine) {
    const FileCase& c = GetParam();
    if (c.needs_non_root && geteuid() == 0) {
        GTEST_SKIP() << "root reads a file without read permission";
    }
    ScratchDir dir;
    const std::string path = c.make(dir);
    const ProgramRun run = RunTool({path});
    EXPECT_EQ(run.status, c.status);
    for (const std::string& line : c.out) {
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    }
    EXPECT_EQ(run.err, c.err.empty() ? "" : "mp3skelno-info: " + Replace(c.err, path) + "\n");
}

INSTANTIATE_TEST_SUITE_P(InfoTool, HostileFileTable, testing::ValuesIn(kFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A name that would break the error line or drive the terminal shows those bytes as U+FFFD:
// still one line, no escape sequence.
TEST(InfoToolHostile, ErrorLineKeepsControlCharactersOfANameOut) {
    ScratchDir dir;
    const std::string path = dir / "a\nb\x1B[31mc\xFF.mp3";
    const ProgramRun run = RunTool({path});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "mp3skelno-info: Cannot open file \"" + dir.path() +
                           "/a\uFFFDb\uFFFD[31mc\uFFFD.mp3\". No such file or directory\n");
    EXPECT_EQ(run.out.find('\x1B'), std::string::npos);
}

// In a folder only the regular MP3 files count: special files under music names and a folder
// named like a file are passed by (the folder is searched), and nothing blocks on the FIFO.
TEST(InfoToolHostile, FolderOfSpecialFilesReportsOnlyTheMusic) {
    ScratchDir dir;
    test::MakeFifo(dir / "pipe.mp3");
    test::MakeSocketFile(dir / "sock.mp3");
    ASSERT_EQ(symlink("/dev/zero", (dir / "zero.mp3").c_str()), 0);
    ASSERT_EQ(symlink("nowhere.mp3", (dir / "dangling.mp3").c_str()), 0);
    ASSERT_EQ(mkdir((dir / "folder.mp3").c_str(), 0755), 0);
    test::WriteBytes(dir / "folder.mp3/inner.mp3", SineFrames());
    test::WriteBytes(dir / "empty.mp3", "");

    const ProgramRun run = RunTool({"--json", dir.path()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2) << run.out;
    EXPECT_NE(run.out.find("\"path\": \"" + dir / "folder.mp3/inner.mp3\""), std::string::npos);
    EXPECT_NE(run.out.find("\"path\": \"" + dir / "empty.mp3\""), std::string::npos);
}

// Folders nested until their paths pass PATH_MAX: the files the system can still open are
// reported, each deeper one gets its error line, and --tree shows what it could read.
TEST(InfoToolHostile, FoldersPastThePathLimitAreReadAsFarAsTheLimitAllows) {
    ScratchDir dir;
    constexpr int kDepth = 24;
    const std::string name(200, 'n');
    const std::string deepest =
        test::MakeNestedChain(dir.path(), name, kDepth, "song.mp3", SineFrames());
    ASSERT_GT(deepest.size(), static_cast<std::size_t>(PATH_MAX));
    int reachable = 0;  // levels whose song's path fits in PATH_MAX with its terminating NUL
    for (int level = 1; level <= kDepth; ++level) {
        const std::size_t length = dir.path().size() + level * (name.size() + 1) + 9;
        reachable += length < PATH_MAX ? 1 : 0;
    }
    ASSERT_GT(reachable, 0);
    ASSERT_LT(reachable, kDepth);

    const ProgramRun run = RunTool({"--json", dir.path()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), kDepth);
    std::size_t reports = 0;
    for (std::size_t at = 0; (at = run.out.find("\"length\": \"0:04\"", at)) != std::string::npos;
         ++at) {
        ++reports;
    }
    EXPECT_EQ(reports, static_cast<std::size_t>(reachable));
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), kDepth - reachable);
    EXPECT_NE(run.err.find("File name too long\n"), std::string::npos);

    const ProgramRun tree = RunTool({"--tree", dir.path()});
    EXPECT_EQ(tree.status, 0);
    EXPECT_EQ(tree.err, "");
    // The sine's tag is cut off: each reachable song is one "song" line in each branch.
    std::size_t songs = 0;
    for (std::size_t at = 0; (at = tree.out.find("    song\n", at)) != std::string::npos; ++at) {
        ++songs;
    }
    EXPECT_EQ(songs, 2u * static_cast<std::size_t>(reachable));
}

}  // namespace
}  // namespace mp3skelno
