// mp3skelno-info's command line as a user types it: each refusal's one line and exit status, the
// options that still work beside a fault, and a help that names what the manual pages name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "scratch_dir.h"

namespace mp3skelno {
namespace {

using test::ProgramRun;
using test::ScratchDir;

// Runs the info tool with many argument lists and compares its exit status, standard output and
// standard error with what its command line promises. One test walks a table of misuses, a second
// covers similar-looking lines that must be accepted, and a third holds the help text against two
// manual pages. The statuses separate the outcomes: 2 for a refused command line, 1 for a file
// that could not be opened, 0 for success. The tests share no state beyond these constants and the
// demo folder, which they use as input.
const std::string kDemo = MP3SKELNO_DEMO_DIR;
// Strings at namespace scope are initialised in the order they are written within one source file,
// so this must stay below kDemo.
const std::string kKino = kDemo + "/02 Kino.mp3";
// Compared as a whole line, so the actions must stand here in the same order and punctuation as
// the tool prints them.
const std::string kOneAction =
    "--collection takes one of --add, --remove, --refresh, --tree, --queue, --playlists, "
    "--import, --export, --clear, --set, --to-unicode, --undo";
const std::string kPages =
    "UTF-8, WINDOWS-1251, KOI8-R, KOI8-U, CP866, ISO-8859-5, MAC-CYRILLIC, WINDOWS-1252";

ProgramRun RunTool(const std::vector<std::string>& arguments) {
    return test::RunProgram(MP3SKELNO_INFO_TOOL, arguments);
}

// Keeps the newline. Text without one gives an empty string, because npos + 1 wraps round to 0, so
// an error line that is not ended fails the comparison in the misuse test.
std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n') + 1);
}

// Each misuse exits 2 with its own line first, prints nothing on standard output and touches no
// collection; the help follows, except after an unknown code page, where the names are what the
// user lacks. The first fault on the command line is the one named.
TEST(InfoToolOptions, EachMisuseIsOneLineAndExit2) {
    ScratchDir dir;
    // Only a name: nothing here creates the file, so its later presence would mean that a refused
    // command had opened a collection.
    const std::string file = dir / "c.sqlite";
    // Faults found while reading the arguments are named in typed order: "--encoding EBCDIC
    // --frobnicate" complains of the code page, the reverse of the option. Options that do not fit
    // together follow an order of their own: "--collection FILE --sorted --prune" is refused over
    // --prune, although --sorted comes first. A new row should hold one fault unless it is meant
    // to pin such an order.
    const struct {
        std::vector<std::string> arguments;
        std::string line;
        // False where the error line must be the whole of standard error: an unknown code page, a
        // --to file with another extension, and a --set whose field is unknown or lacks its "=".
        bool help = true;
    } cases[] = {
        {{}, "no files given"},
        {{"--json"}, "no files given"},
        {{"--frobnicate", kKino}, "unknown option --frobnicate"},
        {{"-x", kKino}, "unknown option -x"},
        {{"---x", kKino}, "unknown option ---x"},
        {{kKino, "-- x", "--", "y"}, "unknown option -- x"},
        {{kKino, "--help", "--bad"}, "unknown option --bad"},
        {{"--filter"}, "--filter takes a query"},
        {{"--tree", kDemo, "--filter"}, "--filter takes a query"},
        {{"--encoding"}, "--encoding takes a code page"},
        {{"--collection"}, "--collection takes a file"},
        {{"--collection", file, "--remove"}, "--remove takes a directory"},
        {{"--help", "--encoding", "EBCDIC"},
         "unknown code page EBCDIC; the known: " + kPages,
         false},
        {{"--encoding", "", kKino}, "unknown code page ; the known: " + kPages, false},
        {{"--encoding", "EBCDIC", "--encoding", "UTF-8", kKino},
         "unknown code page EBCDIC; the known: " + kPages,
         false},
        {{"--encoding", "EBCDIC", "--frobnicate"},
         "unknown code page EBCDIC; the known: " + kPages,
         false},
        {{"--frobnicate", "--encoding", "EBCDIC"}, "unknown option --frobnicate"},
        {{"--frobnicate", "--filter"}, "unknown option --frobnicate"},
        {{"--tree"}, "--tree takes one directory"},
        {{"--tree", kDemo, kDemo}, "--tree takes one directory"},
        {{"--sorted", kKino}, "--sorted goes with --tree"},
        {{"--filter", "x", kKino}, "--filter goes with --tree"},
        {{"--album-artist", kKino}, "--album-artist goes with --tree"},
        {{"--collection", file, "--performer-albums"}, "--performer-albums goes with --tree"},
        {{"--prune", kDemo}, "--prune goes with --refresh"},
        {{"--add", kDemo},
         "--add, --remove, --refresh, --queue and --clear work on a --collection"},
        {{"--remove", kDemo},
         "--add, --remove, --refresh, --queue and --clear work on a --collection"},
        {{"--refresh"}, "--add, --remove, --refresh, --queue and --clear work on a --collection"},
        {{"--json", "--clear"},
         "--add, --remove, --refresh, --queue and --clear work on a --collection"},
        {{"--collection", file}, kOneAction},
        {{"--collection", file, "--json"}, kOneAction},
        {{"--collection", file, "--tree", "--clear"}, kOneAction},
        {{"--collection", file, "--add", "--refresh", kDemo}, kOneAction},
        {{"--json", "--queue"},
         "--add, --remove, --refresh, --queue and --clear work on a --collection"},
        {{"--collection", file, "--queue", "--tree"}, kOneAction},
        {{"--collection", file, "--queue", kDemo}, "too many arguments"},
        {{"--collection", file, "--queue", "--sorted"}, "--sorted goes with --tree"},
        {{"--collection", file, "--add"}, "--add takes directories"},
        {{"--playlists"}, "--playlists, --import and --export work on a --collection"},
        {{"--import", "a.m3u"}, "--playlists, --import and --export work on a --collection"},
        {{"--export", "x", "--to", "a.m3u8"},
         "--playlists, --import and --export work on a --collection"},
        {{"--collection", file, "--import"}, "--import takes a playlist file"},
        {{"--collection", file, "--export"}, "--export takes a playlist's name"},
        {{"--collection", file, "--export", "x", "--to"}, "--to takes a file"},
        {{"--collection", file, "--export", "x"}, "--export takes --to FILE"},
        {{"--collection", file, "--playlists", "--to", "a.m3u8"}, "--to goes with --export"},
        {{"--collection", file, "--playlists", "--import", "a.m3u"}, kOneAction},
        {{"--collection", file, "--playlists", kDemo}, "too many arguments"},
        {{"--collection", file, "--import", "a.m3u", "b.m3u"}, "too many arguments"},
        {{"--collection", file, "--export", "x", "--to", "a.m3u"},
         "--to takes a .m3u8 or .xspf file",
         false},
        {{"--collection", file, "--export", "x", "--to", "a"},
         "--to takes a .m3u8 or .xspf file",
         false},
        {{"--playlist", "a.m3u", "--playlists"},
         "--playlist takes no other action and no other file; --json only"},
        {{"--collection", file, "--refresh", kDemo}, "too many arguments"},
        {{"--collection", file, "--tree", kDemo}, "too many arguments"},
        {{"--collection", file, "--remove", kDemo, kDemo}, "too many arguments"},
        {{"--collection", file, "--clear", "x"}, "too many arguments"},
        {{"--collection", file, "--sorted"}, "--sorted goes with --tree"},
        {{"--collection", file, "--filter", "x"}, "--filter goes with --tree"},
        {{"--collection", file, "--tree", "--prune"}, "--prune goes with --refresh"},
        {{"--collection", file, "--sorted", "--prune"}, "--prune goes with --refresh"},
        {{"--collection", file, "--tree", "--encoding", "KOI8-R"},
         "--encoding goes with files, --tree DIR, --add or --refresh"},
        {{"--set", "bogus=1", kKino},
         "--set takes FIELD=TEXT, FIELD one of: title, artist, album, album_artist, year, "
         "track, disc, genre, comment",
         false},
        {{"--set", "title", kKino},
         "--set takes FIELD=TEXT, FIELD one of: title, artist, album, album_artist, year, "
         "track, disc, genre, comment",
         false},
        {{"--set"}, "--set takes FIELD=TEXT"},
        {{"--set", "title=x"}, "no files given"},
        {{"--set", "title=x", "--to-unicode", kKino},
         "--set, --to-unicode and --undo go one at a time"},
        {{"--undo", kKino}, "--undo works on a --collection"},
        {{"--dry-run", kKino}, "--dry-run and --id3v2-version go with --set or --to-unicode"},
        {{"--id3v2-version", "5", "--set", "title=x", kKino}, "--id3v2-version takes 3 or 4"},
        {{"--collection", file, "--add", "--set", "title=x", kKino},
         "--set, --to-unicode and --undo take no other action"},
        {{"--set", "title=x", "--sorted", kKino},
         "--set, --to-unicode and --undo take no other action"},
        {{"--set", "title=x", "--encoding", "KOI8-R", kKino},
         "--encoding goes with --to-unicode among the tag changes"},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& argument : c.arguments) {
            // The quotes keep an empty argument and one with a space, such as "-- x", visible in a
            // failure message.
            shown += " '" + argument + "'";
        }
        const ProgramRun run = RunTool(c.arguments);
        EXPECT_EQ(run.status, 2) << shown;
        EXPECT_EQ(run.out, "") << shown;
        EXPECT_EQ(FirstLine(run.err), "mp3skelno-info: " + c.line + "\n") << shown;
        if (c.help) {
            EXPECT_NE(run.err.find("Usage: mp3skelno-info"), std::string::npos) << shown;
        } else {
            // Equal only if nothing follows the first newline, which rules out both the help and a
            // second error line.
            EXPECT_EQ(run.err, FirstLine(run.err)) << shown;
        }
        // Checked inside the loop so that the first failure names the case that made the file. All
        // the rows share the path, so a file left behind would fail the later rows as well.
        EXPECT_FALSE(std::filesystem::exists(file)) << shown;
    }
}

// What the parser must not take for a fault: --help and --version before the options are
// checked together, an option's value that looks like an option, the end of the options, the
// last of a repeated value.
TEST(InfoToolOptions, ValuesHelpAndTheEndOfTheOptionsAreReadAsBefore) {
    // Without --help this line would be refused, as --tree lacks its directory and --prune its
    // --refresh. Help comes before those checks but not before reading the arguments, which is why
    // "--help" followed by "--bad" is still a misuse in the table above.
    const ProgramRun help = RunTool({"--help", "--tree", "--prune"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out, RunTool({"-h"}).out);
    // Help wins over version even when it is typed second.
    EXPECT_EQ(RunTool({"--version", "--help"}).out, help.out);
    // "--json" alone is refused for want of files, so --version too must be answered before that
    // check.
    EXPECT_EQ(RunTool({"--version", "--json"}).out.rfind("mp3skelno-info ", 0), 0u);

    // "--json" is the query, so no track matches and only the fixed nodes are printed.
    const ProgramRun query = RunTool({"--filter", "--json", "--tree", kDemo});
    EXPECT_EQ(query.status, 0) << query.err;
    EXPECT_EQ(query.out, "Альбомы\nИспольнители и группы\n");

    // Had the first query been kept, the output would hold only the fixed nodes and no "Кино". The
    // last value wins only among valid ones: in the misuse table a bad code page is refused
    // although a good one follows it.
    const ProgramRun last = RunTool({"--filter", "nothing", "--filter", "Кино", "--tree", kDemo});
    EXPECT_EQ(last.status, 0) << last.err;
    EXPECT_NE(last.out.find("Кино"), std::string::npos) << last.out;

    // Each of these could be mistaken for something other than a file: an option, a second end
    // marker, a lone dash, a bracketed list. Status 1 instead of 2 shows that the argument was
    // accepted as a name and only the opening failed. The names are relative, so the working
    // directory must not hold entries called this.
    for (const std::string& name :
         {std::string("--json"), std::string("--"), std::string("-"), std::string("[a,b]")}) {
        const ProgramRun file = RunTool({"--", name});
        EXPECT_EQ(file.status, 1) << name;
        EXPECT_EQ(file.err,
                  "mp3skelno-info: Cannot open file \"" + name + "\". No such file or directory\n");
    }
    // The first file is read and the second, named "--json", cannot be opened, hence status 1. A
    // brace in the output would mean that the word had switched the report to JSON.
    const ProgramRun after = RunTool({kKino, "--", "--json"});
    EXPECT_EQ(after.status, 1);
    EXPECT_EQ(after.out.find('{'), std::string::npos) << "--json after -- is a file";
}

// The help is made from the options themselves; the manual pages are written by hand, so they
// are held to it: the same options in the help and in both pages.
TEST(InfoToolOptions, HelpAndManualPagesNameTheSameOptions) {
    const ProgramRun help = RunTool({"--help"});
    ASSERT_EQ(help.status, 0);
    std::set<std::string> in_help;
    std::istringstream lines(help.out);
    // Anchored to the two-space indent, so an option mentioned inside a description is not
    // counted. For a line starting "  -h,--help" the group captures "--help", leaving the short
    // form out.
    const std::regex option_line(R"(^  (?:-h,)?(--[a-z]+(?:-[a-z]+)*))");
    for (std::string line; std::getline(lines, line);) {
        if (std::smatch match; std::regex_search(line, match, option_line)) {
            in_help.insert(match[1]);
        }
    }
    // A changed help layout that the pattern no longer matches shows up here as a wrong count.
    // Adding or removing an option means changing this number along with both pages.
    EXPECT_EQ(in_help.size(), 26u) << help.out;
    for (const char* page : {"man/mp3skelno-info.1", "man/ru/mp3skelno-info.1"}) {
        std::ifstream in(std::string(MP3SKELNO_SOURCE_DIR) + "/" + page);
        ASSERT_TRUE(in) << page;
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        std::set<std::string> in_page;
        // Matches the escaped spelling only, anywhere in the page, so an option written with plain
        // hyphens is not found. For "\-\-dry\-run" the group holds "dry\-run", and removing the
        // backslash below gives "--dry-run".
        const std::regex option(R"(\\-\\-([a-z]+(?:\\-[a-z]+)*))");
        // The iterator refers to both text and option without copying them, so both must be named
        // variables that outlive the loop.
        for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
             it != std::sregex_iterator(); ++it) {
            // A hyphen in a page is written "\-".
            in_page.insert("--" + std::regex_replace((*it)[1].str(), std::regex(R"(\\)"), ""));
        }
        // Equality works both ways: an option absent from a page fails, and so does one that a
        // page mentions but the help lacks. Being sets, they ignore order and repeated mentions.
        EXPECT_EQ(in_page, in_help) << page;
    }
}

}  // namespace
}  // namespace mp3skelno
