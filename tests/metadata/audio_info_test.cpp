#include "metadata/audio_info.h"

#include "hostile_files.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>

#include "metadata/byte_source.h"
#include "metadata/id3v2_tag.h"
#include "metadata/trailing_tags.h"
#include "scratch_dir.h"
#include "test_files.h"

namespace mp3skelno {
namespace {

using test::Bytes;
using test::Id3v2Builder;
using test::Put;
using test::ScratchDir;
using test::SparseStream;

using Header = std::array<std::uint8_t, 4>;

const Header kLayer3At128k = {0xFF, 0xFB, 0x90, 0x64};  // MPEG-1 layer III, 44100 Hz, 417 bytes
constexpr std::size_t kLayer3At128kSize = 417;

// `header` at `offset` and again one frame later, so that the first frame is confirmed.
void PutFrames(Bytes& stream, std::size_t offset, const Header& header = kLayer3At128k) {
    TMpegFrameHdr decoded;
    decoded.Decode(header);
    const Bytes bytes(header.begin(), header.end());
    Put(stream, offset, bytes);
    Put(stream, offset + static_cast<std::size_t>(decoded.FrameSize), bytes);
    if (stream.size() < offset + static_cast<std::size_t>(decoded.FrameSize) + 100) {
        stream.resize(offset + static_cast<std::size_t>(decoded.FrameSize) + 100);
    }
}

// A first frame holding a Xing header: the marker right after the side information, the flags
// (frame count present or not), the count.
Bytes XingStream(const Header& header, std::uint32_t frames, bool count_flag = true,
                 const char* marker = "Xing") {
    Bytes stream;
    PutFrames(stream, 0, header);
    TMpegFrameHdr decoded;
    decoded.Decode(header);
    const bool mono = decoded.GetChannelMode() == 3;
    const std::size_t side = decoded.Version == 1 ? (mono ? 21 : 36) : (mono ? 13 : 21);
    Put(stream, side,
        {static_cast<std::uint8_t>(marker[0]), static_cast<std::uint8_t>(marker[1]),
         static_cast<std::uint8_t>(marker[2]), static_cast<std::uint8_t>(marker[3]), 0, 0, 0,
         static_cast<std::uint8_t>(count_flag ? 0x0F : 0x0E),
         static_cast<std::uint8_t>(frames >> 24), static_cast<std::uint8_t>(frames >> 16),
         static_cast<std::uint8_t>(frames >> 8), static_cast<std::uint8_t>(frames)});
    return stream;
}

TAudioInfo Analyse(const Bytes& bytes) {
    TMemoryStream stream(bytes);
    TAudioInfo info;
    info.ReadFromStream(stream, static_cast<std::int64_t>(bytes.size()));
    return info;
}

// Where the search finds the first frame, behind junk (zero bytes, which hold no sync) and behind
// an ID3v2 tag. The search consumes 128 bytes, then 124 a chunk until 10240 or more are consumed
// (a header starting at 10292 is the last one in that window), then goes on in blocks up to 1 MiB:
// a header whose 4 bytes end within it is the last found. Behind a tag the count starts after it.
struct SearchCase {
    const char* name;
    Bytes prefix;  // what stands before the frames
    std::size_t frame_at;
    std::int64_t first_frame;
};

Bytes Utf16TitleTag() {
    // "Кино" in UTF-16 with its byte-order mark: FF FE 1A 04 reads as an MPEG-1 layer I header.
    return Id3v2Builder(3).Text("TIT2", "Кино", 1).Padding(19).Build();
}

Bytes BadSizeTag() {
    Bytes tag = Id3v2Builder(3).Padding(20000).Build();
    tag[8] = 0x80;  // a size byte with its top bit set: no valid ID3v2 header
    return tag;
}

Bytes TwoTags() {
    Bytes tags = Id3v2Builder(3).Padding(100).Build();
    Put(tags, 110, Id3v2Builder(3).Padding(20000).Build());
    return tags;
}

constexpr std::size_t kReach = TAudioInfo::kFrameSearchReach;

const SearchCase kSearchCases[] = {
    {"at_start", {}, 0, 0},
    {"straddling_first_chunks", {}, 126, 126},
    {"behind_junk_last_in_window", {}, 10292, 10292},
    {"behind_junk_past_window", {}, 10293, 10293},
    // The first block past the window starts at 10293 and holds 65,536 bytes.
    {"straddling_search_blocks", {}, 10293 + 65536 - 2, 10293 + 65536 - 2},
    {"behind_junk_last_in_reach", {}, kReach - 4, kReach - 4},
    {"behind_junk_too_far", {}, kReach - 3, -1},
    {"behind_cover_art_tag", Id3v2Builder(3).Binary("APIC", 19990, 0xFF).Build(), 20010, 20010},
    {"behind_tag_past_window", Id3v2Builder(3).Padding(20000).Build(), 20010 + 10293,
     20010 + 10293},
    {"behind_tag_last_in_reach", Id3v2Builder(3).Padding(20000).Build(), 20010 + kReach - 4,
     20010 + kReach - 4},
    {"behind_tag_too_far", Id3v2Builder(3).Padding(20000).Build(), 20010 + kReach - 3, -1},
    {"behind_v24_tag_with_footer", Id3v2Builder(4).Padding(100).Footer().Build(), 120, 120},
    {"behind_utf16_title", Utf16TitleTag(), 50, 50},
    // Inside what would be the tag: found only because the tag is junk.
    {"bad_tag_size_is_junk", BadSizeTag(), 10293, 10293},
    {"second_tag_stepped_over_too", TwoTags(), 110 + 20010, 110 + 20010},
};

void PrintTo(const SearchCase& c, std::ostream* out) {
    *out << c.name;
}

class SearchTable : public testing::TestWithParam<SearchCase> {};

TEST_P(SearchTable, FindsTheFirstFrameWhereTheSearchReaches) {
    const SearchCase& c = GetParam();
    Bytes stream = c.prefix;
    PutFrames(stream, c.frame_at);
    const TAudioInfo info = Analyse(stream);
    EXPECT_EQ(info.FirstFrame, c.first_frame);
    EXPECT_EQ(info.Header.Valid, c.first_frame >= 0);
}

INSTANTIATE_TEST_SUITE_P(AudioInfo, SearchTable, testing::ValuesIn(kSearchCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AudioInfo, TagReachingPastTheEndMeansNoFrame) {
    Bytes stream = Id3v2Builder(3).Padding(50000).Build();
    stream.resize(20000);
    PutFrames(stream, 1000);  // inside the tag: not audio
    const TAudioInfo info = Analyse(stream);
    EXPECT_EQ(info.FirstFrame, -1);
    EXPECT_EQ(info.Duration, 0);
}

TEST(AudioInfo, ConstantBitRateEstimate) {
    Bytes head;
    PutFrames(head, 0);
    SparseStream stream(head, 5000000);
    TAudioInfo info;
    info.ReadFromStream(stream, stream.GetSize());
    EXPECT_FALSE(info.IsVBR);
    EXPECT_EQ(info.Duration, 312000);  // 5,000,000 x 8 / 128,000 = 312.5, truncated
    EXPECT_EQ(FormatTrackLength(info.Duration), "5:12");
    EXPECT_EQ(stream.GetPosition(), 417);  // right behind the first frame
}

// A header is a first frame only when one frame size later a header of the same version, layer
// and sampling rate stands; a chance one is passed over, and without any there is no length.
TEST(AudioInfo, AnUnconfirmedCandidateIsPassedOver) {
    Bytes lone(4000000, 0);
    Put(lone, 100, {0xFF, 0xFB, 0x90, 0x64});  // nothing valid 417 bytes later
    TAudioInfo info = Analyse(lone);
    EXPECT_FALSE(info.Header.Valid);
    EXPECT_EQ(info.FirstFrame, -1);
    EXPECT_EQ(info.Duration, 0);  // not (4,000,000 - 100) x 8 / 128,000 = 4:09
    EXPECT_EQ(info.LengthSource, TLengthSource::kNone);

    Bytes disagreeing(4000000, 0);
    Put(disagreeing, 100, {0xFF, 0xFB, 0x90, 0x64});
    Put(disagreeing, 100 + kLayer3At128kSize, {0xFF, 0xF3, 0x90, 0x64});  // MPEG-2 follows
    PutFrames(disagreeing, 1000);
    info = Analyse(disagreeing);
    EXPECT_TRUE(info.Header.Valid);
    EXPECT_EQ(info.FirstFrame, 1000);
    EXPECT_EQ(info.Duration, 249000);  // (4,000,000 - 1000) x 8 / 128,000

    // PCM that is not MPEG at all, as in a WAV file named .mp3.
    Bytes wave = {'R', 'I', 'F', 'F', 0x24, 0x10, 0, 0, 'W', 'A', 'V', 'E'};
    const std::string noise = test::NoiseBytes(5000000);
    wave.insert(wave.end(), noise.begin(), noise.end());
    EXPECT_EQ(Analyse(wave).Duration, 0);
}

TEST(AudioInfo, LastFrameNeedsNoConfirmation) {
    // Next + 4 equals the size: nothing to confirm against, the first header stays valid.
    Bytes stream(kLayer3At128kSize + 4, 0);
    Put(stream, 0, {0xFF, 0xFB, 0x90, 0x64});
    const TAudioInfo info = Analyse(stream);
    EXPECT_TRUE(info.Header.Valid);
    EXPECT_EQ(info.FirstFrame, 0);
}

TEST(AudioInfo, FreeFormatAndNoSyncGiveZero) {
    Bytes free_format;
    PutFrames(free_format, 0, {0xFF, 0xFB, 0x00, 0x64});
    const TAudioInfo info = Analyse(free_format);
    EXPECT_FALSE(info.Header.Valid);  // no frame size to confirm it by
    EXPECT_EQ(info.Duration, 0);
    EXPECT_EQ(Analyse(Bytes(50000, 0x20)).Duration, 0);
    EXPECT_EQ(Analyse(Bytes(50000, 0x20)).FirstFrame, -1);
}

struct XingCase {
    const char* name;
    Header header;
    std::uint32_t frames;
    bool count_flag;
    std::int32_t duration;
};

const XingCase kXingCases[] = {
    {"mpeg1_layer3_10000_frames", kLayer3At128k, 10000, true, 261000},
    // 576 samples a frame for MPEG-2 layer III; mono puts the marker at 13.
    {"mpeg2_layer3_mono", {0xFF, 0xF3, 0x80, 0xC4}, 1000, true, 26000},
    {"mpeg25_layer3", {0xFF, 0xE3, 0x80, 0x44}, 1000, true, 52000},
    {"layer1_384_samples_tie_rounds_up", {0xFF, 0xFF, 0x18, 0x64}, 125, true, 2000},  // 1.5
    {"layer3_tie_rounds_to_even", {0xFF, 0xFB, 0x98, 0x64}, 125, true, 4000},         // 4.5
    {"no_frame_count", kLayer3At128k, 10000, false, 0},
    {"negative_frame_count", kLayer3At128k, 0x80000000u, true, 0},
    {"saturates_at_int32_milliseconds", {0xFF, 0xE3, 0x88, 0x44}, 0x7FFFFFFFu, true, 2147483000},
};

void PrintTo(const XingCase& c, std::ostream* out) {
    *out << c.name;
}

class XingTable : public testing::TestWithParam<XingCase> {};

TEST_P(XingTable, TakesTheLengthFromTheFrameCount) {
    const XingCase& c = GetParam();
    // Room for every frame counted: a frame of any stream here is under 2000 bytes.
    SparseStream memory(XingStream(c.header, c.frames, c.count_flag),
                        std::int64_t{2000} * (c.frames & 0x7FFFFFFF) + 2000);
    TAudioInfo info;
    info.ReadFromStream(memory, memory.GetSize());
    EXPECT_TRUE(info.IsVBR);
    EXPECT_EQ(info.Duration, c.duration);
    EXPECT_EQ(memory.GetPosition(), info.Header.FrameSize);
}

INSTANTIATE_TEST_SUITE_P(AudioInfo, XingTable, testing::ValuesIn(kXingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AudioInfo, InfoMarkerIsNotVbrButCounts) {
    Bytes stream = XingStream(kLayer3At128k, 10000, true, "Info");
    stream.resize(10000 * kLayer3At128kSize);
    TAudioInfo info = Analyse(stream);
    EXPECT_FALSE(info.IsVBR);
    EXPECT_EQ(info.Duration, 261000);  // the count, as for Xing
    info = Analyse(XingStream(kLayer3At128k, 10000, false, "Info"));
    EXPECT_EQ(info.LengthSource, TLengthSource::kCbr);  // no count: the estimate
}

// A count the file cannot hold was written before the file was cut: the estimate from what is
// there wins.
TEST(AudioInfo, ACountTheFileCannotHoldGivesWayToTheEstimate) {
    Bytes cut = XingStream(kLayer3At128k, 10000, true, "Info");
    cut.resize(1280000);  // 3,069 frames of 417 bytes
    TAudioInfo info = Analyse(cut);
    EXPECT_EQ(info.LengthSource, TLengthSource::kCbr);
    EXPECT_EQ(info.Duration, 80000);  // 1,280,000 x 8 / 128,000; the count said 261 s

    // A VBR count needs each frame at least at the lowest rate: 104 bytes at 32 kbit/s.
    SparseStream vbr_room(XingStream(kLayer3At128k, 10000), 10000 * 105);
    info.ReadFromStream(vbr_room, vbr_room.GetSize());
    EXPECT_EQ(info.LengthSource, TLengthSource::kXing);
    SparseStream vbr_cut(XingStream(kLayer3At128k, 10000), 10000 * 100);
    info.ReadFromStream(vbr_cut, vbr_cut.GetSize());
    EXPECT_EQ(info.LengthSource, TLengthSource::kCbr);
    EXPECT_FALSE(info.IsVBR);
}

TEST(AudioInfo, SizesBeyond32BitsUseTheirRealSize) {
    Bytes head;
    PutFrames(head, 0);
    SparseStream three_gib(head, std::int64_t{3} << 30);
    TAudioInfo info;
    info.ReadFromStream(three_gib, three_gib.GetSize());
    EXPECT_EQ(info.Duration, 201326000);  // 3 GiB x 8 / 128,000 = 201,326.6 s
    SparseStream enormous(head, std::numeric_limits<std::int64_t>::max());
    info.ReadFromStream(enormous, enormous.GetSize());
    EXPECT_EQ(info.Duration, 2147483000);  // the longest whole-second length that fits
    // No frame confirmed over the largest size: no length.
    SparseStream no_frame({0xFF, 0xFB, 0x9C, 0x64}, std::numeric_limits<std::int64_t>::max());
    info.ReadFromStream(no_frame, no_frame.GetSize());
    EXPECT_EQ(info.FirstFrame, -1);
    EXPECT_EQ(info.Duration, 0);
}

TEST(AudioInfo, AnalysesFromTheStreamPositionWithinTheGivenSize) {
    Bytes stream(1000, 0);
    PutFrames(stream, 1050);
    TMemoryStream memory(stream);
    memory.Seek(1000);
    TAudioInfo info;
    info.ReadFromStream(memory, 40);  // the frame lies beyond the 40 bytes given
    EXPECT_EQ(info.FirstFrame, -1);
    memory.Seek(1000);
    info.ReadFromStream(memory, std::int64_t{1} << 40);  // more than there is: cut to the end
    EXPECT_EQ(info.FirstFrame, 50);
    EXPECT_TRUE(info.Header.Valid);
    EXPECT_EQ(memory.GetPosition(), 1000 + 50 + 417);
}

TEST(AudioInfo, ReadsTheSearchWindowOnceAndOnceMoreBehindATagAndTheTailForAnEstimate) {
    SparseStream plain_stream(XingStream(kLayer3At128k, 100), 1000000);
    TAudioInfo info;
    info.ReadFromStream(plain_stream, plain_stream.GetSize());
    EXPECT_TRUE(info.IsVBR);
    EXPECT_EQ(plain_stream.reads(), 1);

    Bytes tagged = Id3v2Builder(3).Padding(30000).Build();
    PutFrames(tagged, 30010);
    SparseStream tagged_stream(tagged, 1000000);
    info.ReadFromStream(tagged_stream, tagged_stream.GetSize());
    EXPECT_EQ(info.FirstFrame, 30010);
    // The window at the start, the one behind the tag, and the tail, where the tags that are not
    // audio would stand.
    EXPECT_EQ(tagged_stream.reads(), 3);
}

TEST(AudioInfo, ReusedObjectStartsFresh) {
    TAudioInfo info;
    Bytes cbr;
    PutFrames(cbr, 0);
    SparseStream first(cbr, 1000000);
    info.ReadFromStream(first, first.GetSize());
    ASSERT_EQ(info.Duration, 62000);
    // No sync at all: the previous file's 128 kbit/s must not give this one a length.
    SparseStream silent({}, 1000000);
    info.ReadFromStream(silent, silent.GetSize());
    EXPECT_EQ(info.FirstFrame, -1);
    EXPECT_EQ(info.Duration, 0);
    info.ReadFromFile("  \t");
    EXPECT_EQ(info.Duration, 0);
}

// A stream whose size promises bytes that its reads never deliver, as a file cut short while
// it is read.
class ShrunkStream final : public TByteStream {
  public:
    std::int64_t GetPosition() const override { return 0; }
    std::int64_t GetSize() const override { return 100000; }
    void Seek(std::int64_t) override {}
    std::size_t Read(std::span<std::uint8_t>) override { return 0; }
};

TEST(AudioInfo, ShortReadIsAnError) {
    ShrunkStream stream;
    TAudioInfo info;
    EXPECT_THROW(info.ReadFromStream(stream, stream.GetSize()), EReadError);
}

TEST(TrackLengthText, FormatsMinutesAndSeconds) {
    EXPECT_EQ(FormatTrackLength(185000), "3:05");
    EXPECT_EQ(FormatTrackLength(0), "0:00");
    EXPECT_EQ(FormatTrackLength(59999), "0:59");
    EXPECT_EQ(FormatTrackLength(600000), "10:00");
    EXPECT_EQ(FormatTrackLength(3600000), "60:00");
    EXPECT_EQ(FormatTrackLength(2147483000), "35791:23");
}

TEST(TrackLengthText, ReadsASparseFileOver2GiB) {
    ScratchDir dir;
    const std::string path = dir / "long.mp3";
    Bytes head;
    PutFrames(head, 0);
    test::WriteSparseFile(path, std::int64_t{3} << 30, head);
    EXPECT_EQ(TrackLengthText(path), "3355:26");
}

TEST(TrackLengthText, BlankNameIsZeroWithoutOpening) {
    EXPECT_EQ(TrackLengthText(""), "0:00");
    EXPECT_EQ(TrackLengthText(" \t\n"), "0:00");
}

TEST(TrackLengthText, OnlyRegularFilesOpen) {
    ScratchDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe.mp3").c_str(), 0644), 0);  // no writer: must not block
    ASSERT_EQ(::mkdir((dir / "folder.mp3").c_str(), 0755), 0);
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {dir / "missing.mp3", "No such file or directory"},
        {dir / "pipe.mp3", "Not a regular file"},
        {dir / "folder.mp3", "Is a directory"},
        {"/dev/null", "Not a regular file"},
    };
    for (const auto& c : cases) {
        try {
            TrackLengthText(c.path);
            ADD_FAILURE() << c.path << " opened";
        } catch (const EFOpenError& error) {
            EXPECT_EQ(error.Error(), (TFileError{TFileError::Kind::kOpen, c.path, c.reason}));
        }
    }
}

// The frame search reads on past what the caller loaded only when the first frame is not in it:
// behind a tag that leaves room in a 10 KB head it reads nothing more, behind a longer tag once.
TEST(AudioInfo, FrameSearchReadsPastTheLoadedHeadOnlyWhenItMust) {
    struct Case {
        std::size_t padding;
        int reads;  // beyond the tail and the head
    };
    for (const Case& c : {Case{100, 0}, Case{6000, 0}, Case{9000, 0}, Case{12000, 1}}) {
        Bytes file = Id3v2Builder(3).Text("TIT2", "Title").Padding(c.padding).Build();
        const auto tag_size = static_cast<std::int64_t>(file.size());
        for (int i = 0; i < 40; ++i) {
            Put(file, file.size(), test::MpegFrame());
        }
        test::CountingSource source(file);
        // As a file's reader loads it: the tail with the trailing tags, then the head.
        TCachedSource cache(source, 10240);
        cache.Load(std::ssize(file) - kTailReadSize, kTailReadSize);
        cache.Load(0, 10240);
        const TId3v2Tags tags = ReadId3v2Tags(cache, true, 1);
        TAudioInfo info;
        info.ReadFromSource(cache, tags.End);
        EXPECT_EQ(info.FirstFrame, tag_size) << c.padding;
        EXPECT_GT(info.Duration, 0) << c.padding;
        EXPECT_EQ(source.reads() - 2, c.reads) << c.padding;
    }
}

}  // namespace
}  // namespace mp3skelno
