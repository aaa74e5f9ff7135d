// mp3skelno-info and the window program measured as a user runs them: the whole process,
// started, reading and writing, against a floor in the same run and interleaved with it. Wall
// time, processor time and peak memory, each as a ratio.
//
//   --json over the generated library through xargs, as a shell user hands files over, against
//          tool_floor making the system calls the least reader of the same fields needs; and the
//          same against TagLib's FileRef reading the same fields (when TagLib is built with)
//   --tree DIR over a library of its own (MP3SKELNO_BENCH_TREE_FILES, default 100,000 files),
//          against tool_floor's walk and reads
//   restore: --collection F --tree (its output thrown away) against a fresh --add of the same
//          library into a new collection file
//   the window's start: mp3skelno with its data, settings and cache in a scratch home holding a
//          stored collection of 100,000 or 1,000,000 tracks, to its tree's first paint, against
//          window_floor showing a tree view of as many flat rows
//
//   MP3SKELNO_BENCH_FILES       the --json library's files (default 10,000)
//   MP3SKELNO_BENCH_DIR         where the libraries are generated
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "corpus.h"
#include "library/model/collection_tree.h"
#include "library/model/tree_rows.h"
#include "library/scan/find_files.h"
#include "library/scan/track_reader.h"
#include "library/store/collection_store.h"
#include "private_session_bus.h"

extern char** environ;

namespace mp3skelno::bench {
namespace {

constexpr std::size_t kJsonFiles = 10000;
constexpr std::size_t kTreeFiles = 100000;

struct ProcessCost {
    double wall = 0;      // seconds
    double cpu = 0;       // seconds, user and system, the process and what it waited for
    double peak_mib = 0;  // MiB, the largest resident set among them
};

// Where the --tree library, the collections and the scratch homes and the peaks measured live for
// the whole run.
const ScratchDir& Scratch() {
    static const ScratchDir dir;
    return dir;
}

struct RunOptions {
    std::string input = "/dev/null";  // standard input
    // NAME=VALUE in the place of what the environment has of NAME.
    std::vector<std::string> environment;
    // The wall time ends at the first line the program writes ("shown"), not at its exit: what
    // it does after the user has seen it is not the user's wait. The peak is the one at that
    // moment.
    bool until_first_line = false;
    // Where its standard error goes, appended; empty: this process's.
    std::string errors;
};

// The most resident memory the running process `pid` has had since its exec, in MiB: VmHWM,
// which starts afresh with the exec. (wait4's ru_maxrss does not: a spawned child's figure
// starts from this process's own resident set, a bias as large as the corpus it holds.)
double PeakSinceExec(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
        }
    }
    return 0;
}

// This process's environment with `overrides` in the place of their names.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& overrides) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view line = *entry;
        const std::string_view name = line.substr(0, line.find('='));
        bool replaced = false;
        for (const std::string& override_line : overrides) {
            replaced = replaced ||
                       std::string_view(override_line).substr(0, override_line.find('=')) == name;
        }
        if (!replaced) {
            result.emplace_back(line);
        }
    }
    result.insert(result.end(), overrides.begin(), overrides.end());
    return result;
}

std::vector<char*> Pointers(const std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (const std::string& text : strings) {
        pointers.push_back(const_cast<char*>(text.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Runs `argv` with its output thrown away (or read, see RunOptions), and waits for it.
ProcessCost Run(const std::vector<std::string>& argv, const RunOptions& options = {}) {
    int output[2] = {-1, -1};
    if (options.until_first_line && ::pipe2(output, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot make a pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, options.input.c_str(), O_RDONLY, 0);
    if (!options.errors.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, options.errors.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
    }
    if (options.until_first_line) {
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    // Through peak_of, unless the peak is read at the first line, so that the figure is the
    // program's own.
    const std::string peak_file = Scratch().path() + "/peak";
    std::vector<std::string> launched = argv;
    if (!options.until_first_line) {
        launched.insert(launched.begin(), {MP3SKELNO_PEAK_OF, peak_file});
    }
    std::vector<char*> args = Pointers(launched);
    const std::vector<std::string> environment = EnvironmentWith(options.environment);
    std::vector<char*> env = Pointers(environment);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        throw std::runtime_error("cannot start " + argv[0]);
    }
    ProcessCost cost;
    bool line_seen = false;
    if (options.until_first_line) {
        ::close(output[1]);
        char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(output[0], buffer, sizeof buffer)) > 0 ||
               (got < 0 && errno == EINTR)) {
            if (!line_seen && got > 0 && std::memchr(buffer, '\n', static_cast<std::size_t>(got))) {
                line_seen = true;
                cost.wall =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                cost.peak_mib = PeakSinceExec(pid);
            }
        }
        ::close(output[0]);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    if (!options.until_first_line) {
        cost.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } else if (!line_seen) {
        throw std::runtime_error(argv[0] + " ended without a line");
    }
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    cost.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    if (!options.until_first_line) {
        std::ifstream peak(peak_file);
        double kib = 0;
        peak >> kib;
        cost.peak_mib = kib / 1024.0;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(argv[0] + " failed");
    }
    return cost;
}

// Ours and the floor twice per iteration, in both orders, after an untimed round that warms the
// cache; the benchmark's time is ours.
template <typename Ours, typename Floor>
void CompareProcesses(benchmark::State& state, std::size_t files, Ours ours, Floor floor,
                      const char* goal) {
    ours();
    floor();
    ProcessCost mine;
    ProcessCost least;
    const auto add = [](ProcessCost& sum, const ProcessCost& run) {
        sum.wall += run.wall;
        sum.cpu += run.cpu;
        sum.peak_mib = std::max(sum.peak_mib, run.peak_mib);
    };
    for (auto _ : state) {
        const ProcessCost first = ours();
        add(least, floor());
        add(least, floor());
        const ProcessCost second = ours();
        add(mine, first);
        add(mine, second);
        state.SetIterationTime((first.wall + second.wall) / 2);
    }
    const double runs = 2.0 * static_cast<double>(state.iterations());
    state.counters["files"] = static_cast<double>(files);
    state.counters["wall_s"] = mine.wall / runs;
    state.counters["floor_wall_s"] = least.wall / runs;
    state.counters["wall_ratio"] = mine.wall / least.wall;
    state.counters["cpu_ratio"] = mine.cpu / least.cpu;
    state.counters["peak_MiB"] = mine.peak_mib;
    state.counters["floor_peak_MiB"] = least.peak_mib;
    state.counters["B_per_file"] = mine.peak_mib * 1024 * 1024 / static_cast<double>(files);
    state.SetLabel(goal);
}

// The generated library's files, as xargs -0 takes them.
std::string FileList(const Corpus& corpus) {
    const std::string list = corpus.root + "/.file-list";
    std::ofstream out(list, std::ios::binary);
    for (const CorpusFile& file : corpus.files) {
        out << file.path << '\0';
    }
    return list;
}

// mp3skelno-info --json over the 10,000-file library through xargs, against `other` (a program
// and its arguments) handed the same files the same way.
void CompareJsonThroughXargs(benchmark::State& state, const std::vector<std::string>& other,
                             const char* goal) {
    const Corpus& corpus = SharedCorpus(kJsonFiles);
    const std::string list = FileList(corpus);
    std::vector<std::string> theirs = {"xargs", "-0"};
    theirs.insert(theirs.end(), other.begin(), other.end());
    CompareProcesses(
        state, corpus.files.size(),
        [&] {
            return Run({"xargs", "-0", MP3SKELNO_INFO_PROGRAM, "--json"}, {list, {}, false, {}});
        },
        [&] {
            return Run(theirs, {list, {}, false, {}});
        },
        goal);
}

void BM_InfoJsonThroughXargs(benchmark::State& state) {
    CompareJsonThroughXargs(state, {MP3SKELNO_TOOL_FLOOR, "json"}, "goal: wall_ratio <= 1.3");
}

#ifdef MP3SKELNO_TAGLIB_JSON
// The same, with TagLib's FileRef reading the same fields in the floor's place: the ratio is the
// share of TagLib's time that the tool takes.
void BM_InfoJsonAgainstTagLib(benchmark::State& state) {
    CompareJsonThroughXargs(state, {MP3SKELNO_TAGLIB_JSON},
                            "TagLib in the floor's place; goal: wall_ratio <= 0.25");
}
BENCHMARK(BM_InfoJsonAgainstTagLib)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

// The --tree library, which the restore and the window's start use too.
const Corpus& TreeCorpus() {
    static const Corpus corpus = [] {
        CorpusOptions options;
        const char* count = std::getenv("MP3SKELNO_BENCH_TREE_FILES");
        options.files = count != nullptr ? std::strtoull(count, nullptr, 10) : kTreeFiles;
        return GenerateCorpus(Scratch().path() + "/library", options);
    }();
    return corpus;
}

void BM_InfoTree(benchmark::State& state) {
    const Corpus& corpus = TreeCorpus();
    CompareProcesses(
        state, corpus.files.size(),
        [&] {
            return Run({MP3SKELNO_INFO_PROGRAM, "--tree", corpus.root});
        },
        [&] {
            return Run({MP3SKELNO_TOOL_FLOOR, "tree", corpus.root});
        },
        "goal: wall_ratio <= 0.8, peak <= 50 MiB");
}

// The --tree library added by the tool into `file`, as a user who added it has it stored.
void AddWithTheTool(const std::string& file, const Corpus& corpus) {
    Run({MP3SKELNO_INFO_PROGRAM, "--collection", file, "--add", corpus.root});
}

// A stored collection of `copies` times the --tree library: the library's own files as an add
// stores them (the records its reads give, in the order of its search), then the same records
// again at `copies - 1` other places beside it, each its own added folder. Those files are not
// on disk: the store needs their rows, not their bytes, and a start does not look at them (a
// refresh would find them out of reach). The tree is written in the store's plain grouping,
// which the window regroups once to its own; a start done before the timing leaves it stored.
void StoreCopies(const std::string& file, const Corpus& corpus, std::size_t copies) {
    TStringList found;
    FindFiles(corpus.root, "*.mp3", found, true);
    std::vector<TFileStamp> stamps;
    const std::vector<std::unique_ptr<TTrackRecord>> records = ReadTrackRecords(found, {}, &stamps);
    std::vector<std::unique_ptr<TTrackRecord>> all;
    std::vector<std::string> roots;
    for (std::size_t copy = 0; copy < copies; ++copy) {
        roots.push_back(copy == 0 ? corpus.root : corpus.root + "-copy-" + std::to_string(copy));
        for (const auto& record : records) {
            auto moved = std::make_unique<TTrackRecord>(*record);
            moved->Tag.FileName = roots.back() + record->FileName().substr(corpus.root.size());
            all.push_back(std::move(moved));
        }
    }
    std::unordered_map<std::string_view, std::int64_t> keys;
    for (std::size_t i = 0; i < all.size(); ++i) {
        keys.emplace(all[i]->FileName(), static_cast<std::int64_t>(i + 1));
    }
    TStoredCollection empty;
    const auto store = TCollectionStore::Open(file, empty);
    store->Begin();
    for (const std::string& root : roots) {
        store->AddRoot({root});
    }
    for (std::size_t i = 0; i < all.size(); ++i) {
        store->PutFile(static_cast<std::int64_t>(i + 1), stamps[i % stamps.size()], *all[i]);
    }
    std::vector<std::unique_ptr<TTrackRecord>> copied;
    for (const auto& record : all) {
        copied.push_back(std::make_unique<TTrackRecord>(*record));
    }
    TCollectionTree tree;
    tree.FillFromRecords(std::move(copied));
    store->WriteTree(TTreeRows::Of(
        tree, [&](const TTreeNode& track) { return keys.at(track.Track()->Path()); }));
    store->Commit();
}

// mp3skelno-info --collection F --tree, its output thrown away, against a fresh add of the same
// library into a new collection file (made anew outside the timing of each run).
void BM_RestoreAgainstAdd(benchmark::State& state) {
    const Corpus& corpus = TreeCorpus();
    const std::string stored = Scratch().path() + "/restore.sqlite";
    AddWithTheTool(stored, corpus);
    const std::string fresh_dir = Scratch().path() + "/fresh";
    CompareProcesses(
        state, corpus.files.size(),
        [&] {
            return Run({MP3SKELNO_INFO_PROGRAM, "--collection", stored, "--tree"});
        },
        [&] {
            std::filesystem::remove_all(fresh_dir);
            std::filesystem::create_directories(fresh_dir);
            return Run({MP3SKELNO_INFO_PROGRAM, "--collection", fresh_dir + "/collection.sqlite",
                        "--add", corpus.root});
        },
        "restore vs a fresh add; goal: wall_ratio <= 0.2");
}

#ifdef MP3SKELNO_WINDOW_PROGRAM
// The window program's data, settings and cache, for a start with a collection of `tracks`
// tracks; made once a run for each size, its collection where the program looks by default.
const std::vector<std::string>& WindowHome(std::size_t tracks) {
    static std::unordered_map<std::size_t, std::vector<std::string>> homes;
    if (const auto found = homes.find(tracks); found != homes.end()) {
        return found->second;
    }
    const Corpus& corpus = TreeCorpus();
    const std::string home = Scratch().path() + "/home-" + std::to_string(tracks);
    const std::string collection = home + "/data/mp3skelno/collection.sqlite";
    std::filesystem::create_directories(home + "/data/mp3skelno");
    std::filesystem::create_directories(home + "/config");
    std::filesystem::create_directories(home + "/cache");
    const std::size_t copies = (tracks + corpus.files.size() - 1) / corpus.files.size();
    if (copies <= 1) {
        AddWithTheTool(collection, corpus);
    } else {
        // In a child of its own: the gigabytes of records it holds never become this process's
        // resident set, which every program it starts later would begin with.
        const pid_t child = ::fork();
        if (child == 0) {
            try {
                StoreCopies(collection, corpus, copies);
                std::_Exit(0);
            } catch (const std::exception& error) {
                std::fprintf(stderr, "%s\n", error.what());
                std::_Exit(1);
            }
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            throw std::runtime_error("cannot store the copied collection");
        }
    }
    return homes[tracks] = {
               "XDG_DATA_HOME=" + home + "/data", "XDG_CONFIG_HOME=" + home + "/config",
               "XDG_CACHE_HOME=" + home + "/cache", "MP3SKELNO_QUIT_WHEN_SHOWN=1",
               // The window's own language, whatever the caller's.
               "LANGUAGE=", "LC_ALL=C.UTF-8", "QT_QPA_PLATFORM=" + [] {
                   const char* platform = std::getenv("QT_QPA_PLATFORM");
                   return std::string(platform != nullptr && *platform != '\0' ? platform
                                                                               : "offscreen");
               }()};
}

// The window program started with a stored collection of state.range(0) tracks, to its tree's
// first paint, against window_floor showing as many rows. The peak is the whole process's
// (mostly the start's: what follows the paint only frees).
void BM_WindowStart(benchmark::State& state) {
    // The window registers on the session bus and offers the media controls there: a bus of the
    // run's own, as a desktop has one.
    static const test::PrivateSessionBus bus;
    const std::size_t tracks = static_cast<std::size_t>(state.range(0));
    const std::vector<std::string>& home = WindowHome(tracks);
    const std::string rows = std::to_string(tracks);
    // The offscreen platform's warning for every window that fixes its size would bury the
    // results: what the programs say goes to a file beside the collections.
    const std::string log = Scratch().path() + "/window-stderr.log";
    CompareProcesses(
        state, tracks,
        [&] {
            return Run({MP3SKELNO_WINDOW_PROGRAM}, {"/dev/null", home, true, log});
        },
        [&] {
            return Run({MP3SKELNO_WINDOW_FLOOR, rows}, {"/dev/null", home, true, log});
        },
        "to the tree shown; goal at 100,000: wall_s <= 0.4, peak <= 80 MiB");
}
#endif

}  // namespace

BENCHMARK(BM_InfoJsonThroughXargs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InfoTree)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_RestoreAgainstAdd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
#ifdef MP3SKELNO_WINDOW_PROGRAM
BENCHMARK(BM_WindowStart)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
#endif

}  // namespace mp3skelno::bench

BENCHMARK_MAIN();
