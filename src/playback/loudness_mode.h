#pragma once

namespace mp3skelno {

// How the player evens out loudness between files ("Выравнивание громкости"): not at all, by each
// file's own ReplayGain value, or by its album's, so that an album keeps its quiet and loud tracks.
// A file without the value it asks for plays with the other one, else as it is.
enum class TLoudnessMode { Off, Track, Album };

}  // namespace mp3skelno
