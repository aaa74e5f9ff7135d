#include "metadata/mpeg_frame_hdr.h"

namespace mp3skelno {
namespace {

// Bit rates in kbit/s by [version index - 1][layer - 1][bit-rate index]: ISO/IEC 11172-3 for
// MPEG-1, ISO/IEC 13818-3 for MPEG-2 (layers II and III share a row); MPEG-2.5 uses the MPEG-2
// rows. Index 0 is free format (0), index 15 is forbidden (-1).
constexpr std::int32_t kMpeg1Layer1[16] = {0,   32,  64,  96,  128, 160, 192, 224,
                                           256, 288, 320, 352, 384, 416, 448, -1};
constexpr std::int32_t kMpeg1Layer2[16] = {0,   32,  48,  56,  64,  80,  96,  112,
                                           128, 160, 192, 224, 256, 320, 384, -1};
constexpr std::int32_t kMpeg1Layer3[16] = {0,   32,  40,  48,  56,  64,  80,  96,
                                           112, 128, 160, 192, 224, 256, 320, -1};
constexpr std::int32_t kMpeg2Layer1[16] = {0,   32,  48,  56,  64,  80,  96,  112,
                                           128, 144, 160, 176, 192, 224, 256, -1};
constexpr std::int32_t kMpeg2Layer23[16] = {0,  8,  16, 24,  32,  40,  48,  56,
                                            64, 80, 96, 112, 128, 144, 160, -1};

constexpr const std::int32_t* kBitrateRows[3][3] = {
    {kMpeg1Layer1, kMpeg1Layer2, kMpeg1Layer3},
    {kMpeg2Layer1, kMpeg2Layer23, kMpeg2Layer23},
    {kMpeg2Layer1, kMpeg2Layer23, kMpeg2Layer23},
};

// Sampling rates in Hz by [version index - 1][sampling-rate index]; index 3 is reserved.
constexpr std::int32_t kSampleRates[3][4] = {
    {44100, 48000, 32000, -1},
    {22050, 24000, 16000, -1},
    {11025, 12000, 8000, -1},
};

constexpr std::int32_t kMpeg1 = 1;

}  // namespace

bool TMpegFrameHdr::Decode(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < Data.size()) {
        return false;
    }
    for (std::size_t i = 0; i < Data.size(); ++i) {
        Data[i] = bytes[i];
    }
    // The Get operations read the cached fields filled before them, so the order matters.
    Version = GetVersion();
    Bitrate = GetBitrate();
    SampleRate = GetSampleRate();
    FrameSize = GetFrameSize();
    Valid = CheckValid();
    return Valid;
}

std::int32_t TMpegFrameHdr::FindSync(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4) {
        return -1;
    }
    const std::size_t last = bytes.size() - 4;
    for (std::size_t i = 0; i <= last; ++i) {
        if (bytes[i] == 0xFF && (bytes[i + 1] & 0xE0) == 0xE0 && Decode(bytes.subspan(i))) {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

bool TMpegFrameHdr::CheckValid() const {
    return HasSync() && Version != 0 && GetLayer() != 0 && Bitrate != -1 && SampleRate != -1;
}

bool TMpegFrameHdr::HasSync() const {
    return Data[0] == 0xFF && (Data[1] & 0xE0) == 0xE0;
}

bool TMpegFrameHdr::GetPadding() const {
    return (Data[2] & 0x02) != 0;
}

std::int32_t TMpegFrameHdr::GetVersion() const {
    static constexpr std::int32_t kByBits[4] = {3, 0, 2, 1};
    return kByBits[(Data[1] >> 3) & 0x03];
}

std::int32_t TMpegFrameHdr::GetLayer() const {
    return (4 - ((Data[1] >> 1) & 0x03)) % 4;
}

std::int32_t TMpegFrameHdr::GetBitrate() const {
    const std::int32_t layer = GetLayer();
    if (Version < 1 || Version > 3 || layer == 0) {
        return -1;
    }
    return kBitrateRows[Version - 1][layer - 1][Data[2] >> 4];
}

std::int32_t TMpegFrameHdr::GetBitrateBps() const {
    return Bitrate * 1000;
}

std::int32_t TMpegFrameHdr::GetSampleRate() const {
    if (Version < 1 || Version > 3) {
        return -1;
    }
    return kSampleRates[Version - 1][(Data[2] >> 2) & 0x03];
}

std::int32_t TMpegFrameHdr::GetPaddingSize() const {
    if (!GetPadding()) {
        return 0;
    }
    return GetLayer() == 1 ? 4 : 1;
}

std::int32_t TMpegFrameHdr::GetChannelMode() const {
    return Data[3] >> 6;
}

std::int32_t TMpegFrameHdr::GetFrameSize() const {
    if (SampleRate <= 0) {
        return 0;
    }
    // Frame lengths as ISO/IEC 11172-3 and 13818-3 define them: layer I counts 4-byte slots
    // (12 x bit rate / sampling rate, padding one slot); layer II is 144 x bit rate / sampling
    // rate for every version; only layer III halves its factor for MPEG-2 and MPEG-2.5, where a
    // frame holds 576 samples instead of 1152. Computed in 64 bits; the quotient truncates.
    const std::int64_t bps = GetBitrateBps();
    const std::int32_t layer = GetLayer();
    if (layer == 1) {
        return static_cast<std::int32_t>(bps * 12 / SampleRate) * 4 + GetPaddingSize();
    }
    const std::int64_t factor = (layer == 2 || Version == kMpeg1) ? 144 : 72;
    return static_cast<std::int32_t>(bps * factor / SampleRate) + GetPaddingSize();
}

std::int32_t TMpegFrameHdr::GetSamplesPerFrame() const {
    switch (GetLayer()) {
        case 1:
            return 384;
        case 2:
            return 1152;
        case 3:
            return Version == kMpeg1 ? 1152 : 576;
        default:
            return 0;
    }
}

}  // namespace mp3skelno
