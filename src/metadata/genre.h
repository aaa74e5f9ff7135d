#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mp3skelno {

// The genre a tag names, as text: the ID3v1 genre byte through the list every tagger shares
// (0-79 the original, 80-191 Winamp's additions), and the ID3v2 content type frame (TCON, TCO)
// in the forms taggers write into it.
inline constexpr std::uint8_t kNoGenre = 255;  // the ID3v1 byte of a tag that names no genre

// The name of genre `number`; empty for kNoGenre and any number past the list.
std::string_view GenreName(int number);

// The genre of a content type frame's value: "(17)", "17" and "(17)Rock" name "Rock" (the text
// after the references refines them and wins), "(RX)" and "RX" "Remix", "(CR)" and "CR" "Cover",
// "((text" is the escape for "(text", and any other text is the genre itself. Empty when the
// value names none (an unknown number, blanks).
std::string GenreOfContentType(std::string_view value);

}  // namespace mp3skelno
