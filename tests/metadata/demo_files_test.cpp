// The whole path over files made by real encoders (demo/make-demo): tag, first frame, length.
#include <gtest/gtest.h>

#include <string>

#include "metadata/audio_info.h"
#include "metadata/mp3_tag.h"
#include "metadata/tag_text.h"

namespace mp3skelno {
namespace {

struct DemoCase {
    const char* file;
    bool has_tag;
    const char* title;  // by the display rule
    const char* artist;
    std::int64_t first_frame;
    bool vbr;
    const char* length;
};

const DemoCase kDemoCases[] = {
    // lame CBR with an "Info" header, which is not a VBR marker.
    {"01 Sine 440.mp3", true, "Sine 440", "Skelno Test Tones", 0, false, "0:04"},
    // An ID3v2 tag in front (UTF-16 texts) and a Windows-1251 ID3v1 tag at the end.
    {"02 Kino.mp3", true, "Кино", "Группа", 185, true, "0:06"},
    // MPEG-2 layer III VBR: 576 samples a frame (1152 would double the length).
    {"03 Low rate.mp3", true, "Low rate", "Skelno Test Tones", 0, true, "0:05"},
    // twolame layer II without a tag: the file-name defaults.
    {"04 Layer II.mp3", false, "04 Layer II", "Unknown", 0, false, "0:04"},
};

void PrintTo(const DemoCase& c, std::ostream* out) {
    *out << c.file;
}

class DemoFiles : public testing::TestWithParam<DemoCase> {};

TEST_P(DemoFiles, ReadTagAndLength) {
    const DemoCase& c = GetParam();
    const std::string path = std::string(MP3SKELNO_DEMO_DIR) + "/" + c.file;
    TMP3Tag tag;
    EXPECT_EQ(ReadMP3Tag(tag, path), c.has_tag);
    EXPECT_EQ(DecodeTagText(tag.Title), c.title);
    EXPECT_EQ(DecodeTagText(tag.Artist), c.artist);
    TAudioInfo info;
    info.ReadFromFile(path);
    EXPECT_EQ(info.FirstFrame, c.first_frame);
    EXPECT_TRUE(info.Header.Valid);
    EXPECT_EQ(info.IsVBR, c.vbr);
    EXPECT_EQ(TrackLengthText(path), c.length);
}

INSTANTIATE_TEST_SUITE_P(Demo, DemoFiles, testing::ValuesIn(kDemoCases), [](const auto& info) {
    return std::string(info.param.file).substr(0, 2);
});

}  // namespace
}  // namespace mp3skelno
