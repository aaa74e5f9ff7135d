// Lengths of files made by real encoders (tests/metadata/encoded/make-files), against what their
// decoders give, and of real audio behind junk.
#include "hostile_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "metadata/audio_info.h"
#include "metadata/id3v2_tag.h"
#include "metadata/track_file.h"
#include "metadata/trailing_tags.h"
#include "test_files.h"

namespace mp3skelno {
namespace {

using test::Bytes;

struct EncodedCase {
    const char* file;
    double decoded_seconds;  // as make-files recorded it
};

// ffmpeg's libmp3lame at constant low rates codes the Info frame at a higher rate than the audio
// behind it (56 kbit/s in front of 48 at 22.05 kHz); lame's free format has bit-rate index 0 in
// every header, with an Info frame where the frame can hold one (not at 44 kbit/s, 22.05 kHz).
const EncodedCase kEncodedCases[] = {
    {"ffmpeg-cbr-16000-8k.mp3", 2.500},  {"ffmpeg-cbr-16000-16k.mp3", 2.500},
    {"ffmpeg-cbr-16000-24k.mp3", 2.500}, {"ffmpeg-cbr-16000-32k.mp3", 2.500},
    {"ffmpeg-cbr-16000-40k.mp3", 2.500}, {"ffmpeg-cbr-16000-48k.mp3", 2.500},
    {"ffmpeg-cbr-22050-8k.mp3", 2.500},  {"ffmpeg-cbr-22050-16k.mp3", 2.500},
    {"ffmpeg-cbr-22050-24k.mp3", 2.500}, {"ffmpeg-cbr-22050-32k.mp3", 2.500},
    {"ffmpeg-cbr-22050-40k.mp3", 2.500}, {"ffmpeg-cbr-22050-48k.mp3", 2.500},
    {"ffmpeg-cbr-24000-8k.mp3", 2.500},  {"ffmpeg-cbr-24000-16k.mp3", 2.500},
    {"ffmpeg-cbr-24000-24k.mp3", 2.500}, {"ffmpeg-cbr-24000-32k.mp3", 2.500},
    {"ffmpeg-cbr-24000-40k.mp3", 2.500}, {"ffmpeg-cbr-24000-48k.mp3", 2.500},
    {"ffmpeg-cbr-44100-32k.mp3", 2.500}, {"ffmpeg-cbr-44100-40k.mp3", 2.500},
    {"ffmpeg-cbr-44100-48k.mp3", 2.500}, {"ffmpeg-cbr-48000-32k.mp3", 2.500},
    {"ffmpeg-cbr-48000-40k.mp3", 2.500}, {"ffmpeg-cbr-48000-48k.mp3", 2.500},
    {"lame-free-22050-44k.mp3", 2.5},    {"lame-free-44100-100k.mp3", 2.5},
};

void PrintTo(const EncodedCase& c, std::ostream* out) {
    *out << c.file;
}

std::string EncodedPath(const std::string& file) {
    return std::string(MP3SKELNO_ENCODED_DIR) + "/" + file;
}

class EncodedFiles : public testing::TestWithParam<EncodedCase> {};

TEST_P(EncodedFiles, ShowTheDecodedLengthWithinASecond) {
    const EncodedCase& c = GetParam();
    const TTrackFile file = ReadTrackFile(EncodedPath(c.file), TTrackParts::kTagsAndLength);
    ASSERT_FALSE(file.Error);
    EXPECT_GE(file.Audio.FirstFrame, 0);
    EXPECT_NE(file.Audio.LengthSource, TLengthSource::kNone);
    EXPECT_NEAR(file.Audio.Duration / 1000.0, c.decoded_seconds, 1.0);
    EXPECT_EQ(TrackLengthText(EncodedPath(c.file)), FormatTrackLength(file.Audio.Duration));
}

INSTANTIATE_TEST_SUITE_P(Encoded, EncodedFiles, testing::ValuesIn(kEncodedCases),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             name.resize(name.size() - 4);
                             for (char& c : name) {
                                 c = c == '-' ? '_' : c;
                             }
                             return name;
                         });

Bytes ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The reads a file's reader makes for its length: the tail, the head, then what the frame
// search and the estimate ask for.
struct LengthRead {
    TAudioInfo info;
    std::int64_t bytes_read = 0;
};

LengthRead ReadLength(const Bytes& file) {
    test::CountingSource source(file);
    TCachedSource cache(source, 10240);
    cache.Load(std::ssize(file) - kTailReadSize, kTailReadSize);
    cache.Load(0, 10240);
    const TId3v2Tags tags = ReadId3v2Tags(cache, true, kMaxStackedId3v2Tags);
    LengthRead result;
    result.info.ReadFromSource(cache, tags.End);
    result.bytes_read = source.bytes_read();
    return result;
}

// Audio behind more junk than the first search window holds is still found, up to a reach of
// 1 MiB past the tags, and gives the same length as without the junk.
TEST(EncodedFiles, AudioBehindJunkPastTheSearchWindow) {
    const Bytes audio = ReadWhole(std::string(MP3SKELNO_DEMO_DIR) + "/01 Sine 440.mp3");
    ASSERT_FALSE(audio.empty());
    Bytes broken_tag = test::Id3v2Builder(3).Padding(12000).Build();
    broken_tag[6] = 0x80;  // a size byte with its top bit set: junk, not a tag
    const std::string noise = test::NoiseBytes(600 * 1024);
    Bytes tagged = test::Id3v2Builder(3).Text("TIT2", "Title").Padding(100 * 1024).Build();
    tagged.resize(tagged.size() + 1000 * 1024);  // zeros a tagger left outside its tag
    const struct {
        const char* name;
        Bytes prefix;
    } cases[] = {
        {"12 KB of zeros", Bytes(12 * 1024, 0)},
        {"a broken 12 KB tag", broken_tag},
        {"600 KB of noise", Bytes(noise.begin(), noise.end())},
        // Past 1 MiB from the start: the reach counts from behind the tag.
        {"1000 KB of zeros behind a tag", tagged},
    };
    for (const auto& c : cases) {
        Bytes file = c.prefix;
        file.insert(file.end(), audio.begin(), audio.end());
        const TAudioInfo info = ReadLength(file).info;
        EXPECT_EQ(info.FirstFrame, std::ssize(c.prefix)) << c.name;
        EXPECT_EQ(info.LengthSource, TLengthSource::kInfo) << c.name;
        EXPECT_EQ(FormatTrackLength(info.Duration), "0:04") << c.name;
        EXPECT_EQ(ReadTrackBytes(file, "x.mp3", TTrackParts::kTagsAndLength).Audio.Duration,
                  info.Duration)
            << c.name;
    }

    // Past the reach, nothing is looked for.
    Bytes far(TAudioInfo::kFrameSearchReach, 0);
    far.insert(far.end(), audio.begin(), audio.end());
    EXPECT_EQ(ReadLength(far).info.FirstFrame, -1);
}

// A file with no audio at all costs the reach and no more: the head, the tail and 1 MiB.
TEST(EncodedFiles, NoAudioReadsAtMostTheReach) {
    Bytes text;
    const std::string line = "Not a sound in here, only words.\n";
    while (text.size() < 3 * 1024 * 1024) {
        text.insert(text.end(), line.begin(), line.end());
    }
    const LengthRead read = ReadLength(text);
    EXPECT_EQ(read.info.FirstFrame, -1);
    EXPECT_EQ(read.info.Duration, 0);
    EXPECT_LE(read.bytes_read, TAudioInfo::kFrameSearchReach + 10240 + kTailReadSize);
}

}  // namespace
}  // namespace mp3skelno
