#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "metadata/id3v2_picture.h"

namespace mp3skelno {

// What the tool tells of a track's cover: where it is ("embedded", or the folder image's path),
// its MIME type and its bytes. Only sizes are read, never an image.
struct CoverReport {
    std::string source;
    std::string mime_type;
    std::int64_t size = 0;
};

// Finds the covers of the tool's files. A folder is listed once in a run, however many of its
// tracks are reported.
class CoverFinder {
  public:
    // `embedded`: the picture the file's leading tag holds, as read with its tags.
    std::optional<CoverReport> Find(const std::string& path,
                                    const std::optional<TId3v2Picture>& embedded);

  private:
    std::map<std::string, std::optional<CoverReport>> folders_;
};

}  // namespace mp3skelno
