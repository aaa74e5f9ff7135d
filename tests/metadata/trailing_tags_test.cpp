/*
 * Checks that the search for the end of the audio steps back over the tags appended to a file,
 * alone or stacked, and is not misled by damaged ones. Small builders make the raw bytes of each
 * kind of tag. The table appends them to a block of filler, whose size is then the expected
 * answer. The last test follows the result into the playing time, which for a constant bit rate
 * depends on where the audio ends.
 */
#include "metadata/trailing_tags.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "metadata/audio_info.h"
#include "tag_builder.h"
#include "test_files.h"

namespace mp3skelno {
namespace {

using test::Bytes;

Bytes Ascii(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Lowest byte first: 2000, which is 0x7D0, becomes D0 07 00 00.
Bytes LittleEndian(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// An APE tag of `items` bytes of items, with a header when asked: the footer's size counts the
// items and the footer, not the header.
Bytes ApeTag(std::size_t items, bool header) {
    // Header and footer share this layout and differ in one flag bit. With 500 items and no header
    // the size field says 532, the whole tag; with 100,000 items and a header it says 100,032
    // while the tag takes 100,064 bytes.
    const auto footer = [&](bool is_header) {
        Bytes bytes = Ascii("APETAGEX");
        const Bytes version = LittleEndian(2000);
        const Bytes size = LittleEndian(static_cast<std::uint32_t>(items + 32));
        const Bytes count = LittleEndian(1);
        // The top bit says that the tag has a header and is set in both blocks; 0x20000000 is set
        // only in the header itself.
        const Bytes flags =
            LittleEndian((header ? 0x80000000U : 0) | (is_header ? 0x20000000U : 0));
        for (const Bytes* part : {&version, &size, &count, &flags}) {
            bytes.insert(bytes.end(), part->begin(), part->end());
        }
        // The marker and four numbers take 24 bytes; zeros fill the block up to 32.
        bytes.resize(32, 0);
        return bytes;
    };
    Bytes tag = header ? footer(true) : Bytes();
    tag.resize(tag.size() + items, 0x41);
    const Bytes end = footer(false);
    tag.insert(tag.end(), end.begin(), end.end());
    return tag;
}

// The six-digit size counts LYRICSBEGIN and the fields but not the footer: 300 fields give 000311
// in a block of 326 bytes. The size must fit six digits, since the subtraction that pads it is
// unsigned and would wrap.
Bytes Lyrics3v2(std::size_t fields) {
    Bytes block = Ascii("LYRICSBEGIN");
    block.resize(block.size() + fields, 'l');
    const std::string size = std::to_string(block.size());
    const Bytes footer = Ascii(std::string(6 - size.size(), '0') + size + "LYRICS200");
    block.insert(block.end(), footer.begin(), footer.end());
    return block;
}

// The footer is what lets a search from the end of the file recognise this tag.
Bytes AppendedId3v2(std::size_t padding) {
    return test::Id3v2Builder(4).Text("TIT2", "at the end").Padding(padding).Footer().Build();
}

struct EndCase {
    const char* name;
    std::function<std::vector<Bytes>()> tail;  // what follows the audio, in order
};

// Where a case has an ID3v1 block it comes last, so the search must pass it before it can meet the
// footer of the next tag.
const std::vector<EndCase> kEndCases = {
    {"Nothing", [] { return std::vector<Bytes>{}; }},
    {"Id3v1", [] { return std::vector<Bytes>{test::Id3v1Block("t", "a", "b")}; }},
    {"ApeWithCoverThenId3v1",
     [] {
         return std::vector<Bytes>{ApeTag(100'000, true), test::Id3v1Block("t", "a", "b")};
     }},
    {"ApeWithoutHeader", [] { return std::vector<Bytes>{ApeTag(500, false)}; }},
    {"Lyrics3ThenId3v1",
     [] {
         return std::vector<Bytes>{Lyrics3v2(300), test::Id3v1Block("t", "a", "b")};
     }},
    {"ApeThenLyrics3ThenId3v1",
     [] {
         return std::vector<Bytes>{ApeTag(2000, true), Lyrics3v2(50),
                                   test::Id3v1Block("t", "a", "b")};
     }},
    {"AppendedId3v2", [] { return std::vector<Bytes>{AppendedId3v2(1000)}; }},
    {"AppendedId3v2ThenApeThenId3v1",
     [] {
         return std::vector<Bytes>{AppendedId3v2(10), ApeTag(64, true),
                                   test::Id3v1Block("t", "a", "b")};
     }},
};

class EndTable : public testing::TestWithParam<EndCase> {};

TEST_P(EndTable, FindsWhereTheAudioEnds) {
    Bytes file(50'000, 0x55);
    const auto audio_end = std::ssize(file);
    for (const Bytes& part : GetParam().tail()) {
        file.insert(file.end(), part.begin(), part.end());
    }
    TMemoryStream stream(file);
    TStreamSource source(stream, 0, std::ssize(file));
    EXPECT_EQ(FindAudioEnd(source, 0), audio_end);
}

INSTANTIATE_TEST_SUITE_P(TrailingTags, EndTable, testing::ValuesIn(kEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TrailingTags, SizesReachingIntoTheAudioAreNoTags) {
    // A footer whose size would end the audio before it starts, and lyrics digits that are not
    // digits: the end stays where the footers stand.
    Bytes file(1000, 0x55);
    Bytes ape = ApeTag(10, false);
    // The footer is the last 32 bytes and its size field lies at 12 to 15, lowest byte first.
    // Changing byte 14 turns 42 into 0x7F002A, or 8,323,114.
    ape[ape.size() - 32 + 14] = 0x7F;  // the size now claims 8 MB in a 1 KB file
    file.insert(file.end(), ape.begin(), ape.end());
    const auto with_ape = std::ssize(file);
    TMemoryStream stream(file);
    TStreamSource source(stream, 0, std::ssize(file));
    EXPECT_EQ(FindAudioEnd(source, 0), with_ape);

    Bytes lyrics(1000, 0x55);
    // The six characters before LYRICS200 are 00x017. Stopping at the x would read 0 and skipping
    // it 17, but the block must be refused as a whole.
    const Bytes bad = Ascii("LYRICSBEGINxx00x017LYRICS200");
    lyrics.insert(lyrics.end(), bad.begin(), bad.end());
    TMemoryStream lyrics_stream(lyrics);
    TStreamSource lyrics_source(lyrics_stream, 0, std::ssize(lyrics));
    EXPECT_EQ(FindAudioEnd(lyrics_source, 0), std::ssize(lyrics));
}

TEST(TrailingTags, ConstantBitRateLengthLeavesOutAnApeCover) {
    // 10 s of 128 kbit/s audio (160,000 bytes), then a 300 KB cover in an APE tag: the estimate
    // over the whole file would say 28 s.
    Bytes file = test::MpegFrame(128);
    const Bytes second = test::MpegFrame(128);
    file.insert(file.end(), second.begin(), second.end());
    file.resize(160'000, 0x55);
    const Bytes ape = ApeTag(300'000, true);
    file.insert(file.end(), ape.begin(), ape.end());
    const Bytes v1 = test::Id3v1Block("t", "a", "b");
    file.insert(file.end(), v1.begin(), v1.end());
    TMemoryStream stream(file);
    TAudioInfo info;
    info.ReadFromStream(stream, std::ssize(file));
    EXPECT_EQ(info.LengthSource, TLengthSource::kCbr);
    // 160,000 bytes at 128 kbit/s last exactly 10,000 ms. The match is strict enough to notice
    // even the ID3v1 block, whose 128 bytes would add 8 ms.
    EXPECT_EQ(info.Duration, 10'000);
}

}  // namespace
}  // namespace mp3skelno
