/*
 * Checks how stored tag bytes become text to show: DecodeTagText cuts at the first NUL, keeps what
 * is valid UTF-8 and reads anything else as Windows-1251. IsValidUtf8 and ToValidUtf8, which
 * replaces bad bytes instead of changing the encoding, are tested on their own.
 */
#include "metadata/tag_text.h"

#include <gtest/gtest.h>

#include <string>

namespace mp3skelno {
namespace {

using namespace std::string_literals;

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::string text;
};

// The encoding is decided for the whole string. D0 9A alone would be "К", but the E8 after it is
// cut short, so all three bytes are read as Windows-1251.
const DecodeCase kDecodeCases[] = {
    {"latin_unchanged", "Sine 440", "Sine 440"},
    {"cp1251_cyrillic", "\xCA\xE8\xED\xEE", "Кино"},
    {"cp1251_yo_and_punctuation", "\xA8\xB8 \x96 \xB9", "Ёё – №"},
    {"cp1251_unassigned_byte", "a\x98z", "a\uFFFDz"},
    {"utf8_kept", "Группа", "Группа"},
    {"cut_at_first_nul", "AB\0\0CD"s, "AB"},
    {"cut_before_deciding_encoding", "Кино\0\xFF"s, "Кино"},
    {"utf8_prefix_then_cp1251", "\xD0\x9A\xE8", "Рљи"},
    {"empty", "", ""},
};

void PrintTo(const DecodeCase& c, std::ostream* out) {
    *out << c.name;
}

class DecodeTable : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTable, AppliesTheDisplayRule) {
    EXPECT_EQ(DecodeTagText(GetParam().bytes), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(TagText, DecodeTable, testing::ValuesIn(kDecodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TagText, EveryCp1251ByteDecodesToValidUtf8) {
    for (int byte = 1; byte < 256; ++byte) {
        // FF never occurs in UTF-8, so it forces the Windows-1251 reading for ASCII bytes too.
        // Zero is left out because it would end the text.
        const std::string text = DecodeTagText(std::string{"\xFF"} + static_cast<char>(byte));
        EXPECT_TRUE(IsValidUtf8(text)) << byte;
    }
}

TEST(TagText, Utf8ValidityFollowsRfc3629) {
    EXPECT_TRUE(IsValidUtf8("plain ascii"));
    EXPECT_TRUE(IsValidUtf8("\xF0\x9F\x8E\xB5"));   // U+1F3B5
    EXPECT_TRUE(IsValidUtf8("\xF4\x8F\xBF\xBF"));   // U+10FFFF
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));          // overlong '/'
    EXPECT_FALSE(IsValidUtf8("\xE0\x80\xAF"));      // overlong
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));      // surrogate U+D800
    EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80"));  // above U+10FFFF
    EXPECT_FALSE(IsValidUtf8("\xD0"));              // cut short
    EXPECT_FALSE(IsValidUtf8("\x80"));              // lone continuation
}

TEST(TagText, ToValidUtf8ReplacesEachBadByte) {
    EXPECT_EQ(ToValidUtf8("a\xFF\xFE"
                          "b"),
              "a\uFFFD\uFFFDb");
    EXPECT_EQ(ToValidUtf8("\xD0\x9A\xD0"), "К\uFFFD");
    EXPECT_EQ(ToValidUtf8("Кино"), "Кино");
}

}  // namespace
}  // namespace mp3skelno
