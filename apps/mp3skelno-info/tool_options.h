#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "metadata/code_page.h"
#include "metadata/tag_writer.h"

namespace mp3skelno {

// What mp3skelno-info was asked on its command line. One CLI11 parser reads the arguments and
// writes the --help text, so an option's help cannot drift from what it does.
struct ToolOptions {
    bool json = false;
    bool help = false;
    bool version = false;
    bool tree = false;
    bool sorted = false;                  // --sorted
    bool album_artist = false;            // --album-artist
    bool performer_albums = false;        // --performer-albums
    std::optional<TCodePage> encoding;    // --encoding NAME
    std::optional<std::string> filter;    // --filter QUERY
    std::string collection;               // --collection FILE
    std::optional<std::string> playlist;  // --playlist FILE
    bool add = false;
    std::optional<std::string> remove;  // --remove DIR
    bool refresh = false;
    bool prune = false;
    bool clear = false;
    bool queue = false;                      // --queue
    bool playlists = false;                  // --playlists
    std::optional<std::string> import_file;  // --import FILE
    std::optional<std::string> export_name;  // --export NAME
    std::optional<std::string> export_to;    // --to FILE
    // Tag changes: --set FIELD=TEXT (each field once, the last given), --to-unicode, --undo.
    std::vector<std::pair<TTagField, std::string>> set;
    bool to_unicode = false;
    bool undo = false;
    bool dry_run = false;
    std::optional<int> id3v2_version;  // --id3v2-version 3|4
    std::vector<std::string> files;    // files and directories in the order given, as bytes
    std::string error;                 // a usage error, empty when the arguments are good
    bool usage = true;                 // the help follows the error
};

// Reads the arguments; the first fault met, in the order given, is `error`. With --help or
// --version only faults in reading the arguments count, not options that do not go together.
ToolOptions ParseToolOptions(int argc, const char* const* argv);

// The --help text, ending with a line break.
std::string ToolHelp();

}  // namespace mp3skelno
