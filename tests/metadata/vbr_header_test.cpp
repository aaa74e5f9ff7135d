// The frame-count headers and the playing time they give. Offsets are written out as the
// encoders' documents give them, not computed the way the reader computes them.
#include "metadata/vbr_header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "metadata/audio_info.h"
#include "tag_builder.h"
#include "test_files.h"

namespace mp3skelno {
namespace {

using test::Bytes;
using test::Put;

Bytes Text(const char* text) {
    return Bytes(text, text + 4);
}

Bytes BigEndian(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

// Two 128 kbit/s MPEG-1 layer III frames at 44100 Hz (417 bytes each), then some more audio.
Bytes TwoFrames() {
    Bytes stream = test::MpegFrame(128);
    const Bytes second = test::MpegFrame(128);
    stream.insert(stream.end(), second.begin(), second.end());
    // Room for the 1000 frames the headers below count, each 417 bytes.
    stream.resize(1000 * 418, 0x55);
    return stream;
}

TAudioInfo Analyse(const Bytes& bytes) {
    TMemoryStream stream(bytes);
    TAudioInfo info;
    info.ReadFromStream(stream, std::ssize(bytes));
    return info;
}

struct LengthCase {
    const char* name;
    std::size_t offset;  // from the first frame's first byte
    const char* marker;
    Bytes fields;  // after the marker
    TLengthSource source;
    bool vbr;
    std::int32_t seconds;
};

// 1000 frames of 1152 samples at 44100 Hz: 26.12 s.
const std::vector<LengthCase> kLengthCases = {
    // Xing and Info: 4 header bytes + 32 bytes of MPEG-1 stereo side information.
    {"Xing", 36, "Xing", {0, 0, 0, 0x0F, 0, 0, 0x03, 0xE8}, TLengthSource::kXing, true, 26},
    {"XingWithoutCount",
     36,
     "Xing",
     {0, 0, 0, 0x0E, 0, 0, 0x03, 0xE8},
     TLengthSource::kXing,
     true,
     0},
    {"InfoWithCount",
     36,
     "Info",
     {0, 0, 0, 0x01, 0, 0, 0x03, 0xE8},
     TLengthSource::kInfo,
     false,
     26},
    // Without a count an Info header says nothing: the estimate over 418,000 bytes at 128 kbit/s.
    {"InfoWithoutCount",
     36,
     "Info",
     {0, 0, 0, 0x00, 0, 0, 0x03, 0xE8},
     TLengthSource::kCbr,
     false,
     26},
    // VBRI: 4 header bytes + 32; version, delay, quality, stream bytes, then the frame count at
    // offset 14 of the block.
    {"Vbri",
     36,
     "VBRI",
     {0, 1, 0x04, 0x60, 0, 75, 0, 0x10, 0, 0, 0, 0, 0x03, 0xE8},
     TLengthSource::kVbri,
     true,
     26},
    {"XingInTheWrongPlace",
     21,
     "Xing",
     {0, 0, 0, 0x0F, 0, 0, 0x03, 0xE8},
     TLengthSource::kCbr,
     false,
     26},
};

class LengthTable : public testing::TestWithParam<LengthCase> {};

TEST_P(LengthTable, TakesTheLengthFromTheRightHeader) {
    const LengthCase& c = GetParam();
    Bytes stream = TwoFrames();
    Put(stream, c.offset, Text(c.marker));
    Put(stream, c.offset + 4, c.fields);
    const TAudioInfo info = Analyse(stream);
    EXPECT_EQ(info.LengthSource, c.source);
    EXPECT_EQ(info.IsVBR, c.vbr);
    EXPECT_EQ(info.Duration, c.seconds * 1000);
}

INSTANTIATE_TEST_SUITE_P(VbrHeader, LengthTable, testing::ValuesIn(kLengthCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VbrHeader, XingOffsetsByVersionAndChannels) {
    struct Case {
        std::array<std::uint8_t, 4> header;
        std::size_t offset;
    };
    const Case cases[] = {
        {{0xFF, 0xFB, 0x90, 0x64}, 36},  // MPEG-1 joint stereo
        {{0xFF, 0xFB, 0x90, 0xC4}, 21},  // MPEG-1 mono
        {{0xFF, 0xF3, 0x90, 0x64}, 21},  // MPEG-2 joint stereo
        {{0xFF, 0xF3, 0x90, 0xC4}, 13},  // MPEG-2 mono
        {{0xFF, 0xE3, 0x90, 0xC4}, 13},  // MPEG-2.5 mono
    };
    for (const Case& c : cases) {
        TMpegFrameHdr header;
        header.Decode(c.header);
        EXPECT_EQ(XingOffset(header), c.offset);
    }
}

TEST(VbrHeader, VbriCountIsUnsigned32Bits) {
    TMpegFrameHdr header;
    header.Decode(std::array<std::uint8_t, 4>{0xFF, 0xFB, 0x90, 0x64});
    Bytes frame(54, 0);
    Put(frame, 36, Text("VBRI"));
    Put(frame, 50, BigEndian(0x80000001));
    const TVbrHeader vbri = ParseVbrHeader(header, frame);
    EXPECT_EQ(vbri.Type, TVbrHeader::Kind::kVbri);
    EXPECT_EQ(vbri.FrameCount, 0x80000001U);
    // Too short to hold the count: not a header.
    EXPECT_EQ(ParseVbrHeader(header, std::span(frame).first(53)).Type, TVbrHeader::Kind::kNone);
}

TEST(VbrHeader, LayerTwoHasNoVbri) {
    TMpegFrameHdr header;
    header.Decode(std::array<std::uint8_t, 4>{0xFF, 0xFD, 0x90, 0x64});  // MPEG-1 layer II
    Bytes frame(54, 0);
    Put(frame, 36, Text("VBRI"));
    Put(frame, 50, BigEndian(10));
    EXPECT_EQ(ParseVbrHeader(header, frame).Type, TVbrHeader::Kind::kNone);
}

TEST(VbrHeader, StackedTagsInFrontStillGiveTheLength) {
    Bytes stream = TwoFrames();
    Put(stream, 36, Text("Xing"));
    Put(stream, 40, {0, 0, 0, 0x01, 0, 0, 0x03, 0xE8});
    Bytes tags = test::Id3v2Builder(4).Text("TIT2", "new").Padding(3000).Build();
    const Bytes old = test::Id3v2Builder(3).Text("TIT2", "old").Binary("APIC", 40000).Build();
    tags.insert(tags.end(), old.begin(), old.end());
    stream.insert(stream.begin(), tags.begin(), tags.end());
    const TAudioInfo info = Analyse(stream);
    EXPECT_EQ(info.FirstFrame, std::ssize(tags));
    EXPECT_EQ(info.LengthSource, TLengthSource::kXing);
    EXPECT_EQ(info.Duration, 26000);
}

}  // namespace
}  // namespace mp3skelno
