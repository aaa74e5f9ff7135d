#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "collection/find_files.h"
#include "metadata/track_record.h"

namespace mp3skelno {

// Called on the calling thread with the number of files read so far.
using ReadProgress = std::function<void(std::size_t done)>;

// Reads the tags of every path (one open each) on a small pool of I/O threads and gives the
// records in the order of `paths`; a file that is gone gives null. More threads than cores: the
// work waits on the disk, not the processor. `progress` is called on the calling thread, often
// enough for a window to stay painted while the threads read. `stamps`, when given, gets each
// file's stamp as its read found it (Size -1 for a file that is gone).
std::vector<std::unique_ptr<TTrackRecord>> ReadTrackRecords(
    std::span<const std::string> paths, const ReadProgress& progress = {},
    std::vector<TFileStamp>* stamps = nullptr);

}  // namespace mp3skelno
