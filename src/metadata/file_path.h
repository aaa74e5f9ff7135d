#pragma once

#include <string>
#include <string_view>

namespace mp3skelno {

// The folder a file lies right in: its path up to the last '/' (the root for "/a.mp3", empty
// for a bare name).
std::string_view FolderOfFile(std::string_view path);

// `path` names a directory, or a link that leads to one; false for an empty path and for one that
// cannot be looked at (missing, a broken link, a folder above it that cannot be searched).
bool IsDirectory(const std::string& path);

}  // namespace mp3skelno
