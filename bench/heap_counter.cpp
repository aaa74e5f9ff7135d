/*
 * Keeps two process-wide atomic totals that the replaced operators update from whichever thread
 * calls them. Allocating raises the live total and, if exceeded, the peak; freeing lowers only the
 * live one, so a peak stands until RestartHeapPeak overwrites it.
 */
#include "heap_counter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> g_live_bytes{0};
std::atomic<std::size_t> g_peak_bytes{0};

std::size_t ChunkBytes(void* p) {
    return malloc_usable_size(p) + sizeof(std::size_t);
}

void* CountedAlloc(std::size_t size) {
    // A zero-byte new must still return a distinct non-null pointer, which malloc(0) need not
    // give.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    const std::size_t live = g_live_bytes += ChunkBytes(p);
    std::size_t peak = g_peak_bytes.load();
    // A failed exchange reloads peak, so the loop ends once another thread has stored a peak at
    // least this high.
    while (live > peak && !g_peak_bytes.compare_exchange_weak(peak, live)) {
    }
    return p;
}

void CountedFree(void* p) {
    if (p != nullptr) {
        // Must come before the free, since the size is read from the block itself.
        g_live_bytes -= ChunkBytes(p);
        std::free(p);
    }
}
}  // namespace

void* operator new(std::size_t size) {
    return CountedAlloc(size);
}
void* operator new[](std::size_t size) {
    return CountedAlloc(size);
}
void operator delete(void* p) noexcept {
    CountedFree(p);
}
void operator delete[](void* p) noexcept {
    CountedFree(p);
}
void operator delete(void* p, std::size_t) noexcept {
    CountedFree(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    CountedFree(p);
}

namespace mp3skelno::bench {

std::size_t LiveHeapBytes() {
    return g_live_bytes.load();
}

std::size_t PeakHeapBytes() {
    return g_peak_bytes.load();
}

void RestartHeapPeak(std::size_t bytes) {
    g_peak_bytes = bytes;
}

}  // namespace mp3skelno::bench
