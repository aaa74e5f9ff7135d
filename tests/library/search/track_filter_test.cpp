// The collection filter's queries over a small library, and the folding they compare texts by.
#include "library/search/track_filter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "library/model/track_entry.h"
#include "library/search/search_fold.h"

namespace mp3skelno {
namespace {

struct LibraryTrack {
    char key;
    TTrackEntry entry;
};

// Each track shows a quirk a query must get right; the keys name them in the table below.
std::vector<LibraryTrack> SmallLibrary() {
    return {
        {'A', TTrackEntry("/music/Кино/Группа крови/01 Группа крови.mp3", "Группа крови", "Кино",
                          "Группа крови", "1988", "")},
        {'B', TTrackEntry("/music/Кино/Звезда по имени Солнце/02 Звезда по имени Солнце.mp3",
                          "Звезда по имени Солнце", "Кино", "Звезда по имени Солнце", "1989", "")},
        {'C', TTrackEntry("/music/Ёлка/Прованс.mp3", "Прованс", "Ёлка", "Ёлка", "2010", "")},
        {'D', TTrackEntry("/music/Би-2/Мой рок-н-ролл.mp3", "Мой рок-н-ролл", "Би-2", "Моя любовь",
                          "2001", "")},
        {'E', TTrackEntry("/music/Beyoncé/Halo.mp3", "Halo", "BEYONCÉ", "I Am... Sasha Fierce",
                          "2008-11-12", "")},
        {'F', TTrackEntry("/music/Motörhead/Ace of Spades.mp3", "Ace of Spades", "Motörhead",
                          "Ace of Spades", "1980", "")},
        {'G', TTrackEntry("/music/Die Ärzte/Junge.mp3", "Straße", "Die Ärzte", "Jazz ist anders",
                          "2007", "")},
        // Decomposed, as macOS names files: й as и + breve, ё as е + diaeresis.
        {'H', TTrackEntry("/music/Сборник/07.mp3", "Мои\u0306 е\u0308жик", "Сборник",
                          "Детские песни", "1995", "")},
        // Latin-1 bytes, not UTF-8, and a lone lead byte at the end of a text.
        {'I', TTrackEntry("/music/old/caf\xe9.mp3", "Caf\xe9 \xff", "Latin-1 \xd0", "", "", "")},
        {'J', TTrackEntry("/music/Аквариум/Город.mp3", "Город золотой", "Аквариум", "Десять стрел",
                          "1987 (переиздание)", "")},
        // The folder holds a word the tags and the file's name do not.
        {'K', TTrackEntry("/music/Кукушка/Сборник/03 Песня.mp3", "Песня", "Сборник", "Разное",
                          "1990", "")},
        {'L', TTrackEntry("/music/AC:DC/Back in Black.mp3", "Back in Black", "AC:DC",
                          "Back in Black", "1980", "")},
    };
}

std::string MatchingKeys(std::string_view query) {
    const TTrackFilter filter(query);
    std::string keys;
    for (const LibraryTrack& track : SmallLibrary()) {
        if (filter.Matches(track.entry)) {
            keys += track.key;
        }
    }
    return keys;
}

constexpr const char* kEveryTrack = "ABCDEFGHIJKL";

TEST(TrackFilter, QueriesOverASmallLibrary) {
    struct Case {
        std::string query;
        std::string keys;
    };
    const Case cases[] = {
        // Nothing to look for.
        {"", kEveryTrack},
        {"  \t ", kEveryTrack},
        {"\"\"", kEveryTrack},
        {"title:\"\"", kEveryTrack},
        // Case, Cyrillic and Latin.
        {"кино", "AB"},
        {"КИНО", "AB"},
        {"кИнО", "AB"},
        {"halo", "E"},
        {"HALO", "E"},
        // ё and е both ways, composed or not.
        {"ёлка", "C"},
        {"елка", "C"},
        {"ЕЛКА", "C"},
        {"ежик", "H"},
        {"Ёжик", "H"},
        // й is not и, whether written as one letter or as и with a breve.
        {"мой", "DH"},
        {"мои\u0306", "DH"},
        {"мои", ""},
        {"й", "DHJ"},
        // Accents and the letters a Latin keyboard lacks.
        {"beyonce", "E"},
        {"Beyoncé", "E"},
        {"BEYONCE\u0301", "E"},
        {"motorhead", "F"},
        {"MOTÖRHEAD", "F"},
        {"strasse", "G"},
        {"STRAßE", "G"},
        {"arzte", "G"},
        // Every word somewhere in the track, in any order and any field.
        {"группа крови", "A"},
        {"крови группа", "A"},
        {"кино 1988", "A"},
        {"кино ёлка", ""},
        {"ксилофон", ""},
        // Phrases keep their blanks and their order; an unclosed one runs to the end.
        {"\"группа крови\"", "A"},
        {"\"крови группа\"", ""},
        {"\"группа кр", "A"},
        {"\"по имени\" кино", "B"},
        {"зве\"зда по\"", "B"},
        // Field prefixes in both languages, any case.
        {"artist:кино", "AB"},
        {"исполнитель:КИНО", "AB"},
        {"ИСПОЛНИТЕЛЬ:кино", "AB"},
        {"Artist:кино", "AB"},
        {"title:кино", ""},
        {"название:кино", ""},
        {"title:прованс", "C"},
        {"album:ёлка", "C"},
        {"альбом:прованс", ""},
        {"album:\"группа крови\"", "A"},
        {"альбом:\"звезда по", "B"},
        {"album:\"крови группа\"", ""},
        // An unknown prefix is part of the word; a quoted one is not a prefix.
        {"ac:dc", "L"},
        {"\"artist:кино\"", ""},
        // A prefix alone looks for nothing yet; before blanks it takes the next word.
        {"title:", kEveryTrack},
        {"кино title:", "AB"},
        {"title: кино", ""},
        {"title: группа", "A"},
        {"title: artist:кино", "AB"},
        // Years and ranges, either way round, on the year field's leading number.
        {"year:1988", "A"},
        {"год:1988", "A"},
        {"year:1980-1989", "ABFJL"},
        {"год:1989-1980", "ABFJL"},
        {"year:1980-1980", "FL"},
        {"year:2008", "E"},
        {"year:1987", "J"},
        {"year:2000-2100", "CDEG"},
        {"кино year:1989", "B"},
        // An unfinished year is every year it may still become.
        {"year:198", "ABFJL"},
        {"year:19", "ABFHJKL"},
        {"year:1980-19", "ABFHJKL"},
        {"год:1990-", "ABCDEFGHJKL"},
        // Anything else after year: is looked for in the year's text.
        {"год:переизд", "J"},
        {"year:1988-", "ABCDEFGHJKL"},
        {"year:1988-1989-1990", ""},
        {"1988", "A"},
        // The file's name but not the folders above it; path: takes the whole path.
        {"кукушка", ""},
        {"path:кукушка", "K"},
        {"путь:КУКУШКА", "K"},
        {"песня", "K"},
        {"03", "K"},
        {"music", ""},
        {"path:music", kEveryTrack},
        {".mp3", kEveryTrack},
        // Bytes that are not UTF-8 match the same bytes and nothing else.
        {"caf\xe9", "I"},
        {"caf", "I"},
        {"café", ""},
        {"\xff", "I"},
        {"\xd0", "I"},
        {"\xfe", ""},
        {"\xd0\xb9", "DHJ"},  // й, whole
        {"\xc3", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchingKeys(c.query), c.keys) << c.query;
    }
}

// The play figures' prefixes, with dates on the local calendar: Moscow's, three hours ahead of
// UTC, so that a time late on a UTC day falls on the next local one.
TEST(TrackFilter, PlaysAndDays) {
    const char* const zone = std::getenv("TZ");
    const std::string old_zone = zone != nullptr ? zone : "";
    setenv("TZ", "MSK-3", 1);
    tzset();
    const auto track = [](std::uint32_t plays, std::int64_t added, std::int64_t last) {
        TTrackEntry entry("/m/x.mp3", "x", "", "", "", "");
        entry.SetStats({plays, last, added});
        return entry;
    };
    const std::pair<char, TTrackEntry> library[] = {
        {'a', track(0, 0, 0)},  // held since before its day was kept, never played
        // 2026-12-31 22:30 UTC is 01:30 on the 1st of January in Moscow.
        {'b', track(1, 1798756200, 1798797600)},
        {'c', track(3, 1781524800, 1798718400)},  // 2026-06-15, last played 2026-12-31
        // Midnight in Moscow, the UTC day before: 2026-07-01, last played 2026-06-01.
        {'d', track(4, 1782853200, 1780261200)},
        {'e', track(12, 1741608000, 1797336000)},  // 2025-03-10, last played 2026-12-15
    };
    struct Case {
        std::string query;
        std::string keys;
    };
    const Case cases[] = {
        {"played:0", "a"},
        {"played:3", "c"},
        {"сыграно:12", "e"},
        {"played:>3", "de"},
        {"played:<2", "ab"},
        {"played:>=3", "cde"},
        {"played:<=1", "ab"},
        {"played:<0", ""},
        {"played: 3", "c"},
        {"played:>", "abcde"},  // still being typed
        {"played:3x", ""},
        {"played:99999999999", ""},
        {"added:2026", "cd"},
        {"added:2027", "b"},
        {"добавлено:2026-06", "c"},
        {"added:2026-07", "d"},
        {"added:2026-06-15", "c"},
        {"added:2026-06-14", ""},
        {"added:>2026-06", "bd"},
        {"added:<2026-06", "e"},
        {"added:>=2026-06", "bcd"},
        {"added:<=2026-06", "ce"},
        {"added:>2026-06-30", "bd"},
        {"added:202", "bcde"},
        {"added:2026-", "cd"},
        {"added:2026-0", "cd"},
        {"added:2026-06-", "c"},
        {"added:2026-06-1", "c"},
        {"added:>", "bcde"},  // only what has a day
        {"added:2026-13", ""},
        {"added:2026-06-32", ""},
        {"added:июнь", ""},
        {"added:2026-6-15", ""},
        {"last:2026", "cde"},
        {"last:2027", "b"},
        {"последний:2026-06", "d"},
        {"last:2026-05", ""},
        {"last:2026-12-31", "c"},
        {"LAST:<2026-12", "d"},
        {"played:>3 added:2026", "d"},
        {"added:2026 last:2026-12", "c"},
    };
    for (const Case& c : cases) {
        const TTrackFilter filter(c.query);
        std::string keys;
        for (const auto& [key, entry] : library) {
            if (filter.Matches(entry)) {
                keys += key;
            }
        }
        EXPECT_EQ(keys, c.keys) << c.query;
    }
    if (zone != nullptr) {
        setenv("TZ", old_zone.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

// A text is folded for a word only when it holds a byte that can make the word's rarest letters;
// each title here makes a letter from a character that is not that letter.
TEST(TrackFilter, FindsLettersWhateverCharacterMadeThem) {
    struct Case {
        const char* title;
        const char* query;
    };
    const Case cases[] = {
        {"ﬁnale", "fin"},
        {"Phạm Quỳnh", "pham quynh"},
        {"Rock’n’Roll", "rock'n"},
        {"A—B", "a-b"},
        {"x\xc2\xa0y", "\"x y\""},
        {"ΟΔΟΣ", "οδος"},
        {"Ѝ", "и"},
        {"Straße", "ss"},
        {"Ǜ", "u"},
        {"Її", "її"},
        {"І\u0308", "ї"},
        {"У\u0306", "ў"},
        {"🎵 song", "🎵"},
        {"中文", "文"},
        {"Œuvre", "oe"},
        {"caf\xe9", "\xe9"},
    };
    for (const Case& c : cases) {
        const TTrackEntry track("/a.mp3", c.title, "", "", "", "");
        EXPECT_TRUE(TTrackFilter(c.query).Matches(track)) << c.title << " " << c.query;
    }
}

TEST(TrackFilter, EmptyWhenTheQueryLooksForNothing) {
    for (const char* query : {"", " ", "\t\n", "\xc2\xa0", "\"\"", "title:", "год:", "\u0301"}) {
        EXPECT_TRUE(TTrackFilter(query).Empty()) << query;
        EXPECT_TRUE(TTrackFilter(query).Matches(TTrackEntry()));
    }
    for (const char* query : {"a", "year:1980", "\"\" a", "\xff"}) {
        EXPECT_FALSE(TTrackFilter(query).Empty()) << query;
        EXPECT_FALSE(TTrackFilter(query).Matches(TTrackEntry()));
    }
}

// Only a query on the plays or the day last played changes when a play is counted.
TEST(TrackFilter, ReadsPlaysOnlyThroughThePlaysAndTheLastDay) {
    for (const char* query : {"played:1", "Band сыграно:>3", "last:2026", "последний:2026-12"}) {
        EXPECT_TRUE(TTrackFilter(query).ReadsPlays()) << query;
    }
    for (const char* query : {"", "played", "added:2026", "добавлено:>2026-06", "year:2026",
                              "title:played:1", "\"last:2026\""}) {
        EXPECT_FALSE(TTrackFilter(query).ReadsPlays()) << query;
    }
}

// Words past the 32 a call keeps in one mask are asked all the same.
TEST(TrackFilter, ManyWords) {
    std::string all_present;
    for (int i = 0; i < 70; ++i) {
        all_present += "кино ";
    }
    EXPECT_EQ(MatchingKeys(all_present), "AB");
    EXPECT_EQ(MatchingKeys(all_present + "ёлка"), "");
    EXPECT_EQ(MatchingKeys("ёлка " + all_present), "");
}

// A title longer than the fold buffer is searched in pieces; a word must be found wherever a
// piece ends, and a piece must not end between a letter and the mark that changes it.
TEST(TrackFilter, LongTextsSearchedInPieces) {
    for (std::size_t padding = 4080; padding < 4110; ++padding) {
        const std::string pad(padding, 'x');
        const TTrackEntry kino("/a.mp3", pad + "КИНО" + pad, "", "", "", "");
        EXPECT_TRUE(TTrackFilter("кино").Matches(kino)) << padding;
        EXPECT_TRUE(TTrackFilter("xкиноx").Matches(kino)) << padding;
        EXPECT_FALSE(TTrackFilter("кинов").Matches(kino)) << padding;
        const TTrackEntry decomposed("/a.mp3", pad + "Мои\u0306" + pad, "", "", "", "");
        EXPECT_TRUE(TTrackFilter("мой").Matches(decomposed)) << padding;
        EXPECT_FALSE(TTrackFilter("мои").Matches(decomposed)) << padding;
    }
}

// Words longer than the fold buffer keeps between pieces are followed byte by byte.
TEST(TrackFilter, LongWords) {
    const std::string text = std::string(6000, 'A') + "B" + std::string(100, 'A');
    const TTrackEntry track("/a.mp3", text, "", "", "", "");
    const std::string repeats(2000, 'a');
    struct Case {
        std::string query;
        bool matches;
    };
    const Case cases[] = {
        {repeats + "b", true},
        {repeats + "ba", true},
        {"ab" + std::string(100, 'a'), true},
        {repeats + "c", false},
        {repeats + "b" + repeats, false},
        {std::string(6101, 'a'), false},
        {"\"" + repeats + "b\" a", true},
        {"album:" + repeats, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TTrackFilter(c.query).Matches(track), c.matches) << c.query.size();
    }
}

// Matches keeps no state between calls: the same filter asked on several threads at once
// answers as it does on one.
TEST(TrackFilter, OneFilterOnSeveralThreads) {
    const std::vector<LibraryTrack> library = SmallLibrary();
    const TTrackFilter filter("кино \"по имени\"");
    std::vector<std::string> answers(4);
    std::vector<std::thread> threads;
    for (std::string& answer : answers) {
        threads.emplace_back([&] {
            for (int round = 0; round < 2000; ++round) {
                std::string keys;
                for (const LibraryTrack& track : library) {
                    if (filter.Matches(track.entry)) {
                        keys += track.key;
                    }
                }
                if (answer.empty() || answer == keys) {
                    answer = keys;
                } else {
                    answer = "differs";
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::string& answer : answers) {
        EXPECT_EQ(answer, "B");
    }
}

TEST(SearchFold, FoldsCaseAccentsAndYo) {
    struct Case {
        std::string text;
        std::string folded;
    };
    const Case cases[] = {
        {"ABC xyz 09", "abc xyz 09"},
        {"ÀÉÎÕÜ Ýÿ Çñ", "aeiou yy cn"},
        {"ŁÓDŹ Ščř", "lodz scr"},
        {"Straße Æon Œuvre Þór Øl", "strasse aeon oeuvre thor ol"},
        {"ЁЖИК ёжик Ѐ ѝ", "ежик ежик е и"},
        {"ЙЦУКЕН ЪЭЯ", "йцукен ъэя"},
        {"ЇЖАК Ўсё Ґанок Єнот", "їжак ўсе ґанок єнот"},
        {"И\u0306 У\u0306 І\u0308 Е\u0308", "й ў ї е"},
        {"e\u0301 a\u0300\u0301", "e a"},
        {"\u0301start", "start"},
        {"ΟΔΟΣ οδος Ά", "οδοσ οδοσ α"},
        {"ﬁn ﬄ", "fin ffl"},
        {"Rock’n’Roll — Live\xc2\xa0Set", "rock'n'roll - live set"},
        {"♪ 🎵 中文", "♪ 🎵 中文"},
        {"Ǎ ǜ Ș ț ạ Ỹ", "a u s t a y"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FoldForSearch(c.text), c.folded) << c.text;
    }
}

// Each byte that is not UTF-8 folds to a code point of its own, U+DC00 plus the byte, which no
// valid text can fold to.
TEST(SearchFold, BytesThatAreNotUtf8StandForThemselves) {
    struct Case {
        std::string text;
        std::string folded;
    };
    const Case cases[] = {
        {"\xff", "\xed\xb3\xbf"},
        {"a\xd0"
         "A",
         "a\xed\xb3\x90"
         "a"},                                     // a lead byte without its continuation
        {"\xb8", "\xed\xb2\xb8"},                  // a continuation without its lead
        {"\xc0\x80", "\xed\xb3\x80\xed\xb2\x80"},  // an overlong NUL
        {"\xed\xa0\x80", "\xed\xb3\xad\xed\xb2\xa0\xed\xb2\x80"},  // an encoded surrogate
        {"\xf4\x90\x80\x80", "\xed\xb3\xb4\xed\xb2\x90\xed\xb2\x80\xed\xb2\x80"},  // past U+10FFFF
        {"\xd0\xcc\x81\xb8", "\xed\xb3\x90\xed\xb2\xb8"},  // a dropped mark joins no bytes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FoldForSearch(c.text), c.folded) << c.text;
    }
    EXPECT_EQ(FoldForSearch("\xd0\xcc\x81\xb8").find(FoldForSearch("и")), std::string::npos);
}

// Folding piece by piece gives what folding at once does, wherever the pieces end.
TEST(SearchFold, PiecesJoinToTheWhole) {
    const std::string text = "Ёлка И\u0306 caf\xe9 Straße ﬃ 🎵 Мои\u0306\u0301 end";
    const std::string whole = FoldForSearch(text);
    for (std::size_t capacity = kMaxFoldedBytes; capacity < 24; ++capacity) {
        TSearchFolding folding(text);
        std::string joined;
        char buffer[32];
        while (!folding.Done()) {
            joined.append(buffer, folding.FoldInto(buffer, 0, capacity));
        }
        EXPECT_EQ(joined, whole) << capacity;
    }
}

}  // namespace
}  // namespace mp3skelno
