// The track metadata readers on a generated library, each against the floor it names: what the
// least possible reader of the same bytes costs (open, the positional reads, close), measured
// in the same run and interleaved with it so that the ratio holds on a busy machine. With
// TagLib, the same tag and length read through it.
//
//   MP3SKELNO_BENCH_FILES  how many files (default 10,000)
//   MP3SKELNO_BENCH_DIR    where the library is generated (default: the temporary directory)
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <string>

#include "corpus.h"
#include "metadata/audio_info.h"
#include "metadata/mp3_tag.h"

#ifdef MP3SKELNO_HAVE_TAGLIB
#include <taglib/id3v1tag.h>
#include <taglib/mpegfile.h>
#endif

namespace mp3skelno::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kDefaultFiles = 10000;  // library files without $MP3SKELNO_BENCH_FILES

// open + one 128-byte positional read at the end + close; the size is known beforehand, which
// no real reader has for free, so the floor is if anything too low.
int FloorTagRead(const CorpusFile& file) {
    const int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    std::array<char, 128> block{};
    const ssize_t got = ::pread(fd, block.data(), block.size(), file.size - 128);
    ::close(fd);
    return got == 128 && block[0] == 'T';
}

// open + one 10,240-byte read at the start, a second one behind an ID3v2 tag where there is
// one, + close.
int FloorLengthRead(const CorpusFile& file) {
    const int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    std::array<unsigned char, 10240> window{};
    ssize_t got = ::pread(fd, window.data(), window.size(), 0);
    if (got >= 10 && window[0] == 'I' && window[1] == 'D' && window[2] == '3') {
        const off_t tag =
            10 + ((window[6] << 21) | (window[7] << 14) | (window[8] << 7) | window[9]);
        got = ::pread(fd, window.data(), window.size(), tag);
    }
    ::close(fd);
    return got > 0 && window[0] == 0xFF;
}

// Runs `ours` and `floor` over every file in each iteration, alternating which goes first, and
// reports time per file and the ratio. The benchmark's own time is that of `ours`.
template <typename Ours, typename Floor>
void CompareWithFloor(benchmark::State& state, Ours ours, Floor floor) {
    const Corpus& corpus = SharedCorpus(kDefaultFiles);
    double ours_seconds = 0;
    double floor_seconds = 0;
    std::int64_t sink = 0;
    bool ours_first = true;
    const auto time = [&](auto&& each) {
        const auto start = Clock::now();
        for (const CorpusFile& file : corpus.files) {
            sink += each(file);
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    for (auto _ : state) {
        double ours_time = 0;
        if (ours_first) {
            ours_time = time(ours);
            floor_seconds += time(floor);
        } else {
            floor_seconds += time(floor);
            ours_time = time(ours);
        }
        ours_first = !ours_first;
        ours_seconds += ours_time;
        state.SetIterationTime(ours_time);
    }
    benchmark::DoNotOptimize(sink);
    const double files = static_cast<double>(corpus.files.size() * state.iterations());
    state.counters["files"] = static_cast<double>(corpus.files.size());
    state.counters["us_per_file"] = ours_seconds / files * 1e6;
    state.counters["floor_us_per_file"] = floor_seconds / files * 1e6;
    state.counters["ratio_vs_floor"] = ours_seconds / floor_seconds;
    state.SetItemsProcessed(static_cast<std::int64_t>(files));
}

void BM_ReadMP3Tag(benchmark::State& state) {
    CompareWithFloor(
        state,
        [](const CorpusFile& file) {
            TMP3Tag tag;
            const bool found = ReadMP3Tag(tag, file.path);
            benchmark::DoNotOptimize(tag);
            return static_cast<int>(found);
        },
        FloorTagRead);
    state.SetLabel("goal: ratio_vs_floor <= 1.25");
}

void BM_TrackLengthText(benchmark::State& state) {
    // The corpus knows every file's length: a wrong answer would make the timing meaningless.
    for (const CorpusFile& file : SharedCorpus(kDefaultFiles).files) {
        const std::string expected = FormatTrackLength(file.duration_seconds * 1000);
        if (TrackLengthText(file.path) != expected) {
            state.SkipWithError(("wrong length for " + file.path).c_str());
            return;
        }
    }
    CompareWithFloor(
        state,
        [](const CorpusFile& file) { return static_cast<int>(TrackLengthText(file.path).size()); },
        FloorLengthRead);
    state.SetLabel("goal: ratio_vs_floor <= 1.25");
}

#ifdef MP3SKELNO_HAVE_TAGLIB
// The ID3v1 tag and the playing time, the two things the program reads of a file, through
// TagLib and through this library; the counter says how many times faster this library is.
void BM_TagLibTagAndLength(benchmark::State& state) {
    CompareWithFloor(
        state,
        [](const CorpusFile& file) {
            TagLib::MPEG::File mpeg(file.path.c_str(), true, TagLib::AudioProperties::Fast);
            int result = 0;
            if (const TagLib::ID3v1::Tag* tag = mpeg.ID3v1Tag()) {
                result += static_cast<int>(tag->title().size());
            }
            if (const auto* properties = mpeg.audioProperties()) {
                result += properties->lengthInMilliseconds();
            }
            return result;
        },
        [](const CorpusFile& file) {
            TMP3Tag tag;
            const bool found = ReadMP3Tag(tag, file.path);
            benchmark::DoNotOptimize(tag);
            return static_cast<int>(found) + static_cast<int>(TrackLengthText(file.path).size());
        });
    // Here the "floor" is this library, so the ratio is TagLib's time over ours.
    state.counters["ours_faster_by"] = state.counters["ratio_vs_floor"];
    state.counters.erase("ratio_vs_floor");
    state.counters["ours_us_per_file"] = state.counters["floor_us_per_file"];
    state.counters.erase("floor_us_per_file");
    state.SetLabel("TagLib; goal: ours_faster_by >= 5");
}
#endif

}  // namespace

BENCHMARK(BM_ReadMP3Tag)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TrackLengthText)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
#ifdef MP3SKELNO_HAVE_TAGLIB
BENCHMARK(BM_TagLibTagAndLength)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
#endif

}  // namespace mp3skelno::bench

BENCHMARK_MAIN();
