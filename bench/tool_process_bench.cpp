// mp3skelno-info measured as a user runs it: the whole process, started, reading and writing,
// against tool_floor making the system calls the least reader of the same fields needs, in the
// same run and interleaved with it. Wall time, processor time and peak memory, each as a ratio.
//
//   --json over the generated library through xargs, as a shell user hands files over; and the
//          same against TagLib's FileRef reading the same fields (when TagLib is built with)
//   --tree DIR over a library of its own (MP3SKELNO_BENCH_TREE_FILES, default 100,000 files)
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
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "corpus.h"

extern char** environ;

namespace mp3skelno::bench {
namespace {

constexpr std::size_t kJsonFiles = 10000;
constexpr std::size_t kTreeFiles = 100000;

struct ProcessCost {
    double wall = 0;      // seconds
    double cpu = 0;       // seconds, user and system, the process and what it waited for
    double peak_mib = 0;  // the largest resident set among them
};

// Runs `argv` with standard input from `input` (or /dev/null) and its output thrown away, and
// waits for it.
ProcessCost Run(const std::vector<std::string>& argv, const std::string& input = "/dev/null") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        throw std::runtime_error("cannot start " + argv[0]);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    ProcessCost cost;
    cost.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    cost.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    cost.peak_mib = usage.ru_maxrss / 1024.0;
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
    state.counters["files"] = static_cast<double>(files);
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
            return Run({"xargs", "-0", MP3SKELNO_INFO_PROGRAM, "--json"}, list);
        },
        [&] { return Run(theirs, list); }, goal);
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

void BM_InfoTree(benchmark::State& state) {
    static const ScratchDir dir;
    static const Corpus corpus = [] {
        CorpusOptions options;
        const char* count = std::getenv("MP3SKELNO_BENCH_TREE_FILES");
        options.files = count != nullptr ? std::strtoull(count, nullptr, 10) : kTreeFiles;
        return GenerateCorpus(dir.path(), options);
    }();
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

}  // namespace

BENCHMARK(BM_InfoJsonThroughXargs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InfoTree)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace mp3skelno::bench

BENCHMARK_MAIN();
