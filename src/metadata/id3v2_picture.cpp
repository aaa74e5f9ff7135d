#include "metadata/id3v2_picture.h"

#include <algorithm>
#include <string_view>

namespace mp3skelno {
namespace {

// A MIME type longer than this is no MIME type; it also bounds the head read of a frame.
constexpr std::size_t kMaxMimeTypeBytes = 64;

bool IsPrintableAscii(std::uint8_t byte) {
    return byte >= 0x20 && byte < 0x7F;
}

std::string LowerAscii(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes) {
        text += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte);
    }
    return text;
}

// Where the text starting at `at` ends after its terminator, or nothing when it has none. UTF-16
// (encodings 1 and 2) ends with two zero bytes on a character boundary.
std::optional<std::size_t> AfterTerminator(std::span<const std::uint8_t> data, std::size_t at,
                                           std::uint8_t encoding) {
    if (encoding == 1 || encoding == 2) {
        for (std::size_t i = at; i + 1 < data.size(); i += 2) {
            if (data[i] == 0 && data[i + 1] == 0) {
                return i + 2;
            }
        }
        return std::nullopt;
    }
    const auto zero = std::find(data.begin() + static_cast<std::ptrdiff_t>(at), data.end(), 0);
    if (zero == data.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(zero - data.begin()) + 1;
}

}  // namespace

std::optional<TPictureHead> ParsePictureHead(std::span<const std::uint8_t> data, bool v22) {
    if (data.empty() || data[0] > 3) {
        return std::nullopt;
    }
    const std::uint8_t encoding = data[0];
    TPictureHead head;
    std::size_t at = 1;
    if (v22) {
        if (data.size() < 5) {
            return std::nullopt;
        }
        const auto format = data.subspan(1, 3);
        if (!std::all_of(format.begin(), format.end(), IsPrintableAscii)) {
            return std::nullopt;
        }
        const std::string lower = LowerAscii(format);
        head.MimeType = lower == "jpg" ? "image/jpeg" : "image/" + lower;
        at = 4;
    } else {
        const auto end = AfterTerminator(data, 1, 0);
        if (!end || *end - 2 > kMaxMimeTypeBytes) {
            return std::nullopt;
        }
        const auto type = data.subspan(1, *end - 2);
        if (!std::all_of(type.begin(), type.end(), IsPrintableAscii)) {
            return std::nullopt;
        }
        head.MimeType = LowerAscii(type);
        if (head.MimeType == "-->") {
            return std::nullopt;  // a link to the picture, not the picture
        }
        at = *end;
    }
    if (at >= data.size()) {
        return std::nullopt;
    }
    head.PictureType = data[at];
    const auto end = AfterTerminator(data, at + 1, encoding);
    if (!end) {
        return std::nullopt;
    }
    head.Size = *end;
    return head;
}

}  // namespace mp3skelno
