#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mp3skelno {

// The display rule for tag bytes, used by every view: cut at the first NUL (a label ends its text
// there), then take the bytes as UTF-8 when they are valid UTF-8, else decode them as
// Windows-1251, the Russian ANSI code page the tags come from. The result is UTF-8.
std::string DecodeTagText(std::string_view bytes);

// The character that starts `bytes` when it is well-formed UTF-8 (RFC 3629: no overlongs, no
// surrogates, nothing above U+10FFFF): its code point and length; Length 0 when it is not, or
// `bytes` is empty. The one UTF-8 reader of the program; inline, as the filter and the collation
// call it for every character they look at.
struct TUtf8Char {
    char32_t Point = 0;
    std::size_t Length = 0;
};
inline TUtf8Char DecodeUtf8Char(std::string_view bytes) {
    if (bytes.empty()) {
        return {};
    }
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = at(0);
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length = 0;
    unsigned char low = 0x80;  // the allowed range of the second byte
    unsigned char high = 0xBF;
    char32_t point = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;   // overlong below U+0800
        high = lead == 0xED ? 0x9F : 0xBF;  // surrogates U+D800-U+DFFF
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;   // overlong below U+10000
        high = lead == 0xF4 ? 0x8F : 0xBF;  // above U+10FFFF
    } else {
        return {};
    }
    if (bytes.size() < length || at(1) < low || at(1) > high) {
        return {};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((at(i) & 0xC0) != 0x80) {
            return {};
        }
        point = (point << 6) | (at(i) & 0x3F);
    }
    return {point, length};
}

// True when `bytes` is well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// Appends the code point as UTF-8; the caller passes only Unicode scalar values.
void AppendUtf8(std::string& out, char32_t code_point);

// At most `limit` bytes of the UTF-8 text, cut at a character boundary.
std::string_view CutUtf8(std::string_view text, std::size_t limit);

// `bytes` as valid UTF-8, each byte of an invalid sequence replaced by U+FFFD; for showing paths.
std::string ToValidUtf8(std::string_view bytes);

}  // namespace mp3skelno
