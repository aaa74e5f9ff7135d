#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "metadata/id3v2_picture.h"

namespace mp3skelno {

// The picture kept in a track file's leading ID3v2 tag (see ReadId3v2Picture), from one open of
// it. Asked for on its own, so that the reads of the tags and the length never pay for it. Never
// throws: a file that cannot be opened or read has no picture.
std::optional<TId3v2Picture> ReadTrackPicture(const std::string& path, TPictureRead what);

// The same over bytes in memory; for fuzzing and tests.
std::optional<TId3v2Picture> ReadTrackPictureBytes(std::span<const std::uint8_t> bytes,
                                                   TPictureRead what);

}  // namespace mp3skelno
