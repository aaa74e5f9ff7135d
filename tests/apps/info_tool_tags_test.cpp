// mp3skelno-info changing tags: --set, --to-unicode, --dry-run, --undo through a collection,
// its --json lines and exit status, what it wrote as mutagen reads it, and a write cut by a kill
// put back at its start. Every file written is a copy of a demo file in the test's scratch folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "metadata/tag_journal.h"
#include "run_program.h"
#include "scratch_dir.h"

namespace mp3skelno {
namespace {

namespace fs = std::filesystem;
using test::ProgramRun;
using Bytes = std::vector<std::uint8_t>;

const std::string kDemo = MP3SKELNO_DEMO_DIR;

ProgramRun RunTool(const std::vector<std::string>& arguments) {
    return test::RunProgram(MP3SKELNO_INFO_TOOL, arguments);
}

Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// mutagen's lines for `path`: one frame a line, sorted (ID3v1's fields among them as mutagen
// reads them, with a version line "2.1" for a file with ID3v1 only).
std::vector<std::string> MutagenLines(const std::string& path) {
    const ProgramRun run = test::RunProgram(MP3SKELNO_MUTAGEN_FRAMES, {path});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < run.out.size();) {
        const std::size_t end = run.out.find('\n', at);
        lines.push_back(run.out.substr(at, end - at));
        at = end == std::string::npos ? run.out.size() : end + 1;
    }
    return lines;
}

bool HasMutagen() {
    return test::RunProgram("/usr/bin/python3", {"-c", "import mutagen"}).status == 0;
}

class InfoToolTags : public ::testing::Test {
  protected:
    std::string Copy(const std::string& demo, const std::string& name) {
        const std::string path = music_ + "/" + name;
        fs::copy_file(kDemo + "/" + demo, path);
        return path;
    }
    test::ScratchDir dir_;
    std::string music_ = dir_.MakeDir("music");
};

// A dry run writes nothing; a write says "written", a second "unchanged"; a refused file is a
// line with its reason, the others are written all the same, and the status is 1.
TEST_F(InfoToolTags, SetsFieldsWithJsonLinesAndExitStatus) {
    const std::string kino = Copy("02 Kino.mp3", "kino.mp3");
    const std::string locked = Copy("01 Sine 440.mp3", "locked.mp3");
    ::chmod(locked.c_str(), 0444);
    const Bytes before = ReadBytes(kino);

    const ProgramRun dry =
        RunTool({"--set", "title=Новая", "--set", "comment=", "--dry-run", kino});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(dry.out, kino + ":\n  title: Новая\n  comment: (removed)\n");
    EXPECT_EQ(ReadBytes(kino), before);

    const ProgramRun run = RunTool({"--json", "--set", "title=Новая", locked, kino});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "{\"path\": \"" + locked +
                           "\", \"result\": \"refused\", \"reason\": \"The file is read-only.\"}\n"
                           "{\"path\": \"" +
                           kino + "\", \"result\": \"written\"}\n");
    EXPECT_NE(run.err.find("locked.mp3"), std::string::npos) << run.err;
    const ProgramRun shown = RunTool({"--json", kino});
    EXPECT_NE(shown.out.find("\"title\": \"Новая\""), std::string::npos) << shown.out;

    const ProgramRun again = RunTool({"--json", "--set", "title=Новая", kino});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, "{\"path\": \"" + kino + "\", \"result\": \"unchanged\"}\n");
}

// Through a collection: a folder's CP1251 files converted (a dry run shows the mojibake), the
// stored tree following, and --undo giving the old bytes back.
TEST_F(InfoToolTags, ConvertsThroughACollectionAndUndoes) {
    const std::string kino = Copy("02 Kino.mp3", "kino.mp3");
    const Bytes before = ReadBytes(kino);
    const std::string file = dir_ / "c.sqlite";
    ASSERT_EQ(RunTool({"--collection", file, "--add", music_}).status, 0);

    const ProgramRun dry = RunTool({"--to-unicode", "--dry-run", "--json", music_});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_NE(
        dry.out.find(
            "{\"field\": \"comment\", \"shown\": \"Äåìîíñòðàöèÿ\", \"text\": \"Демонстрация\"}"),
        std::string::npos)
        << dry.out;
    EXPECT_EQ(ReadBytes(kino), before);

    const ProgramRun run = RunTool({"--collection", file, "--to-unicode", "--json", music_});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "{\"path\": \"" + kino + "\", \"result\": \"written\"}\n");
    const ProgramRun shown = RunTool({"--json", kino});
    EXPECT_NE(shown.out.find("\"id3v2\": {\"version\": \"2.3\""), std::string::npos) << shown.out;
    EXPECT_EQ(RunTool({"--to-unicode", "--json", kino}).out,
              "{\"path\": \"" + kino + "\", \"result\": \"unchanged\"}\n");

    const ProgramRun undo = RunTool({"--collection", file, "--undo", "--json", kino});
    EXPECT_EQ(undo.status, 0) << undo.err;
    EXPECT_EQ(undo.out, "{\"path\": \"" + kino + "\", \"result\": \"written\"}\n");
    EXPECT_EQ(ReadBytes(kino), before);
    const ProgramRun twice = RunTool({"--collection", file, "--undo", kino});
    EXPECT_EQ(twice.status, 1);
    EXPECT_NE(twice.err.find("No tags from before a change are kept"), std::string::npos)
        << twice.err;
}

// What the tool wrote, read by mutagen: --set on files of each kind of tag (ID3v2.3, 2.2, 2.4
// with a cover, ID3v1 only) gives every text set and keeps the frames not set; --to-unicode
// on the CP1251 file gives its comment as Unicode.
TEST_F(InfoToolTags, MutagenReadsWhatTheToolWrote) {
    if (!HasMutagen()) {
        GTEST_SKIP() << "python3-mutagen is missing: the files are not read by mutagen";
    }
    const char* const demos[] = {"02 Kino.mp3", "07 ID3v2.2.mp3", "06 Long title and cover.mp3",
                                 "01 Sine 440.mp3"};
    const std::vector<std::pair<std::string, std::string>> set = {
        {"TIT2", "Звезда по имени Солнце"},
        {"TPE1", "Кино"},
        {"TALB", "Группа крови"},
        {"COMM", "Запись № 1 — «живьём»"}};
    std::vector<std::string> arguments = {
        "--set", "title=" + set[0].second, "--set", "artist=" + set[1].second,
        "--set", "album=" + set[2].second, "--set", "comment=" + set[3].second};
    std::vector<std::string> files;
    for (const char* demo : demos) {
        files.push_back(Copy(demo, std::string("set ") + demo));
        arguments.push_back(files.back());
    }
    const ProgramRun run = RunTool(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    // The lines of the frames not set, and the comment's of ID3v1: written in its code page,
    // mutagen reads ID3v1 as Latin-1.
    const auto kept = [&](std::vector<std::string> lines) {
        std::erase_if(lines, [&](const std::string& line) {
            return line.starts_with("version") || line.starts_with("COMM=ID3v1 Comment") ||
                   std::any_of(set.begin(), set.end(),
                               [&](const auto& field) { return line.starts_with(field.first); });
        });
        return lines;
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(demos[i]);
        const std::vector<std::string> lines = MutagenLines(files[i]);
        for (const auto& [frame, text] : set) {
            const bool found =
                std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
                    return frame == "COMM" ? line.starts_with("COMM=") && line.ends_with("=" + text)
                                           : line == frame + "=" + text;
                });
            EXPECT_TRUE(found) << frame << " " << text << " not read:\n"
                               << testing::PrintToString(lines);
        }
        EXPECT_EQ(kept(lines), kept(MutagenLines(kDemo + "/" + demos[i])));
    }

    const std::string kino = Copy("02 Kino.mp3", "kino.mp3");
    const ProgramRun unicode = RunTool({"--to-unicode", kino});
    ASSERT_EQ(unicode.status, 0) << unicode.err;
    const std::vector<std::string> lines = MutagenLines(kino);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("COMM=") && line.ends_with("=Демонстрация");
    })) << testing::PrintToString(lines);
    EXPECT_EQ(kept(lines), kept(MutagenLines(kDemo + "/02 Kino.mp3")));
}

// A journal entry left open by a write that a kill cut: the next command of the tool, whatever
// it is, puts the old bytes back first and says so.
TEST_F(InfoToolTags, PutsBackACutWriteAtStart) {
    const std::string kino = Copy("02 Kino.mp3", "kino.mp3");
    const Bytes before = ReadBytes(kino);
    const Bytes old(before.begin(), before.begin() + 16);
    const Bytes cut(16, 0x55);
    // Dropped unclosed, as a kill leaves it.
    ASSERT_TRUE(TTagJournalEntry::Open(
        ProgramDataFolder(), kino, static_cast<std::int64_t>(before.size()), {{{0, old, cut}}}));
    {
        std::fstream out(kino, std::ios::binary | std::ios::in | std::ios::out);
        out.write(reinterpret_cast<const char*>(cut.data()), 16);
    }
    const ProgramRun run = RunTool({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("The tags of \"" + kino + "\" are put back"), std::string::npos)
        << run.err;
    EXPECT_EQ(ReadBytes(kino), before);
    EXPECT_EQ(RunTool({"--version"}).err, "");  // settled once
}

}  // namespace
}  // namespace mp3skelno
