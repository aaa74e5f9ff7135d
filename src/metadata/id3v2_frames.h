#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace mp3skelno {

// One frame of an ID3v2 tag as the tag writer keeps it: its ID, its two flag bytes and its data
// exactly as stored, after the unsynchronisation of the tag (or of a 2.4 frame) is undone. Group
// byte, data-length field and compressed or encrypted data stay in `Data` as they were.
struct TId3v2Frame {
    std::string Id;           // four characters (three in a 2.2 tag)
    std::uint16_t Flags = 0;  // status byte, then format byte; 0 in 2.2
    std::vector<std::uint8_t> Data;
    friend bool operator==(const TId3v2Frame&, const TId3v2Frame&) = default;
};

// Every frame of the first ID3v2 tag at the start of some bytes, in their order.
struct TId3v2FrameList {
    std::uint8_t MajorVersion = 0;  // 2, 3 or 4
    std::vector<TId3v2Frame> Frames;
    std::int64_t TagSize = 0;  // header, body, footer: what the tag takes in the file
    // False when bytes that are neither a frame nor zero padding follow the frames: a writer
    // keeping every frame cannot know what they are.
    bool Complete = true;
};

// Frame flags the writer acts on: the frame is dropped when the tag changes.
inline constexpr std::uint16_t kV23TagAlterDiscard = 0x8000;
inline constexpr std::uint16_t kV24TagAlterDiscard = 0x4000;

// The frames of the tag that `bytes` start with; none when they do not start with a whole
// ID3v2 tag of version 2.2 to 2.4, or a 2.2 tag marks itself compressed (a scheme nobody
// defined). The extended header is stepped over; unsynchronisation is undone and its frame
// flag cleared. 2.4 frame sizes written as plain numbers are read as the reader reads them.
std::optional<TId3v2FrameList> ParseId3v2Frames(std::span<const std::uint8_t> bytes);

// A 2.2 frame list as 2.3 frames: IDs mapped, PIC's image format turned into a MIME type.
// `dropped` gets the IDs of frames that have no 2.3 form (in their order).
TId3v2FrameList ConvertV22Frames(const TId3v2FrameList& list, std::vector<std::string>& dropped);

// A 2.3 or 2.4 tag of `frames` followed by `padding` zero bytes: no unsynchronisation, no
// extended header, no footer. Throws std::length_error when the tag cannot hold them (a 2.4
// frame or the tag beyond 256 MiB).
std::vector<std::uint8_t> RenderId3v2Tag(std::uint8_t major_version,
                                         std::span<const TId3v2Frame> frames, std::int64_t padding);

// The size RenderId3v2Tag gives without padding.
std::int64_t RenderedId3v2Size(std::uint8_t major_version, std::span<const TId3v2Frame> frames);

}  // namespace mp3skelno
