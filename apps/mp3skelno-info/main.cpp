// mp3skelno-info: prints the ID3v1 tag and the playing time of MP3 files, as readable lines or
// as one JSON object a line. Exit status 0, 1 when a file's length could not be read, 2 for a
// usage error.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "file_report.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: mp3skelno-info [--json] FILE...\n"
    "Prints each MP3 file's ID3v1 tag and playing time.\n"
    "\n"
    "  --json    one JSON object a line instead of readable lines\n"
    "  --help    this text\n"
    "  --        ends the options; every argument after it is a file\n"
    "\n"
    "Exit status: 0 when every file was read, 1 when a file's length could not be read,\n"
    "2 for a usage error.\n";

struct Options {
    bool json = false;
    bool help = false;
    std::vector<std::string> files;
    std::string error;  // a usage error, empty when the arguments are good
};

Options ParseArguments(int argc, char** argv) {
    Options options;
    bool files_only = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (files_only || argument.size() < 2 || argument[0] != '-') {
            options.files.emplace_back(argument);
        } else if (argument == "--") {
            files_only = true;
        } else if (argument == "--json") {
            options.json = true;
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else {
            options.error = "unknown option " + std::string(argument);
            return options;
        }
    }
    if (!options.help && options.files.empty()) {
        options.error = "no files given";
    }
    return options;
}

void Write(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseArguments(argc, argv);
    if (!options.error.empty()) {
        Write(stderr, "mp3skelno-info: " + options.error + "\n");
        Write(stderr, kUsage);
        return 2;
    }
    if (options.help) {
        Write(stdout, kUsage);
        return 0;
    }
    int status = 0;
    bool first = true;
    for (const std::string& path : options.files) {
        const mp3skelno::FileReport report = mp3skelno::MakeFileReport(path);
        if (!report.error.empty()) {
            status = 1;
        }
        if (options.json) {
            Write(stdout, mp3skelno::FormatReportJson(report) + "\n");
        } else {
            Write(stdout, (first ? "" : "\n") + mp3skelno::FormatReportText(report));
        }
        first = false;
    }
    return std::fflush(stdout) == 0 ? status : 1;
}
