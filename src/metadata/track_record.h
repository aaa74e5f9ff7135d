#pragma once

#include <string>

#include "metadata/mp3_tag.h"
#include "metadata/track_file.h"

namespace mp3skelno {

// What the program shows of a track, field by field: the ID3v2 text when the file's first
// ID3v2 tag has a non-empty one, else the ID3v1 field by the display rule, else the defaults
// (the file-name title, "Unknown" performer and album for a file without an ID3v1 tag). The
// ID3v1 record stays inside, byte for byte. Copied by value; a track node carries one.
struct TTrackRecord {
    TMP3Tag Tag;  // the ID3v1 record as ReadMP3Tag gives it; Tag.FileName is the path
    bool HasId3v1 = false;
    std::string Title;  // UTF-8 display texts, whole (no 30-byte cut for ID3v2 texts)
    std::string Artist;
    std::string Album;
    std::string Year;
    std::string Comment;

    const std::string& FileName() const { return Tag.FileName; }
    friend bool operator==(const TTrackRecord&, const TTrackRecord&) = default;
};

TTrackRecord MergeTrackRecord(const TMP3Tag& id3v1, bool has_id3v1,
                              const std::optional<TId3v2Text>& id3v2);
TTrackRecord MergeTrackRecord(const TTrackFile& file);

// Reads the tags of `path` (one open) and merges them; false, and `record` untouched, when the
// file is missing or not a regular file. An unreadable file gets the defaults. `stamp`, when
// given, gets the file's stamp as the read found it.
bool ReadTrackRecord(TTrackRecord& record, const std::string& path, TFileStamp* stamp = nullptr);

}  // namespace mp3skelno
