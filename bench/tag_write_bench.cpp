// Converting old CP1251 tags to Unicode, as `mp3skelno-info --to-unicode` does without a
// collection (read the tags, work out the conversion, write the files as one batch), against the
// least a program can do for the same files:
//  - where the Unicode texts fit the tag's padding, read the file's head and write the same tag
//    bytes back in place (and, for scale, the same with each file synced);
//  - where they do not, copy the file to a new file in its folder, sync it and rename it over
//    (and, for scale, the same with the folder synced after the rename, as a durable rename is).
// Ours is measured three ways on in-place files: the batch as the tool writes it (each file
// synced), the batch made to last by one sync of the file system, and each file written alone.
// Copies of one generated library are made, one for each; they work in turns of a few files so
// that a drift of the machine's speed falls on all. The times are added up per kind of write.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "corpus.h"
#include "floor_compare.h"
#include "library/tag_edits.h"
#include "metadata/track_file.h"
#include "metadata/unicode_tags.h"
#include "tag_builder.h"

namespace mp3skelno::bench {
namespace {

using test::Bytes;

// One file in three has no room for the Unicode texts: written whole.
constexpr int kWholePercent = 33;
constexpr std::size_t kTurn = 128;  // files per turn of ours and the floor: about two chunks
constexpr std::size_t kFilesPerAlbum = 12;

// A few CP1251 words to make titles, performers and albums of.
const char* const kWords[] = {"\xcd\xee\xf7\xfc",
                              "\xc7\xe2\xe5\xe7\xe4\xe0",
                              "\xca\xe8\xed\xee",
                              "\xcf\xe0\xf7\xea\xe0",
                              "\xf1\xe8\xe3\xe0\xf0\xe5\xf2",
                              "\xc3\xf0\xf3\xef\xef\xe0",
                              "\xea\xf0\xee\xe2\xe8",
                              "\xcb\xe5\xf2\xee",
                              "\xd1\xee\xeb\xed\xf6\xe5",
                              "\xc2\xee\xe9\xed\xe0"};

std::string Words(std::mt19937_64& random, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += (i == 0 ? "" : " ") + std::string(kWords[random() % std::size(kWords)]);
    }
    return text;
}

Bytes Latin1Frame(const std::string& bytes) {
    Bytes body(bytes.size() + 1, 0);  // encoding 0: Latin-1
    std::copy(bytes.begin(), bytes.end(), body.begin() + 1);
    return body;
}

struct TFile {
    std::string Path;  // below the library's root
    bool Whole = false;
};

// A 2.3 tag of Latin-1-marked CP1251 texts (what old Russian taggers wrote), an ID3v1 block
// alike, audio of 1-3 MB: its first frames written, the rest a hole.
std::vector<TFile> MakeLibrary(const std::string& root, std::size_t files) {
    std::mt19937_64 random(7);
    std::vector<TFile> list;
    const Bytes frame = test::MpegFrame(128);
    for (std::size_t i = 0; i < files; ++i) {
        const std::string folder = "a" + std::to_string(i / (kFilesPerAlbum * 3)) + "/b" +
                                   std::to_string(i / kFilesPerAlbum);
        std::filesystem::create_directories(root + "/" + folder);
        TFile file{folder + "/t" + std::to_string(i) + ".mp3",
                   static_cast<int>(random() % 100) < kWholePercent};
        const std::string title = Words(random, 2 + static_cast<int>(random() % 3));
        const std::string artist = Words(random, 1);
        const std::string album = Words(random, 2);
        Bytes bytes = test::Id3v2Builder(3)
                          .Frame("TIT2", Latin1Frame(title))
                          .Frame("TPE1", Latin1Frame(artist))
                          .Frame("TALB", Latin1Frame(album))
                          .Frame("TYER", Latin1Frame("1988"))
                          .Padding(file.Whole ? 0 : 512)
                          .Build();
        for (int f = 0; f < 8; ++f) {
            bytes.insert(bytes.end(), frame.begin(), frame.end());
        }
        const std::int64_t audio = (1 << 20) + static_cast<std::int64_t>(random() % (2 << 20));
        const Bytes v1 = test::Id3v1Block(title, artist, album, "1988");
        const std::string path = root + "/" + file.Path;
        const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        if (fd < 0 || ::pwrite(fd, bytes.data(), bytes.size(), 0) != std::ssize(bytes) ||
            ::pwrite(fd, v1.data(), v1.size(), std::ssize(bytes) + audio) != std::ssize(v1) ||
            ::close(fd) != 0) {
            throw std::runtime_error("cannot write " + path);
        }
        list.push_back(std::move(file));
    }
    return list;
}

// Ours: what the tool does with the files given to --to-unicode, in one batch.
void Convert(const std::vector<std::string>& paths, const TTagEditSettings& settings) {
    std::vector<TTagEdit> edits;
    edits.reserve(paths.size());
    for (const std::string& path : paths) {
        edits.push_back({path, UnicodeConversion(ReadTrackFile(path, TTrackParts::kTags)).Changes});
    }
    for (const TTagWriteResult& result : ChangeFileTags(std::move(edits), settings)) {
        if (result.What != TTagWriteResult::Outcome::kWritten) {
            throw std::runtime_error("not converted: " + result.Path);
        }
    }
}

// The floor in place: the head read, the tag's bytes written back where they were.
void RewriteTag(const std::string& path, bool sync) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    std::uint8_t header[10];
    if (fd < 0 || ::pread(fd, header, sizeof header, 0) != sizeof header) {
        throw std::runtime_error("cannot read " + path);
    }
    const std::size_t size = 10 + ((header[6] & 0x7F) << 21 | (header[7] & 0x7F) << 14 |
                                   (header[8] & 0x7F) << 7 | (header[9] & 0x7F));
    std::vector<std::uint8_t> tag(size);
    if (::pread(fd, tag.data(), size, 0) != std::ssize(tag) ||
        ::pwrite(fd, tag.data(), size, 0) != std::ssize(tag) || (sync && ::fsync(fd) != 0)) {
        throw std::runtime_error("cannot write " + path);
    }
    ::close(fd);
}

// The floor of a whole write: a plain copy beside the file, synced, renamed over it.
void CopyOver(const std::string& path) {
    const std::string temp = path + ".copy";
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(temp.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
    if (in < 0 || out < 0) {
        throw std::runtime_error("cannot copy " + path);
    }
    std::vector<std::uint8_t> chunk(1 << 20);
    for (std::int64_t at = 0;;) {
        const ssize_t got = ::pread(in, chunk.data(), chunk.size(), at);
        if (got < 0) {
            throw std::runtime_error("cannot read " + path);
        }
        if (got == 0) {
            break;
        }
        if (::pwrite(out, chunk.data(), static_cast<std::size_t>(got), at) != got) {
            throw std::runtime_error("cannot write " + temp);
        }
        at += got;
    }
    if (::fsync(out) != 0 || ::close(out) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
        throw std::runtime_error("cannot replace " + path);
    }
    ::close(in);
}

// The sync of the folder that holds `path`.
void SyncFolderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        throw std::runtime_error("cannot sync " + folder);
    }
    ::close(fd);
}

void BM_ToUnicode(benchmark::State& state) {
    const std::size_t count = BenchFileCount(10000);
    ScratchDir scratch;
    const std::string ours_root = scratch.path() + "/ours";
    const std::string syncfs_root = scratch.path() + "/syncfs";  // its in-place files only
    const std::string single_root = scratch.path() + "/single";  // its in-place files only
    const std::string floor_root = scratch.path() + "/floor";
    const std::vector<TFile> files = MakeLibrary(ours_root, count);
    MakeLibrary(syncfs_root, count);
    MakeLibrary(single_root, count);
    MakeLibrary(floor_root, count);
    TTagEditSettings settings;
    settings.LeaveId3v1 = true;
    settings.JournalFolder = scratch.path() + "/journal";
    TTagEditSettings syncfs_settings = settings;
    syncfs_settings.Sync = TBatchSync::kFileSystem;
    ::sync();  // the generated files on disk, so that neither side pays for their writeback

    double ours[2] = {0, 0};  // in place, whole
    double ours_syncfs = 0;
    double ours_single = 0;
    double floor[2] = {0, 0};
    double floor_synced = 0;
    double folder_synced = 0;  // the folder syncs that make the floor's renames last
    std::size_t whole = 0;
    for (const TFile& file : files) {
        whole += file.Whole ? 1 : 0;
    }
    const auto paths = [&](const std::string& root, std::size_t from, std::size_t to, bool kind) {
        std::vector<std::string> list;
        for (std::size_t i = from; i < to; ++i) {
            if (files[i].Whole == kind) {
                list.push_back(root + "/" + files[i].Path);
            }
        }
        return list;
    };
    for (auto _ : state) {
        for (std::size_t from = 0; from < files.size(); from += kTurn) {
            const std::size_t to = std::min(files.size(), from + kTurn);
            const auto run_ours = [&] {
                for (const bool kind : {false, true}) {
                    const auto list = paths(ours_root, from, to, kind);
                    ours[kind] += Timed([&] { Convert(list, settings); });
                }
                const auto in_place = paths(syncfs_root, from, to, false);
                ours_syncfs += Timed([&] { Convert(in_place, syncfs_settings); });
                for (const std::string& path : paths(single_root, from, to, false)) {
                    ours_single += Timed([&] { Convert({path}, settings); });
                }
            };
            const auto run_floor = [&] {
                for (std::size_t i = from; i < to; ++i) {
                    const std::string path = floor_root + "/" + files[i].Path;
                    if (files[i].Whole) {
                        floor[1] += Timed([&] { CopyOver(path); });
                        folder_synced += Timed([&] { SyncFolderOf(path); });
                    } else {
                        floor[0] += Timed([&] { RewriteTag(path, false); });
                        floor_synced += Timed([&] { RewriteTag(path, true); });
                    }
                }
            };
            if ((from / kTurn) % 2 == 0) {
                run_ours();
                run_floor();
            } else {
                run_floor();
                run_ours();
            }
        }
        state.SetIterationTime(ours[0] + ours[1]);
    }
    const double in_place = static_cast<double>(count - whole);
    state.counters["files"] = static_cast<double>(count);
    state.counters["whole_files"] = static_cast<double>(whole);
    state.counters["in_place_us"] = ours[0] / in_place * 1e6;
    state.counters["in_place_syncfs_us"] = ours_syncfs / in_place * 1e6;
    state.counters["in_place_alone_us"] = ours_single / in_place * 1e6;
    state.counters["in_place_floor_us"] = floor[0] / in_place * 1e6;
    state.counters["in_place_synced_floor_us"] = floor_synced / in_place * 1e6;
    state.counters["in_place_ratio"] = ours[0] / floor[0];
    state.counters["in_place_ratio_vs_synced"] = ours[0] / floor_synced;
    state.counters["in_place_syncfs_ratio"] = ours_syncfs / floor[0];
    state.counters["in_place_syncfs_ratio_vs_synced"] = ours_syncfs / floor_synced;
    state.counters["in_place_alone_ratio"] = ours_single / floor[0];
    state.counters["whole_us"] = ours[1] / static_cast<double>(whole) * 1e6;
    state.counters["whole_floor_us"] = floor[1] / static_cast<double>(whole) * 1e6;
    state.counters["whole_ratio"] = ours[1] / floor[1];
    state.counters["whole_ratio_vs_synced_folder"] = ours[1] / (floor[1] + folder_synced);
    state.SetLabel("goal: in place <= 1.3x the tag rewrite, whole <= 1.1x the copy");
}
BENCHMARK(BM_ToUnicode)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mp3skelno::bench

BENCHMARK_MAIN();
