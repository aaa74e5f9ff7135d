// The stored collection on a generated library, each figure against the floor it names, measured
// in the same run and interleaved with it:
//   - a start from the stored collection against adding the library again (warm cache);
//   - an add that stores against the same add in memory only;
//   - a refresh of an unchanged collection against a plain walk plus one stat per file;
//   - the same as a user runs it, `mp3skelno-info --collection F --refresh` as a whole process,
//     against the tool's `--collection F --tree` plus that walk;
//   - the add's tag reads on the pool of I/O threads against a serial walk, open, tag reads and
//     close per file (warm cache; cold too when the program may drop the page cache, as root);
//   - the heap a collection keeps per file, and its peak during an add.
//
//   MP3SKELNO_BENCH_FILES  how many files (default 10,000)
//   MP3SKELNO_BENCH_DIR    where the library is generated (default: the temporary directory)
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "corpus.h"
#include "floor_compare.h"
#include "heap_counter.h"
#include "library/collection.h"
#include "library/model/tree_rows.h"
#include "metadata/track_file.h"

namespace mp3skelno::bench {
namespace {

constexpr std::size_t kDefaultFiles = 10000;

std::string StoreFile(const char* name) {
    static const ScratchDir dir;
    return dir.path() + "/" + name;
}

void RemoveStore(const std::string& file) {
    for (const char* suffix : {"", "-wal", "-shm", ".lock"}) {
        std::filesystem::remove(file + suffix);
    }
}

// The whole library stored once, for the benchmarks that start from it.
const std::string& StoredLibrary() {
    static const std::string file = [] {
        const std::string path = StoreFile("library.sqlite");
        TCollection collection;
        collection.Open(path);
        collection.AddDirectory(SharedCorpus(kDefaultFiles).root);
        return path;
    }();
    return file;
}

void BM_StartFromTheStore(benchmark::State& state) {
    const Corpus& corpus = SharedCorpus(kDefaultFiles);
    const std::string& file = StoredLibrary();
    CompareWithFloor(
        state, corpus.files.size(),
        [&] {
            auto collection = std::make_unique<TCollection>();
            const double seconds = Timed([&] { collection->Open(file); });
            if (collection->Count() != corpus.files.size()) {
                state.SkipWithError("the stored collection missed files");
            }
            return seconds;
        },
        [&] {
            auto collection = std::make_unique<TCollection>();
            return Timed([&] { collection->AddDirectory(corpus.root); });
        },
        "start from the store vs adding again; goal: ratio_vs_floor <= 0.25");
}

void BM_AddThatStores(benchmark::State& state) {
    const Corpus& corpus = SharedCorpus(kDefaultFiles);
    const std::string file = StoreFile("add.sqlite");
    CompareWithFloor(
        state, corpus.files.size(),
        [&] {
            RemoveStore(file);
            // The last run's file is on the disk before this one starts, or the kernel writes
            // it back during the next run, whichever that is.
            ::sync();
            auto collection = std::make_unique<TCollection>();
            return Timed([&] {
                collection->Open(file);
                collection->AddDirectory(corpus.root);
            });
        },
        [&] {
            ::sync();
            auto collection = std::make_unique<TCollection>();
            return Timed([&] { collection->AddDirectory(corpus.root); });
        },
        "add stored vs in memory; goal: ratio_vs_floor <= 1.15");
}

void BM_RefreshUnchanged(benchmark::State& state) {
    const Corpus& corpus = SharedCorpus(kDefaultFiles);
    TCollection collection;
    collection.Open(StoredLibrary());
    std::size_t sink = 0;
    CompareWithFloor(
        state, corpus.files.size(), [&] { return Timed([&] { collection.Refresh(); }); },
        [&] {
            return Timed([&] {
                PlainWalk(corpus.root, kMusicMask, [&](const std::string& dir, const char* name) {
                    const std::string path = dir + "/" + name;
                    struct stat info {};
                    sink += ::stat(path.c_str(), &info) == 0 ? 1 : 0;
                });
            });
        },
        "refresh vs walk + stat per file; goal: ratio_vs_floor <= 1.3");
    benchmark::DoNotOptimize(sink);
}

// Runs the tool with `arguments`, its output to /dev/null, and waits; false unless it exits 0.
bool RunTool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), MP3SKELNO_INFO_TOOL);
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return spawned == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

void BM_ToolRefreshUnchanged(benchmark::State& state) {
    const Corpus& corpus = SharedCorpus(kDefaultFiles);
    const std::string& file = StoredLibrary();
    std::size_t sink = 0;
    bool failed = false;
    CompareWithFloor(
        state, corpus.files.size(),
        [&] { return Timed([&] {
                  failed |= !RunTool({"--collection", file, "--refresh"});
              }); },
        [&] {
            return Timed([&] {
                failed |= !RunTool({"--collection", file, "--tree"});
                PlainWalk(corpus.root, kMusicMask, [&](const std::string& dir, const char* name) {
                    const std::string path = dir + "/" + name;
                    struct stat info {};
                    sink += ::stat(path.c_str(), &info) == 0 ? 1 : 0;
                });
            });
        },
        "tool --refresh vs tool --tree + walk + stat per file; goal: ratio_vs_floor <= 1.15");
    if (failed) {
        state.SkipWithError("the tool failed");
    }
    benchmark::DoNotOptimize(sink);
}

bool DropCaches() {
    ::sync();
    std::FILE* control = std::fopen("/proc/sys/vm/drop_caches", "w");
    if (control == nullptr) {
        return false;
    }
    const bool done = std::fputs("3", control) >= 0;
    return std::fclose(control) == 0 && done;
}

// `--tree DIR`'s work: the search and the parallel reads, against a serial walk, open, tag
// reads and close per file. With `cold`, each run starts from a dropped page cache.
void ParallelReads(benchmark::State& state, bool cold) {
    const Corpus& corpus = SharedCorpus(kDefaultFiles);
    if (cold && !DropCaches()) {
        state.SkipWithError("dropping the page cache needs root");
        return;
    }
    std::size_t sink = 0;
    CompareWithFloor(
        state, corpus.files.size(),
        [&] {
            if (cold) {
                DropCaches();
            }
            auto collection = std::make_unique<TCollection>();
            return Timed([&] { collection->AddDirectory(corpus.root); });
        },
        [&] {
            if (cold) {
                DropCaches();
            }
            return Timed([&] {
                PlainWalk(corpus.root, kMusicMask, [&](const std::string& dir, const char* name) {
                    const std::string path = dir + "/" + name;
                    sink += ReadTrackFile(path, TTrackParts::kTags).HasId3v1 ? 1 : 0;
                });
            });
        },
        cold ? "cold cache; goal: ratio_vs_floor <= 0.6"
             : "warm cache; goal: ratio_vs_floor <= 0.9");
    benchmark::DoNotOptimize(sink);
}

void BM_ParallelReadsWarm(benchmark::State& state) {
    ParallelReads(state, false);
}

void BM_ParallelReadsCold(benchmark::State& state) {
    ParallelReads(state, true);
}

// Not a timing: the heap a collection keeps per file after an add (list, stamps, tree with two
// track nodes per file, each with its record) and its peak during the add (`--tree DIR`), from a
// fresh start; and the heap kept after a start from the store.
void BM_CollectionMemory(benchmark::State& state) {
    const Corpus& corpus = SharedCorpus(kDefaultFiles);
    const double files = static_cast<double>(corpus.files.size());
    const std::string& file = StoredLibrary();
    for (auto _ : state) {
        const std::size_t before = LiveHeapBytes();
        RestartHeapPeak(before);
        {
            auto collection = std::make_unique<TCollection>();
            collection->AddDirectory(corpus.root);
            state.counters["kept_bytes_per_file"] =
                static_cast<double>(LiveHeapBytes() - before) / files;
            state.counters["add_peak_bytes_per_file"] =
                static_cast<double>(PeakHeapBytes() - before) / files;
        }
        {
            auto collection = std::make_unique<TCollection>();
            collection->Open(file);
            state.counters["restored_bytes_per_file"] =
                static_cast<double>(LiveHeapBytes() - before) / files;
        }
        state.counters["files"] = files;
    }
    state.SetLabel("goal: kept_bytes_per_file <= 500, add_peak_bytes_per_file <= 600");
}

// A collection of `tracks` made in memory (no files): stored whole, then restored; seconds of
// each and the heap per file once restored.
struct StoreFigures {
    double store_seconds = 0;
    double restore_seconds = 0;
    double restored_bytes_per_file = 0;
};

StoreFigures StoreAndRestore(std::size_t tracks) {
    const std::string file = StoreFile("made.sqlite");
    RemoveStore(file);
    StoreFigures figures;
    {
        std::vector<std::unique_ptr<TTrackRecord>> records;
        records.reserve(tracks);
        for (std::size_t i = 0; i < tracks; ++i) {
            auto record = std::make_unique<TTrackRecord>();
            const std::string n = std::to_string(i);
            record->Tag.FileName = "/music/Artist " + std::to_string(i % 5000) + "/Album " +
                                   std::to_string(i % 20000) + "/" + n + ".mp3";
            record->HasId3v1 = true;
            record->Tag.Title = "Track " + n;
            record->Title = "Track " + n;
            record->Artist = "Artist " + std::to_string(i % 5000);
            record->Album = "Album " + std::to_string(i % 20000);
            record->Year = "2001";
            records.push_back(std::move(record));
        }
        std::vector<const TTrackRecord*> order;
        for (const auto& record : records) {
            order.push_back(record.get());
        }
        std::vector<std::unique_ptr<TTrackRecord>> copies;
        for (const auto& record : records) {
            copies.push_back(std::make_unique<TTrackRecord>(*record));
        }
        TCollectionTree tree;
        tree.FillFromRecords(std::move(copies));
        std::unordered_map<std::string_view, std::int64_t> place;
        for (std::size_t i = 0; i < records.size(); ++i) {
            place.emplace(records[i]->FileName(), static_cast<std::int64_t>(i + 1));
        }
        figures.store_seconds = Timed([&] {
            TStoredCollection empty;
            auto store = TCollectionStore::Open(file, empty);
            store->Begin();
            for (std::size_t i = 0; i < records.size(); ++i) {
                store->PutFile(static_cast<std::int64_t>(i + 1), TFileStamp{1, 2, 3}, *records[i]);
            }
            std::string path;
            store->WriteTree(TTreeRows::Of(tree, [&](const TTreeNode& track) {
                return place.at(track.Track()->WritePath(path));
            }));
            store->Commit();
        });
    }
    const std::size_t before = LiveHeapBytes();
    auto collection = std::make_unique<TCollection>();
    figures.restore_seconds = Timed([&] { collection->Open(file); });
    figures.restored_bytes_per_file =
        static_cast<double>(LiveHeapBytes() - before) / static_cast<double>(tracks);
    if (collection->Count() != tracks) {
        std::fprintf(stderr, "restored %zu of %zu tracks\n", collection->Count(), tracks);
    }
    return figures;
}

void BM_StoreAndRestoreGrowth(benchmark::State& state) {
    for (auto _ : state) {
        const StoreFigures small = StoreAndRestore(100000);
        const StoreFigures large = StoreAndRestore(1000000);
        state.counters["store_100k_s"] = small.store_seconds;
        state.counters["restore_100k_s"] = small.restore_seconds;
        state.counters["store_1m_s"] = large.store_seconds;
        state.counters["restore_1m_s"] = large.restore_seconds;
        state.counters["store_growth"] = large.store_seconds / small.store_seconds;
        state.counters["restore_growth"] = large.restore_seconds / small.restore_seconds;
        state.counters["bytes_per_file_100k"] = small.restored_bytes_per_file;
        state.counters["bytes_per_file_1m"] = large.restored_bytes_per_file;
    }
    state.SetLabel("goal: growth <= 11, the same bytes per file");
}

}  // namespace

BENCHMARK(BM_StartFromTheStore)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AddThatStores)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ToolRefreshUnchanged)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RefreshUnchanged)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ParallelReadsWarm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ParallelReadsCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CollectionMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreAndRestoreGrowth)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace mp3skelno::bench

BENCHMARK_MAIN();
