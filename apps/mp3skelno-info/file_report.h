#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <optional>

#include "cover_report.h"
#include "metadata/audio_info.h"
#include "metadata/id3v2_tag.h"
#include "metadata/track_record.h"

namespace mp3skelno {

// What mp3skelno-info tells about one file, read with one open: the merged record the window
// shows (with the ID3v1 record inside), the first ID3v2 tag's texts and the playing-time data of
// TAudioInfo, or the error that stopped the file from being read.
struct FileReport {
    std::string path;  // as given
    TTrackRecord record;
    std::optional<TId3v2Text> id3v2;
    std::int64_t first_frame = -1;
    bool vbr = false;
    TLengthSource length_source = TLengthSource::kNone;
    std::int32_t duration_ms = 0;
    std::string length;                // as TrackLengthText gives it
    std::string error;                 // empty unless the length could not be read
    std::optional<CoverReport> cover;  // set by the caller that looks for it (--json)
    // With `with_cover`: the leading tag's picture, read in the same open (its bytes not read).
    std::optional<TId3v2Picture> picture;
    bool is_directory = false;  // the path named a folder; nothing else is set but the error
};

// `page`, when given, reads the texts without a stated encoding in it (--encoding).
// `with_cover` also reads the embedded picture's type and size.
FileReport MakeFileReport(const std::string& path, std::optional<TCodePage> page = std::nullopt,
                          bool with_cover = false);

// Appends one JSON object, without a newline: path, tag, the five merged texts, what the tags say
// of the album (album_artist, disc, discs, tracks, compilation, genre), `raw` (the
// exact ID3v1 bytes in hex, its genre byte included), encoding (the code page the texts without a
// stated encoding were read in, or null), track (ID3v1), id3v2 (null or its version and texts),
// first_frame, vbr, length_source, duration_ms, length, cover (null or its source, mime_type and
// size); or path and error.
void AppendReportJson(std::string& out, const FileReport& report);

// Readable lines, one field a line under the path; the merged texts.
std::string FormatReportText(const FileReport& report);

}  // namespace mp3skelno
