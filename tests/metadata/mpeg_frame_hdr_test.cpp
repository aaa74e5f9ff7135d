/*
 * Checks how TMpegFrameHdr decodes a four-byte MPEG audio header and how FindSync looks for the
 * first valid one in a run of bytes. The table gives the expected fields for valid headers and for
 * refused ones, since Decode fills the fields in both cases. The later tests cover the range
 * FindSync searches and what state a failed call leaves in the header.
 */
#include "metadata/mpeg_frame_hdr.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace mp3skelno {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct HeaderCase {
    const char* name;
    std::array<std::uint8_t, 4> bytes;
    bool valid;
    // 1 and 2 are MPEG-1 and MPEG-2, 3 is MPEG-2.5 and 0 is the reserved value.
    std::int32_t version;
    std::int32_t layer;
    // In kbit/s: 0 is free format, -1 means the header gives no usable rate.
    std::int32_t bitrate;
    std::int32_t sample_rate;
    std::int32_t frame_size;
    std::int32_t samples_per_frame;
};

// Frame lengths as ISO/IEC 11172-3 and 13818-3 give them: layer I counts 4-byte slots, layer II
// uses 144 for every version, layer III halves to 72 for MPEG-2 and 2.5.
const HeaderCase kHeaderCases[] = {
    {"mpeg1_layer3_128k", {0xFF, 0xFB, 0x90, 0x64}, true, 1, 3, 128, 44100, 417, 1152},
    {"mpeg1_layer3_padded", {0xFF, 0xFB, 0x92, 0x64}, true, 1, 3, 128, 44100, 418, 1152},
    {"mpeg2_layer3_64k", {0xFF, 0xF3, 0x80, 0x44}, true, 2, 3, 64, 22050, 208, 576},
    {"mpeg2_layer2_uses_144", {0xFF, 0xF5, 0x80, 0x00}, true, 2, 2, 64, 22050, 417, 1152},
    {"mpeg1_layer1_in_slots", {0xFF, 0xFF, 0x10, 0x00}, true, 1, 1, 32, 44100, 32, 384},
    {"mpeg1_layer1_padded_slot", {0xFF, 0xFF, 0x12, 0x00}, true, 1, 1, 32, 44100, 36, 384},
    {"mpeg2_layer1", {0xFF, 0xF7, 0x84, 0x00}, true, 2, 1, 128, 24000, 256, 384},
    {"mpeg1_layer2_384k", {0xFF, 0xFD, 0xE4, 0x00}, true, 1, 2, 384, 48000, 1152, 1152},
    {"mpeg25_11025", {0xFF, 0xE3, 0x80, 0x00}, true, 3, 3, 64, 11025, 417, 576},
    {"mpeg25_12000", {0xFF, 0xE3, 0x84, 0x00}, true, 3, 3, 64, 12000, 384, 576},
    {"mpeg25_8000_padded", {0xFF, 0xE3, 0x8A, 0x00}, true, 3, 3, 64, 8000, 577, 576},
    {"free_format_passes", {0xFF, 0xFD, 0x00, 0x00}, true, 1, 2, 0, 44100, 0, 1152},
    {"reserved_layer", {0xFF, 0xF9, 0x90, 0x64}, false, 1, 0, -1, 44100, -3, 0},
    {"reserved_version", {0xFF, 0xEB, 0x90, 0x64}, false, 0, 3, -1, -1, 0, 576},
    {"forbidden_bitrate", {0xFF, 0xFB, 0xF0, 0x64}, false, 1, 3, -1, 44100, -3, 1152},
    {"reserved_sample_rate", {0xFF, 0xFB, 0x9C, 0x64}, false, 1, 3, 128, -1, 0, 1152},
    {"no_sync", {0xFF, 0x1B, 0x90, 0x64}, false, 1, 3, 128, 44100, 417, 1152},
};

void PrintTo(const HeaderCase& c, std::ostream* out) {
    *out << c.name;
}

class HeaderTable : public testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderTable, DecodesFieldsAndValidity) {
    const HeaderCase& c = GetParam();
    TMpegFrameHdr header;
    EXPECT_EQ(header.Decode(c.bytes), c.valid);
    EXPECT_EQ(header.Valid, c.valid);
    // The bytes are kept even when the header is refused.
    EXPECT_EQ(header.Data, c.bytes);
    EXPECT_EQ(header.Version, c.version);
    EXPECT_EQ(header.GetLayer(), c.layer);
    EXPECT_EQ(header.Bitrate, c.bitrate);
    EXPECT_EQ(header.GetBitrateBps(), c.bitrate * 1000);
    EXPECT_EQ(header.SampleRate, c.sample_rate);
    EXPECT_EQ(header.FrameSize, c.frame_size);
    EXPECT_EQ(header.GetSamplesPerFrame(), c.samples_per_frame);
}

INSTANTIATE_TEST_SUITE_P(MpegFrameHdr, HeaderTable, testing::ValuesIn(kHeaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MpegFrameHdr, ChannelModeAndPaddingBits) {
    TMpegFrameHdr header;
    header.Decode(std::array<std::uint8_t, 4>{0xFF, 0xFB, 0x92, 0xC4});
    EXPECT_EQ(header.GetChannelMode(), 3);
    EXPECT_TRUE(header.GetPadding());
    EXPECT_EQ(header.GetPaddingSize(), 1);
    header.Decode(std::array<std::uint8_t, 4>{0xFF, 0xFF, 0x12, 0x40});
    EXPECT_EQ(header.GetChannelMode(), 1);
    EXPECT_EQ(header.GetPaddingSize(), 4);
}

TEST(MpegFrameHdr, DecodeOfThreeBytesChangesNothing) {
    TMpegFrameHdr header;
    ASSERT_TRUE(header.Decode(std::array<std::uint8_t, 4>{0xFF, 0xFB, 0x90, 0x64}));
    const TMpegFrameHdr before = header;
    EXPECT_FALSE(header.Decode(std::array<std::uint8_t, 3>{0xFF, 0xF3, 0x80}));
    EXPECT_EQ(header.Data, before.Data);
    // Valid still describes the earlier header, so after a short input the return value is what
    // tells of the failure.
    EXPECT_TRUE(header.Valid);
    EXPECT_EQ(header.FrameSize, 417);
}

TEST(MpegFrameHdr, FindSyncReturnsFirstValidOffset) {
    TMpegFrameHdr header;
    // FF 00 is no sync; FF FB F0 is a sync with the forbidden bit rate; then a valid header.
    const Bytes bytes = {0x00, 0xFF, 0x00, 0xFF, 0xFB, 0xF0, 0x64, 0xFF, 0xFB, 0x90, 0x64};
    // The candidate at 3 is refused and the search goes on; the valid header lies four bytes
    // later.
    EXPECT_EQ(header.FindSync(bytes), 3 + 4);
    EXPECT_TRUE(header.Valid);
    EXPECT_EQ(header.Bitrate, 128);
}

TEST(MpegFrameHdr, FailedFindSyncLeavesLastRejectedCandidate) {
    TMpegFrameHdr header;
    const Bytes bytes = {0xFF, 0xFB, 0x90, 0x64, 0x00, 0xFF, 0xFB, 0xF0, 0x64};
    // The valid header at 0 is not reached when the search covers only from offset 1.
    EXPECT_EQ(header.FindSync(std::span(bytes).subspan(1)), -1);
    EXPECT_FALSE(header.Valid);
    EXPECT_EQ(header.Bitrate, -1);
    EXPECT_EQ(header.Data, (std::array<std::uint8_t, 4>{0xFF, 0xFB, 0xF0, 0x64}));
}

TEST(MpegFrameHdr, FindSyncNeverTriesTheLastThreeBytes) {
    TMpegFrameHdr header;
    EXPECT_EQ(header.FindSync(Bytes{0xFF, 0xFB, 0x90}), -1);
    // The sync at offset 3 has only three bytes behind it in a count of 6.
    const Bytes bytes = {0x00, 0x00, 0x00, 0xFF, 0xFB, 0x90, 0x64};
    // A start needs four bytes, so the last one tried is size - 4: offset 2 here, and 3 once the
    // seventh byte is included.
    EXPECT_EQ(header.FindSync(std::span(bytes).first(6)), -1);
    EXPECT_EQ(header.Data, (std::array<std::uint8_t, 4>{}));  // no candidate was decoded
    EXPECT_EQ(header.FindSync(bytes), 3);
}

}  // namespace
}  // namespace mp3skelno
