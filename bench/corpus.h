#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mp3skelno::bench {

// A generated music library for the benchmarks: sparse MP3 files of realistic sizes in an
// Artist/Album folder layout, most with an ID3v2 tag in front (text frames in UTF-16 or UTF-8, on
// one file in five a cover of 20-300 KB), most with an ID3v1 tag, some VBR with a Xing header.
// Only the bytes a reader looks at are written (a cover is a hole), so 100,000 files cost about a
// gigabyte of disk. The same seed gives the same library.
struct CorpusOptions {
    std::size_t files = 10000;
    std::uint64_t seed = 1;
    std::size_t tracks_per_album = 12;
    std::size_t albums_per_artist = 3;
    int id3v1_percent = 85;  // files with an ID3v1 tag
    int id3v2_percent = 60;  // files with an ID3v2 tag in front
    int cover_percent = 20;  // files with a cover in that tag (of all files; at most id3v2_percent)
    int xing_percent = 35;   // VBR files with a Xing header
};

struct CorpusFile {
    std::string path;
    std::int64_t size = 0;
    std::int64_t first_frame = 0;  // where the audio starts: behind the ID3v2 tag, if any
    bool id3v1 = false;
    bool id3v2 = false;
    bool xing = false;
    bool cover = false;                 // an APIC frame of 20-300 KB in the ID3v2 tag
    int id3v2_version = 0;              // 3 (texts in UTF-16) or 4 (UTF-8); 0 without a tag
    std::int32_t duration_seconds = 0;  // what TrackLengthText should give, in seconds
    // The texts the program should show, in UTF-8: the ID3v2 frame when the tag has one (whole,
    // however long), else the ID3v1 field (cut to 30 bytes), else the defaults (the file name
    // without ".mp3"; "Unknown"). A quarter of the titles are longer than an ID3v1 field, and one
    // ID3v2 tag in ten has no album.
    std::string title;
    std::string artist;
    std::string album;
};

struct Corpus {
    std::string root;
    std::vector<CorpusFile> files;
};

// Writes the library below `root` (created if missing; existing files of the same names are
// replaced) and describes it. Folder and file names are UTF-8; a third of the artists carry
// Cyrillic names, in their ID3v1 tags as Windows-1251 bytes, in ID3v2 as Unicode. Throws
// std::runtime_error when a file cannot be written.
Corpus GenerateCorpus(const std::string& root, const CorpusOptions& options);

// A fresh directory under the system's temporary directory (or under $MP3SKELNO_BENCH_DIR when
// set), removed with its contents by the destructor.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// The file count for a benchmark run: $MP3SKELNO_BENCH_FILES when set, else `fallback`.
std::size_t BenchFileCount(std::size_t fallback);

// The library a benchmark program runs on, generated in a scratch directory at the first call
// with BenchFileCount(default_files) files and removed when the program ends. Later calls return
// the same library whatever they pass.
const Corpus& SharedCorpus(std::size_t default_files);

}  // namespace mp3skelno::bench
