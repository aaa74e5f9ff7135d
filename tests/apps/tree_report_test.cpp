// mp3skelno-info --tree: the collection of a directory as text and JSON, and the tool as a
// user runs it on the demo folder.
#include "tree_report.h"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "metadata/mp3_tag.h"
#include "temp_tree.h"

namespace mp3skelno {
namespace {

using test::ScratchDir;
using testing::Id3v1File;
using testing::WriteFile;

TEST(TreeReport, PrintsTheTreeAsIndentedLinesAndAsJson) {
    ScratchDir dir;
    WriteFile(dir / "a.mp3", Id3v1File("Say \"hi\"", "Band", "First"));
    WriteFile(dir / "sub/b.mp3", Id3v1File("\x1B[2JRed\nLine", "", "First"));
    WriteFile(dir / "notes.txt", Id3v1File("Not music", "Band", "First"));
    TCollection collection;
    FillTreeFromDirectory(dir.path(), collection);

    const std::string text = FormatTreeText(collection.Tree());
    const std::string a_then_b = "    Say \"hi\"\n    \uFFFD[2JRed\uFFFDLine\n";
    const std::string b_then_a = "    \uFFFD[2JRed\uFFFDLine\n    Say \"hi\"\n";
    const std::string performers =
        "Испольнители и группы\n  Неисвестные\n    \uFFFD[2JRed\uFFFDLine\n  Band\n"
        "    Say \"hi\"\n";
    // The two files come in the file system's order.
    EXPECT_TRUE(text == "Альбомы\n  Неивестные\n  First\n" + a_then_b + performers ||
                text == "Альбомы\n  Неивестные\n  First\n" + b_then_a + performers)
        << text;

    TCollection one;
    ScratchDir single;
    WriteFile(single / "x.mp3", Id3v1File("T", "P", ""));
    FillTreeFromDirectory(single.path(), one);
    const std::string json = FormatTreeJson(one.Tree());
    EXPECT_EQ(json,
              "[{\"text\": \"Альбомы\", \"children\": [{\"text\": \"Неивестные\", \"children\": "
              "[{\"text\": \"T\", \"path\": \"" +
                  single.path() +
                  "/x.mp3\", \"children\": []}]}]}, {\"text\": \"Испольнители и группы\", "
                  "\"children\": [{\"text\": \"Неисвестные\", \"children\": []}, {\"text\": "
                  "\"P\", \"children\": [{\"text\": \"T\", \"path\": \"" +
                  single.path() + "/x.mp3\", \"children\": []}]}]}]");
    // The window's folder branch, kept in a file the two share, is not the tool's to print.
    one.SetShowsFolders(true);
    EXPECT_EQ(FormatTreeJson(one.Tree()), json);
}

TEST(TreeReport, ALargeTreeGoesOutInBlocksThatJoinIntoTheWholeTree) {
    std::vector<TTrackEntry> tracks;
    for (int i = 0; i < 3000; ++i) {
        const std::string n = std::to_string(i);
        tracks.emplace_back("/m/" + n + ".mp3", "Title number " + n,
                            "Performer " + std::to_string(i % 40),
                            "Album " + std::to_string(i % 70), "1999", "");
    }
    TCollectionTree tree;
    tree.FillFromTracks(tracks);
    for (const bool json : {false, true}) {
        std::vector<std::size_t> blocks;
        std::string whole;
        const TTextSink sink = [&](std::string_view block) {
            blocks.push_back(block.size());
            whole += block;
        };
        json ? WriteTreeJson(tree, false, "", sink) : WriteTreeText(tree, false, "", sink);
        // Never the whole text at once, and no node cut or lost at a block's edge.
        EXPECT_GT(blocks.size(), 2U) << json;
        EXPECT_LT(*std::max_element(blocks.begin(), blocks.end()), 70U * 1024) << json;
        EXPECT_EQ(whole, (json ? FormatTreeJson(tree) + "\n" : FormatTreeText(tree)));
        if (!json) {
            // Two roots, their unknown nodes, 70 albums, 40 performers, every track twice.
            EXPECT_EQ(std::count(whole.begin(), whole.end(), '\n'), 2 + 2 + 70 + 40 + 6000);
            EXPECT_TRUE(whole.ends_with("    Title number 2999\n"));
        } else {
            EXPECT_EQ(whole.front(), '[');
            EXPECT_TRUE(whole.ends_with("}]}]}]\n")) << whole.substr(whole.size() - 40);
        }
    }
}

TEST(TreeReport, DirectoryErrorNamesWhatCannotBeRead) {
    ScratchDir dir;
    WriteFile(dir / "file.mp3", "x");
    EXPECT_EQ(DirectoryError(dir.path()), "");
    EXPECT_EQ(DirectoryError(dir / "missing"),
              "Cannot read directory \"" + (dir / "missing") + "\". No such file or directory");
    EXPECT_EQ(DirectoryError(dir / "file.mp3"),
              "Cannot read directory \"" + (dir / "file.mp3") + "\". Not a directory");
}

struct ToolRun {
    int status = -1;
    std::string out;
};

ToolRun RunTool(const std::string& arguments) {
    const std::string command =
        std::string("'") + MP3SKELNO_INFO_TOOL + "' " + arguments + " 2>/dev/null";
    ToolRun run;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        run.out.append(buffer, got);
    }
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

const std::string kDemo = MP3SKELNO_DEMO_DIR;

// The --tree text as section, group and the sorted members of each group: the order within a
// group follows the file system, which differs between machines; the groups and members do not.
using TreeGroups = std::map<std::string, std::map<std::string, std::vector<std::string>>>;

TreeGroups GroupsOf(const std::string& text) {
    TreeGroups groups;
    std::string section;
    std::string group;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = text.substr(start, end - start);
        if (line.rfind("    ", 0) == 0) {
            groups[section][group].push_back(line.substr(4));
        } else if (line.rfind("  ", 0) == 0) {
            group = line.substr(2);
            groups[section][group];
        } else {
            section = line;
        }
    }
    for (auto& [name, section_groups] : groups) {
        for (auto& [key, members] : section_groups) {
            std::sort(members.begin(), members.end());
        }
    }
    return groups;
}

TEST(InfoToolTree, GroupsTheDemoFolder) {
    const ToolRun run = RunTool("--tree '" + kDemo + "'");
    EXPECT_EQ(run.status, 0);
    // Groups and titles are the merged texts: an ID3v2 text where the tag has one (whole, past 30
    // bytes), the ID3v1 text where it has none (the album of "08"; in its own code page in "09" to
    // "11"), the file name without either.
    const std::vector<std::string> demo_tones = {"Low rate", "Sine 440",
                                                 "Très longue chanson d’été — version intégrale",
                                                 "Zwölf Töne, Takt 2.2"};
    const TreeGroups expected = {
        {"Альбомы",
         {{"Неивестные", {}},
          {"Unknown", {"04 Layer II"}},
          {"Demo Tones", demo_tones},
          {"Демо", {"Кино"}},
          {"Демо-записи", {"Песня без слов"}},
          {"ID3v1 Album", {"Two Tags: the ID3v2 title"}},
          {"Разлука", {"Скованные одной цепью"}},
          {"Звезда по имени Солнце", {"Звезда по имени Солнце"}},
          {"Mon amie la rose", {"Déjà vu à Paris"}}}},
        {"Испольнители и группы",
         {{"Неисвестные", {}},
          {"Unknown", {"04 Layer II"}},
          {"Skelno Test Tones", demo_tones},
          {"Группа", {"Кино"}},
          {"Тестовый ансамбль", {"Песня без слов"}},
          {"ID3v2 Performer", {"Two Tags: the ID3v2 title"}},
          {"Наутилус Помпилиус", {"Скованные одной цепью"}},
          {"Кино", {"Звезда по имени Солнце"}},
          {"Françoise Hardy", {"Déjà vu à Paris"}}}},
    };
    EXPECT_EQ(GroupsOf(run.out), expected) << run.out;
    // The fixed unknown node of each section comes first, then the Unknown group.
    for (const char* head :
         {"Альбомы\n  Неивестные\n  Unknown\n    04 Layer II\n",
          "Испольнители и группы\n  Неисвестные\n  Unknown\n    04 Layer II\n"}) {
        EXPECT_NE(run.out.find(head), std::string::npos) << head;
    }
}

// Only the matching tracks with their groups, in both branches; the branch roots stay.
TEST(InfoToolTree, FilterKeepsTheMatchingTracksWithTheirGroups) {
    struct Case {
        const char* query;
        TreeGroups expected;
    };
    const std::vector<std::string> kino = {"Звезда по имени Солнце"};
    const Case cases[] = {
        // Case, ё as е and a field of its own: the album "Звезда по имени Солнце" by "Кино".
        {"'КИНО звёзда'",
         {{"Альбомы", {{"Звезда по имени Солнце", kino}}},
          {"Испольнители и группы", {{"Кино", kino}}}}},
        {"'исполнитель:кино'",
         {{"Альбомы", {{"Звезда по имени Солнце", kino}}},
          {"Испольнители и группы", {{"Кино", kino}}}}},
        // An accent matches its plain letter; the title alone.
        {"'title:deja'",
         {{"Альбомы", {{"Mon amie la rose", {"Déjà vu à Paris"}}}},
          {"Испольнители и группы", {{"Françoise Hardy", {"Déjà vu à Paris"}}}}}},
    };
    for (const Case& c : cases) {
        const ToolRun run = RunTool("--tree '" + kDemo + "' --filter " + c.query);
        EXPECT_EQ(run.status, 0) << c.query;
        EXPECT_EQ(GroupsOf(run.out), c.expected) << c.query << "\n" << run.out;
    }
    EXPECT_EQ(RunTool("--tree '" + kDemo + "' --filter nothing-like-this").out,
              "Альбомы\nИспольнители и группы\n");
    const ToolRun json = RunTool("--tree '" + kDemo + "' --sorted --json --filter 'год:1980-1990'");
    EXPECT_EQ(json.status, 0);
    EXPECT_NE(json.out.find("Кино"), std::string::npos) << json.out;
    EXPECT_EQ(json.out.find("Sine 440"), std::string::npos) << json.out;
    EXPECT_EQ(RunTool("--filter x '" + kDemo + "'").status, 2);  // only with --tree
}

TEST(InfoToolTree, UsageAndDirectoryErrors) {
    EXPECT_EQ(RunTool("--tree").status, 2);
    EXPECT_EQ(RunTool("--tree a b").status, 2);
    const ToolRun missing = RunTool("--tree /nonexistent/dir");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
}

TEST(InfoTool, ADirectoryStandsForTheMp3FilesBelowItInSearchOrder) {
    TStringList expected;
    FindFiles(kDemo, "*.mp3", expected, true);
    ASSERT_EQ(expected.size(), 11u);
    const ToolRun run = RunTool("--json '" + kDemo + "'");
    EXPECT_EQ(run.status, 0);
    std::size_t at = 0;
    for (const std::string& path : expected) {
        at = run.out.find("{\"path\": \"" + path + "\", \"tag\"", at);
        EXPECT_NE(at, std::string::npos) << path;
    }
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 11);
}

}  // namespace
}  // namespace mp3skelno
