#pragma once

#include <cstddef>
#include <vector>

#include "library/model/track_entry.h"

namespace mp3skelno::bench {

// A made-up library held in memory, the same on every run: albums of twelve under their artist,
// a third of them Cyrillic (ё included), the others Latin with accents, years from 1960, paths as
// a user's music folder holds them. For what works on the collection's entries without reading
// a file: the filter, the tree and the views over it.
std::vector<TTrackEntry> MadeUpTracks(std::size_t count);
// The program's one made-up library: MP3SKELNO_BENCH_FILES tracks (100,000 unless set), made on
// the first call.
const std::vector<TTrackEntry>& TheMadeUpLibrary();

}  // namespace mp3skelno::bench
