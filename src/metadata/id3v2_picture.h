#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "metadata/byte_source.h"

namespace mp3skelno {

// A picture kept in an ID3v2 tag (APIC; PIC in 2.2), as the album's cover is taken from it.
struct TId3v2Picture {
    std::string MimeType;             // lower case, "image/jpeg"; 2.2's "JPG" and "PNG" as such
    std::uint8_t PictureType = 0;     // kFrontCoverPicture for the front cover
    std::int64_t Size = 0;            // the image's bytes (as stored, for a 2.4 unsynchronised
                                      // frame read without its bytes)
    std::vector<std::uint8_t> Bytes;  // the image, with TPictureRead::kBytes only
};

inline constexpr std::uint8_t kFrontCoverPicture = 3;

// Picture frames larger than this are passed over: a cover never needs it, and it bounds what a
// hostile size makes the reader allocate.
inline constexpr std::int64_t kMaxPictureFrameBytes = 16 * 1024 * 1024;

// What stands before the image in a picture frame's data: the text encoding, the MIME type (2.2:
// a three-letter format), the picture type and a terminated description.
struct TPictureHead {
    std::string MimeType;
    std::uint8_t PictureType = 0;
    std::size_t Size = 0;  // the head's bytes; the image follows
};

// Nothing when the head is cut off, names an unknown encoding, a type that is not printable
// ASCII, or a link ("-->") instead of an image.
std::optional<TPictureHead> ParsePictureHead(std::span<const std::uint8_t> data, bool v22);

enum class TPictureRead { kSizes, kBytes };

// The picture of the first tag at the start of `source`: the front cover, else the first
// picture; nothing without one. Frames are checked against the tag as ReadId3v2Tags checks them:
// a picture frame that overruns it is no picture. Throws EReadError when the device fails.
std::optional<TId3v2Picture> ReadId3v2Picture(TByteSource& source, TPictureRead what);

}  // namespace mp3skelno
