#pragma once

#include <cstdint>

#include "metadata/byte_source.h"

namespace mp3skelno {

// How many bytes at the end of a file hold the trailing tags in the usual case (an ID3v1 tag
// and the footers before it), read with one read.
inline constexpr std::int64_t kTailReadSize = 256;

// Where the audio of `source` ends: its size without the tags that can follow the audio, from
// the end inwards: the ID3v1 tag, then in any order an APE tag ("APETAGEX" footer), a Lyrics3v2
// block and an appended ID3v2 tag ("3DI" footer). A tag whose size would reach below
// `audio_start` is not a tag. Throws EReadError when the device fails.
std::int64_t FindAudioEnd(TByteSource& source, std::int64_t audio_start);

}  // namespace mp3skelno
