// The track metadata readers on a generated library, each against the floor it names: what the
// least possible reader of the same bytes costs (open, the positional reads, close), measured
// in the same run and interleaved with it so that the ratio holds on a busy machine. With
// TagLib, the same tags and length read through it.
//
//   MP3SKELNO_BENCH_FILES  how many files (default 10,000)
//   MP3SKELNO_BENCH_DIR    where the library is generated (default: the temporary directory)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "corpus.h"
#include "file_report.h"
#include "library/model/collection_tree.h"
#include "library/model/grouping.h"
#include "library/scan/track_reader.h"
#include "metadata/audio_info.h"
#include "metadata/mp3_tag.h"
#include "metadata/track_record.h"

#ifdef MP3SKELNO_HAVE_TAGLIB
#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>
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
// one, + close; for a file without a frame count, also the 256 bytes at the end where the tags
// that are not audio stand, since the estimate must leave them out.
int FloorLengthRead(const CorpusFile& file) {
    const int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    std::array<unsigned char, 10240> window{};
    ssize_t got = ::pread(fd, window.data(), window.size(), 0);
    if (got >= 10 && window[0] == 'I' && window[1] == 'D' && window[2] == '3') {
        const off_t tag =
            10 + ((window[6] << 21) | (window[7] << 14) | (window[8] << 7) | window[9]);
        got = ::pread(fd, window.data(), window.size(), tag);
    }
    int result = got > 0 && window[0] == 0xFF;
    if (!file.xing) {
        std::array<unsigned char, 256> tail{};
        result += static_cast<int>(::pread(fd, tail.data(), tail.size(), file.size - 256));
    }
    ::close(fd);
    return result;
}

// What the whole-file reader must read of a file, read with the fewest system calls: the size
// (a tail read needs it, and the corpus's own record of it is a luxury no reader has), `head`
// bytes at the start; when the ID3v2 tag does not fit in them, one more such read where its
// frames go on behind the picture that crosses the end of the head (found from the frame
// headers in the head) and, only if that still falls short, one at the tag's end; then the
// tail. With `window`, the frame search window behind the tag must be held too.
int FloorWholeFileRead(const CorpusFile& file, std::int64_t head, std::int64_t window,
                       std::int64_t tail) {
    const int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    ::fstat(fd, &info);
    std::array<unsigned char, 16384> bytes{};
    const auto read_at = [&](std::int64_t offset) {
        return ::pread(fd, bytes.data(), static_cast<std::size_t>(head), offset);
    };
    ssize_t got = read_at(0);
    int result = static_cast<int>(got);
    if (got >= 10 && bytes[0] == 'I' && bytes[1] == 'D' && bytes[2] == '3') {
        const std::int64_t tag_end =
            10 + ((bytes[6] << 21) | (bytes[7] << 14) | (bytes[8] << 7) | bytes[9]);
        if (tag_end + window > head) {
            const bool syncsafe = bytes[3] == 4;
            std::int64_t at = 10;
            while (at + 10 <= head && bytes[at] != 0) {
                const auto b = [&](int i) { return static_cast<std::int64_t>(bytes[at + 4 + i]); };
                const std::int64_t size = syncsafe
                                              ? (b(0) << 21) | (b(1) << 14) | (b(2) << 7) | b(3)
                                              : (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
                at += 10 + size;
            }
            std::int64_t held_to = head;
            if (at < tag_end) {
                got = read_at(at);
                held_to = at + got;
            }
            if (held_to < tag_end + window) {
                got = read_at(tag_end);
            }
            result += static_cast<int>(got);
        }
    }
    std::array<unsigned char, 256> end{};
    result += static_cast<int>(
        ::pread(fd, end.data(), static_cast<std::size_t>(tail), info.st_size - tail));
    ::close(fd);
    return result;
}

// A pass over the library that calls `each` for every file.
template <typename Each>
auto EachFile(Each each) {
    return [each](const Corpus& corpus) {
        std::int64_t sink = 0;
        for (const CorpusFile& file : corpus.files) {
            sink += each(file);
        }
        return sink;
    };
}

// Runs the passes `ours` and `floor` over the library in each iteration, alternating which goes
// first, and reports time per file and the ratio. The benchmark's own time is that of `ours`.
template <typename Ours, typename Floor>
void ComparePasses(benchmark::State& state, Ours ours, Floor floor) {
    const Corpus& corpus = SharedCorpus(kDefaultFiles);
    double ours_seconds = 0;
    double floor_seconds = 0;
    std::int64_t sink = 0;
    bool ours_first = true;
    const auto time = [&](auto&& pass) {
        const auto start = Clock::now();
        sink += pass(corpus);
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

template <typename Ours, typename Floor>
void CompareWithFloor(benchmark::State& state, Ours ours, Floor floor) {
    ComparePasses(state, EachFile(ours), EachFile(floor));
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

// What mp3skelno-info --json does for each file: one open for the tags and the length, the
// JSON line into a buffer kept from line to line as the tool keeps it; against the whole-file
// floor (16 KB head, the search window, a 256-byte tail).
class InfoJson {
  public:
    int operator()(const CorpusFile& file) const {
        line_.clear();
        AppendReportJson(line_, MakeFileReport(file.path));
        return static_cast<int>(line_.size());
    }

  private:
    mutable std::string line_;  // called through the const reference the comparison holds
};

void BM_InfoJson(benchmark::State& state) {
    // The corpus knows every file's texts and length: a wrong answer would make the timing
    // meaningless.
    for (const CorpusFile& file : SharedCorpus(kDefaultFiles).files) {
        const FileReport report = MakeFileReport(file.path);
        if (report.record.Title != file.title || report.record.Artist != file.artist ||
            report.record.Album != file.album ||
            report.duration_ms != file.duration_seconds * 1000) {
            state.SkipWithError(("wrong report for " + file.path).c_str());
            return;
        }
    }
    CompareWithFloor(state, InfoJson{}, [](const CorpusFile& file) {
        return FloorWholeFileRead(file, 16384, 10296, 256);
    });
    state.SetLabel("goal: ratio_vs_floor <= 1.3");
}

// The tree fill, tags only, over the whole library into a fresh tree; against the floor of the
// same reads (4 KB head, a 128-byte tail).
void BM_TreeFill(benchmark::State& state) {
    TStringList paths;
    for (const CorpusFile& file : SharedCorpus(kDefaultFiles).files) {
        paths.push_back(file.path);
    }
    ComparePasses(
        state,
        [&paths](const Corpus&) {
            TCollectionTree tree;
            FillCollectionTree(tree, paths);
            return static_cast<std::int64_t>(tree.AlbumsNode().Children().size());
        },
        EachFile([](const CorpusFile& file) { return FloorWholeFileRead(file, 4096, 0, 128); }));
    state.SetLabel("goal: ratio_vs_floor <= 1.3");
}

// The same fill grouped as the window groups by default: albums by text and album performer
// with their discs, albums inside performers; against the plain fill above, so that the ratio is
// what the grouping adds to it.
void BM_TreeFillByIdentity(benchmark::State& state) {
    TStringList paths;
    for (const CorpusFile& file : SharedCorpus(kDefaultFiles).files) {
        paths.push_back(file.path);
    }
    const auto fill = [&paths](TGroupingChoice choice) {
        return [&paths, choice](const Corpus&) {
            TCollectionTree tree(TGrouping::For(choice));
            FillCollectionTree(tree, paths);
            return static_cast<std::int64_t>(tree.AlbumsNode().Children().size());
        };
    };
    ComparePasses(state, fill({TAlbumIdentity::kTitleAndPerformer, true}), fill({}));
    state.SetLabel("floor: the plain fill; goal: ratio_vs_floor <= 1.1");
}

// The grouping's own cost on entries held in memory, none read: 300,000 tracks hung in 15
// batches as an add hangs them, on a library where every album text is shared by five
// performers (so that every album is named with its performer), against the plain grouping of
// the same batches.
std::vector<std::vector<TTrackEntry>> SharedTextBatches() {
    constexpr std::size_t kTracks = 300000;
    constexpr std::size_t kBatches = 15;
    constexpr std::size_t kTracksPerAlbum = 10;
    constexpr std::size_t kPerformersPerText = 5;
    const std::size_t tracks = BenchFileCount(kTracks);
    std::vector<std::vector<TTrackEntry>> batches(kBatches);
    for (std::size_t i = 0; i < tracks; ++i) {
        const std::size_t album = i / kTracksPerAlbum;
        const std::string performer = "Исполнитель " + std::to_string(album % 7919);
        const std::string text = "Альбом " + std::to_string(album / kPerformersPerText);
        const std::string title = "Песня " + std::to_string(i % kTracksPerAlbum + 1);
        batches[i * kBatches / tracks].emplace_back(
            "/music/" + performer + "/" + text + "/" + title + ".mp3", title, performer, text,
            "1990", "", static_cast<int>(i % kTracksPerAlbum + 1));
    }
    return batches;
}

void BM_SharedTextsFill(benchmark::State& state) {
    const std::vector<std::vector<TTrackEntry>> batches = SharedTextBatches();
    const auto fill = [&batches](TGroupingChoice choice) {
        return [&batches, choice](const Corpus&) {
            TCollectionTree tree(TGrouping::For(choice));
            for (const std::vector<TTrackEntry>& batch : batches) {
                tree.FillFromTracks(batch);
            }
            return static_cast<std::int64_t>(tree.AlbumsNode().Children().size());
        };
    };
    ComparePasses(state, fill({TAlbumIdentity::kTitleAndPerformer, true}), fill({}));
    // The per-file counters are of the corpus the comparison walks, not of these entries.
    for (const char* counter : {"files", "us_per_file", "floor_us_per_file"}) {
        state.counters.erase(counter);
    }
    state.SetLabel("floor: the plain grouping; goal: ratio_vs_floor <= 2");
}

#ifdef MP3SKELNO_HAVE_TAGLIB
// The texts and the playing time through TagLib's FileRef (fast audio properties) and through
// this library; the counter says how many times faster this library is.
void BM_TagLibTagsAndLength(benchmark::State& state) {
    CompareWithFloor(
        state,
        [](const CorpusFile& file) {
            TagLib::FileRef ref(file.path.c_str(), true, TagLib::AudioProperties::Fast);
            int result = 0;
            if (const TagLib::Tag* tag = ref.tag()) {
                result += static_cast<int>(tag->title().size() + tag->artist().size() +
                                           tag->album().size() + tag->comment().size()) +
                          static_cast<int>(tag->year());
            }
            if (const auto* properties = ref.audioProperties()) {
                result += properties->lengthInMilliseconds();
            }
            return result;
        },
        InfoJson{});
    // Here the "floor" is this library, so the ratio is TagLib's time over ours.
    state.counters["ours_faster_by"] = state.counters["ratio_vs_floor"];
    state.counters.erase("ratio_vs_floor");
    state.counters["ours_us_per_file"] = state.counters["floor_us_per_file"];
    state.counters.erase("floor_us_per_file");
    state.SetLabel("TagLib; goal: ours_faster_by >= 4");
}
#endif

}  // namespace

BENCHMARK(BM_ReadMP3Tag)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TrackLengthText)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_InfoJson)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TreeFill)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TreeFillByIdentity)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SharedTextsFill)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
#ifdef MP3SKELNO_HAVE_TAGLIB
BENCHMARK(BM_TagLibTagsAndLength)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
#endif

}  // namespace mp3skelno::bench

BENCHMARK_MAIN();
