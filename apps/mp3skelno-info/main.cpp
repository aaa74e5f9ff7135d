// mp3skelno-info: prints the tag texts (ID3v2 merged with ID3v1) and the playing time of MP3 files,
// as readable lines or as one JSON object a line; with --tree, the album and performer tree of a
// directory; with --collection, works on a stored collection as the window program does; with
// --playlist, the entries of a playlist file. Exit status 0, 1 when a file's length, a directory,
// a playlist or the collection could not be read, 2 for a usage error; each failure is also one
// line on standard error.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "error_text.h"
#include "file_report.h"
#include "json_text.h"
#include "library/playlist/playlist_file.h"
#include "library/tag_edits.h"
#include "metadata/file_path.h"
#include "metadata/tag_journal.h"
#include "metadata/terminal_text.h"
#include "metadata/track_file.h"
#include "metadata/unicode_tags.h"
#include "tool_options.h"
#include "tree_report.h"

namespace {

using Options = mp3skelno::ToolOptions;

void Write(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

// One line on standard error. Messages quote paths, whose names may hold line breaks or escape
// sequences: those show as U+FFFD.
void WriteError(std::string_view message) {
    Write(stderr, "mp3skelno-info: " + mp3skelno::TerminalText(message) + "\n");
}

// `stored`: the tree of a collection file, whose files have their play figures.
void WriteTree(const mp3skelno::TCollectionTree& tree, const Options& options,
               bool stored = false) {
    const std::string_view filter = options.filter ? std::string_view(*options.filter) : "";
    const mp3skelno::TTextSink out = [](std::string_view block) { Write(stdout, block); };
    if (options.json) {
        mp3skelno::WriteTreeJson(tree, options.sorted, filter, out, stored);
    } else {
        mp3skelno::WriteTreeText(tree, options.sorted, filter, out);
    }
}

// The paths as the file system's bytes, for a script to hand on; as JSON strings they are UTF-8.
void WriteQueue(const std::vector<std::string>& paths, bool json) {
    std::string out;
    for (const std::string& path : paths) {
        if (json) {
            out += "{\"path\": ";
            mp3skelno::AppendJsonString(out, path);
            out += "}\n";
        } else {
            out += path + '\n';
        }
    }
    Write(stdout, out);
}

// The kept playlists' names in their order, for a script to hand to --export.
void WritePlaylists(const std::vector<mp3skelno::TStoredPlaylist>& playlists, bool json) {
    std::string out;
    for (const mp3skelno::TStoredPlaylist& playlist : playlists) {
        if (json) {
            out += "{\"name\": ";
            mp3skelno::AppendJsonString(out, playlist.Name);
            out += ", \"entries\": " + std::to_string(playlist.Entries.size()) + "}\n";
        } else {
            mp3skelno::AppendTerminalText(out, playlist.Name);
            out += '\n';
        }
    }
    Write(stdout, out);
}

// What --import kept: the name it got (a taken one gets " (2)") and its counts.
void WriteImport(const mp3skelno::TPlaylistImport& imported, bool json) {
    std::string out;
    if (json) {
        out += "{\"name\": ";
        mp3skelno::AppendJsonString(out, imported.Name);
        out += ", \"found\": " + std::to_string(imported.Found) +
               ", \"not_found\": " + std::to_string(imported.NotFound) +
               ", \"web_addresses\": " + std::to_string(imported.WebAddressesLeftOut) + "}\n";
    } else {
        out += "Imported \"";
        mp3skelno::AppendTerminalText(out, imported.Name);
        out += "\": " + std::to_string(imported.Found) + " found, " +
               std::to_string(imported.NotFound) + " not found, " +
               std::to_string(imported.WebAddressesLeftOut) +
               (imported.WebAddressesLeftOut == 1 ? " web address" : " web addresses") +
               " left out\n";
    }
    Write(stdout, out);
}

// The grouping the options ask for; the plain one without them, so that the tree printed is the
// one every earlier version printed.
mp3skelno::TGroupingChoice GroupingOf(const Options& options) {
    return {options.album_artist ? mp3skelno::TAlbumIdentity::kTitleAndPerformer
                                 : mp3skelno::TAlbumIdentity::kTitle,
            options.performer_albums};
}

int PrintTree(const std::string& directory, const Options& options) {
    const std::string error = mp3skelno::DirectoryError(directory);
    if (!error.empty()) {
        WriteError(error);
        return 1;
    }
    mp3skelno::TCollection collection;
    collection.SetCodePageForRun(options.encoding);
    collection.SetGrouping(GroupingOf(options));
    mp3skelno::FillTreeFromDirectory(directory, collection);
    WriteTree(collection.Tree(), options);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// Files found and read so far, on one line of standard error that rewrites itself; only when
// standard error is a terminal, so that nothing of it reaches a pipe or a log.
class ProgressLine {
  public:
    ProgressLine() : shown_(::isatty(STDERR_FILENO) == 1) {}
    ~ProgressLine() {
        if (drawn_) {
            Write(stderr, "\r\x1B[K");
        }
    }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    mp3skelno::TCollectionProgress Callbacks() {
        if (!shown_) {
            return {};
        }
        return {[this](std::size_t found) { Show(found, count_); },
                [this](std::size_t count) { Show(found_, count); }};
    }

  private:
    void Show(std::size_t found, std::size_t count) {
        found_ = found;
        count_ = count;
        const auto now = std::chrono::steady_clock::now();
        if (drawn_ && now - last_ < std::chrono::milliseconds(100)) {
            return;
        }
        last_ = now;
        drawn_ = true;
        Write(stderr, "\rfound " + std::to_string(found_) + ", in the collection " +
                          std::to_string(count_) + "\x1B[K");
        std::fflush(stderr);
    }

    bool shown_;
    bool drawn_ = false;
    std::size_t found_ = 0;
    std::size_t count_ = 0;
    std::chrono::steady_clock::time_point last_;
};

int RunOnCollection(const Options& options) {
    mp3skelno::TCollection collection;
    collection.SetCodePageForRun(options.encoding);
    int status = 0;
    try {
        if (options.queue || options.playlists || options.export_name) {
            collection.OpenToRead(options.collection);
        } else if (options.tree) {
            // The stored tree as it was left, unless the options ask for a grouping: then
            // regrouped as they say, in this run only.
            if (options.album_artist || options.performer_albums) {
                collection.SetGrouping(GroupingOf(options));
            }
            // Only writers need the collection to themselves: a tree is printed beside a window.
            collection.OpenToRead(options.collection);
        } else if (const std::string moved = collection.Open(options.collection); !moved.empty()) {
            // the collection a script knew is gone: it must learn so
            WriteError(mp3skelno::EnglishMovedAside(options.collection, moved));
            status = 1;
        }
    } catch (const mp3skelno::ECollectionStore& error) {
        WriteError(mp3skelno::EnglishCollectionError(error));
        return 1;
    }
    try {
        ProgressLine progress;
        if (options.add) {
            for (const std::string& directory : options.files) {
                if (std::string error = mp3skelno::DirectoryError(directory); !error.empty()) {
                    WriteError(error);
                    status = 1;
                    continue;
                }
                collection.AddDirectory(directory, progress.Callbacks());
            }
        } else if (options.refresh) {
            mp3skelno::TRefreshOptions refresh;
            refresh.ConfirmRemoval = [&options](const std::string&, std::size_t) {
                return options.prune;
            };
            const mp3skelno::TRefreshSummary summary =
                collection.Refresh(progress.Callbacks(), refresh);
            for (const std::string& folder : summary.UnreachableFolders) {
                WriteError("Folder \"" + folder +
                           "\" is out of reach (missing, unreadable, unmounted or empty); its "
                           "tracks are kept, marked unavailable.");
                status = 1;
            }
            for (const auto& [folder, count] : summary.KeptRemovals) {
                WriteError(std::to_string(count) + " tracks of \"" + folder +
                           "\" are gone, more than half of it; they are kept, out of reach. "
                           "--refresh --prune removes them.");
            }
        } else if (options.remove) {
            if (!collection.RemoveFolder(*options.remove)) {
                WriteError("Folder \"" + *options.remove +
                           "\" is not an added folder of the "
                           "collection; nothing was removed.");
                status = 1;
            }
        } else if (options.clear) {
            collection.Clear();
        } else if (options.import_file) {
            WriteImport(collection.ImportPlaylist(*options.import_file), options.json);
        } else if (options.export_name) {
            const mp3skelno::TStoredPlaylist* playlist =
                collection.PlaylistNamed(*options.export_name);
            if (playlist == nullptr) {
                WriteError("The collection keeps no playlist named \"" + *options.export_name +
                           "\"; nothing was written.");
                return 1;
            }
            collection.ExportPlaylist(playlist->Id, *options.export_to);
        }
    } catch (const std::exception& error) {
        WriteError(mp3skelno::EnglishError(error));
        return 1;
    }
    if (options.tree) {
        WriteTree(collection.Tree(), options, true);
    }
    if (options.queue) {
        WriteQueue(collection.KeptQueue(), options.json);
    }
    if (options.playlists) {
        WritePlaylists(collection.Playlists(), options.json);
    }
    return std::fflush(stdout) == 0 ? status : 1;
}

// The files of a tag change: each FILE as given, each MP3 file below each DIR.
std::vector<std::string> TagChangeFiles(const Options& options, int& status) {
    std::vector<std::string> paths;
    for (const std::string& argument : options.files) {
        if (!mp3skelno::IsDirectory(argument)) {
            paths.push_back(argument);
            continue;
        }
        if (std::string error = mp3skelno::DirectoryError(argument); !error.empty()) {
            WriteError(error);
            status = 1;
            continue;
        }
        for (const std::string& path : mp3skelno::FindMp3Files(argument)) {
            paths.push_back(path);
        }
    }
    return paths;
}

const char* FieldName(mp3skelno::TTagField field) {
    static constexpr const char* kNames[] = {"title", "artist", "album", "album_artist", "year",
                                             "track", "disc",   "genre", "comment"};
    return kNames[static_cast<std::size_t>(field)];
}

// One line a file of what a dry run would write: the fields and their new texts, and for a
// conversion the old bytes as a player that takes them for Latin-1 shows them.
void ReportDryRun(const std::string& path,
                  const std::vector<std::pair<mp3skelno::TTagField, std::string>>& fields,
                  const std::vector<mp3skelno::TUnicodeText>& texts, bool json) {
    std::string line;
    if (json) {
        line = "{\"path\": ";
        mp3skelno::AppendJsonString(line, path);
        line += ", \"changes\": [";
        bool first = true;
        const auto add = [&](mp3skelno::TTagField field, const std::string* shown,
                             const std::string& text) {
            line += first ? "{\"field\": " : ", {\"field\": ";
            first = false;
            mp3skelno::AppendJsonString(line, FieldName(field));
            if (shown != nullptr) {
                line += ", \"shown\": ";
                mp3skelno::AppendJsonString(line, *shown);
            }
            line += ", \"text\": ";
            mp3skelno::AppendJsonString(line, text);
            line += "}";
        };
        for (const auto& [field, text] : fields) {
            add(field, nullptr, text);
        }
        for (const mp3skelno::TUnicodeText& text : texts) {
            add(text.Field, &text.Shown, text.Text);
        }
        line += "]}\n";
    } else {
        line = path + (fields.empty() && texts.empty() ? ": nothing to change\n" : ":\n");
        for (const auto& [field, text] : fields) {
            line += std::string("  ") + FieldName(field) + ": " +
                    (text.empty() ? std::string("(removed)") : text) + "\n";
        }
        for (const mp3skelno::TUnicodeText& text : texts) {
            line += std::string("  ") + FieldName(text.Field) + ": " + text.Shown + " -> " +
                    text.Text + "\n";
        }
    }
    Write(stdout, line);
}

void ReportTagResult(const mp3skelno::TTagWriteResult& result, bool json) {
    using Outcome = mp3skelno::TTagWriteResult::Outcome;
    const char* what = result.What == Outcome::kWritten     ? "written"
                       : result.What == Outcome::kUnchanged ? "unchanged"
                                                            : "refused";
    std::string line;
    if (json) {
        line = "{\"path\": ";
        mp3skelno::AppendJsonString(line, result.Path);
        line += ", \"result\": \"" + std::string(what) + "\"";
        if (result.What == Outcome::kRefused) {
            line += ", \"reason\": ";
            mp3skelno::AppendJsonString(line, mp3skelno::EnglishTagRefusal(result));
        }
        line += "}\n";
    } else {
        line = result.Path + ": " + what + "\n";
    }
    Write(stdout, line);
    if (result.What == Outcome::kRefused) {
        WriteError("Tags of \"" + result.Path +
                   "\" not written: " + mp3skelno::EnglishTagRefusal(result));
    }
}

// --set, --to-unicode and --undo: through the stored collection with --collection (its files
// follow and their old tags are kept), else on the files alone, the same way.
int RunTagChanges(const Options& options) {
    int status = 0;
    try {
        std::unique_ptr<mp3skelno::TCollection> collection;
        if (!options.collection.empty()) {
            collection = std::make_unique<mp3skelno::TCollection>();
            const std::string moved = collection->Open(options.collection);
            if (!moved.empty()) {
                WriteError(mp3skelno::EnglishMovedAside(options.collection, moved));
                status = 1;
            }
        }
        const std::vector<std::string> paths = TagChangeFiles(options, status);
        std::vector<mp3skelno::TTagWriteResult> results;
        if (options.undo) {
            results = collection->UndoTagChanges(paths);
        } else {
            mp3skelno::TTagEditSettings settings;
            settings.NewTagVersion = static_cast<std::uint8_t>(options.id3v2_version.value_or(3));
            settings.LeaveId3v1 = options.to_unicode;
            std::vector<mp3skelno::TTagEdit> edits;
            for (const std::string& path : paths) {
                mp3skelno::TTagEdit edit{path, {}};
                std::vector<mp3skelno::TUnicodeText> texts;
                if (options.to_unicode) {
                    // The page the texts read in now: the one asked, else the folder's choice.
                    std::optional<mp3skelno::TCodePage> page = options.encoding;
                    if (!page && collection) {
                        page = collection->FolderPage(mp3skelno::FolderOfFile(path));
                    }
                    mp3skelno::TUnicodeConversion conversion = mp3skelno::UnicodeConversion(
                        mp3skelno::ReadTrackFile(path, mp3skelno::TTrackParts::kTags), page);
                    edit.Changes = conversion.Changes;
                    texts = std::move(conversion.Texts);
                } else {
                    for (const auto& [field, text] : options.set) {
                        edit.Changes[field] = text.empty() ? mp3skelno::TFieldChange::Remove()
                                                           : mp3skelno::TFieldChange::Set(text);
                    }
                }
                if (options.dry_run) {
                    ReportDryRun(path, options.to_unicode ? decltype(options.set){} : options.set,
                                 texts, options.json);
                } else {
                    edits.push_back(std::move(edit));
                }
            }
            if (options.dry_run) {
                return std::fflush(stdout) == 0 ? status : 1;
            }
            results = collection
                          ? collection->ChangeTags(std::move(edits), {}, settings)
                          : mp3skelno::ChangeFileTags(std::move(edits), settings, options.encoding);
        }
        for (const mp3skelno::TTagWriteResult& result : results) {
            ReportTagResult(result, options.json);
            if (result.What == mp3skelno::TTagWriteResult::Outcome::kRefused) {
                status = 1;
            }
        }
    } catch (const std::exception& error) {
        WriteError(mp3skelno::EnglishError(error));
        return 1;
    }
    return std::fflush(stdout) == 0 ? status : 1;
}

// --playlist FILE: each entry as resolved, in order; a path a line, or with --json an object.
int PrintPlaylist(const Options& options) {
    mp3skelno::TPlaylist playlist;
    try {
        playlist = mp3skelno::ReadPlaylistFile(*options.playlist);
    } catch (const std::exception& error) {
        WriteError(mp3skelno::EnglishError(error));
        return 1;
    }
    std::string out;
    for (const mp3skelno::TPlaylistEntry& entry : playlist.Entries) {
        const std::string& path = entry.Path.empty() ? entry.Text : entry.Path;
        if (!options.json) {
            mp3skelno::AppendTerminalText(out, path);
            out += '\n';
            continue;
        }
        out += "{\"path\": ";
        mp3skelno::AppendJsonString(out, path);
        out += entry.Found ? ", \"found\": true, \"title\": " : ", \"found\": false, \"title\": ";
        mp3skelno::AppendJsonString(out, entry.Title);
        out += ", \"artist\": ";
        mp3skelno::AppendJsonString(out, entry.Performer);
        out += ", \"duration_ms\": ";
        out += entry.DurationMs < 0 ? std::string("null") : std::to_string(entry.DurationMs);
        out += "}\n";
    }
    Write(stdout, out);
    if (playlist.WebAddressesLeftOut > 0) {
        const std::size_t count = playlist.WebAddressesLeftOut;
        WriteError(std::to_string(count) + (count == 1 ? " web address" : " web addresses") +
                   " left out of \"" + *options.playlist + "\".");
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// Reports each file as it is read, the JSON with its cover (looked for once per folder).
class FileReporter {
  public:
    explicit FileReporter(const Options& options) : options_(options) {}

    // Reports `argument`, or each MP3 file below it in search order when it names a folder: the
    // open that reads a file tells a folder, so a file costs no stat of its own.
    void ReportArgument(const std::string& argument) {
        mp3skelno::FileReport report =
            mp3skelno::MakeFileReport(argument, options_.encoding, options_.json);
        // A folder that cannot be opened (no permission) fails the open like a file would;
        // only then is a stat needed to tell them apart.
        if (!report.is_directory && (report.error.empty() || !mp3skelno::IsDirectory(argument))) {
            Report(std::move(report));
            return;
        }
        if (std::string error = mp3skelno::DirectoryError(argument); !error.empty()) {
            mp3skelno::FileReport unreadable;
            unreadable.path = argument;
            unreadable.error = std::move(error);
            Report(std::move(unreadable));
            return;
        }
        for (const std::string& path : mp3skelno::FindMp3Files(argument)) {
            Report(mp3skelno::MakeFileReport(path, options_.encoding, options_.json));
        }
    }

    int Status() const { return status_; }

  private:
    // Taken by reference: a report holds some forty fields, and moving it costs as much as
    // writing its line.
    void Report(mp3skelno::FileReport&& report) {
        if (!report.error.empty()) {
            // The report says it where the reader of the output looks; standard error says it
            // where a script or a person running the tool looks.
            WriteError(report.error);
            status_ = 1;
        }
        if (options_.json) {
            if (report.error.empty()) {
                report.cover = covers_.Find(report.path, report.picture);
            }
            line_.clear();  // its capacity stays: no allocation a line once the longest is seen
            mp3skelno::AppendReportJson(line_, report);
            line_ += '\n';
            Write(stdout, line_);
        } else {
            Write(stdout, first_ ? "" : "\n");
            Write(stdout, mp3skelno::FormatReportText(report));
        }
        first_ = false;
    }

    const Options& options_;
    mp3skelno::CoverFinder covers_;
    std::string line_;
    int status_ = 0;
    bool first_ = true;
};

}  // namespace

int main(int argc, char** argv) {
    // A tag write cut by a kill or a power loss is put back before anything reads a tag.
    for (const mp3skelno::TJournalRecovery& recovery :
         mp3skelno::RecoverTagJournal(mp3skelno::ProgramDataFolder())) {
        WriteError(mp3skelno::EnglishJournalRecovery(recovery));
    }
    const Options options = mp3skelno::ParseToolOptions(argc, argv);
    if (!options.error.empty()) {
        WriteError(options.error);
        if (options.usage) {
            Write(stderr, mp3skelno::ToolHelp());
        }
        return 2;
    }
    if (options.help) {
        Write(stdout, mp3skelno::ToolHelp());
        return 0;
    }
    if (options.version) {
        Write(stdout, "mp3skelno-info " MP3SKELNO_VERSION "\n");
        return 0;
    }
    if (options.playlist) {
        return PrintPlaylist(options);
    }
    if (!options.set.empty() || options.to_unicode || options.undo) {
        return RunTagChanges(options);
    }
    if (!options.collection.empty()) {
        return RunOnCollection(options);
    }
    if (options.tree) {
        return PrintTree(options.files.front(), options);
    }
    // Reports go out in large blocks, not a write a line, when they go to a pipe or a file.
    if (::isatty(STDOUT_FILENO) != 1) {
        static char buffer[1 << 16];
        std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    }
    FileReporter reporter(options);
    for (const std::string& argument : options.files) {
        reporter.ReportArgument(argument);
    }
    const int status = reporter.Status();
    return std::fflush(stdout) == 0 ? status : 1;
}
