#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mp3skelno {

// "file:" URIs as drops, the media controls and playlist files hand them over, read by one rule
// (RFC 8089): "file:///p", "file://localhost/p" and "file:/p" name this machine, any other host
// does not; the path ends at a raw '?' or '#'; percent escapes give the file system's bytes, so
// names that are not UTF-8 survive (QUrl::toLocalFile does not keep them). A bad escape, an
// escaped NUL, an empty path or one the system could not open (PathTooLong) names no file.
std::optional<std::string> LocalPathOfUri(std::string_view uri);

// A path no system call takes (PATH_MAX bytes or more): refused before anything else is done
// with it, so that megabytes handed over never reach a label or a search.
bool PathTooLong(std::string_view path);

// The "file://" URI of a path given as the file system's bytes; LocalPathOfUri gives it back.
std::string FileUriFor(std::string_view path);

// The URIs of a "text/uri-list" body (RFC 2483): one a line, comment lines left out.
std::vector<std::string> UrisOfList(std::string_view list);

}  // namespace mp3skelno
