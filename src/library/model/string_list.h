#pragma once

#include <string>
#include <vector>

namespace mp3skelno {

// An ordered list of full paths, kept as the file system's bytes: the found list and the
// collection list are such lists.
using TStringList = std::vector<std::string>;

}  // namespace mp3skelno
