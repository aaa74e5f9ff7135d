#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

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
    // `has_id3v2`: the file starts with an ID3v2 tag, so a picture may be embedded.
    std::optional<CoverReport> Find(const std::string& path, bool has_id3v2);

  private:
    std::map<std::string, std::optional<CoverReport>> folders_;
};

}  // namespace mp3skelno
