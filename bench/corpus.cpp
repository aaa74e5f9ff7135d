#include "corpus.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace mp3skelno::bench {
namespace {

// splitmix64: the same sequence on every platform, unlike the standard distributions.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    std::int64_t Between(std::int64_t low, std::int64_t high) {  // both included
        return low + static_cast<std::int64_t>(Next() % static_cast<std::uint64_t>(high - low + 1));
    }
    bool Percent(int percent) { return Between(0, 99) < percent; }

  private:
    std::uint64_t state_;
};

// MPEG-1 layer III at 44100 Hz, joint stereo: the bit rate index goes into bits 7-4 of b2.
struct Rate {
    std::int32_t kbps;
    std::uint8_t index;
};
constexpr Rate kRates[] = {{128, 9}, {160, 10}, {192, 11}, {256, 13}, {320, 14}};
constexpr std::int64_t kSampleRate = 44100;
constexpr std::int64_t kSamplesPerFrame = 1152;
constexpr std::int64_t kXingOffset = 36;  // behind the side information of MPEG-1 stereo

std::array<std::uint8_t, 4> FrameHeader(std::uint8_t bitrate_index) {
    return {0xFF, 0xFB, static_cast<std::uint8_t>(bitrate_index << 4), 0x64};
}

std::int64_t FrameSize(std::int32_t kbps) {
    return 144 * kbps * 1000 / kSampleRate;
}

constexpr std::string_view kCyrillicArtists[] = {"Кино",  "Аквариум", "Алиса", "Сплин",
                                                 "Звери", "Наутилус", "Браво", "Мумий Тролль"};

// UTF-8 Cyrillic (А-я, Ё, ё) and ASCII as Windows-1251, the code page of our users' tags.
std::string ToCp1251(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x80 || i + 1 >= utf8.size()) {
            out += static_cast<char>(byte);
            continue;
        }
        const unsigned code =
            ((byte & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
        ++i;
        if (code >= 0x410 && code <= 0x44F) {
            out += static_cast<char>(0xC0 + (code - 0x410));
        } else if (code == 0x401) {
            out += static_cast<char>(0xA8);
        } else if (code == 0x451) {
            out += static_cast<char>(0xB8);
        } else {
            out += '?';
        }
    }
    return out;
}

std::string Numbered(std::string_view name, std::size_t number, int width) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%0*zu", width, number);
    return std::string(name) + " " + digits;
}

std::array<std::uint8_t, 128> Id3v1Block(const std::string& title, const std::string& artist,
                                         const std::string& album, const std::string& year,
                                         std::uint8_t track, std::uint8_t genre) {
    std::array<std::uint8_t, 128> block{};
    block[0] = 'T';
    block[1] = 'A';
    block[2] = 'G';
    const auto put = [&](std::size_t offset, std::size_t width, const std::string& text) {
        for (std::size_t i = 0; i < width && i < text.size(); ++i) {
            block[offset + i] = static_cast<std::uint8_t>(text[i]);
        }
    };
    put(3, 30, title);
    put(33, 30, artist);
    put(63, 30, album);
    put(93, 4, year);
    block[126] = track;
    block[127] = genre;
    return block;
}

void WriteAt(int fd, const void* bytes, std::size_t count, std::int64_t offset,
             const std::string& path) {
    if (::pwrite(fd, bytes, count, static_cast<off_t>(offset)) != static_cast<ssize_t>(count)) {
        throw std::runtime_error("cannot write " + path);
    }
}

void WriteCorpusFile(const CorpusFile& file, Rate rate, std::int64_t frames,
                     const std::array<std::uint8_t, 128>* id3v1) {
    const int fd = ::open(file.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw std::runtime_error("cannot create " + file.path);
    }
    try {
        if (::ftruncate(fd, static_cast<off_t>(file.size)) != 0) {
            throw std::runtime_error("cannot size " + file.path);
        }
        if (file.id3v2) {
            // The body stays a hole: zero bytes read as padding.
            const std::int64_t body = file.first_frame - 10;
            const std::uint8_t header[10] = {'I',
                                             'D',
                                             '3',
                                             3,
                                             0,
                                             0,
                                             static_cast<std::uint8_t>((body >> 21) & 0x7F),
                                             static_cast<std::uint8_t>((body >> 14) & 0x7F),
                                             static_cast<std::uint8_t>((body >> 7) & 0x7F),
                                             static_cast<std::uint8_t>(body & 0x7F)};
            WriteAt(fd, header, sizeof header, 0, file.path);
        }
        // The first frame, a Xing header in it for VBR files, and the next frame's header.
        const auto header = FrameHeader(rate.index);
        WriteAt(fd, header.data(), header.size(), file.first_frame, file.path);
        if (file.xing) {
            const auto count = static_cast<std::uint32_t>(frames);
            const std::uint8_t xing[12] = {'X',
                                           'i',
                                           'n',
                                           'g',
                                           0,
                                           0,
                                           0,
                                           0x0F,
                                           static_cast<std::uint8_t>(count >> 24),
                                           static_cast<std::uint8_t>(count >> 16),
                                           static_cast<std::uint8_t>(count >> 8),
                                           static_cast<std::uint8_t>(count)};
            WriteAt(fd, xing, sizeof xing, file.first_frame + kXingOffset, file.path);
        }
        WriteAt(fd, header.data(), header.size(), file.first_frame + FrameSize(rate.kbps),
                file.path);
        // And the last two frames, right before the ID3v1 tag, where readers that measure the
        // stream from its last frame look (scanning back through a hole is no real file's cost).
        const std::int64_t audio_end = file.size - (id3v1 != nullptr ? 128 : 0);
        for (const std::int64_t frames_back : {1, 2}) {
            WriteAt(fd, header.data(), header.size(),
                    audio_end - frames_back * FrameSize(rate.kbps), file.path);
        }
        if (id3v1 != nullptr) {
            WriteAt(fd, id3v1->data(), id3v1->size(), file.size - 128, file.path);
        }
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

}  // namespace

Corpus GenerateCorpus(const std::string& root, const CorpusOptions& options) {
    Random random(options.seed);
    Corpus corpus;
    corpus.root = root;
    corpus.files.reserve(options.files);
    const std::size_t per_artist = options.tracks_per_album * options.albums_per_artist;
    std::string folder;
    for (std::size_t i = 0; i < options.files; ++i) {
        const std::size_t artist = i / per_artist;
        const std::size_t album = (i / options.tracks_per_album) % options.albums_per_artist;
        const std::size_t track = i % options.tracks_per_album + 1;
        const bool cyrillic = artist % 3 == 1;
        const std::string artist_name =
            cyrillic ? Numbered(kCyrillicArtists[artist % std::size(kCyrillicArtists)], artist, 4)
                     : Numbered("Artist", artist, 4);
        const std::string album_name = Numbered(cyrillic ? "Альбом" : "Album", album + 1, 2);
        const std::string title = Numbered(cyrillic ? "Песня" : "Song", track, 2);
        const std::string year = std::to_string(1970 + (artist + album) % 55);

        const std::string album_folder = root + "/" + artist_name + "/" + year + " - " + album_name;
        if (album_folder != folder) {
            std::filesystem::create_directories(album_folder);
            folder = album_folder;
        }

        CorpusFile file;
        file.path = album_folder + "/" + Numbered("", track, 2).substr(1) + " " + title + ".mp3";
        file.id3v1 = random.Percent(options.id3v1_percent);
        file.id3v2 = random.Percent(options.id3v2_percent);
        file.xing = random.Percent(options.xing_percent);
        // Text-only tags are a few KB; with cover art they reach hundreds.
        if (file.id3v2) {
            file.first_frame =
                random.Percent(20) ? random.Between(1000, 4000) : random.Between(20000, 300000);
        }
        const std::int64_t seconds = random.Between(150, 420);
        const Rate rate = kRates[random.Between(0, std::size(kRates) - 1)];
        const std::int64_t audio = seconds * rate.kbps * 1000 / 8;
        file.size = file.first_frame + audio + (file.id3v1 ? 128 : 0);
        const std::int64_t frames = seconds * kSampleRate / kSamplesPerFrame;
        if (file.xing) {
            // round(1152 / 44100 x frames), halves to even, as the reader computes it.
            file.duration_seconds = static_cast<std::int32_t>(
                std::nearbyint(static_cast<double>(kSamplesPerFrame) / kSampleRate * frames));
        } else {
            file.duration_seconds =
                static_cast<std::int32_t>((file.size - file.first_frame) * 8 / (rate.kbps * 1000));
        }
        std::array<std::uint8_t, 128> block{};
        if (file.id3v1) {
            block = Id3v1Block(cyrillic ? ToCp1251(title) : title,
                               cyrillic ? ToCp1251(artist_name) : artist_name,
                               cyrillic ? ToCp1251(album_name) : album_name, year,
                               static_cast<std::uint8_t>(track), static_cast<std::uint8_t>(i % 80));
        }
        // A VBR file's first frame (the one holding the Xing header) is a 128 kbit/s frame.
        WriteCorpusFile(file, file.xing ? kRates[0] : rate, frames, file.id3v1 ? &block : nullptr);
        corpus.files.push_back(std::move(file));
    }
    return corpus;
}

ScratchDir::ScratchDir() {
    const char* base = std::getenv("MP3SKELNO_BENCH_DIR");
    std::string pattern =
        (base != nullptr && *base != '\0' ? std::filesystem::path(base)
                                          : std::filesystem::temp_directory_path()) /
        "mp3skelno-bench-XXXXXX";
    std::filesystem::create_directories(std::filesystem::path(pattern).parent_path());
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a scratch directory from " + pattern);
    }
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::size_t BenchFileCount(std::size_t fallback) {
    const char* value = std::getenv("MP3SKELNO_BENCH_FILES");
    if (value == nullptr || *value == '\0') {
        return fallback;
    }
    char* end = nullptr;
    const unsigned long long count = std::strtoull(value, &end, 10);
    return *end == '\0' && count > 0 ? static_cast<std::size_t>(count) : fallback;
}

const Corpus& SharedCorpus(std::size_t default_files) {
    // The directory comes first: it is made before the library is generated into it.
    struct Library {
        ScratchDir dir;
        Corpus corpus;
        explicit Library(std::size_t files)
            : corpus(GenerateCorpus(dir.path() + "/library", {.files = BenchFileCount(files)})) {}
    };
    static const Library library(default_files);
    return library.corpus;
}

}  // namespace mp3skelno::bench
