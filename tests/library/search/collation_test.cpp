#include "library/search/collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace mp3skelno {
namespace {

int Sign(int value) {
    return (value > 0) - (value < 0);
}

// Lists in the order a reader expects: every earlier name goes before every later one, both
// ways round.
const std::vector<std::vector<std::string>> kOrderedLists = {
    // ё beside е, after it when nothing else differs.
    {"ёж", "елка", "ёлка", "Ёлка", "ель", "ехать", "жук"},
    // Case ignored, small letters first on a tie.
    {"ария", "Ария", "АРИЯ", "арка", "Арфа"},
    {"abba", "ABBA", "Abbey Road", "abc"},
    // Numbers by value, leading zeros after the plain number.
    {"0", "00", "1", "01", "001", "2", "9", "10", "99", "100", "12345678901234567890",
     "123456789012345678901"},
    {"1 - Intro.mp3", "2 - Song.mp3", "02 - Song.mp3", "10 - Outro.mp3", "Track"},
    {"Track 9.mp3", "Track 10.mp3", "track 11.mp3", "Track 11.mp3", "Track 11b.mp3"},
    // Blanks and punctuation, whatever they are, a break between words before any letter.
    {"", " ", "-", "0", "Rock", "Rock and Roll", "Rock-n-Roll", "Rockabilly"},
    {"AC DC", "AC/DC", "ACDC"},
    {"Ария", "Ария - Live", "Ария: Live", "Ария Live 2", "Ария Live 10", "Арияна"},
    // Digits, then Cyrillic, then Latin, then other scripts.
    {"1984", "Ёлка", "Кино", "Эльф", "Я", "ABBA", "Beatles", "Édith", "Zz Top", "Ωmega"},
    // Ukrainian and Belarusian letters beside their Russian neighbours.
    {"гора", "ґанок", "дім", "ера", "єнот", "жито", "икра", "іній", "їжак", "йод", "уж", "ўсё",
     "фа"},
    // Accented Latin letters beside the plain one, the plain one first.
    {"cafe", "café", "Café", "cafes", "Cafez"},
    {"Edith", "Édith", "Eduard"},
    {"Motorhead", "Motörhead", "Motown"},
    // Letters written as a letter and a combining mark, as names from a Mac come.
    {"иволга", "икра", "йогурт", "и\xCC\x86од", "йодль"},
    {"еж", "е\xCC\x88ж", "ежи"},
};

TEST(Collation, OrdersListsAsAReaderExpects) {
    for (const auto& list : kOrderedLists) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(CollateCompare(list[i], list[i]), 0) << list[i];
            for (std::size_t j = i + 1; j < list.size(); ++j) {
                EXPECT_LT(CollateCompare(list[i], list[j]), 0) << list[i] << " < " << list[j];
                EXPECT_GT(CollateCompare(list[j], list[i]), 0) << list[j] << " > " << list[i];
            }
        }
    }
}

TEST(Collation, SortsAShuffledAlbum) {
    std::vector<std::string> names = {"10 Outro.mp3", "03 Кино.mp3", "1 Intro.mp3", "02 Ёлка.mp3",
                                      "2 bonus.mp3"};
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return CollateCompare(a, b) < 0; });
    EXPECT_EQ(names, (std::vector<std::string>{"1 Intro.mp3", "02 Ёлка.mp3", "2 bonus.mp3",
                                               "03 Кино.mp3", "10 Outro.mp3"}));
}

// Names that are not UTF-8 (a tag in a code page nobody guessed, a file name in CP1251) and
// damaged sequences: each byte that does not start a well-formed character is one character of
// its own, after all others, and nothing reads past the text's end.
TEST(Collation, BytesThatAreNotUtf8SortAfterEveryCharacter) {
    const std::string stray[] = {
        "\xFF",              // never in UTF-8
        "\xD0",              // a lead byte at the end
        "\xE2\x82",          // a three-byte sequence cut short
        "\xC0\x80",          // an overlong NUL
        "\xED\xA0\x80",      // a surrogate
        "\xF4\x90\x80\x80",  // above U+10FFFF
        "\x80",              // a continuation byte alone
        "\xCA\xE8\xED\xEE",  // Кино in Windows-1251
    };
    for (const std::string& bytes : stray) {
        EXPECT_GT(CollateCompare("a" + bytes, "aЯ"), 0) << bytes;
        EXPECT_GT(CollateCompare("a" + bytes, "a\xF0\x9F\x8E\xB5"), 0) << bytes;  // 🎵
        EXPECT_LT(CollateCompare("a", "a" + bytes), 0) << bytes;
        EXPECT_EQ(CollateCompare(bytes, bytes), 0) << bytes;
    }
}

// Whatever the texts, the comparison must be a total order, or a sort may misplace names or
// read outside its range: antisymmetric, equal only for equal bytes, and transitive. Checked
// over the names above and short strings of bytes chosen to sit on every boundary.
TEST(Collation, IsATotalOrderOverAnyBytes) {
    std::vector<std::string> texts;
    for (const auto& list : kOrderedLists) {
        texts.insert(texts.end(), list.begin(), list.end());
    }
    const std::string pieces[] = {"",   "a", "A", "é",        "е",    "ё",    "Ё", "0", "00",  "1",
                                  "10", " ", "-", "\xCC\x88", "\xFF", "\xD0", "z", "я", "\xC3"};
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int i = 0; i < 120; ++i) {
        std::string text;
        for (std::uint32_t n = next() % 5; n > 0; --n) {
            text += pieces[next() % std::size(pieces)];
        }
        texts.push_back(text);
    }
    const std::size_t count = texts.size();
    std::vector<int> order(count * count);
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t j = 0; j < count; ++j) {
            order[i * count + j] = Sign(CollateCompare(texts[i], texts[j]));
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t j = 0; j < count; ++j) {
            const int ij = order[i * count + j];
            ASSERT_EQ(ij, -order[j * count + i]) << texts[i] << " / " << texts[j];
            ASSERT_EQ(ij == 0, texts[i] == texts[j]) << texts[i] << " / " << texts[j];
            if (ij >= 0) {
                continue;
            }
            for (std::size_t k = 0; k < count; ++k) {
                if (order[j * count + k] < 0) {
                    ASSERT_LT(order[i * count + k], 0)
                        << texts[i] << " < " << texts[j] << " < " << texts[k];
                }
            }
        }
    }
}

}  // namespace
}  // namespace mp3skelno
