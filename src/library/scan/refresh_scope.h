#pragma once

#include <string>

namespace mp3skelno {

// A part of the collection to look at again: a folder below an added one (or an added one), with
// or without the folders below it. The folder watcher names them, the collection's refresh takes
// them. Paths are the file system's bytes, without a trailing '/'.
struct TRefreshScope {
    std::string Folder;
    bool Recursive = true;

    bool operator==(const TRefreshScope&) const = default;
};

}  // namespace mp3skelno
