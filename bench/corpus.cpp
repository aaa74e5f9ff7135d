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

#include "tag_builder.h"

namespace mp3skelno::bench {
namespace {

using test::Bytes;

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

// The first `count` characters of a text that is ASCII and Cyrillic only, without the blanks at
// its end: what an ID3v1 field of `count` Windows-1251 bytes shows.
std::string FirstCharacters(std::string_view utf8, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t characters = 0; end < utf8.size() && characters < count; ++characters) {
        end += static_cast<unsigned char>(utf8[end]) < 0x80 ? 1 : 2;
    }
    while (end > 0 && utf8[end - 1] == ' ') {
        --end;
    }
    return std::string(utf8.substr(0, end));
}

void WriteAt(int fd, const void* bytes, std::size_t count, std::int64_t offset,
             const std::string& path) {
    if (::pwrite(fd, bytes, count, static_cast<off_t>(offset)) != static_cast<ssize_t>(count)) {
        throw std::runtime_error("cannot write " + path);
    }
}

// Writes `bytes` at `offset`, leaving runs of zeros as holes in the file that was sized before:
// a cover of zeros costs no disk.
void WriteSparse(int fd, const Bytes& bytes, std::int64_t offset, const std::string& path) {
    constexpr std::size_t kHoleRun = 4096;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = start;
        std::size_t zeros = 0;
        while (end < bytes.size() && zeros < kHoleRun) {
            zeros = bytes[end] == 0 ? zeros + 1 : 0;
            ++end;
        }
        const std::size_t written_end = zeros >= kHoleRun ? end - zeros : end;
        WriteAt(fd, bytes.data() + start, written_end - start,
                offset + static_cast<std::int64_t>(start), path);
        start = end;
        while (start < bytes.size() && bytes[start] == 0) {
            ++start;
        }
    }
}

void WriteCorpusFile(const CorpusFile& file, Rate rate, std::int64_t frames, const Bytes& id3v2,
                     const Bytes& id3v1) {
    const int fd = ::open(file.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw std::runtime_error("cannot create " + file.path);
    }
    try {
        if (::ftruncate(fd, static_cast<off_t>(file.size)) != 0) {
            throw std::runtime_error("cannot size " + file.path);
        }
        WriteSparse(fd, id3v2, 0, file.path);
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
        const auto audio_end = file.size - static_cast<std::int64_t>(id3v1.size());
        for (const std::int64_t frames_back : {1, 2}) {
            WriteAt(fd, header.data(), header.size(),
                    audio_end - frames_back * FrameSize(rate.kbps), file.path);
        }
        WriteAt(fd, id3v1.data(), id3v1.size(), audio_end, file.path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

struct TagTexts {
    std::string_view title, artist, album;  // no album frame when empty
    std::string_view year;
    std::string track;  // "3/12"
};

// The ID3v2 tag as taggers write it: 2.3 in UTF-16 (with iTunes' own comment before the real one)
// or 2.4 in UTF-8, with the album's performer, disc and genre; on half the files the cover comes
// before the comment and the track, so that a reader has to step over it to reach them; then
// padding.
Bytes Id3v2Tag(Random& random, int version, bool cover, const TagTexts& texts) {
    const std::uint8_t encoding = version == 3 ? 1 : 3;
    test::Id3v2Builder tag(static_cast<std::uint8_t>(version));
    tag.Text("TIT2", texts.title, encoding).Text("TPE1", texts.artist, encoding);
    if (!texts.album.empty()) {
        tag.Text("TALB", texts.album, encoding);
    }
    tag.Text(version == 3 ? "TYER" : "TDRC", texts.year, encoding);
    // What taggers add of the album: its performer, the disc, the genre (2.3's number in
    // parentheses, 2.4's name).
    tag.Text("TPE2", texts.artist, encoding)
        .Text("TPOS", "1/1", encoding)
        .Text("TCON", version == 3 ? "(17)" : "Rock", encoding);
    const std::size_t cover_size =
        cover ? static_cast<std::size_t>(random.Between(20000, 300000)) : 0;
    const bool cover_first = random.Percent(50);
    if (cover && cover_first) {
        tag.Binary("APIC", cover_size, 0);
    }
    if (version == 3) {
        tag.Comment("iTunNORM", " 00000A2C 00000B1E 0000629F 00007A8D 0001E6F8", encoding);
    }
    tag.Comment("", "Generated for the benchmark", encoding);
    tag.Text("TRCK", texts.track, encoding);
    if (cover && !cover_first) {
        tag.Binary("APIC", cover_size, 0);
    }
    tag.Padding(static_cast<std::size_t>(random.Between(500, 3500)));
    return tag.Build();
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
        const std::string stem = Numbered("", track, 2).substr(1) + " " + title;
        file.path = album_folder + "/" + stem + ".mp3";
        file.id3v1 = random.Percent(options.id3v1_percent);
        file.id3v2 = random.Percent(options.id3v2_percent);
        file.xing = random.Percent(options.xing_percent);
        file.cover =
            file.id3v2 && random.Between(0, options.id3v2_percent - 1) < options.cover_percent;
        file.id3v2_version = file.id3v2 ? (random.Percent(50) ? 3 : 4) : 0;
        const bool with_album = random.Percent(90);
        // Longer than an ID3v1 field, so the two tags show different titles.
        const std::string long_title = random.Percent(25)
                                           ? title + (cyrillic ? " - Расширенная версия (ремастер)"
                                                               : " - Extended Version Remastered")
                                           : title;

        const std::string v1_title = FirstCharacters(long_title, 30);
        const std::string v1_artist = FirstCharacters(artist_name, 30);
        const std::string v1_album = FirstCharacters(album_name, 30);
        // Without either tag the program shows its defaults: the file name, "Unknown".
        const std::string none;
        const std::string unknown = "Unknown";
        file.title = file.id3v2 ? long_title : file.id3v1 ? v1_title : stem;
        file.artist = file.id3v2 ? artist_name : file.id3v1 ? v1_artist : unknown;
        file.album = file.id3v2 && with_album ? album_name : file.id3v1 ? v1_album : unknown;

        Bytes id3v2;
        if (file.id3v2) {
            const std::string track_text =
                std::to_string(track) + "/" + std::to_string(options.tracks_per_album);
            id3v2 = Id3v2Tag(
                random, file.id3v2_version, file.cover,
                {long_title, artist_name, with_album ? album_name : none, year, track_text});
        }
        file.first_frame = static_cast<std::int64_t>(id3v2.size());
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
        Bytes id3v1;
        if (file.id3v1) {
            const auto v1 = [cyrillic](const std::string& text) {
                return cyrillic ? ToCp1251(text) : text;
            };
            id3v1 = test::Id3v1Block(v1(long_title), v1(artist_name), v1(album_name), year, {},
                                     static_cast<std::uint8_t>(track),
                                     static_cast<std::uint8_t>(i % 80));
        }
        // A VBR file's first frame (the one holding the Xing header) is a 128 kbit/s frame.
        WriteCorpusFile(file, file.xing ? kRates[0] : rate, frames, id3v2, id3v1);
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
