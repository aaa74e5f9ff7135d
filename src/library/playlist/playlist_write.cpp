#include <cerrno>
#include <system_error>

#include "library/playlist/playlist_file.h"
#include "library/playlist/playlist_paths.h"
#include "library/playlist/xml_reader.h"
#include "metadata/file_handle.h"
#include "metadata/file_path.h"
#include "metadata/file_uri.h"
#include "metadata/terminal_text.h"

namespace mp3skelno {
namespace {

// A text on one line of its own: line breaks a tag or a path may hold become spaces, other
// control characters (which a reader takes for a binary file) U+FFFD.
std::string OneLine(std::string_view text) {
    std::string line(text);
    for (char& c : line) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return TerminalText(line);
}

// The line for `entry`: below the folder relative, else absolute, each only where it reads back
// as the same path; else its file URI. An entry that named no path goes out as it was written.
std::string M3uLine(const TPlaylistEntry& entry, std::string_view folder) {
    if (entry.Path.empty()) {
        return OneLine(entry.Text);
    }
    std::string_view path = entry.Path;
    if (folder.empty()) {
        return playlist::ReadsBackPlain(path) && path.starts_with('/') ? std::string(path)
                                                                       : FileUriFor(path);
    }
    const std::string below = folder == "/" ? std::string("/") : std::string(folder) + "/";
    // The rest must not start with a '/' of its own ("/music//a.mp3"): it would read as absolute.
    if (path.starts_with(below) && path.size() > below.size() && path[below.size()] != '/' &&
        playlist::ReadsBackPlain(path.substr(below.size()))) {
        return std::string(path.substr(below.size()));
    }
    if (playlist::ReadsBackPlain(path)) {
        return std::string(path);
    }
    return FileUriFor(path);
}

std::string RenderM3u8(const TPlaylist& playlist, std::string_view folder) {
    std::string out = "#EXTM3U\n";
    for (const TPlaylistEntry& entry : playlist.Entries) {
        if (entry.Path.empty() && entry.Text.empty()) {
            continue;  // an XSPF track without a location: no line could name it
        }
        if (!entry.Title.empty() || !entry.Performer.empty() || entry.DurationMs >= 0) {
            out += "#EXTINF:";
            out += entry.DurationMs < 0 ? std::string("-1")
                                        : std::to_string((entry.DurationMs + 500) / 1000);
            out += ',';
            // A title holding " - " with no performer before it would read back as one.
            if (!entry.Performer.empty() || entry.Title.find(" - ") != std::string::npos) {
                out += OneLine(entry.Performer);
                out += " - ";
            }
            out += OneLine(entry.Title);
            out += '\n';
        }
        out += M3uLine(entry, folder);
        out += '\n';
    }
    return out;
}

void AddElement(std::string& out, std::string_view name, std::string_view text) {
    if (text.empty()) {
        return;
    }
    out += "      <";
    out += name;
    out += '>';
    out += playlist::EscapeXml(text);
    out += "</";
    out += name;
    out += ">\n";
}

std::string RenderXspf(const TPlaylist& playlist) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">\n";
    if (!playlist.Name.empty()) {
        out += "  <title>" + playlist::EscapeXml(playlist.Name) + "</title>\n";
    }
    out += "  <trackList>\n";
    for (const TPlaylistEntry& entry : playlist.Entries) {
        out += "    <track>\n";
        AddElement(out, "location", entry.Path.empty() ? entry.Text : FileUriFor(entry.Path));
        AddElement(out, "title", entry.Title);
        AddElement(out, "creator", entry.Performer);
        AddElement(out, "album", entry.Album);
        if (entry.DurationMs >= 0) {
            AddElement(out, "duration", std::to_string(entry.DurationMs));
        }
        out += "    </track>\n";
    }
    out += "  </trackList>\n</playlist>\n";
    return out;
}

}  // namespace

std::string RenderPlaylist(const TPlaylist& playlist, TPlaylistFormat format,
                           const std::string& path) {
    if (format == TPlaylistFormat::kXspf) {
        return RenderXspf(playlist);
    }
    return RenderM3u8(playlist, FolderOfFile(path));
}

void WritePlaylistFile(const TPlaylist& playlist, const std::string& path) {
    const std::optional<TPlaylistFormat> format = PlaylistFormatOfName(path);
    if (format != TPlaylistFormat::kM3u8 && format != TPlaylistFormat::kXspf) {
        throw EPlaylistError({TPlaylistError::Kind::kUnknownFormat, path, {}});
    }
    const std::string absolute = playlist::AbsolutePath(path);
    if (!WriteFileWhole(absolute, RenderPlaylist(playlist, *format, absolute))) {
        throw EPlaylistError(
            {TPlaylistError::Kind::kWrite, path, std::system_category().message(errno)});
    }
}

}  // namespace mp3skelno
