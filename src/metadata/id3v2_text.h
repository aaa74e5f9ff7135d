#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mp3skelno {

// A text from an ID3v2 tag keeps at most this many bytes of UTF-8: enough for any title a
// person types, and a bound on what a hostile frame can make the program hold and show.
inline constexpr std::size_t kMaxId3v2TextBytes = 1024;

// How a Unicode frame's text reads right here only by mending how it was stored.
enum class TTextRepair : std::uint8_t {
    kNone,
    kCodePoints,  // Windows-1251 bytes as Latin-1 code points in UTF-16 or UTF-8 ("Êèíî")
    kByteOrder,   // UTF-16 (encoding 1) with no byte-order mark, read as little-endian
};

// The text of a text frame's body (its encoding byte first) as UTF-8: encoding 0 in the code
// page DetectCodePage finds, else by the display rule (Russian taggers wrote Windows-1251, KOI8-R
// and others into frames marked Latin-1), 1 UTF-16 with a byte-order mark (little-endian without
// one), 2 UTF-16BE, 3 UTF-8 (as encoding 0 when not valid). A UTF-16 or UTF-8 value that is
// Windows-1251 stored as Latin-1 code points is mended (RepairLatin1Cyrillic). Several values are
// joined with "; ", each without its trailing NULs and blanks. `unstated`, when given, gets the
// values' own bytes, joined alike, when the frame left their code page to be judged (encoding 0,
// or 3 that is not UTF-8) and they are not ASCII, so that they can be read again with the rest of
// the file's texts; else it is cleared. `repair`, when given, says how the text had to be mended
// to read right (see TTextRepair). Such a frame shows wrong in other players, so a conversion to
// Unicode writes it again.
std::string DecodeId3v2Text(std::span<const std::uint8_t> body, std::string* unstated = nullptr,
                            TTextRepair* repair = nullptr);

// The first value of a text frame's body that is not empty, decoded as DecodeId3v2Text does: what
// a number, a mark or a genre is read from, where 2.4 lets a tagger list several.
std::string DecodeId3v2FirstValue(std::span<const std::uint8_t> body);

// The same value when it is ASCII of at most `buffer.size()` characters, as numbers, marks and
// genre references are: copied into `buffer`, with neither decoding nor allocation. None when it
// is anything else, for DecodeId3v2FirstValue to read.
std::optional<std::string_view> ShortAsciiFirstValue(std::span<const std::uint8_t> body,
                                                     std::span<char> buffer);

// A comment frame's body: encoding byte, three language bytes, a description ended by the
// encoding's NUL, then the text.
struct TId3v2Comment {
    bool Valid = false;
    std::string Description;
    std::string Text;
    std::string Unstated;                     // the text's bytes, as DecodeId3v2Text gives them
    TTextRepair Repair = TTextRepair::kNone;  // the text's, as DecodeId3v2Text says it
};
// `wanted`, when given, says from the description whether the text is wanted at all: when not,
// it is left empty, never decoded.
TId3v2Comment DecodeId3v2Comment(std::span<const std::uint8_t> body,
                                 bool (*wanted)(std::string_view description) = nullptr);

}  // namespace mp3skelno
