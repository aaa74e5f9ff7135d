#pragma once

// The heap a benchmark program holds, for its memory figures. Linking heap_counter.cpp replaces
// the program's operator new and delete, so every allocation (the reading threads' too) is
// counted with the size malloc really gave it plus its chunk header.

#include <cstddef>

namespace mp3skelno::bench {

// Bytes allocated and not yet freed.
std::size_t LiveHeapBytes();

// The most LiveHeapBytes has been since the last RestartHeapPeak.
std::size_t PeakHeapBytes();

// Starts the peak afresh at `bytes`, usually the LiveHeapBytes just taken as the baseline.
void RestartHeapPeak(std::size_t bytes);

}  // namespace mp3skelno::bench
