/*
 * Builds a repeatable music library in memory for benchmarks, without touching the disk. One
 * generator, started from a fixed state, is drawn from in sequence to pick artists, album words,
 * years and titles out of the word lists, and each track's path is put together from those same
 * values. Since every draw moves the shared state on, adding a draw, reordering them or changing a
 * list's length alters the tracks that follow.
 */
#include "track_library.h"

#include "corpus.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace mp3skelno::bench {
namespace {

constexpr std::string_view kCyrillicArtists[] = {
    "Кино", "Аквариум", "Алиса", "Сплин",   "Звери",  "Наутилус Помпилиус", "Браво", "Мумий Тролль",
    "ДДТ",  "Чайф",     "Ёлка",  "Земфира", "Пикник", "Агата Кристи"};
constexpr std::string_view kLatinArtists[] = {"Queen",        "The Beatles", "Motörhead", "Beyoncé",
                                              "Depeche Mode", "Pink Floyd",  "Sigur Rós", "Björk",
                                              "Daft Punk",    "Radiohead"};
constexpr std::string_view kCyrillicWords[] = {
    "группа", "крови", "звезда", "по",        "имени", "солнце", "город", "золотой", "ночь",
    "дорога", "весна", "песня",  "последний", "герой", "ёжик",   "мой",   "любовь",  "время"};
constexpr std::string_view kLatinWords[] = {"love",  "night", "road",  "heart", "fire", "blue",
                                            "dream", "time",  "world", "song",  "rain", "light",
                                            "away",  "home",  "star",  "café"};

// A small deterministic generator: the same tracks on every run.
class TNumbers {
  public:
    std::uint64_t Next() {
        // The multiplication wraps modulo 2^64, which unsigned arithmetic defines. The low bits of
        // such a sequence repeat after short periods, so only the top 31 are handed out.
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return state_ >> 33;
    }
    // The count must not be zero, as it is the divisor.
    std::size_t Below(std::size_t count) { return static_cast<std::size_t>(Next() % count); }

  private:
    std::uint64_t state_ = 1;
};

template <std::size_t N>
std::string Words(TNumbers& numbers, const std::string_view (&words)[N], std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i != 0) {
            text += ' ';
        }
        std::string_view word = words[numbers.Below(N)];
        text += word;
        // Only an ASCII first letter is raised, so "love" becomes "Love". A Cyrillic letter starts
        // with a UTF-8 byte of 0x80 or more, and subtracting 32 from it would break the encoding.
        if (i == 0 && static_cast<unsigned char>(word[0]) < 0x80) {
            text[text.size() - word.size()] = static_cast<char>(word[0] - ('a' - 'A'));
        }
    }
    return text;
}

}  // namespace

// Tracks in albums of twelve under their artist, a third of the artists Cyrillic, paths as a
// user's music folder holds them.
std::vector<TTrackEntry> MadeUpTracks(std::size_t count) {
    TNumbers numbers;
    std::vector<TTrackEntry> tracks;
    tracks.reserve(count);
    TFolderTable folders;  // an album's tracks share their folder, as the collection's do
    std::string artist;
    std::string album;
    std::string year;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t album_number = i / 12;
        const bool cyrillic = album_number % 3 == 0;
        // Artist, album and year are drawn at an album's first track and kept for the next eleven.
        // Track 60 opens album 5: 5 % 3 is 2, so it is Latin, and 5 / 4 puts a 1 after the
        // artist's name.
        if (i % 12 == 0) {
            artist =
                std::string(cyrillic ? kCyrillicArtists[numbers.Below(std::size(kCyrillicArtists))]
                                     : kLatinArtists[numbers.Below(std::size(kLatinArtists))]) +
                " " + std::to_string(album_number / 4);
            album = cyrillic ? Words(numbers, kCyrillicWords, 1 + numbers.Below(3))
                             : Words(numbers, kLatinWords, 1 + numbers.Below(3));
            // Gives 1960 to 2024.
            year = std::to_string(1960 + numbers.Below(65));
        }
        const std::string title = cyrillic ? Words(numbers, kCyrillicWords, 1 + numbers.Below(4))
                                           : Words(numbers, kLatinWords, 1 + numbers.Below(4));
        char number[8];
        std::snprintf(number, sizeof number, "%02zu", i % 12 + 1);
        const std::string path = "/home/user/Музыка/" + artist + "/" + year + " - " + album + "/" +
                                 number + " " + title + ".mp3";
        tracks.emplace_back(path, title, artist, album, year, "", 0, TAlbumFacts{}, &folders);
    }
    return tracks;
}

const std::vector<TTrackEntry>& TheMadeUpLibrary() {
    constexpr std::size_t kDefaultTracks = 100000;
    // Made at the first call and kept until the program ends, so later callers share the same
    // tracks and pay nothing for them.
    static const std::vector<TTrackEntry> library = MadeUpTracks(BenchFileCount(kDefaultTracks));
    return library;
}

}  // namespace mp3skelno::bench
