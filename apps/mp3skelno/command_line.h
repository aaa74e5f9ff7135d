#pragma once

#include <string>
#include <vector>

namespace mp3skelno {

// What the window program was asked on its command line: `mp3skelno [OPTION]... [FILE|DIR]...`.
// main reads it twice: once before the application object exists, so that --help and --version
// need no display, and once after Qt has taken its own options (-platform, -style) out of argv.
struct TCommandLine {
    bool Help = false;
    bool Version = false;
    // --collection FILE: the stored collection to use instead of the user's own; empty for that.
    std::string Collection;
    // Files and folders in the order given, as the file system's bytes.
    std::vector<std::string> Paths;
    // One line each (unknown options, options used wrongly), without the program's name.
    std::vector<std::string> Errors;
};

TCommandLine ParseCommandLine(int argc, const char* const* argv);

// The --help text, ending with a line break.
std::string CommandLineHelp();

// "mp3skelno VERSION", ending with a line break.
std::string VersionText();

// Each path made absolute against `working_directory`, for a window that runs elsewhere. Paths
// that do not exist are left out and each gives one line in `errors`.
std::vector<std::string> ExistingAbsolutePaths(const std::vector<std::string>& paths,
                                               const std::string& working_directory,
                                               std::vector<std::string>& errors);

}  // namespace mp3skelno
