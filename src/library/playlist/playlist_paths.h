#pragma once

// How a playlist's entry text becomes a local path: shared by the readers, and by the writer,
// which must write only lines that read back as the path they stand for.

#include <string>
#include <string_view>

#include "library/playlist/playlist_file.h"

namespace mp3skelno::playlist {

// A URI of another scheme than file: ("http://", "rtsp://", ...): a web address, left out. A
// scheme is two characters or more, so "C:\..." is a drive; it must be followed by "//", so a
// file named "Live: Wembley.mp3" stays a file.
bool IsWebAddress(std::string_view text);

// "file:" in any case.
bool IsFileUri(std::string_view text);

// An absolute path with ".", ".." and repeated '/' taken out by their names alone, as a shell's
// cd does: links are not followed, so the path is the one the playlist spelled.
std::string CollapsePath(std::string_view absolute);

// `path` made absolute against the working folder, then collapsed.
std::string AbsolutePath(const std::string& path);

struct TResolved {
    // Empty when the text names no local path (nor one a system call could take: too long, or
    // with a NUL).
    std::string Path;
    bool Found = false;
};

// An M3U line or PLS value, `folder` the playlist's (absolute). `converted` is the text in the
// judged code page when that differs from its bytes (else empty). The ways it may be read are
// tried in turn and the first that names a file wins: as written (bytes first, then converted),
// then with backslashes as separators, then a Windows drive path's rest below the playlist's
// folder, leading folders dropped one by one. Found none, the entry keeps the most likely
// reading: the converted text, backslashes as separators, a drive path's whole rest below the
// folder.
TResolved ResolveEntry(std::string_view text, std::string_view converted, const std::string& folder,
                       const TIsFile& is_file);

// An XSPF location: a file URI through the one decoder, or a reference relative to the
// playlist's folder (its escapes decoded the same way).
TResolved ResolveLocation(std::string_view location, const std::string& folder,
                          const TIsFile& is_file);

// The M3U line is read back as the path it spells, whatever is on the disk: no comment, URI,
// backslash, drive, '.' or '..' step, empty step, control character or space at either end.
bool ReadsBackPlain(std::string_view line);

}  // namespace mp3skelno::playlist
