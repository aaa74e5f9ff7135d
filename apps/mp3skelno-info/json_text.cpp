#include "json_text.h"

#include <cstdint>
#include <cstring>
#include <ctime>

#include "metadata/tag_text.h"

namespace mp3skelno {
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// True when one of the eight bytes is not printable ASCII or is '"' or '\\': a byte below 0x20,
// with its top bit set, or equal to either. Each test is exact for "any byte" (a borrow only runs
// on from a byte that already matched), which is all the scan asks.
bool HasSpecialByte(std::uint64_t word) {
    const auto has_zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighBits; };
    const std::uint64_t control = (word - 0x20 * kOnes) & ~word;
    return ((control | word) & kHighBits) != 0 || has_zero(word ^ ('"' * kOnes)) != 0 ||
           has_zero(word ^ ('\\' * kOnes)) != 0;
}

void AppendEscape(std::string& out, unsigned char c) {
    static constexpr char kHex[] = "0123456789abcdef";
    switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default: {
            const char escape[] = {'\\', 'u', '0', '0', kHex[(c >> 4) & 0x0F], kHex[c & 0x0F]};
            out.append(escape, sizeof escape);
        }
    }
}

}  // namespace

// One pass: runs of bytes that need nothing go in whole, found eight bytes at a time; UTF-8 is
// checked as it is stepped over. Text that turns out not to be valid UTF-8, which is rare, is
// written again from its repaired copy, so the result is as if it had been repaired first.
void AppendJsonString(std::string& out, std::string_view text) {
    const std::size_t start = out.size();
    out.reserve(start + text.size() + 2);
    out += '"';
    const char* const data = text.data();
    const std::size_t size = text.size();
    std::size_t run = 0;  // where the bytes not yet appended begin
    std::size_t i = 0;
    while (i < size) {
        while (i + 8 <= size) {
            std::uint64_t word = 0;
            std::memcpy(&word, data + i, sizeof word);
            if (HasSpecialByte(word)) {
                break;
            }
            i += 8;
        }
        if (i == size) {
            break;
        }
        const auto c = static_cast<unsigned char>(data[i]);
        if (c >= 0x80) {
            const std::size_t length = DecodeUtf8Char(text.substr(i)).Length;
            if (length == 0) {
                out.resize(start);
                AppendJsonString(out, ToValidUtf8(text));
                return;
            }
            i += length;
            continue;
        }
        if (c >= 0x20 && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        out.append(data + run, i - run);
        AppendEscape(out, c);
        run = ++i;
    }
    out.append(data + run, size - run);
    out += '"';
}

void AppendHexBytes(std::string& out, std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    const std::size_t at = out.size();
    // Grows the buffer once, then fills it through a pointer that stays valid because nothing
    // resizes it again.
    out.resize(at + bytes.size() * 2);
    char* digit = out.data() + at;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        *digit++ = kHex[byte >> 4];
        *digit++ = kHex[byte & 0x0F];
    }
}

void AppendJsonTime(std::string& out, std::int64_t seconds) {
    std::tm time{};
    const auto since = static_cast<std::time_t>(seconds);
    if (seconds <= 0 || gmtime_r(&since, &time) == nullptr) {
        out += "null";
        return;
    }
    char text[32];
    const std::size_t size = std::strftime(text, sizeof text, "\"%Y-%m-%dT%H:%M:%SZ\"", &time);
    out.append(text, size);
}

}  // namespace mp3skelno
