#pragma once

// What the benchmarks that measure ours against a floor share: the floor's plain walk, the
// timing of one run, and the interleaving of ours and the floor in the same run, so that the
// ratio holds on a busy machine.

#include <dirent.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "library/scan/find_files.h"

namespace mp3skelno::bench {

// The seconds `work` took.
template <typename Work>
double Timed(Work work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The least a recursive search can do: readdir each directory once, trust d_type, recurse into
// directories by path, hand over the names that match `mask` with their folder. No list is
// built.
template <typename OnFile>
void PlainWalk(const std::string& dir, std::string_view mask, const OnFile& on_file) {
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
            PlainWalk(dir + "/" + name, mask, on_file);
        } else if (MatchesMask(name, mask)) {
            on_file(dir, name);
        }
    }
    ::closedir(d);
}

// Runs `ours` and `floor` twice per iteration, in both orders, after one untimed round that
// brings the directories and files into the cache; each returns the seconds it took. The
// benchmark's own time is that of `ours`; the counters are per file of a library of `files`.
template <typename Ours, typename Floor>
void CompareWithFloor(benchmark::State& state, std::size_t files, Ours ours, Floor floor,
                      const char* goal) {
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

}  // namespace mp3skelno::bench
