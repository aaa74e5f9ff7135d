#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "metadata/short_string.h"

namespace mp3skelno {

// The per-track record: a file's path and the fields of its ID3v1 tag, or defaults taken from
// the file name when it has none. Copied by value; the collection tree keeps one per track node.
struct TMP3Tag {
    std::string FileName;
    ShortString<30> Title;
    ShortString<30> Artist;
    ShortString<30> Album;
    ShortString<4> Year;
    ShortString<29> Comment;
    std::uint8_t Track = 0;
    std::uint8_t Genre = 255;

    friend bool operator==(const TMP3Tag&, const TMP3Tag&) = default;
};

inline constexpr std::size_t kTagBlockSize = 128;  // an ID3v1 tag fills the last 128 bytes

// Fills `tag` from the ID3v1 tag of the file at `path`; true only when a tag was found and
// copied. No file (or not a regular file): false, `tag` untouched. Unreadable, shorter than 128
// bytes or no "TAG" marker: false, with the file-name defaults. Never throws.
bool ReadMP3Tag(TMP3Tag& tag, const std::string& path);

// Sets the defaults that a file without a tag gets: title from the file name, "Unknown"
// performer and album, empty year and comment, track 0, genre 255.
void SetTagDefaults(TMP3Tag& tag, const std::string& path);

// Copies the fields of a 128-byte tag block into `tag` when it starts with "TAG"; false, and
// `tag` untouched, otherwise.
bool ParseTagBlock(std::span<const std::uint8_t, kTagBlockSize> block, TMP3Tag& tag);

// `text` without its trailing run of NUL and space bytes; everything before stays untouched.
std::string_view TrimTagText(std::string_view text);

}  // namespace mp3skelno
