#include "command_line.h"

#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <memory>

#include "left_over_arguments.h"
#include "metadata/file_uri.h"
#include "metadata/terminal_text.h"

namespace mp3skelno {
namespace {

// One parser for parsing and for the help text, so that an option added here shows in both.
std::unique_ptr<CLI::App> MakeParser(TCommandLine& into) {
    auto app = std::make_unique<CLI::App>(
        "Browses and plays an MP3 collection.\n"
        "Each FILE is shown as \"Открыть ...\" shows it: the last one stays shown, and plays\n"
        "when the window plays on selection. Each DIR is searched for MP3 files, which are added\n"
        "to the collection. When the program already runs in this session, the files and\n"
        "folders go to its window and this start ends.",
        "mp3skelno");
    app->set_help_flag();  // answered by main, without exiting from inside the parser
    app->add_flag("-h,--help", into.Help, "Print this text and exit");
    app->add_flag("--version", into.Version, "Print the version and exit");
    app->add_option("--collection", into.Collection,
                    "Use the stored collection FILE instead of the user's own")
        ->option_text("FILE");
    // Named for the help only: the paths are what CLI11 leaves over, each exactly as given.
    app->add_option(
           "FILE|DIR...", [](const CLI::results_t&) { return true; },
           "MP3 files and folders to open")
        ->expected(0)
        ->type_name("");
    app->footer(
        "Exit status: 0 when the window was closed, or the files went to the running window.\n"
        "A path that does not exist or an unknown option is reported on standard error; the\n"
        "window starts all the same.");
    // Unknown options are reported, not fatal: the window still starts with the rest.
    app->allow_extras();
    return app;
}

}  // namespace

TCommandLine ParseCommandLine(int argc, const char* const* argv) {
    TCommandLine result;
    const std::unique_ptr<CLI::App> parser = MakeParser(result);
    try {
        parser->parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        result.Errors.push_back(TerminalText(e.what()));
        return result;
    }
    TLeftOverArguments left_over = SortLeftOverArguments(parser->remaining());
    result.Paths = std::move(left_over.Paths);
    for (const std::string& unknown : left_over.UnknownOptions) {
        result.Errors.push_back("unknown option " + TerminalText(unknown));
    }
    return result;
}

std::string CommandLineHelp() {
    TCommandLine unused;
    return MakeParser(unused)->help();
}

std::string VersionText() {
    return "mp3skelno " MP3SKELNO_VERSION "\n";
}

std::vector<std::string> ExistingAbsolutePaths(const std::vector<std::string>& paths,
                                               const std::string& working_directory,
                                               std::vector<std::string>& errors) {
    std::vector<std::string> existing;
    for (const std::string& path : paths) {
        std::string absolute = path;
        if (path.empty() || path.front() != '/') {
            absolute = working_directory;
            if (absolute.empty() || absolute.back() != '/') {
                absolute.push_back('/');
            }
            absolute += path;
        }
        struct stat st;
        if (path.empty() || PathTooLong(absolute) || stat(absolute.c_str(), &st) != 0) {
            const int error = path.empty() ? ENOENT : PathTooLong(absolute) ? ENAMETOOLONG : errno;
            // Both ends of a path of megabytes say which it was; the whole would flood the
            // terminal.
            constexpr std::size_t kShownEnd = 120;
            const std::string shown =
                path.size() <= 3 * kShownEnd
                    ? path
                    : path.substr(0, kShownEnd) + "..." + path.substr(path.size() - kShownEnd);
            errors.push_back(TerminalText(shown) + ": " + std::strerror(error));
            continue;
        }
        existing.push_back(std::move(absolute));
    }
    return existing;
}

}  // namespace mp3skelno
