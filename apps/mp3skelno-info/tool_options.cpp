/*
 * Turns the command line into a ToolOptions and prints the help from the same set of option
 * definitions. ParseToolOptions walks argv once, keeps plain files for itself and hands options
 * with their values to a CLI11 parser, whose callbacks write straight into the ToolOptions.
 * Arguments CLI11 did not know are sorted next, and only a command line read without a fault goes
 * on to the checks on combinations and on the export file's name. Faults are not thrown to the
 * caller: they end up as text in the error member, with the usage member cleared where that text
 * says enough without the help.
 */
#include "tool_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>
#include <string_view>

#include "left_over_arguments.h"
#include "library/playlist/playlist_file.h"

namespace mp3skelno {
namespace {

// Help descriptions start this far in; their lines are broken to fit 100 columns beside it.
constexpr std::size_t kHelpColumn = 22;

// A code page name CodePageByName does not know, thrown while the arguments are read so that a
// fault earlier on the command line is reported first.
struct UnknownCodePage {
    std::string name;
};

// The caller passes the name as the user typed it, and the known names are listed in the order of
// kAllCodePages.
std::string UnknownCodePageMessage(const std::string& name) {
    // The names are what the user lacks, not the whole help.
    std::string message = "unknown code page " + name + "; the known:";
    for (const TCodePage page : kAllCodePages) {
        // The text ends with a colon only before the first name is added, so the list reads "the
        // known: A, B, C" without a counter or a trailing comma.
        message += message.ends_with(':') ? " " : ", ";
        message += CodePageName(page);
    }
    return message;
}

// The files and directories: every argument that is not an option or an option's value.
constexpr const char* kFilesName = "FILE|DIR...";

// What each option with a value says when it ends the command line without it.
constexpr struct {
    // Compared, with a colon added, to the start of CLI11's error text, so it must be spelled
    // exactly as the option is in MakeParser. Other faults CLI11 reports under that name get the
    // same message: "--id3v2-version 5" also ends in "--id3v2-version takes 3 or 4".
    std::string_view name;
    std::string_view missing;
} kValueOptions[] = {
    {"--filter", "--filter takes a query"},
    {"--encoding", "--encoding takes a code page"},
    {"--collection", "--collection takes a file"},
    {"--playlist", "--playlist takes a file"},
    {"--remove", "--remove takes a directory"},
    {"--import", "--import takes a playlist file"},
    {"--export", "--export takes a playlist's name"},
    {"--to", "--to takes a file"},
    {"--set", "--set takes FIELD=TEXT"},
    {"--id3v2-version", "--id3v2-version takes 3 or 4"},
};

// The fields of --set, by the names the tool gives them.
constexpr struct {
    // Matched whole and with case by the --set callback, so "Title=x" names no field. The order
    // here is also the order in which the error message lists the names.
    std::string_view name;
    TTagField field;
} kFieldNames[] = {
    {"title", TTagField::kTitle},     {"artist", TTagField::kArtist},
    {"album", TTagField::kAlbum},     {"album_artist", TTagField::kAlbumArtist},
    {"year", TTagField::kYear},       {"track", TTagField::kTrack},
    {"disc", TTagField::kDisc},       {"genre", TTagField::kGenre},
    {"comment", TTagField::kComment},
};

// A --set that names no field, thrown as UnknownCodePage is.
struct BadField {
    // The finished text for the user, built where the fault is found; UnknownCodePage carries just
    // the name and has its message made in the catch block.
    std::string message;
};

// The callbacks and flags keep references into the ToolOptions given, so it must outlive any parse
// with the returned parser. Nothing is written until that parse runs. Options here are checked one
// by one at most; whether they fit together is left to CombinationError. An option set to TakeLast
// may be repeated, and its last value counts.
std::unique_ptr<CLI::App> MakeParser(ToolOptions& into) {
    auto app = std::make_unique<CLI::App>(
        "Prints each MP3 file's tag texts (ID3v2 where it has them, else ID3v1) and playing time;\n"
        "a directory stands for every MP3 file below it. With --tree, prints the album and\n"
        "performer tree the program builds of a directory; with --collection, works on a stored\n"
        "collection as the window program does.\n",
        "mp3skelno-info");
    // Without this, CLI11's built-in -h,--help would clash with the flag of the same name added
    // further down, and asking for help would leave the parse as an exception.
    app->set_help_flag();  // answered by main, after the arguments are known to be good
    app->get_formatter()->column_width(kHelpColumn);
    app->get_formatter()->label("Positionals", "Arguments");
    // Named for the help only: it takes no argument, so the files are what CLI11 leaves over,
    // kept exactly as given (a positional of its own splits a name like "[a,b]" into a list).
    app->add_option(
           kFilesName, [](const CLI::results_t&) { return true; },
           "MP3 files, and directories for every MP3 file below them; the directory of\n"
           "--tree DIR; the directories of --add")
        ->expected(0)
        ->type_name("");

    // The group strings are the headings in the help: options given the same string are printed
    // together under it.
    const std::string output = "Files and output";
    app->add_flag("--json", into.json,
                  "One JSON object a line instead of readable lines (with --tree: the tree as\n"
                  "nested objects on one line)")
        ->group(output);
    // With trigger_on_parse the callback runs as soon as the value is read, not after the whole
    // command line. That is what lets an unknown code page stop the parse at its own place among
    // the arguments.
    app->add_option_function<std::string>(
           "--encoding",
           [&into](const std::string& name) {
               into.encoding = CodePageByName(name);
               // UnknownCodePage is not a CLI11 error, so it passes through the parser to its own
               // catch block in ParseToolOptions.
               if (!into.encoding) {
                   throw UnknownCodePage{name};
               }
           },
           "Read every tag text without a stated encoding (ID3v1, ID3v2 frames marked\n"
           "Latin-1) in the code page NAME instead of judging it: UTF-8, WINDOWS-1251,\n"
           "KOI8-R, KOI8-U, CP866, ISO-8859-5, MAC-CYRILLIC, WINDOWS-1252 (for files,\n"
           "--tree DIR, --add and --refresh; the collection does not keep it)")
        ->option_text("NAME")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->trigger_on_parse()
        ->group(output);

    const std::string tree = "Tree";
    app->add_flag("--tree", into.tree,
                  "The collection tree of every MP3 file below DIR, one node a line; with\n"
                  "--collection: the stored tree, without reading any MP3 file (beside a\n"
                  "window that holds it: a read changes nothing)")
        ->group(tree);
    app->add_flag("--sorted", into.sorted,
                  "With --tree: in the window's order (albums and performers by name, tracks by\n"
                  "number then file name) instead of the order the files were found in")
        ->group(tree);
    app->add_flag("--album-artist", into.album_artist,
                  "With --tree: an album is its text and its performer (TPE2, else \"Разные\n"
                  "исполнители\" for a compilation, else the track's performer), its discs as\n"
                  "groups, as the window groups them by default; same-named albums show\n"
                  "\"Album — Performer\"")
        ->group(tree);
    app->add_flag("--performer-albums", into.performer_albums,
                  "With --tree: album groups between a performer and its tracks, as the window\n"
                  "shows them by default (tracks without an album stay under the performer)")
        ->group(tree);
    // The callback runs only when the option is given, so CombinationError can tell a missing
    // --filter from one with a query. The other options that store their value through a callback
    // work the same way.
    app->add_option_function<std::string>(
           "--filter", [&into](const std::string& query) { into.filter = query; },
           "With --tree: only the tracks QUERY finds, with their groups, as the window's\n"
           "search field shows them: every word must be found (in the title, performer,\n"
           "album, year or file name; title:, artist:, album:, year: (a year or\n"
           "1980-1989), path: or their Russian names limit a word to one field; \"double\n"
           "quotes\" keep a phrase); case, yo/ye and accents do not matter. played: (3,\n"
           ">3, <=2) finds by the play count, added: and last: (2026, 2026-12, >2026-06)\n"
           "by the day a file was added or last played")
        ->option_text("QUERY")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->group(tree);

    const std::string playlists = "Playlist files";
    app->add_option_function<std::string>(
           "--playlist", [&into](const std::string& file) { into.playlist = file; },
           "Each entry of the playlist FILE (.m3u, .m3u8, .pls, .xspf) as resolved, in\n"
           "its order, one path a line; with --json one object a line: \"path\" (the\n"
           "entry's text when it names no local file), \"found\", \"title\", \"artist\",\n"
           "\"duration_ms\" (null when the playlist gives none). Web addresses are left\n"
           "out and counted on standard error")
        ->option_text("FILE")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->group(playlists);

    const std::string collection = "Collection";
    // Held as a plain string: CombinationError takes an empty one to mean that no collection was
    // named.
    app->add_option("--collection", into.collection,
                    "The stored collection FILE (the window program's is\n"
                    "$XDG_DATA_HOME/mp3skelno/collection.sqlite), with one of --add, --remove,\n"
                    "--refresh, --tree, --queue, --playlists, --import, --export, --clear, --set,\n"
                    "--to-unicode, --undo (its files follow a change, and it keeps their tags\n"
                    "from before it for --undo)")
        ->option_text("FILE")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->group(collection);
    app->add_flag("--add", into.add, "Search each DIR given and add what it finds")
        ->group(collection);
    app->add_option_function<std::string>(
           "--remove", [&into](const std::string& directory) { into.remove = directory; },
           "Take the added folder DIR out with its tracks (those below another added\n"
           "folder stay)")
        ->option_text("DIR")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->group(collection);
    app->add_flag("--refresh", into.refresh, "Read again what changed below the added folders")
        ->group(collection);
    app->add_flag("--prune", into.prune,
                  "With --refresh: also remove the tracks of a folder that lost more than half\n"
                  "of them (kept, out of reach, without it)")
        ->group(collection);
    app->add_flag("--clear", into.clear, "Empty the collection")->group(collection);
    app->add_flag("--queue", into.queue,
                  "Print the play queue the window program kept, one path a line in the order\n"
                  "they play (with --json: {\"path\"} a line); read beside a window, as --tree")
        ->group(collection);
    app->add_flag("--playlists", into.playlists,
                  "Print the names of the playlists kept in the collection, one a line in their\n"
                  "order (with --json: {\"name\", \"entries\"} a line); read beside a window")
        ->group(collection);
    app->add_option_function<std::string>(
           "--import", [&into](const std::string& file) { into.import_file = file; },
           "Keep the playlist FILE (.m3u, .m3u8, .pls, .xspf) in the collection, named by\n"
           "its file name without the extension (\" (2)\" after a name taken), its entries\n"
           "as resolved, those not found too; prints its name and counts (with --json:\n"
           "{\"name\", \"found\", \"not_found\", \"web_addresses\"})")
        ->option_text("FILE")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->group(collection);
    app->add_option_function<std::string>(
           "--export", [&into](const std::string& name) { into.export_name = name; },
           "With --to FILE: write the kept playlist NAME to FILE, a .m3u8 or .xspf as its\n"
           "extension says, whole (the collection's texts for the files it holds); read\n"
           "beside a window")
        ->option_text("NAME")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->group(collection);
    app->add_option_function<std::string>(
           "--to", [&into](const std::string& file) { into.export_to = file; },
           "The playlist file --export writes")
        ->option_text("FILE")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->group(collection);

    const std::string tags = "Changing tags";
    // Runs once for each --set because of trigger_on_parse, so several fields gather in the set
    // member and a bad one stops the parse where it stands.
    app->add_option_function<std::string>(
           "--set",
           [&into](const std::string& assignment) {
               // Only the first equals sign splits, so "title=a=b" sets the title to "a=b".
               // Without one, the position is npos and the name becomes the whole argument.
               const std::size_t equals = assignment.find('=');
               const std::string_view name = std::string_view(assignment).substr(0, equals);
               for (const auto& known : kFieldNames) {
                   // The npos test is needed because a bare "title" would otherwise match a field
                   // name although it has no text.
                   if (equals != std::string::npos && name == known.name) {
                       // A field given again replaces its earlier text, so each field is in the
                       // list at most once. After title=A, year=1999 and title=B the list holds
                       // year=1999, then title=B.
                       std::erase_if(into.set,
                                     [&](const auto& s) { return s.first == known.field; });
                       // For "title=" the substring starts at the end of the argument and is
                       // empty; the entry is still kept, since an empty text is the request to
                       // remove the field.
                       into.set.emplace_back(known.field, assignment.substr(equals + 1));
                       return;
                   }
               }
               // Reached when no field matched or the equals sign is missing; both get the same
               // message with the list of names.
               std::string message = "--set takes FIELD=TEXT, FIELD one of:";
               for (const auto& known : kFieldNames) {
                   message += message.ends_with(':') ? " " : ", ";
                   message += known.name;
               }
               throw BadField{message};
           },
           "Set FIELD of each FILE to TEXT, an empty TEXT removes it; FIELD is title, artist,\n"
           "album, album_artist, year, track, disc, genre or comment (track and disc as n or\n"
           "n/m); repeat for more fields. Only the fields given are written")
        ->option_text("FIELD=TEXT")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->trigger_on_parse()
        ->group(tags);
    app->add_flag("--to-unicode", into.to_unicode,
                  "Write the texts read in a judged or chosen code page (title, artist, album,\n"
                  "year, comment) into ID3v2 as Unicode, as they read now (with --encoding: in\n"
                  "NAME); the ID3v1 tag stays as it is")
        ->group(tags);
    app->add_flag("--undo", into.undo,
                  "With --collection: put back the tags each FILE had before its first change,\n"
                  "unless it was changed since")
        ->group(tags);
    app->add_flag("--dry-run", into.dry_run,
                  "With --set or --to-unicode: print what would change, write nothing")
        ->group(tags);
    // IsMember refuses other numbers with a CLI11 validation error, which ParseToolOptions turns
    // into the wording of kValueOptions.
    app->add_option_function<int>(
           "--id3v2-version", [&into](int version) { into.id3v2_version = version; },
           "The ID3v2 version of a tag given to a file without one: 3 (the default, what\n"
           "Windows and car stereos read) or 4; a file's own tag keeps its version")
        ->option_text("3|4")
        ->check(CLI::IsMember({3, 4}))
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->group(tags);

    const std::string program = "Program";
    // Help and version are only noted here; ParseToolOptions skips the combination checks when
    // either is set.
    app->add_flag("-h,--help", into.help, "Print this text and exit")->group(program);
    app->add_flag("--version", into.version, "Print the version and exit")->group(program);

    app->footer(
        "--  ends the options; every argument after it is a file.\n"
        "\n"
        "A refresh removes a track only when the folder that held it was read to its end: the\n"
        "tracks of a folder that is missing, unreadable, unmounted or empty stay, marked out of\n"
        "reach (\"unavailable\": true in --tree --json), until a refresh reaches them again.\n"
        "\n"
        "A tag change writes the file in place when the new tag fits in the old one (through a\n"
        "journal in $XDG_DATA_HOME/mp3skelno that every start of the programs reads), else the\n"
        "whole file beside it, renamed over it; the audio is never changed, and a file changed\n"
        "since it was read is refused. With --json, a line a file: {\"path\", \"result\":\n"
        "\"written\", \"unchanged\" or \"refused\", \"reason\" when refused}.\n"
        "\n"
        "Playlist entries are resolved against the playlist's own folder (\"..\" by name),\n"
        "file:// URIs decoded, backslashes taken as separators and a Windows drive path's rest\n"
        "looked for below the playlist's folder when the path does not exist as written; a\n"
        ".m3u that is not UTF-8 is read in its judged code page (old Windows ones are CP1251).\n"
        "Entries not found are printed all the same.\n"
        "\n"
        "Exit status: 0 when every file was read, 1 when a file's length, a directory, a\n"
        "playlist or the collection could not be read (a damaged collection file is moved aside\n"
        "and replaced by an empty one), --remove names no added folder, --export no kept\n"
        "playlist, a playlist could not be written or a file's tags were refused, 2 for a usage\n"
        "error.");
    // Unknown options are reported in the tool's own words, with the first of them named.
    app->allow_extras();
    return app;
}

// Which options may go together: checked once the arguments were read without a fault.
std::string CombinationError(const ToolOptions& options) {
    // An empty result means the combination is accepted; otherwise the first check that fails
    // gives the message, so the order of the checks decides what the user reads. This block
    // returns either way, and no check below has to consider --playlist.
    if (options.playlist) {
        const bool alone = options.collection.empty() && options.files.empty() && !options.tree &&
                           !options.add && !options.remove && !options.refresh && !options.clear &&
                           options.set.empty() && !options.to_unicode && !options.undo &&
                           !options.dry_run && !options.id3v2_version && !options.sorted &&
                           !options.filter && !options.album_artist && !options.performer_albums &&
                           !options.prune && !options.encoding && !options.playlists &&
                           !options.import_file && !options.export_name && !options.export_to;
        return alone ? "" : "--playlist takes no other action and no other file; --json only";
    }
    // Booleans add up as 0 or 1. Several --set together count as one edit, because only whether
    // the list is empty matters: two --set and a --to-unicode make 2.
    const int edits = !options.set.empty() + options.to_unicode + options.undo;
    // Edits are counted among the actions too, so a lone edit gives edits 1 and actions 1. The
    // collection and the files are not actions, and neither are modifiers such as --sorted or
    // --prune.
    const int actions = options.add + options.remove.has_value() + options.refresh + options.clear +
                        options.tree + options.queue + options.playlists +
                        options.import_file.has_value() + options.export_name.has_value() + edits;
    if (edits > 1) {
        return "--set, --to-unicode and --undo go one at a time";
    }
    if (options.undo && options.collection.empty()) {
        return "--undo works on a --collection";
    }
    // Must come before the edit block, which returns for a single edit. It catches these two
    // options without any edit and also beside --undo, where the set list is empty and
    // --to-unicode is off.
    if ((options.dry_run || options.id3v2_version) && options.set.empty() && !options.to_unicode) {
        return "--dry-run and --id3v2-version go with --set or --to-unicode";
    }
    // Tag changes are settled here with or without a collection, so the rules on files further
    // down do not apply to them. "--set title=A --add" has edits 1 but actions 2 and is refused.
    // The modifiers are tested by name because the count does not include them.
    if (edits == 1) {
        if (actions != 1 || options.sorted || options.filter || options.album_artist ||
            options.performer_albums || options.prune) {
            return "--set, --to-unicode and --undo take no other action";
        }
        // Only --to-unicode reads the old texts through a code page; --set brings its own text and
        // --undo puts earlier tags back.
        if (options.encoding && !options.to_unicode) {
            return "--encoding goes with --to-unicode among the tag changes";
        }
        return options.files.empty() ? "no files given" : "";
    }
    // From here on there is no edit. Each modifier is checked against its partner before the
    // actions are counted, so "--collection c --prune" is told about --refresh and not given the
    // whole list of actions.
    if (options.prune && !options.refresh) {
        return "--prune goes with --refresh";
    }
    // The two must be given together or not at all; when one is missing, the message starts from
    // the one that is there.
    if (options.export_name.has_value() != options.export_to.has_value()) {
        return options.export_name ? "--export takes --to FILE" : "--to goes with --export";
    }
    if (options.sorted && !options.tree) {
        return "--sorted goes with --tree";
    }
    if (options.filter && !options.tree) {
        return "--filter goes with --tree";
    }
    if (options.album_artist && !options.tree) {
        return "--album-artist goes with --tree";
    }
    if (options.performer_albums && !options.tree) {
        return "--performer-albums goes with --tree";
    }
    // With a collection, --tree shows what is stored and reads no MP3 file, so a code page would
    // have nothing to act on; only --add and --refresh read tags there. Without a collection,
    // --encoding passes this check.
    if (options.encoding && !options.collection.empty() && !options.add && !options.refresh) {
        return "--encoding goes with files, --tree DIR, --add or --refresh";
    }
    if (!options.collection.empty()) {
        // Both none and several are refused: "--add --refresh" counts 2, a bare --collection
        // counts 0.
        if (actions != 1) {
            return "--collection takes one of --add, --remove, --refresh, --tree, --queue,"
                   " --playlists, --import, --export, --clear, --set, --to-unicode, --undo";
        }
        // Only --add uses the plain arguments, as its directories, and needs at least one. For the
        // other actions left at this point, any plain argument is one too many.
        if (options.add ? options.files.empty() : !options.files.empty()) {
            return options.add ? "--add takes directories" : "too many arguments";
        }
        return {};
    }
    // No collection was named if this is reached, so what remains valid is a plain list of files
    // or --tree with a directory.
    if (options.add || options.remove || options.refresh || options.clear || options.queue) {
        return "--add, --remove, --refresh, --queue and --clear work on a --collection";
    }
    if (options.playlists || options.import_file || options.export_name) {
        return "--playlists, --import and --export work on a --collection";
    }
    // Without a collection the directory comes from the plain arguments, so none and two are both
    // refused. Whether it exists is not looked at here.
    if (options.tree && options.files.size() != 1) {
        return "--tree takes one directory";
    }
    if (options.files.empty()) {
        return "no files given";
    }
    return {};
}

}  // namespace

// Returns the options as far as they were read even when there is a fault, so the caller has to
// look at the error member before using the rest. The stages run in a fixed order: split argv,
// parse, add what was left over, check combinations, check the export name. The last two run only
// while no error is set.
ToolOptions ParseToolOptions(int argc, const char* const* argv) {
    ToolOptions options;
    // The parser writes through references into options, which is declared first and therefore
    // outlives it.
    const std::unique_ptr<CLI::App> parser = MakeParser(options);
    // Each fault below stops the reading where it is met: an unknown option read before it was
    // met first.
    // CLI11 spends a couple of thousand instructions on each argument it reads, some 5 % of a
    // file's whole report: what is plainly a file goes around it, in its place among the files.
    // The options and their values go through it in their order, so it sees what it always saw.
    std::vector<std::string> read;
    // Keeps the vector from being empty, so that begin() + 1 below is valid even when argc is 0.
    // It is removed again before the parse.
    read.emplace_back(argc > 0 ? argv[0] : "mp3skelno-info");
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // What follows is copied as it stands, so a file named "-x.mp3" can be given after it. The
        // "--" itself is not passed on to CLI11.
        if (argument == "--") {
            options.files.insert(options.files.end(), argv + i + 1, argv + argc);
            break;
        }
        // The size is tested first because front() must not be called on an empty argument. An
        // empty argument and a single "-" therefore count as files.
        if (argument.size() < 2 || argument.front() != '-') {
            options.files.emplace_back(argument);
            continue;
        }
        read.emplace_back(argument);
        // For "--filter=abc" the name is "--filter". Its length differs from the argument's, which
        // shows below that the value is already attached and the next argument must be left alone.
        const std::string_view name = argument.substr(0, argument.find('='));
        // Gives null for an option that was not registered, so an unknown one takes no value with
        // it: in "--bad song.mp3" the file is still counted as a file.
        const CLI::Option* option = parser->get_option_no_throw(std::string(name));
        // Flags expect no items and are passed on alone. An option that needs a value but stands
        // last is also passed on alone, and CLI11 then reports the value as missing.
        if (name.size() == argument.size() && option != nullptr &&
            option->get_items_expected_min() > 0 && i + 1 < argc) {
            // Moving i past the value keeps the loop from sorting it as a file or an option. In
            // "--filter --tree" the query is "--tree", and the tree flag is not set.
            read.emplace_back(argv[++i]);  // its value, whatever it looks like
        }
    }
    try {
        // CLI11 reads the arguments from the back.
        std::reverse(read.begin() + 1, read.end());
        // This overload of parse expects the arguments without the program name. For "prog
        // --filter abc" the reversal gave prog, abc, --filter; abc and --filter are left.
        read.erase(read.begin());
        parser->parse(std::move(read));
    } catch (const CLI::ParseError& error) {
        const std::string_view what = error.what();
        // CLI11's own text is the fallback, for faults that no entry of the table below covers.
        options.error = what;
        for (const auto& option : kValueOptions) {
            // The colon makes the match exact: "--to:" does not match a message that starts with
            // "--to-unicode:", though one name begins with the other.
            if (what.starts_with(std::string(option.name) + ":")) {
                options.error = option.missing;
            }
        }
    } catch (const UnknownCodePage& page) {
        options.error = UnknownCodePageMessage(page.name);
        // The message already lists the valid names, so the help is not wanted with it.
        options.usage = false;
    } catch (const BadField& field) {
        options.error = field.message;
        options.usage = false;
    }
    // Only unknown options are left over now.
    TLeftOverArguments left_over = SortLeftOverArguments(parser->remaining());
    // These come after the files gathered from argv, whatever their place on the command line was.
    options.files.insert(options.files.end(), left_over.Paths.begin(), left_over.Paths.end());
    // Replaces an error set above. For "--bad --encoding FOO" the parser had already met --bad, so
    // that is reported. For "--encoding FOO --bad" the parse stopped before --bad was read, and
    // the code page stays the fault. Only the first unknown option is named, and usage is set
    // again because a catch block may have cleared it.
    if (!left_over.UnknownOptions.empty()) {
        options.error = "unknown option " + left_over.UnknownOptions.front();
        options.usage = true;
    }
    // "--help --prune" is therefore no error, though --prune alone would be; a fault found while
    // reading still stands beside --help.
    if (options.error.empty() && !options.help && !options.version) {
        options.error = CombinationError(options);
    }
    if (options.error.empty() && !options.help && !options.version && options.export_to) {
        // The formats written are what the user lacks, not the whole help.
        const std::optional<TPlaylistFormat> format = PlaylistFormatOfName(*options.export_to);
        // An empty optional differs from both values, so a name whose format is not recognised is
        // refused just like a playlist format other than these two.
        if (format != TPlaylistFormat::kM3u8 && format != TPlaylistFormat::kXspf) {
            options.error = "--to takes a .m3u8 or .xspf file";
            options.usage = false;
        }
    }
    return options;
}

// Builds a parser just to format its help. Nothing is parsed, so the options object only gives the
// callbacks something to refer to.
std::string ToolHelp() {
    ToolOptions unused;
    std::string help = MakeParser(unused)->help();
    // CLI11 puts two blank lines between option groups; one reads as well.
    for (std::size_t at = help.find("\n\n\n"); at != std::string::npos;
         at = help.find("\n\n\n", at)) {
        // Removes one line break and searches again from the start, so longer runs shrink step by
        // step: four breaks become three, then two, which is one blank line.
        help.erase(at, 1);
    }
    return help;
}

}  // namespace mp3skelno
