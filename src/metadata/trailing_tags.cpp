#include "metadata/trailing_tags.h"

#include <array>
#include <optional>
#include <string_view>

namespace mp3skelno {
namespace {

constexpr std::int64_t kId3v1Size = 128;

// APE tag footer: "APETAGEX", version, the tag's size (items and footer, not the header), item
// count, flags (all little-endian 32-bit), 8 reserved bytes.
constexpr std::int64_t kApeFooterSize = 32;
constexpr std::size_t kApeSizeOffset = 12;
constexpr std::size_t kApeFlagsOffset = 20;
constexpr std::uint32_t kApeHasHeaderFlag = 0x80000000;
constexpr std::int64_t kApeHeaderSize = 32;

// Lyrics3 v2: "LYRICSBEGIN", fields, then six ASCII digits giving the size of all that, then
// "LYRICS200".
constexpr std::int64_t kLyricsFooterSize = 15;
constexpr std::int64_t kLyricsSizeDigits = 6;

// ID3v2.4 footer: "3DI", version, revision, flags, a syncsafe body size; the tag is a header,
// the body and this footer.
constexpr std::int64_t kId3v2FooterSize = 10;
constexpr std::int64_t kId3v2HeaderSize = 10;

constexpr int kMaxTrailingTags = 8;  // a bound against a file of tags that point at each other

template <std::size_t N>
bool ReadBytes(TByteSource& source, std::int64_t offset, std::array<std::uint8_t, N>& out) {
    return offset >= 0 && source.ReadAt(offset, out) == N;
}

template <std::size_t N>
bool Is(const std::array<std::uint8_t, N>& bytes, std::string_view text) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), text.size()) == text;
}

std::uint32_t LittleEndian32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) |
           (std::uint32_t{bytes[2]} << 16) | (std::uint32_t{bytes[3]} << 24);
}

// The size of the tag that ends at `end`, or nothing when no known footer stands there.
std::optional<std::int64_t> TrailingTagSize(TByteSource& source, std::int64_t end) {
    std::array<std::uint8_t, kApeFooterSize> ape{};
    if (ReadBytes(source, end - kApeFooterSize, ape) && Is(ape, "APETAGEX")) {
        const std::int64_t size = LittleEndian32(ape.data() + kApeSizeOffset);
        const bool header = (LittleEndian32(ape.data() + kApeFlagsOffset) & kApeHasHeaderFlag) != 0;
        return size + (header ? kApeHeaderSize : 0);
    }
    std::array<std::uint8_t, kLyricsFooterSize> lyrics{};
    if (ReadBytes(source, end - kLyricsFooterSize, lyrics) &&
        std::string_view(reinterpret_cast<const char*>(lyrics.data()) + kLyricsSizeDigits, 9) ==
            "LYRICS200") {
        std::int64_t size = 0;
        for (std::int64_t i = 0; i < kLyricsSizeDigits; ++i) {
            const std::uint8_t digit = lyrics[static_cast<std::size_t>(i)];
            if (digit < '0' || digit > '9') {
                return std::nullopt;
            }
            size = size * 10 + (digit - '0');
        }
        return size + kLyricsFooterSize;
    }
    std::array<std::uint8_t, kId3v2FooterSize> footer{};
    if (ReadBytes(source, end - kId3v2FooterSize, footer) && Is(footer, "3DI")) {
        std::int64_t size = 0;
        for (std::size_t i = 6; i < 10; ++i) {
            if (footer[i] >= 0x80) {
                return std::nullopt;
            }
            size = (size << 7) | footer[i];
        }
        return kId3v2HeaderSize + size + kId3v2FooterSize;
    }
    return std::nullopt;
}

}  // namespace

std::int64_t FindAudioEnd(TByteSource& source, std::int64_t audio_start) {
    std::int64_t end = source.Size();
    std::array<std::uint8_t, 3> tag{};
    if (end - kId3v1Size >= audio_start && ReadBytes(source, end - kId3v1Size, tag) &&
        Is(tag, "TAG")) {
        end -= kId3v1Size;
    }
    for (int i = 0; i < kMaxTrailingTags; ++i) {
        const auto size = TrailingTagSize(source, end);
        if (!size || *size <= 0 || *size > end - audio_start) {
            break;
        }
        end -= *size;
    }
    return end;
}

}  // namespace mp3skelno
