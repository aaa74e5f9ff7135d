#include "library/playlist/playlist_paths.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "metadata/file_uri.h"

namespace mp3skelno::playlist {
namespace {

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The length of a URI scheme at the start of `text` ("http" of "http://"), 0 when none.
std::size_t SchemeLength(std::string_view text) {
    if (text.empty() || !IsAsciiLetter(text.front())) {
        return 0;
    }
    std::size_t at = 1;
    while (at < text.size() && (IsAsciiLetter(text[at]) || (text[at] >= '0' && text[at] <= '9') ||
                                text[at] == '+' || text[at] == '-' || text[at] == '.')) {
        ++at;
    }
    return at < text.size() && text[at] == ':' ? at : 0;
}

// "C:\..." or "C:/...", and "C:" alone before a name ("C:a.mp3", the drive's current folder).
bool IsDrivePath(std::string_view text) {
    return text.size() >= 2 && IsAsciiLetter(text[0]) && text[1] == ':';
}

std::string WithSlashes(std::string_view text) {
    std::string path(text);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string Join(const std::string& folder, std::string_view relative) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    path += relative;
    return path;
}

// The ways to read an entry, in the order they are tried, and the one kept when none is found.
struct TReadings {
    std::vector<std::string> Tries;
    std::string Kept;
};

// How many leading folders of a drive path are dropped at most: a line is looked at a few
// times, not once for each of its steps.
constexpr std::size_t kMostTails = 8;

// The tails of a path below its first folders: "a/b/c", "b/c", "c".
std::vector<std::string_view> TailsOf(std::string_view tail) {
    std::vector<std::string_view> tails;
    while (!tail.empty() && tails.size() < kMostTails) {
        tails.push_back(tail);
        const std::size_t next = tail.find('/');
        tail = next == std::string_view::npos ? std::string_view() : tail.substr(next + 1);
    }
    return tails;
}

// The readings of one form of the text (its bytes, or its converted text).
void AddReadings(std::string_view text, const std::string& folder, TReadings& out) {
    const auto add_path = [&](std::string_view path) {
        if (path.starts_with('/')) {
            out.Tries.emplace_back(path);
            out.Kept = out.Tries.back();
            return;
        }
        const std::string joined = Join(folder, path);
        out.Tries.push_back(CollapsePath(joined));
        out.Kept = out.Tries.back();
        // A ".." after a link leads where the link's target lies: the system knows that one.
        if (out.Kept != joined) {
            out.Tries.push_back(joined);
        }
    };
    add_path(text);
    if (text.find('\\') == std::string_view::npos && !IsDrivePath(text)) {
        return;
    }
    const std::string slashed = WithSlashes(text);
    std::string_view rest;
    if (slashed.starts_with("//")) {
        // \\server\share\rest: the share may be mounted anywhere; its rest is looked for as a
        // drive path's is.
        const std::size_t share = slashed.find('/', 2);
        const std::size_t after = share == std::string::npos ? share : slashed.find('/', share + 1);
        if (after == std::string::npos) {
            return;
        }
        rest = std::string_view(slashed).substr(after + 1);
    } else if (IsDrivePath(slashed)) {
        // A Windows drive: its folders are another machine's, but the playlist often travels
        // with the music (copied to a USB stick with the folder it names, or saved in the
        // album's folder). The rest is tried below the playlist's folder, then without its
        // leading folders one by one (down to the file's name alone, unless it lies deeper than
        // kMostTails); the whole rest is kept.
        rest = std::string_view(slashed).substr(2);
    } else {
        add_path(slashed);
        return;
    }
    while (rest.starts_with('/')) {
        rest.remove_prefix(1);
    }
    const std::vector<std::string_view> tails = TailsOf(rest);
    for (const std::string_view tail : tails) {
        out.Tries.push_back(CollapsePath(Join(folder, tail)));
    }
    if (!tails.empty()) {
        out.Kept = CollapsePath(Join(folder, tails.front()));
    }
}

// A path no system call could take names no file: too long, or holding a NUL.
bool CannotName(std::string_view path) {
    return path.empty() || PathTooLong(path) || path.find('\0') != std::string_view::npos;
}

TResolved FirstFound(const TReadings& readings, const TIsFile& is_file) {
    for (const std::string& path : readings.Tries) {
        if (!CannotName(path) && is_file(path)) {
            return {path, true};
        }
    }
    if (CannotName(readings.Kept)) {
        return {};
    }
    return {readings.Kept, false};
}

}  // namespace

bool IsWebAddress(std::string_view text) {
    const std::size_t scheme = SchemeLength(text);
    return scheme >= 2 && text.substr(scheme).starts_with("://") && !IsFileUri(text);
}

bool IsFileUri(std::string_view text) {
    constexpr std::string_view kFile = "file:";
    if (text.size() < kFile.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kFile.size(); ++i) {
        if (Lower(text[i]) != kFile[i]) {
            return false;
        }
    }
    return true;
}

std::string CollapsePath(std::string_view absolute) {
    std::vector<std::string_view> steps;
    std::string_view rest = absolute;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view step = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (step.empty() || step == ".") {
            continue;
        }
        if (step == "..") {
            if (!steps.empty()) {
                steps.pop_back();
            }
            continue;
        }
        steps.push_back(step);
    }
    std::string path;
    path.reserve(absolute.size());
    for (const std::string_view step : steps) {
        path += '/';
        path += step;
    }
    return path.empty() ? std::string("/") : path;
}

std::string AbsolutePath(const std::string& path) {
    if (path.starts_with('/')) {
        return CollapsePath(path);
    }
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : CollapsePath(absolute.string());
}

TResolved ResolveEntry(std::string_view text, std::string_view converted, const std::string& folder,
                       const TIsFile& is_file) {
    if (IsFileUri(text)) {
        const std::optional<std::string> path = LocalPathOfUri(text);
        if (!path) {
            return {};
        }
        return {*path, is_file(*path)};
    }
    TReadings readings;
    AddReadings(text, folder, readings);
    if (!converted.empty() && converted != text) {
        // The bytes as written are tried first: a CP1251 playlist may name files whose names are
        // CP1251 bytes too. Then the converted text, the names a UTF-8 system gives them, which
        // is the reading kept when neither is found.
        AddReadings(converted, folder, readings);
    }
    return FirstFound(readings, is_file);
}

TResolved ResolveLocation(std::string_view location, const std::string& folder,
                          const TIsFile& is_file) {
    std::optional<std::string> path;
    if (IsFileUri(location)) {
        path = LocalPathOfUri(location);
    } else if (location.starts_with('/')) {
        path = LocalPathOfUri("file://" + std::string(location));
    } else {
        // A relative reference: the folder's URI before it, so the one decoder reads its escapes.
        path = LocalPathOfUri(FileUriFor(Join(folder, "")) + std::string(location));
        if (path) {
            path = CollapsePath(*path);
        }
    }
    if (!path || CannotName(*path)) {
        return {};
    }
    return {*path, is_file(*path)};
}

bool ReadsBackPlain(std::string_view line) {
    if (line.empty() || line.front() == '#' || line.front() == ' ' || line.front() == '\t' ||
        line.back() == ' ' || line.back() == '\t' || IsFileUri(line) || IsWebAddress(line) ||
        IsDrivePath(line) || line.find('\\') != std::string_view::npos ||
        std::any_of(line.begin(), line.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
        return false;
    }
    std::string_view rest = line.starts_with('/') ? line.substr(1) : line;
    while (true) {
        const std::size_t slash = rest.find('/');
        const std::string_view step = rest.substr(0, slash);
        if (step.empty() || step == "." || step == "..") {
            return false;
        }
        if (slash == std::string_view::npos) {
            return true;
        }
        rest.remove_prefix(slash + 1);
    }
}

}  // namespace mp3skelno::playlist
