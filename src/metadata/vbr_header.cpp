#include "metadata/vbr_header.h"

#include <string_view>

namespace mp3skelno {
namespace {

constexpr std::size_t kFrameHeaderSize = 4;

// Side information of a layer III frame (ISO/IEC 11172-3 2.4.1.7, 13818-3 2.4.1.7).
constexpr std::size_t kSideInfoMpeg1Mono = 17;
constexpr std::size_t kSideInfoMpeg1Stereo = 32;
constexpr std::size_t kSideInfoMpeg2Mono = 9;
constexpr std::size_t kSideInfoMpeg2Stereo = 17;

// Xing and Info: the tag, 4 bytes of big-endian flags, then the fields the flags announce, the
// frame count first.
constexpr std::size_t kXingFlagsOffset = 4;
constexpr std::size_t kXingFramesOffset = 8;
constexpr std::size_t kXingFieldsSize = 12;
constexpr std::uint32_t kXingFramesFlag = 0x01;

// VBRI always stands 32 bytes after the frame header, whatever the version and channels: the
// tag, version, delay and quality (2 bytes each), the stream's bytes, then its frame count.
constexpr std::size_t kVbriOffset = kFrameHeaderSize + 32;
constexpr std::size_t kVbriFramesOffset = 14;
constexpr std::size_t kVbriFieldsSize = 18;

std::uint32_t BigEndian32(std::span<const std::uint8_t> bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | bytes[3];
}

bool StartsWith(std::span<const std::uint8_t> bytes, std::string_view tag) {
    return bytes.size() >= tag.size() &&
           std::string_view(reinterpret_cast<const char*>(bytes.data()), tag.size()) == tag;
}

}  // namespace

std::size_t XingOffset(const TMpegFrameHdr& header) {
    const bool mono = header.GetChannelMode() == 3;
    const std::size_t side = header.Version == 1
                                 ? (mono ? kSideInfoMpeg1Mono : kSideInfoMpeg1Stereo)
                                 : (mono ? kSideInfoMpeg2Mono : kSideInfoMpeg2Stereo);
    return kFrameHeaderSize + side;
}

TVbrHeader ParseVbrHeader(const TMpegFrameHdr& header, std::span<const std::uint8_t> frame) {
    TVbrHeader result;
    const std::size_t xing = XingOffset(header);
    // The Xing test keeps its old guard: the 12 bytes must lie before the last byte analysed.
    if (frame.size() > xing + kXingFieldsSize) {
        const auto fields = frame.subspan(xing, kXingFieldsSize);
        const bool is_xing = StartsWith(fields, "Xing");
        if (is_xing || StartsWith(fields, "Info")) {
            result.Type = is_xing ? TVbrHeader::Kind::kXing : TVbrHeader::Kind::kInfo;
            result.HasFrameCount =
                (BigEndian32(fields.subspan(kXingFlagsOffset)) & kXingFramesFlag) != 0;
            if (result.HasFrameCount) {
                result.FrameCount = BigEndian32(fields.subspan(kXingFramesOffset));
            }
            return result;
        }
    }
    if (header.GetLayer() == 3 && frame.size() >= kVbriOffset + kVbriFieldsSize) {
        const auto fields = frame.subspan(kVbriOffset, kVbriFieldsSize);
        if (StartsWith(fields, "VBRI")) {
            result.Type = TVbrHeader::Kind::kVbri;
            result.HasFrameCount = true;
            result.FrameCount = BigEndian32(fields.subspan(kVbriFramesOffset));
        }
    }
    return result;
}

}  // namespace mp3skelno
