#pragma once

#include <string_view>

namespace mp3skelno {

// The folder a file lies right in: its path up to the last '/' (the root for "/a.mp3", empty
// for a bare name).
std::string_view FolderOfFile(std::string_view path);

}  // namespace mp3skelno
