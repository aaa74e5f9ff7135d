/*
 * Checks what ReadId3v2Tags takes from tags assembled in memory: the text each field gets, where
 * frames are found under different layouts, and how far the tag area reaches. Id3v2Builder makes
 * the bytes, Read adds filler and serves them through a CountingSource, and Texts narrows the
 * result to the first tag's texts. One table compares a chosen field, the other the title and the
 * end offset. The tests after them cover stacked tags, overrunning sizes and how much is read from
 * the source.
 */
#include "metadata/id3v2_tag.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "metadata/byte_stream.h"
#include "tag_builder.h"
#include "test_files.h"

namespace mp3skelno {
namespace {

using test::Bytes;
using test::Id3v2Builder;

// A tag followed by some audio-like bytes, as a file would have it.
TId3v2Tags Read(Bytes bytes) {
    // The 0x55 filler cannot start another "ID3" header, so the search for a next tag stops there.
    // The parameter is a copy, so callers keep the tag at its own length to compare with End.
    bytes.resize(bytes.size() + 64, 0x55);
    test::CountingSource source(std::move(bytes));
    return ReadId3v2Tags(source, true);
}

TId3v2Text Texts(const Bytes& tag) {
    const TId3v2Tags tags = Read(tag);
    return tags.First.value_or(TId3v2Text{});
}

// The member pointer lets one test body check whichever field a case is about. The tag is held as
// a function, so it is built when its test runs, not while the table is initialised.
struct TextCase {
    const char* name;
    std::function<Bytes()> tag;
    std::string TId3v2Text::*field;
    std::string expected;
};

// Has to stay above kTextCases: objects in one file are initialised in order of definition, and
// the table copies this string as an expected value.
const std::string kLongTitle = "Симфония № 5 до минор, соч. 67: I. Allegro con brio";  // > 30 bytes

// The number after the text in Text and Comment is the ID3v2 encoding byte: 0 Latin-1, 1 UTF-16
// with a mark, 2 UTF-16 big-endian, 3 UTF-8. Under 0, Cyrillic bytes are expected to read as
// Windows-1251: CA E8 ED EE gives "Кино".
const std::vector<TextCase> kTextCases = {
    {"Utf16WithByteOrderMark", [] { return Id3v2Builder(3).Text("TIT2", "Кино", 1).Build(); },
     &TId3v2Text::Title, "Кино"},
    {"Utf16WithoutMarkIsLittleEndian",
     [] {
         // Encoding byte 1, then two units without a mark: 4B 00 read as little-endian is U+004B,
         // "K", while big-endian would give U+4B00.
         Bytes body = {1, 'K', 0, 'i', 0};
         return Id3v2Builder(3).Frame("TPE1", body).Build();
     },
     &TId3v2Text::Artist, "Ki"},
    {"Utf16BigEndian", [] { return Id3v2Builder(4).Text("TALB", "Альбом", 2).Build(); },
     &TId3v2Text::Album, "Альбом"},
    {"Utf8KeptWhole", [] { return Id3v2Builder(4).Text("TIT2", kLongTitle, 3).Build(); },
     &TId3v2Text::Title, kLongTitle},
    {"Latin1MarkedWindows1251",
     [] { return Id3v2Builder(3).Text("TPE1", std::string("\xCA\xE8\xED\xEE"), 0).Build(); },
     &TId3v2Text::Artist, "Кино"},
    {"InvalidUtf8ByTheDisplayRule",
     [] { return Id3v2Builder(4).Text("TPE1", std::string("\xCA\xE8\xED\xEE"), 3).Build(); },
     &TId3v2Text::Artist, "Кино"},
    {"SeveralValuesJoined",
     [] { return Id3v2Builder(4).Text("TPE1", std::string("Ария") + '\0' + "Кипелов", 3).Build(); },
     &TId3v2Text::Artist, "Ария; Кипелов"},
    {"SeveralUtf16ValuesJoined",
     [] { return Id3v2Builder(3).Text("TPE1", std::string("A\0B\0", 4), 1).Build(); },
     &TId3v2Text::Artist, "A; B"},
    {"TrailingNulsAndBlanksDropped",
     [] { return Id3v2Builder(3).Text("TIT2", std::string("Song  \0\0", 8), 0).Build(); },
     &TId3v2Text::Title, "Song"},
    {"UnpairedSurrogateReplaced",
     [] {
         // ED A0 80 spells the high surrogate U+D800, which needs a low one after it; "b" must
         // survive the replacement. The literal is split because \x80b would be read as one hex
         // escape.
         return Id3v2Builder(3)
             .Text("TIT2",
                   "a\xED\xA0\x80"
                   "b",
                   1)
             .Build();
     },
     &TId3v2Text::Title, "a\uFFFDb"},
    {"SurrogatePairDecoded", [] { return Id3v2Builder(3).Text("TIT2", "\U0001F3B5", 1).Build(); },
     &TId3v2Text::Title, "\U0001F3B5"},
    {"RecordingTimeGivesItsYear",
     [] { return Id3v2Builder(4).Text("TDRC", "2024-05-01T10:00").Build(); }, &TId3v2Text::Year,
     "2024"},
    {"RecordingTimeBeforeYearFrame",
     [] { return Id3v2Builder(3).Text("TYER", "1999").Text("TDRC", "2001").Build(); },
     &TId3v2Text::Year, "2001"},
    {"TrackBeforeTheSlash", [] { return Id3v2Builder(3).Text("TRCK", "03/12").Build(); },
     &TId3v2Text::Track, "3"},
    {"TrackThatIsNoNumber", [] { return Id3v2Builder(3).Text("TRCK", "A1").Build(); },
     &TId3v2Text::Track, ""},
    {"Version22Frames",
     [] {
         return Id3v2Builder(2)
             .Text("TT2", "Title22", 0)
             .Text("TP1", "Artist22", 1)
             .Text("TAL", "Album22", 0)
             .Text("TYE", "1977", 0)
             .Comment("", "Comment22", 0)
             .Build();
     },
     &TId3v2Text::Comment, "Comment22"},
    {"CommentWithoutDescriptionFirst",
     [] {
         return Id3v2Builder(3)
             .Comment("iTunNORM", " 00000A2C 00000A2C")
             .Comment("note", "other")
             .Comment("", "what I wrote", 1, "rus")
             .Build();
     },
     &TId3v2Text::Comment, "what I wrote"},
    {"ITunesCommentsPassedOver",
     [] {
         // With no empty description to prefer, the first comment whose description is not an
         // iTunes one is used.
         return Id3v2Builder(3)
             .Comment("iTunSMPB", " 00000000 00000210")
             .Comment("Source", "vinyl")
             .Build();
     },
     &TId3v2Text::Comment, "vinyl"},
    {"OnlyITunesCommentsGiveNone",
     [] { return Id3v2Builder(3).Comment("iTunNORM", " 00000A2C").Build(); }, &TId3v2Text::Comment,
     ""},
    {"FirstNonEmptyFrameWins",
     [] {
         return Id3v2Builder(3)
             .Text("TIT2", "")
             .Text("TIT2", "Second")
             .Text("TIT2", "Third")
             .Build();
     },
     &TId3v2Text::Title, "Second"},
};

class TextTable : public testing::TestWithParam<TextCase> {};

TEST_P(TextTable, DecodesTheFrame) {
    const TextCase& c = GetParam();
    EXPECT_EQ(Texts(c.tag()).*c.field, c.expected);
}

// GoogleTest accepts letters, digits and underscores in these names and needs them unique, so case
// names must keep to that.
INSTANTIATE_TEST_SUITE_P(Id3v2Tag, TextTable, testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Id3v2Tag, TextIsCutAt1024BytesOnACharacterBoundary) {
    std::string text;
    for (int i = 0; i < 700; ++i) {
        text += "Ж";  // two bytes each
    }
    const std::string title = Texts(Id3v2Builder(3).Text("TIT2", text, 1).Build()).Title;
    EXPECT_EQ(title.size(), 1024U);
    EXPECT_EQ(title, text.substr(0, 1024));

    const std::string odd = "a" + text;  // the cut would fall inside a character
    // The limit counts UTF-8 bytes. Above, 1024 bytes are exactly 512 letters; here 1 + 511 * 2 =
    // 1023, and the next letter would end at 1025, so it is dropped whole.
    EXPECT_EQ(Texts(Id3v2Builder(4).Text("TIT2", odd).Build()).Title, odd.substr(0, 1023));
}

// What a tag's layout does to where its frames are found.
struct LayoutCase {
    const char* name;
    std::function<Bytes()> tag;
    std::string title;  // "" when the title frame must not be read
};

const std::vector<LayoutCase> kLayoutCases = {
    {"Version23Unsynchronised",
     [] {
         // FF E0 in the text and FF bytes in a picture before it: the sizes count the decoded
         // bytes, so the title is found only if the whole body is decoded on the way.
         return Id3v2Builder(3)
             .Binary("APIC", 300, 0xFF)
             .Text("TIT2", "\xFF\xE0 x", 0)
             .Unsynchronised()
             .Build();
     },
     "яа x"},
    {"Version22Unsynchronised",
     [] {
         return Id3v2Builder(2).Binary("PIC", 50, 0xFF).Text("TT2", "t22").Unsynchronised().Build();
     },
     "t22"},
    {"Version24UnsynchronisedTag",
     [] {
         return Id3v2Builder(4)
             .Binary("APIC", 300, 0xFF)
             .Text("TIT2", std::string("\xFF\xE0", 2) + "z", 0)
             .Unsynchronised()
             .Build();
     },
     "яа"
     "z"},
    {"Version24UnsynchronisedFrame",
     [] {
         // The body is encoding byte 0 and FF E0 "q", with a 00 put between FF and E0. Flag 0x02
         // marks this one frame as unsynchronised while the tag header says nothing of it.
         const Bytes body = test::Unsynchronise({0, 0xFF, 0xE0, 'q'});
         return Id3v2Builder(4).Frame("TIT2", body, 0, 0x02).Build();
     },
     "яа"
     "q"},
    {"Version23ExtendedHeader",
     [] { return Id3v2Builder(3).ExtendedHeader().Text("TIT2", "ext").Padding(20).Build(); },
     "ext"},
    {"Version24ExtendedHeader",
     [] { return Id3v2Builder(4).ExtendedHeader().Text("TIT2", "ext4").Build(); }, "ext4"},
    {"Version24Footer", [] { return Id3v2Builder(4).Text("TIT2", "foot").Footer().Build(); },
     "foot"},
    {"Version24PlainSizes",
     [] {
         // Version 2.4 sizes should carry seven bits a byte, but here they are plain numbers. 200
         // is stored as C8; taken as seven bits it would be 72, and the next frame would be sought
         // inside the picture.
         return Id3v2Builder(4)
             .Binary("APIC", 200)
             .Text("TIT2", std::string(150, 'p'))
             .PlainFrameSizes()
             .Build();
     },
     std::string(150, 'p')},
    {"Version24PlainSizeLandingOnPadding",
     [] {
         // No second frame confirms the plain size here. Stepping by it lands on zero padding,
         // which has to count as a proper end of a frame too.
         return Id3v2Builder(4)
             .Text("TIT2", std::string(140, 'n'))
             .Padding(300)
             .PlainFrameSizes()
             .Build();
     },
     std::string(140, 'n')},
    {"Version24GroupAndDataLength",
     [] {
         // Flags 0x41 are 0x40 for a group byte and 0x01 for a data length. So 0x11 and the four
         // length bytes come first and must be skipped; the length 4 covers encoding byte 3 and
         // "abc".
         Bytes body = {0x11, 0, 0, 0, 4, 3, 'a', 'b', 'c'};
         return Id3v2Builder(4).Frame("TIT2", body, 0, 0x41).Build();
     },
     "abc"},
    {"CompressedFrameSkipped",
     [] {
         return Id3v2Builder(3)
             .Frame("TIT2", {0, 0, 0, 0, 9, 'x', 0x9C}, 0, 0x80)
             .Text("TIT2", "plain")
             .Build();
     },
     "plain"},
    {"EncryptedFrameSkipped",
     [] {
         // Flag 0x04 means encrypted in version 2.4. The tag itself still counts as read, so First
         // is set and its title is empty.
         return Id3v2Builder(4).Frame("TIT2", {0x80, 3, 'x'}, 0, 0x04).Build();
     },
     ""},
    {"PaddingEndsTheFrames",
     [] { return Id3v2Builder(3).Padding(16).Text("TIT2", "hidden").Build(); }, ""},
    {"GarbageEndsTheFrames",
     [] {
         return Id3v2Builder(3).Frame("ti t", {0, 'x'}).Text("TIT2", "hidden").Build();
     },
     ""},
    {"CompressedVersion22TagIsNotRead",
     [] {
         Bytes tag = Id3v2Builder(2).Text("TT2", "zip").Build();
         // Byte 5 of the header holds the tag flags, and 0x40 in version 2.2 says the whole tag is
         // compressed. The title is really there in plain bytes, so an empty result shows the
         // frames were left alone.
         tag[5] = 0x40;
         return tag;
     },
     ""},
};

class LayoutTable : public testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTable, FindsTheTitle) {
    const LayoutCase& c = GetParam();
    const Bytes tag = c.tag();
    const TId3v2Tags tags = Read(tag);
    ASSERT_TRUE(tags.First.has_value());
    EXPECT_EQ(tags.First->Title, c.title);
    // End is the offset just past the tag, with padding and the 2.4 footer, which the header's
    // size does not count. It must hold even where the frames stop early.
    EXPECT_EQ(tags.End, std::ssize(tag));
}

INSTANTIATE_TEST_SUITE_P(Id3v2Tag, LayoutTable, testing::ValuesIn(kLayoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Id3v2Tag, StackedTagsAreAllSteppedOverTextsFromTheFirst) {
    Bytes bytes = Id3v2Builder(4).Text("TIT2", "first").Build();
    const Bytes second = Id3v2Builder(3).Text("TIT2", "second").Text("TALB", "album2").Build();
    bytes.insert(bytes.end(), second.begin(), second.end());
    const TId3v2Tags tags = Read(bytes);
    EXPECT_EQ(tags.Count, 2);
    EXPECT_EQ(tags.End, std::ssize(bytes));
    ASSERT_TRUE(tags.First.has_value());
    EXPECT_EQ(tags.First->Title, "first");
    EXPECT_EQ(tags.First->Album, "");  // the second tag's texts are not merged in
    EXPECT_EQ(tags.First->VersionText(), "2.4");
}

TEST(Id3v2Tag, AtMostSixteenStackedTags) {
    const Bytes one = Id3v2Builder(3).Padding(5).Build();
    Bytes bytes;
    for (int i = 0; i < 20; ++i) {
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    const TId3v2Tags tags = Read(bytes);
    EXPECT_EQ(tags.Count, 16);
    // The walk gives up after 16 tags, so End is the first byte of the 17th.
    EXPECT_EQ(tags.End, 16 * std::ssize(one));
}

TEST(Id3v2Tag, NoTagAndUnknownVersion) {
    EXPECT_EQ(Read(test::MpegFrame()).Count, 0);
    Bytes v5 = Id3v2Builder(4).Text("TIT2", "x").Build();
    v5[3] = 5;
    const TId3v2Tags tags = Read(v5);
    EXPECT_FALSE(tags.First.has_value());  // its frames cannot be trusted to mean anything
    EXPECT_EQ(tags.End, std::ssize(v5));   // but the audio search still starts after it
}

TEST(Id3v2Tag, OverrunsStopWithWhatWasRead) {
    // A frame claiming more than the tag holds, after one that is fine.
    Bytes tag = Id3v2Builder(3).Text("TIT2", "kept").Text("TALB", "lost").Build();
    // Find TALB and give it a huge size.
    for (std::size_t i = 10; i + 4 < tag.size(); ++i) {
        if (tag[i] == 'T' && tag[i + 1] == 'A' && tag[i + 2] == 'L' && tag[i + 3] == 'B') {
            // This is the top byte of the frame's size, so the claim grows to about 2 GB. The
            // frame is dropped whole, not cut to what is left.
            tag[i + 4] = 0x7F;
        }
    }
    TId3v2Text text = Texts(tag);
    EXPECT_EQ(text.Title, "kept");
    EXPECT_EQ(text.Album, "");

    // A tag claiming 256 MB in a small file: the frames there are read, nothing more.
    Bytes big = Id3v2Builder(4).Text("TIT2", "short file").Build();
    // The tag size sits in bytes 6 to 9, seven bits each, so 0x7F in all four is the largest
    // possible, 268435455. End is then held to the length of the source.
    big[6] = big[7] = big[8] = big[9] = 0x7F;
    const TId3v2Tags tags = Read(big);
    ASSERT_TRUE(tags.First.has_value());
    EXPECT_EQ(tags.First->Title, "short file");
    EXPECT_EQ(tags.End, std::ssize(big) + 64);  // the whole file
}

TEST(Id3v2Tag, PicturesAreSteppedOverNotRead) {
    // A 5 MB cover between the texts: the reader reads the texts and the frame headers only.
    const Bytes tag = Id3v2Builder(3)
                          .Text("TIT2", "before")
                          .Binary("APIC", 5'000'000)
                          .Text("TALB", "after")
                          .Padding(100)
                          .Build();
    test::CountingSource source(tag);
    const TId3v2Tags tags = ReadId3v2Tags(source, true);
    ASSERT_TRUE(tags.First.has_value());
    EXPECT_EQ(tags.First->Title, "before");
    EXPECT_EQ(tags.First->Album, "after");
    EXPECT_LT(source.bytes_read(), 1000);

    Bytes file = tag;
    file.resize(file.size() + 100, 0x55);
    test::CountingSource extent_only(file);
    // With false, End still comes out right though no frames are visited; the 100 filler bytes
    // give the check for a next tag something to look at.
    EXPECT_EQ(ReadId3v2Tags(extent_only, false).End, std::ssize(tag));
    EXPECT_EQ(extent_only.reads(), 2);  // the header, and the check for a next tag
}

}  // namespace
}  // namespace mp3skelno
