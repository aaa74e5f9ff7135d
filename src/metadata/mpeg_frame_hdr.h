#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace mp3skelno {

// The 4-byte header that starts every MPEG audio frame (ISO/IEC 11172-3, 13818-3): its bit
// fields, whether it is plausible, and where the first plausible one stands in a buffer.
// TAudioInfo uses it to find, confirm and measure a stream's first frame.
class TMpegFrameHdr {
  public:
    std::array<std::uint8_t, 4> Data{};  // b0..b3 as they stand in the stream
    bool Valid = false;                  // result of the last CheckValid done by Decode
    std::int32_t Version = 0;            // 0 reserved, 1 MPEG-1, 2 MPEG-2, 3 MPEG-2.5
    std::int32_t Bitrate = 0;            // kbit/s; 0 free format; -1 unknown
    std::int32_t SampleRate = 0;         // Hz; -1 unknown
    std::int32_t FrameSize = 0;          // bytes, padding included

    // Copies the first 4 bytes of `bytes` and caches the fields; false and nothing changed when
    // fewer than 4 bytes are given. Returns the new Valid.
    bool Decode(std::span<const std::uint8_t> bytes);

    // Offset of the first valid header in `bytes`, or -1. Every candidate tried is decoded, so
    // after a failed search the fields describe the last rejected candidate.
    std::int32_t FindSync(std::span<const std::uint8_t> bytes);

    bool CheckValid() const;
    bool HasSync() const;
    bool GetPadding() const;
    std::int32_t GetVersion() const;
    std::int32_t GetLayer() const;
    std::int32_t GetBitrate() const;          // from the cached Version
    std::int32_t GetBitrateBps() const;       // cached Bitrate x 1000
    std::int32_t GetSampleRate() const;       // from the cached Version
    std::int32_t GetPaddingSize() const;      // 4 for layer I, else 1, when padded
    std::int32_t GetChannelMode() const;      // 0 stereo, 1 joint, 2 dual channel, 3 mono
    std::int32_t GetFrameSize() const;        // from the cached Version, Bitrate and SampleRate
    std::int32_t GetSamplesPerFrame() const;  // 384, 1152 or 576 for MPEG-2/2.5 layer III
};

}  // namespace mp3skelno
