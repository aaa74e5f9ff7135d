#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "metadata/byte_source.h"
#include "metadata/id3v2_text.h"

namespace mp3skelno {

// The texts of an ID3v2 tag that the program shows, decoded to UTF-8 (at most
// kMaxId3v2TextBytes each); empty when the tag has no such frame.
struct TId3v2Text {
    std::uint8_t MajorVersion = 0;  // 2, 3 or 4
    std::string Title;              // TIT2 / TT2
    std::string Artist;             // TPE1 / TP1
    std::string Album;              // TALB / TAL
    std::string Year;               // TDRC (its first four characters), else TYER / TYE
    std::string Comment;            // COMM / COM: the one without description, else the first
                                    // that is not iTunes' own data
    std::string Track;              // TRCK / TRK: the digits before "/"
    std::string AlbumArtist;        // TPE2 / TP2: the album's performer
    std::string Genre;              // TCON / TCO as GenreOfContentType names it
    std::string DiscTitle;          // TSST (2.4, also read in 2.3)
    // The numbers of "n/m" (TPOS / TPA: the disc and the discs; TRCK / TRK's "/m": the tracks),
    // each 0 when it is missing, not a number or above kMaxPartNumber. Of several values in a
    // frame, the first.
    int Disc = 0;
    int Discs = 0;
    int Tracks = 0;
    bool Compilation = false;  // TCMP (iTunes' TCP in 2.2) is "1"

    // The bytes behind Title, Artist, Album, Comment, AlbumArtist and DiscTitle when their frame
    // left the code page to be judged and they are not ASCII (see DecodeId3v2Text); empty for the
    // others. The texts above are each judged alone; one tool wrote them and the ID3v1 tag, so
    // MergeTrackRecord judges these again with the file's other texts.
    struct TUnstated {
        std::string Title;
        std::string Artist;
        std::string Album;
        std::string Comment;
        std::string AlbumArtist;
        std::string DiscTitle;
        friend bool operator==(const TUnstated&, const TUnstated&) = default;
    };
    TUnstated Unstated;
    // How the same texts were mended to read right (see DecodeId3v2Text): other players show
    // those wrong, and a conversion to Unicode takes them.
    struct TRepaired {
        TTextRepair Title = TTextRepair::kNone;
        TTextRepair Artist = TTextRepair::kNone;
        TTextRepair Album = TTextRepair::kNone;
        TTextRepair Comment = TTextRepair::kNone;
        TTextRepair AlbumArtist = TTextRepair::kNone;
        TTextRepair DiscTitle = TTextRepair::kNone;
        friend bool operator==(const TRepaired&, const TRepaired&) = default;
    };
    TRepaired Repaired;

    // "2.2", "2.3" or "2.4".
    std::string VersionText() const;
    friend bool operator==(const TId3v2Text&, const TId3v2Text&) = default;
};

// A disc or track number, or a count of them, above this is no number a real tag holds.
inline constexpr int kMaxPartNumber = 65535;

// The ID3v2 tags that a file starts with. Tags can follow one another (a tagger that added a
// tag in front of an old one): every one of them is stepped over, the texts come from the first.
struct TId3v2Tags {
    std::optional<TId3v2Text> First;  // none when the file does not start with a readable tag
    std::int64_t End = 0;             // where the bytes after the last tag start; 0 without tags
    int Count = 0;
};

inline constexpr int kMaxStackedId3v2Tags = 16;

// Reads the tags at the start of `source` (at most `max_tags` of them: one when only the first
// tag's texts matter, as the extent of the others only serves the frame search); with
// `read_text` false only their extent. Sizes
// from the file are checked against what remains before anything is read or allocated; a frame
// or tag that overruns ends the parse with what was read so far. Binary frames (pictures,
// objects) are stepped over by their sizes, never read. Throws EReadError when the device fails.
TId3v2Tags ReadId3v2Tags(TByteSource& source, bool read_text, int max_tags = kMaxStackedId3v2Tags);

}  // namespace mp3skelno
