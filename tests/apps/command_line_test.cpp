// The window program's command line, parsed without starting a window.
#include "command_line.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <cstdlib>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace mp3skelno {
namespace {

// Checks the argument parser, the help and version texts and the step that makes typed paths
// absolute, all by direct calls in this process. The parsing tests go through Parse, which puts a
// program name at index 0 as a real argv has it. It collects the pointers only after that insert,
// because inserting can move the strings and leave earlier pointers dangling. The strings die when
// Parse returns, so the parsed result must own its text. The path test builds its own scratch
// folder, and main redirects the XDG directories before any test runs.
TCommandLine Parse(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "mp3skelno");
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLine, KeepsPathsInOrderAndReportsEachBadOptionWithoutLosingThem) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::string> paths;
        std::size_t errors;
        bool help = false;
        bool version = false;
    };
    // Errors are compared by count alone: "--x" and "--y=1" in one call must give 2, with a.mp3
    // still kept as a path. In the "--" row, "--help" has to arrive as a path while Help stays
    // false.
    const Case cases[] = {
        {"nothing", {}, {}, 0},
        {"files and folders", {"a.mp3", "/music", "b c.mp3"}, {"a.mp3", "/music", "b c.mp3"}, 0},
        {"name not UTF-8", {"\xc3\xf0\xf3.mp3"}, {"\xc3\xf0\xf3.mp3"}, 0},
        // CLI11 reads "[a,b]" as a list of two; a folder may well be named so.
        {"names in brackets", {"[Live]", "[a,b]", "x"}, {"[Live]", "[a,b]", "x"}, 0},
        {"unknown long option", {"a.mp3", "--shuffle", "b.mp3"}, {"a.mp3", "b.mp3"}, 1},
        {"unknown short option", {"-z", "a.mp3"}, {"a.mp3"}, 1},
        {"two unknown", {"--x", "--y=1", "a.mp3"}, {"a.mp3"}, 2},
        {"dash names after --", {"--", "-intro.mp3", "--help"}, {"-intro.mp3", "--help"}, 0},
        {"help", {"--help", "a.mp3"}, {"a.mp3"}, 0, true},
        {"short help", {"-h"}, {}, 0, true},
        {"version", {"--version"}, {}, 0, false, true},
    };
    for (const Case& c : cases) {
        const TCommandLine line = Parse(c.arguments);
        EXPECT_EQ(line.Paths, c.paths) << c.name;
        EXPECT_EQ(line.Errors.size(), c.errors) << c.name;
        EXPECT_EQ(line.Help, c.help) << c.name;
        EXPECT_EQ(line.Version, c.version) << c.name;
    }
}

TEST(CommandLine, AnUnknownOptionIsNamedOnATerminalSafeLine) {
    const TCommandLine line = Parse({"--bad\x1b[2Jname"});
    // Stops the test here on a wrong count, since the lines below index Errors[0].
    ASSERT_EQ(line.Errors.size(), 1u);
    EXPECT_NE(line.Errors[0].find("unknown option --bad"), std::string::npos) << line.Errors[0];
    EXPECT_EQ(line.Errors[0].find('\x1b'), std::string::npos);
}

TEST(CommandLine, HelpNamesEveryOptionAndVersionTheProgram) {
    const std::string help = CommandLineHelp();
    for (const char* option : {"--help", "--version", "FILE|DIR", "Exit status"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option << "\n" << help;
    }
    // rfind with position 0 can match only at the very start, so this tests a prefix.
    EXPECT_EQ(VersionText().rfind("mp3skelno ", 0), 0u);
    EXPECT_EQ(VersionText().back(), '\n');
}

TEST(CommandLine, PathsBecomeAbsoluteAndMissingOnesAreReportedOneLineEach) {
    test::ScratchDir dir;
    dir.MakeDir("music");
    const std::string file = dir / "music/a.mp3";
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);

    std::vector<std::string> errors;
    // Three of the six exist. The same file given relatively and absolutely comes back twice, so
    // duplicates are kept, and results and errors each follow the order of the arguments.
    const std::vector<std::string> paths = ExistingAbsolutePaths(
        {"music", "music/a.mp3", "gone.mp3", file, "", "music/a.mp3/below"}, dir.path(), errors);
    EXPECT_EQ(paths, (std::vector<std::string>{dir / "music", dir / "music/a.mp3", file}));
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0].rfind("gone.mp3: ", 0), 0u) << errors[0];
    // The empty argument is reported under its empty name, so its line begins with the separator.
    EXPECT_EQ(errors[1].rfind(": ", 0), 0u) << errors[1];
    EXPECT_EQ(errors[2].rfind("music/a.mp3/below: ", 0), 0u) << errors[2];
    // A path of megabytes is refused before any system call, in a line of both its ends.
    errors.clear();
    EXPECT_TRUE(ExistingAbsolutePaths({std::string(4 << 20, 'a')}, dir.path(), errors).empty());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_LT(errors[0].size(), 400u);
    EXPECT_NE(errors[0].find(std::strerror(ENAMETOOLONG)), std::string::npos) << errors[0];
    // A working directory given with its slash is not doubled.
    errors.clear();
    EXPECT_EQ(ExistingAbsolutePaths({"music"}, dir.path() + "/", errors),
              std::vector<std::string>{dir / "music"});
}

}  // namespace
}  // namespace mp3skelno

int main(int argc, char** argv) {
    // Parsing reads no settings; kept to the scratch all the same, as every test program is.
    const mp3skelno::test::ScratchDir home;
    // The final 1 replaces a value inherited from the environment.
    setenv("XDG_DATA_HOME", home.MakeDir("data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", home.MakeDir("config").c_str(), 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
