// The collection core on a generated library, each against the floor it names, measured in the
// same run and interleaved with it so that the ratio holds on a busy machine:
//   - FindFiles against a plain recursive readdir walk that only matches names;
//   - search + merge + fill against that walk plus one 128-byte tag read per file;
//   - the heap the collection holds per file (list and tree), and its peak during an add.
//
//   MP3SKELNO_BENCH_FILES  how many files (default 10,000)
//   MP3SKELNO_BENCH_DIR    where the library is generated (default: the temporary directory)
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "corpus.h"
#include "floor_compare.h"
#include "heap_counter.h"
#include "library/model/collection_list.h"
#include "library/model/collection_tree.h"
#include "library/scan/find_files.h"
#include "library/scan/track_reader.h"

namespace mp3skelno::bench {
namespace {

constexpr std::string_view kMask = "*.mp3";

constexpr std::size_t kDefaultFiles = 10000;  // library files without $MP3SKELNO_BENCH_FILES

// open + the last 128 bytes + close, as few calls as a reader of the tag can make.
int FloorTagRead(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    char block[128];
    int found = 0;
    if (::lseek(fd, -128, SEEK_END) >= 0 && ::read(fd, block, sizeof block) == 128) {
        found = block[0] == 'T';
    }
    ::close(fd);
    return found;
}

void BM_FindFiles(benchmark::State& state) {
    const Corpus& corpus = SharedCorpus(kDefaultFiles);
    std::size_t sink = 0;
    CompareWithFloor(
        state, corpus.files.size(),
        [&] {
            TStringList found;
            const double seconds = Timed([&] { FindFiles(corpus.root, kMask, found, true); });
            if (found.size() != corpus.files.size()) {
                state.SkipWithError("FindFiles missed files");
            }
            return seconds;
        },
        [&] {
            return Timed([&] {
                PlainWalk(corpus.root, kMask, [&](const std::string&, const char*) { ++sink; });
            });
        },
        "goal: ratio_vs_floor <= 1.3");
    benchmark::DoNotOptimize(sink);
}

void BM_SearchMergeFill(benchmark::State& state) {
    const Corpus& corpus = SharedCorpus(kDefaultFiles);
    int sink = 0;
    CompareWithFloor(
        state, corpus.files.size(),
        [&] {
            auto tree = std::make_unique<TCollectionTree>();
            TCollectionList collection;
            const double seconds = Timed([&] {
                TStringList found;
                FindFiles(corpus.root, kMask, found, true);
                FillCollectionTree(*tree, MergeIntoCollection(found, collection));
            });
            // Each file once in each branch.
            if (collection.Count() != corpus.files.size()) {
                state.SkipWithError("the collection missed files");
            }
            return seconds;  // the tree is freed outside the timing: the program never does it
        },
        [&] {
            return Timed([&] {
                PlainWalk(corpus.root, kMask, [&](const std::string& dir, const char* name) {
                    sink += FloorTagRead(dir + "/" + name);
                });
            });
        },
        "goal: ratio_vs_floor <= 1.5");
    benchmark::DoNotOptimize(sink);
}

// Not a timing: the heap the collection keeps per file once an add is done (the collection list
// and the tree with its two track nodes per file, each with its own record); the peak per file
// above the found list while "Добавить найденое " runs (the merge's result and the records in
// flight come on top); and the found list itself, which the add-music dialog holds.
void BM_CollectionMemory(benchmark::State& state) {
    const Corpus& corpus = SharedCorpus(kDefaultFiles);
    const double files = static_cast<double>(corpus.files.size());
    for (auto _ : state) {
        const std::size_t before = LiveHeapBytes();
        TStringList found;
        FindFiles(corpus.root, kMask, found, true);
        const std::size_t searched = LiveHeapBytes();
        RestartHeapPeak(searched);
        auto tree = std::make_unique<TCollectionTree>();
        auto collection = std::make_unique<TCollectionList>();
        FillCollectionTree(*tree, MergeIntoCollection(found, *collection));
        const std::size_t kept = LiveHeapBytes() - searched;
        const std::size_t peak = PeakHeapBytes() - searched;
        state.counters["kept_bytes_per_file"] = static_cast<double>(kept) / files;
        state.counters["add_peak_bytes_per_file"] = static_cast<double>(peak) / files;
        state.counters["found_list_bytes_per_file"] =
            static_cast<double>(searched - before) / files;
        state.counters["files"] = files;
    }
    state.SetLabel("goal: kept_bytes_per_file <= 1024");
}

// Not a timing: the heap kept per file as BM_CollectionMemory takes it, for collections too
// large to write to disk: the records made up in the generated library's layout (a temporary
// root, Artist NNNN/YYYY - Album NN/NN Song NN.mp3, twelve tracks to an album, three albums to an
// artist) and kept as an add keeps them: the list's rows, their entries shared with the tree.
void BM_CollectionMemoryWithoutFiles(benchmark::State& state) {
    const auto files = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        const std::size_t before = LiveHeapBytes();
        auto tree = std::make_unique<TCollectionTree>();
        auto collection = std::make_unique<TCollectionList>();
        {
            TStringList paths;
            std::vector<std::unique_ptr<TTrackRecord>> records;
            paths.reserve(files);
            records.reserve(files);
            char text[64];
            for (std::size_t i = 0; i < files; ++i) {
                const std::size_t artist = i / 36;
                const std::size_t album = i / 12 % 3 + 1;
                const std::size_t track = i % 12 + 1;
                auto record = std::make_unique<TTrackRecord>();
                std::snprintf(text, sizeof text, "Artist %04zu", artist);
                record->Artist = text;
                std::snprintf(text, sizeof text, "Album %02zu", album);
                record->Album = text;
                std::snprintf(text, sizeof text, "Song %02zu", track);
                record->Title = text;
                record->Year = std::to_string(1970 + artist % 40 + album - 1);
                record->Tag.FileName = "/tmp/mp3skelno-bench-a1B2c3/" + record->Artist + "/" +
                                       record->Year + " - " + record->Album + "/";
                std::snprintf(text, sizeof text, "%02zu Song %02zu.mp3", track, track);
                record->Tag.FileName += text;
                paths.push_back(record->Tag.FileName);
                records.push_back(std::move(record));
            }
            collection->AddAll(std::move(paths));
            std::vector<TTrackEntry> tracks;
            tracks.reserve(files);
            for (std::size_t i = 0; i < files; ++i) {
                tracks.emplace_back(*records[i]);
                collection->SetTrack(i, tracks.back());
                records[i].reset();
            }
            tree->FillFromTracks(tracks);
        }
        state.counters["kept_bytes_per_file"] =
            static_cast<double>(LiveHeapBytes() - before) / static_cast<double>(files);
        state.counters["files"] = static_cast<double>(files);
    }
}

}  // namespace

BENCHMARK(BM_FindFiles)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SearchMergeFill)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CollectionMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectionMemoryWithoutFiles)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace mp3skelno::bench

BENCHMARK_MAIN();
