#pragma once

#include <cstdint>
#include <span>

#include "metadata/mpeg_frame_hdr.h"

namespace mp3skelno {

// The header an encoder writes into the first frame of a stream to give its frame count:
// "Xing" (a VBR stream, LAME and most encoders), "Info" (the same layout in a CBR stream, LAME
// and ffmpeg) or "VBRI" (Fraunhofer's encoder).
struct TVbrHeader {
    enum class Kind { kNone, kXing, kInfo, kVbri };
    Kind Type = Kind::kNone;
    bool HasFrameCount = false;
    std::uint32_t FrameCount = 0;
};

// The bytes of the first frame, from its header on, that the headers can occupy.
inline constexpr std::size_t kVbrHeaderSpan = 54;

// Where a Xing or Info header stands in a frame: right after the frame header and the side
// information, whose size depends on the version and the channel mode.
std::size_t XingOffset(const TMpegFrameHdr& header);

// Reads the header of the first frame described by `header` from `frame`, the bytes of that
// frame from its first header byte on (fewer than kVbrHeaderSpan near the end of a stream).
TVbrHeader ParseVbrHeader(const TMpegFrameHdr& header, std::span<const std::uint8_t> frame);

}  // namespace mp3skelno
