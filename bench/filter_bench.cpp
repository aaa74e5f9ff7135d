// The collection filter over 100,000 tracks, one run per keystroke: typing "кино" and "queen"
// letter by letter, then field prefixes, a year range and a phrase. One keystroke must filter the
// whole collection far below a frame of typing (30 ms); the floor is a plain byte search of the
// same texts, without folding, case or accents. The heap peak over a run must be 0: matching
// allocates nothing.
//
//   MP3SKELNO_BENCH_FILES  how many tracks (default 100,000)
//
// The tracks are made in memory, as the collection file gives them back: the filter never
// reads a file.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "heap_counter.h"
#include "library/model/track_entry.h"
#include "library/search/track_filter.h"
#include "track_library.h"

namespace mp3skelno::bench {
namespace {

void BM_Filter(benchmark::State& state, std::string_view query) {
    const std::vector<TTrackEntry>& tracks = TheMadeUpLibrary();
    std::size_t matched = 0;
    std::size_t heap_peak = 0;
    for (auto _ : state) {
        const std::size_t live = LiveHeapBytes();
        RestartHeapPeak(live);
        const TTrackFilter filter(query);  // once a keystroke, as the window does
        const std::size_t parsed = LiveHeapBytes();
        RestartHeapPeak(parsed);
        matched = 0;
        for (const TTrackEntry& track : tracks) {
            matched += filter.Matches(track) ? 1 : 0;
        }
        heap_peak = std::max(heap_peak, PeakHeapBytes() - parsed);
    }
    state.counters["tracks"] = static_cast<double>(tracks.size());
    state.counters["matched"] = static_cast<double>(matched);
    state.counters["ns_per_track"] = benchmark::Counter(
        static_cast<double>(tracks.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["heap_peak_bytes"] = static_cast<double>(heap_peak);
    state.SetLabel("goal: < 30 ms a keystroke, heap_peak_bytes = 0");
}

// What a search costs that neither folds nor knows fields: the query's bytes looked for as they
// are in the texts a plain word is looked for in.
void BM_FloorRawFind(benchmark::State& state, std::string_view query) {
    const std::vector<TTrackEntry>& tracks = TheMadeUpLibrary();
    std::size_t matched = 0;
    for (auto _ : state) {
        matched = 0;
        for (const TTrackEntry& track : tracks) {
            const std::string_view name = track.Name();
            for (const std::string_view text :
                 {track.Title(), track.Artist(), track.Album(), track.Year(), name}) {
                if (text.find(query) != std::string_view::npos) {
                    ++matched;
                    break;
                }
            }
        }
    }
    state.counters["matched"] = static_cast<double>(matched);
    state.counters["ns_per_track"] = benchmark::Counter(
        static_cast<double>(tracks.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK_CAPTURE(BM_Filter, typing_1, "к")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Filter, typing_2, "ки")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Filter, typing_3, "кин")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Filter, typing_4, "кино")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Filter, latin_1, "q")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Filter, latin_3, "que")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Filter, latin_5, "queen")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Filter, two_words, "кино ночь")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Filter, no_match, "ксилофон")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Filter, artist_prefix, "artist:кино")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Filter, path_prefix, "путь:кино")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Filter, year_range, "год:1989-1980")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Filter, phrase, "album:\"группа крови\"")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FloorRawFind, typing_4, "кино")->Unit(benchmark::kMillisecond);

}  // namespace mp3skelno::bench

BENCHMARK_MAIN();
