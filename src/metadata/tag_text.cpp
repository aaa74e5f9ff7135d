/*
 * Checks, repairs, cuts and decodes tag bytes into UTF-8 for display. Validation and repair both
 * advance by the length DecodeUtf8Char reports, with 0 meaning malformed, so they agree on what is
 * well formed. DecodeTagText turns to the code page only when validation fails. Nothing is kept
 * between calls.
 */
#include "metadata/tag_text.h"

#include <cstdint>
#include <cstring>

#include "metadata/code_page.h"

namespace mp3skelno {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

// The lead byte's high bits give the sequence length and each later byte carries six bits: U+0416
// becomes D0 96.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

namespace {

// Length of the well-formed UTF-8 sequence at the start of `bytes`, or 0 when it does not
// start with one.
std::size_t Utf8SequenceLength(std::string_view bytes) {
    return DecodeUtf8Char(bytes).Length;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
    while (!bytes.empty()) {
        // Most tag text is ASCII: eight bytes at a time while none has its top bit set.
        while (bytes.size() >= 8) {
            std::uint64_t word = 0;
            // memcpy permits any alignment, and the mask is the same for every byte, so byte order
            // does not matter.
            std::memcpy(&word, bytes.data(), sizeof word);
            if ((word & 0x8080808080808080ULL) != 0) {
                break;
            }
            bytes.remove_prefix(8);
        }
        if (bytes.empty()) {
            break;
        }
        const std::size_t length = Utf8SequenceLength(bytes);
        if (length == 0) {
            return false;
        }
        bytes.remove_prefix(length);
    }
    return true;
}

std::string ToValidUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const std::size_t length = Utf8SequenceLength(bytes);
        if (length == 0) {
            AppendUtf8(out, kReplacement);
            // Skipping a single byte lets the next one start a valid character: E2 82 41 gives two
            // U+FFFD, then "A".
            bytes.remove_prefix(1);
        } else {
            out.append(bytes.substr(0, length));
            bytes.remove_prefix(length);
        }
    }
    return out;
}

std::string_view CutUtf8(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) {
        return text;
    }
    std::size_t end = limit;
    // text[end] exists because the size exceeds limit. With D0 96 D0 96 and limit 3, end steps
    // back to 2.
    while (end > 0 && (static_cast<std::uint8_t>(text[end]) & 0xC0) == 0x80) {
        --end;  // text[end] continues a character that starts before it
    }
    return text.substr(0, end);
}

std::string DecodeTagText(std::string_view bytes) {
    // Without a NUL, find gives npos and substr keeps everything.
    bytes = bytes.substr(0, bytes.find('\0'));
    if (IsValidUtf8(bytes)) {
        return std::string(bytes);
    }
    return DecodeCodePage(bytes, TCodePage::kWindows1251);
}

}  // namespace mp3skelno
