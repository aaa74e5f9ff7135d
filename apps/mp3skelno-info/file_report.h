#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "metadata/mp3_tag.h"

namespace mp3skelno {

// What mp3skelno-info tells about one file: the record ReadMP3Tag leaves in a fresh TMP3Tag and
// the playing-time data of TAudioInfo, or the error that stopped the length from being read.
struct FileReport {
    std::string path;  // as given
    TMP3Tag tag;
    bool has_tag = false;
    std::int64_t first_frame = -1;
    bool vbr = false;
    std::int32_t duration_ms = 0;
    std::string length;  // as TrackLengthText gives it
    std::string error;   // empty unless the length could not be read
};

FileReport MakeFileReport(const std::string& path);

// One JSON object on one line, without the newline: path, tag, the five display texts, `raw`
// (the exact tag bytes in hex), track, genre, first_frame, vbr, duration_ms, length; or path and
// error.
std::string FormatReportJson(const FileReport& report);

// Readable lines, one field a line under the path; tag texts by the display rule.
std::string FormatReportText(const FileReport& report);

}  // namespace mp3skelno
