/*
 * Compares the tag and audio builders' output with bytes written out by hand. Two tables drive
 * parameterised tests, one for whole tags and one for encoded text, and plain tests cover the
 * ID3v1 block and the MPEG frame. The tags in the layout table are built while the table is
 * initialised, so a builder that throws there stops the test program before any single case can
 * report it.
 */
#include "tag_builder.h"

#include <gtest/gtest.h>

#include <string>

namespace mp3skelno::test {
namespace {

using namespace std::string_literals;

// The builder is the reference the reader's tests trust, so its bytes are stated here literally,
// for the spots where a slip would make a wrong fixture pass: sizes, unsynchronisation, UTF-16.
struct LayoutCase {
    // Becomes the end of the GoogleTest case name, so it must be unique in its table and hold only
    // letters, digits and underscores.
    const char* name;
    Bytes built;
    Bytes expected;
};

const LayoutCase kLayouts[] = {
    {"header_size_is_syncsafe", Id3v2Builder(3).Padding(300).Build(),
     [] {
         Bytes tag = {'I', 'D', '3', 3, 0, 0, 0x00, 0x00, 0x02, 0x2C};  // 300 = 2 x 128 + 44
         // 310 is the 10-byte header and the 300 bytes of padding. A plain big-endian size would
         // end in 01 2C instead of 02 2C.
         tag.resize(310, 0);
         return tag;
     }()},
    {"v24_frame_size_is_syncsafe", Id3v2Builder(4).Binary("PRIV", 200, 0x11).Build(),
     [] {
         // The tag size, 210 = 128 + 82, counts the 10-byte frame header and the 200 body bytes.
         Bytes tag = {'I', 'D', '3', 4,   0, 0, 0,    0,    0x01, 0x52,  // 210
                      'P', 'R', 'I', 'V', 0, 0, 0x01, 0x48, 0,    0};    // 200 = 128 + 72
         // Fills the body up to 10 + 210 bytes with the same value the builder was given.
         tag.resize(220, 0x11);
         return tag;
     }()},
    {"v24_plain_frame_size", Id3v2Builder(4).PlainFrameSizes().Binary("PRIV", 200, 0x11).Build(),
     [] {
         // Only the frame's size differs from the case above (C8 is 200); the tag's own size stays
         // syncsafe even with plain frame sizes.
         Bytes tag = {'I', 'D', '3', 4,   0, 0, 0,    0,    0x01, 0x52,  //
                      'P', 'R', 'I', 'V', 0, 0, 0x00, 0xC8, 0,    0};
         tag.resize(220, 0x11);
         return tag;
     }()},
    {"v22_frame_header_is_six_bytes",
     Id3v2Builder(2).Text("TT2", "Hi", 0).Build(),
     {'I', 'D', '3', 2, 0, 0, 0, 0, 0, 9, 'T', 'T', '2', 0, 0, 3, 0, 'H', 'i'}},
    // Whole tag: the frame header's size counts the bytes before unsynchronisation, and the FF at
    // the body's end gets its zero because padding follows.
    {"v23_unsynchronises_the_whole_body",
     Id3v2Builder(3)
         .Unsynchronised()
         .Frame("PRIV", {0xFF, 0xE0, 0xFF, 0x00, 0xFF, 0x12, 0xFF})
         .Padding(2)
         .Build(),
     {'I', 'D', '3', 3, 0,    0x80, 0,    0,    0, 22,   'P',  'R',  'I',  'V', 0, 0,
      0,   7,   0,   0, 0xFF, 0,    0xE0, 0xFF, 0, 0x00, 0xFF, 0x12, 0xFF, 0,   0, 0}},
    // Frame by frame: the frame's size is what it stores.
    {"v24_unsynchronises_each_frame",
     Id3v2Builder(4).Unsynchronised().Frame("PRIV", {0xFF, 0xF1, 0x41}).Build(),
     {'I', 'D', '3', 4, 0, 0x80, 0, 0, 0,    14, 'P',  'R',
      'I', 'V', 0,   0, 0, 4,    0, 0, 0xFF, 0,  0xF1, 0x41}},
    {"v23_extended_header_excludes_its_size",
     Id3v2Builder(3).ExtendedHeader().Padding(5).Build(),
     {'I', 'D', '3', 3, 0, 0x40, 0, 0, 0, 15, 0, 0, 0, 6, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0}},
    {"v24_extended_header_and_footer",
     Id3v2Builder(4).ExtendedHeader().Footer().Build(),
     {'I', 'D', '3', 4, 0, 0x50, 0, 0, 0, 6, 0, 0, 0, 6, 1, 0,  //
      '3', 'D', 'I', 4, 0, 0x50, 0, 0, 0, 6}},
    {"utf16_with_mark_per_string",
     Id3v2Builder(3).Comment("d", "Я", 1, "ru").Build(),
     {'I', 'D', '3', 3,   0,    0,    0,   0, 0, 24, 'C',  'O',  'M',  'M', 0, 0, 0, 14, 0, 0,  //
      1,   'r', 'u', ' ', 0xFF, 0xFE, 'd', 0, 0, 0,  0xFF, 0xFE, 0x2F, 0x04}},
};

class TagBuilderLayout : public ::testing::TestWithParam<LayoutCase> {};

// Whole vectors are compared, so a wrong length fails as well as a wrong byte.
TEST_P(TagBuilderLayout, WritesTheExpectedBytes) {
    EXPECT_EQ(GetParam().built, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TagBuilderLayout, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

struct TextCase {
    const char* name;
    std::uint8_t encoding;
    std::string utf8;
    bool terminate;
    Bytes expected;
};

// The s suffix keeps the NUL inside "a\0b"; a plain literal would end the string at the "a" and
// the separator would go untested. The lone C3 announces a second byte that is not there, so it
// becomes one U+FFFD, stored as FF FD.
const TextCase kTexts[] = {
    {"latin1_bytes_as_given", 0, "\xC9t\xE9", true, {0xC9, 't', 0xE9, 0}},
    {"utf16_values_split_by_two_byte_nul", 1, "a\0b"s, false, {0xFF, 0xFE, 'a', 0, 0, 0, 'b', 0}},
    {"utf16be_surrogate_pair", 2, "\xF0\x9F\x8E\xB5", true, {0xD8, 0x3C, 0xDF, 0xB5, 0, 0}},
    {"lone_surrogate_passes_through", 2, "\xED\xA0\x80", false, {0xD8, 0x00}},
    {"malformed_utf8_is_replacement", 2, "\xC3", false, {0xFF, 0xFD}},
};

class EncodeId3v2TextCase : public ::testing::TestWithParam<TextCase> {};

TEST_P(EncodeId3v2TextCase, EncodesAsTheTagStoresIt) {
    const TextCase& c = GetParam();
    EXPECT_EQ(EncodeId3v2Text(c.encoding, c.utf8, c.terminate), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, EncodeId3v2TextCase, ::testing::ValuesIn(kTexts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Id3v1Block, CutsAndPadsEachFieldToItsWidth) {
    // Title, year and comment are longer than their fields (40 for 30, 5 for 4, 30 for 28), while
    // the artist is shorter and the album empty, so both cutting and padding are exercised.
    const Bytes block =
        Id3v1Block(std::string(40, 'T'), "A", "", "19999", std::string(30, 'c'), 7, 12);
    // An assertion and not an expectation, since the lines below index up to byte 127 and would
    // read outside a shorter block.
    ASSERT_EQ(block.size(), 128u);
    EXPECT_EQ(std::string(block.begin(), block.begin() + 33), "TAG" + std::string(30, 'T'));
    EXPECT_EQ(block[33], 'A');
    EXPECT_EQ(block[34], 0);
    EXPECT_EQ(std::string(block.begin() + 93, block.begin() + 97), "1999");
    EXPECT_EQ(std::string(block.begin() + 97, block.begin() + 125), std::string(28, 'c'));
    // Stays zero although the comment was too long: 28 characters from offset 97 end at byte 124.
    EXPECT_EQ(block[125], 0);
    EXPECT_EQ(block[126], 7);
    EXPECT_EQ(block[127], 12);
}

TEST(MpegFrame, IsTheSizeTheBitRateGives) {
    EXPECT_EQ(MpegFrame(128).size(), 417u);
    // 46080000 / 44100 is 1044.9, so this also shows that the size is cut and not rounded.
    EXPECT_EQ(MpegFrame(320).size(), 1044u);
    EXPECT_EQ(MpegFrameHeader(128), (Bytes{0xFF, 0xFB, 0x90, 0x00}));
    // 100 is not in the bit rate table; the exception comes from MpegFrameHeader, which MpegFrame
    // calls before it works out a size.
    EXPECT_THROW(MpegFrame(100), std::invalid_argument);
}

}  // namespace
}  // namespace mp3skelno::test
