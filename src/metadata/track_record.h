#pragma once

#include <array>
#include <optional>
#include <string>

#include "metadata/code_page.h"
#include "metadata/mp3_tag.h"
#include "metadata/track_file.h"

namespace mp3skelno {

// What the program shows of a track, field by field: the ID3v2 text when the file's first
// ID3v2 tag has a non-empty one, else the ID3v1 field by the display rule, else the defaults
// (the file-name title, "Unknown" performer and album for a file without an ID3v1 tag). Texts
// without a stated encoding (ID3v1 fields, ID3v2 frames marked Latin-1) are read in the code page
// judged from all of them at once. The ID3v1 record stays inside, byte for byte. Copied by
// value.
struct TTrackRecord {
    TMP3Tag Tag;  // the ID3v1 record as ReadMP3Tag gives it; Tag.FileName is the path
    bool HasId3v1 = false;
    std::string Title;  // UTF-8 display texts, whole (no 30-byte cut for ID3v2 texts)
    std::string Artist;
    std::string Album;
    std::string Year;
    std::string Comment;
    int Track = 0;  // the ID3v2 track number, else the ID3v1.1 one; 0 when there is none

    // What makes an album beyond its text, from ID3v2 alone but for the genre.
    std::string AlbumArtist;   // the album's performer (TPE2 / TP2); empty when the tag has none
    std::string Genre;         // TCON / TCO as text, else the ID3v1 genre byte's name; or empty
    std::string DiscTitle;     // the disc's own title (TSST); empty when none
    int Disc = 0;              // TPOS / TPA "n" or "n/m": n; 0 when none
    int Discs = 0;             // its "/m"; 0 when none
    int Tracks = 0;            // TRCK's "/m"; 0 when none
    bool Compilation = false;  // TCMP "1": part of a compilation of many performers

    // The code page the texts without a stated encoding were read in: UTF-8 when they all were
    // valid UTF-8, none when there were none that are not ASCII.
    std::optional<TCodePage> Encoding;
    // The page was judged with confidence, or chosen by the user; else it is the display
    // rule's, which the file's folder may overrule (ReadAgainInCodePage).
    bool EncodingConfident = true;
    // The bytes behind each text above that was read in Encoding (title, artist, album, year,
    // comment, album artist, disc title, in this order); empty for the others.
    std::array<std::string, 7> Unstated;

    const std::string& FileName() const { return Tag.FileName; }
    friend bool operator==(const TTrackRecord&, const TTrackRecord&) = default;
};

// `page`, when given, is the user's choice for the file's texts without a stated encoding.
// `id3v1` becomes the record's Tag: a reader done with it hands it over, path and all, uncopied.
TTrackRecord MergeTrackRecord(TMP3Tag id3v1, bool has_id3v1, const std::optional<TId3v2Text>& id3v2,
                              std::optional<TCodePage> page = std::nullopt);
TTrackRecord MergeTrackRecord(const TTrackFile& file, std::optional<TCodePage> page = std::nullopt);

// The record with its texts without a stated encoding read again in `page` as a confident
// verdict (what the rest of its folder was judged to be): valid UTF-8 stays, and the texts whose
// encoding was stated stay as they are.
void ReadAgainInCodePage(TTrackRecord& record, TCodePage page);

// Reads the tags of `path` (one open) and merges them; false, and `record` untouched, when the
// file is missing or not a regular file. An unreadable file gets the defaults. `stamp`, when
// given, gets the file's stamp as the read found it. `page` as for MergeTrackRecord.
bool ReadTrackRecord(TTrackRecord& record, const std::string& path, TFileStamp* stamp = nullptr,
                     std::optional<TCodePage> page = std::nullopt);

}  // namespace mp3skelno
