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
#include <string>

#include "collection/collection_list.h"
#include "collection/collection_tree.h"
#include "collection/find_files.h"
#include "corpus.h"
#include "heap_counter.h"

namespace mp3skelno::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kMask = "*.mp3";

constexpr std::size_t kDefaultFiles = 10000;  // library files without $MP3SKELNO_BENCH_FILES

// The least a recursive search can do: readdir each directory once, trust d_type, recurse into
// directories by path, count the names that match. No list is built.
template <typename OnFile>
void PlainWalk(const std::string& dir, const OnFile& on_file) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) {
        return;
    }
    while (const dirent* e = ::readdir(d)) {
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            continue;
        }
        if (e->d_type == DT_DIR) {
            PlainWalk(dir + "/" + name, on_file);
        } else if (MatchesMask(name, kMask)) {
            on_file(dir, name);
        }
    }
    ::closedir(d);
}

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

// Runs `ours` and `floor` twice per iteration, in both orders, after one untimed round that
// brings the directories and tag blocks into the cache; each returns the seconds it took. The
// benchmark's own time is that of `ours`.
template <typename Ours, typename Floor>
void CompareWithFloor(benchmark::State& state, Ours ours, Floor floor, const char* goal) {
    const std::size_t files = SharedCorpus(kDefaultFiles).files.size();
    ours();
    floor();
    double ours_seconds = 0;
    double floor_seconds = 0;
    for (auto _ : state) {
        double ours_time = ours();
        floor_seconds += floor();
        floor_seconds += floor();
        ours_time += ours();
        ours_seconds += ours_time;
        state.SetIterationTime(ours_time / 2);
    }
    ours_seconds /= 2;
    floor_seconds /= 2;
    const double total = static_cast<double>(files * state.iterations());
    state.counters["files"] = static_cast<double>(files);
    state.counters["us_per_file"] = ours_seconds / total * 1e6;
    state.counters["floor_us_per_file"] = floor_seconds / total * 1e6;
    state.counters["ratio_vs_floor"] = ours_seconds / floor_seconds;
    state.SetItemsProcessed(static_cast<std::int64_t>(total));
    state.SetLabel(goal);
}

template <typename Work>
double Timed(Work work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_FindFiles(benchmark::State& state) {
    const Corpus& corpus = SharedCorpus(kDefaultFiles);
    std::size_t sink = 0;
    CompareWithFloor(
        state,
        [&] {
            TStringList found;
            const double seconds = Timed([&] { FindFiles(corpus.root, kMask, found, true); });
            if (found.size() != corpus.files.size()) {
                state.SkipWithError("FindFiles missed files");
            }
            return seconds;
        },
        [&] {
            return Timed(
                [&] { PlainWalk(corpus.root, [&](const std::string&, const char*) { ++sink; }); });
        },
        "goal: ratio_vs_floor <= 1.3");
    benchmark::DoNotOptimize(sink);
}

void BM_SearchMergeFill(benchmark::State& state) {
    const Corpus& corpus = SharedCorpus(kDefaultFiles);
    int sink = 0;
    CompareWithFloor(
        state,
        [&] {
            auto tree = std::make_unique<TCollectionTree>();
            TCollectionList collection;
            const double seconds = Timed([&] {
                TStringList found;
                FindFiles(corpus.root, kMask, found, true);
                tree->FillCollectionTree(MergeIntoCollection(found, collection));
            });
            // Each file once in each branch.
            if (collection.Count() != corpus.files.size()) {
                state.SkipWithError("the collection missed files");
            }
            return seconds;  // the tree is freed outside the timing: the program never does it
        },
        [&] {
            return Timed([&] {
                PlainWalk(corpus.root, [&](const std::string& dir, const char* name) {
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
        tree->FillCollectionTree(MergeIntoCollection(found, *collection));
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

}  // namespace

BENCHMARK(BM_FindFiles)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SearchMergeFill)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CollectionMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace mp3skelno::bench

BENCHMARK_MAIN();
