#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mp3skelno {

// The display rule for tag bytes, used by every view: cut at the first NUL (a label ends its text
// there), then take the bytes as UTF-8 when they are valid UTF-8, else decode them as
// Windows-1251, the Russian ANSI code page the tags come from. The result is UTF-8.
std::string DecodeTagText(std::string_view bytes);

// True when `bytes` is well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// Appends the code point as UTF-8; the caller passes only Unicode scalar values.
void AppendUtf8(std::string& out, char32_t code_point);

// At most `limit` bytes of the UTF-8 text, cut at a character boundary.
std::string_view CutUtf8(std::string_view text, std::size_t limit);

// `bytes` as valid UTF-8, each byte of an invalid sequence replaced by U+FFFD; for showing paths.
std::string ToValidUtf8(std::string_view bytes);

}  // namespace mp3skelno
