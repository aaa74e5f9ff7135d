#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "metadata/audio_info.h"
#include "metadata/file_handle.h"
#include "metadata/id3v2_picture.h"
#include "metadata/id3v2_tag.h"
#include "metadata/mp3_tag.h"

namespace mp3skelno {

// What a reader asks of a file. Each part adds reads to the ones before it: the ID3v1 tag is
// one read at the tail; the ID3v2 texts one read at the head (more only behind a long cover);
// the length the frame search window behind the tags and the trailing tags before ID3v1; the
// cover the embedded picture's type and size, mostly from the bytes the tags were read from.
enum class TTrackParts { kId3v1, kTags, kTagsAndLength, kTagsLengthAndCover };

// Everything the program reads of one MP3 file, from one open of it.
struct TTrackFile {
    TFileHandle::OpenStatus Status = TFileHandle::OpenStatus::kNoSuchFile;
    // Why the file could not be read whole: the open's or a read's failure; kNone when all was
    // read.
    TFileError Error;
    TMP3Tag Id3v1;  // as ReadMP3Tag leaves a fresh record: the tag, or the file-name defaults
    bool HasId3v1 = false;
    std::optional<TId3v2Text> Id3v2;  // the first leading ID3v2 tag's texts
    TAudioInfo Audio;                 // with kTagsAndLength and more only
    // With kTagsLengthAndCover: the leading tag's picture (its bytes not read), if it has one.
    std::optional<TId3v2Picture> Picture;
    bool IsDirectory = false;  // the path named a folder: Status is kNoSuchFile
    TFileStamp Stamp;          // from the open's own stat; Size -1 when not a file
};

// Opens `path` once and reads the asked parts. Never throws for a file's sake: a file that is
// missing or not regular has Status kNoSuchFile and nothing read; one that cannot be opened or
// read has its Error set and keeps what was read before it.
TTrackFile ReadTrackFile(const std::string& path, TTrackParts parts);

// The same over bytes in memory, named `path`; for fuzzing and tests.
TTrackFile ReadTrackBytes(std::span<const std::uint8_t> bytes, const std::string& path,
                          TTrackParts parts);

}  // namespace mp3skelno
