// The whole path over files made by real encoders and taggers (demo/make-demo): tags, first
// frame, length.
#include <gtest/gtest.h>

#include <string>

#include "metadata/audio_info.h"
#include "metadata/mp3_tag.h"
#include "metadata/track_file.h"
#include "metadata/track_record.h"

namespace mp3skelno {
namespace {

struct DemoCase {
    const char* file;
    bool has_id3v1;
    const char* id3v2_version;  // "" without an ID3v2 tag
    const char* title;          // merged, as every view shows them
    const char* artist;
    const char* album;
    std::int64_t first_frame;
    TLengthSource length_source;
    const char* length;
};

const DemoCase kDemoCases[] = {
    // lame CBR with an "Info" header, which is not a VBR marker but counts the frames.
    {"01 Sine 440.mp3", true, "", "Sine 440", "Skelno Test Tones", "Demo Tones", 0,
     TLengthSource::kInfo, "0:04"},
    // An ID3v2 tag in front (UTF-16 texts) and a Windows-1251 ID3v1 tag at the end.
    {"02 Kino.mp3", true, "2.3", "Кино", "Группа", "Демо", 185, TLengthSource::kXing, "0:06"},
    // MPEG-2 layer III VBR: 576 samples a frame (1152 would double the length).
    {"03 Low rate.mp3", true, "", "Low rate", "Skelno Test Tones", "Demo Tones", 0,
     TLengthSource::kXing, "0:05"},
    // twolame layer II without a tag: the file-name defaults.
    {"04 Layer II.mp3", false, "", "04 Layer II", "Unknown", "Unknown", 0, TLengthSource::kCbr,
     "0:04"},
    // Only an ID3v2.3 tag in UTF-16 (eyeD3): once listed under its file name.
    {"05 UTF-16 Cyrillic.mp3", false, "2.3", "Песня без слов", "Тестовый ансамбль", "Демо-записи",
     421, TLengthSource::kInfo, "0:03"},
    // ID3v2.4 in UTF-8 with a 200 KB cover in front of the audio and a title past 30 bytes.
    {"06 Long title and cover.mp3", false, "2.4", "Très longue chanson d’été — version intégrale",
     "Skelno Test Tones", "Demo Tones", 204492, TLengthSource::kInfo, "0:03"},
    {"07 ID3v2.2.mp3", false, "2.2", "Zwölf Töne, Takt 2.2", "Skelno Test Tones", "Demo Tones", 882,
     TLengthSource::kInfo, "0:03"},
    // Both tags, differing: ID3v2 wins where it has a text, ID3v1 fills in the album.
    {"08 Two tags differ.mp3", true, "2.3", "Two Tags: the ID3v2 title", "ID3v2 Performer",
     "ID3v1 Album", 1108, TLengthSource::kInfo, "0:03"},
    // ID3v1 tags in the code pages of other systems' taggers, each told by its letters.
    {"09 KOI8-R.mp3", true, "", "Скованные одной цепью", "Наутилус Помпилиус", "Разлука", 0,
     TLengthSource::kInfo, "0:02"},
    {"10 CP866.mp3", true, "", "Звезда по имени Солнце", "Кино", "Звезда по имени Солнце", 0,
     TLengthSource::kInfo, "0:02"},
    {"11 Latin-1.mp3", true, "", "Déjà vu à Paris", "Françoise Hardy", "Mon amie la rose", 0,
     TLengthSource::kInfo, "0:02"},
};

void PrintTo(const DemoCase& c, std::ostream* out) {
    *out << c.file;
}

class DemoFiles : public testing::TestWithParam<DemoCase> {};

TEST_P(DemoFiles, ReadTagsAndLength) {
    const DemoCase& c = GetParam();
    const std::string path = std::string(MP3SKELNO_DEMO_DIR) + "/" + c.file;
    const TTrackFile file = ReadTrackFile(path, TTrackParts::kTagsAndLength);
    EXPECT_FALSE(file.Error);
    EXPECT_EQ(file.HasId3v1, c.has_id3v1);
    EXPECT_EQ(file.Id3v2 ? file.Id3v2->VersionText() : "", c.id3v2_version);
    const TTrackRecord record = MergeTrackRecord(file);
    EXPECT_EQ(record.Title, c.title);
    EXPECT_EQ(record.Artist, c.artist);
    EXPECT_EQ(record.Album, c.album);
    EXPECT_EQ(file.Audio.FirstFrame, c.first_frame);
    EXPECT_TRUE(file.Audio.Header.Valid);
    EXPECT_EQ(file.Audio.LengthSource, c.length_source);
    EXPECT_EQ(FormatTrackLength(file.Audio.Duration), c.length);

    // The panel's own reader and the ID3v1 reader agree with the one-open reader.
    EXPECT_EQ(TrackLengthText(path), c.length);
    TMP3Tag tag;
    EXPECT_EQ(ReadMP3Tag(tag, path), c.has_id3v1);
    EXPECT_EQ(tag, record.Tag);
}

INSTANTIATE_TEST_SUITE_P(Demo, DemoFiles, testing::ValuesIn(kDemoCases), [](const auto& info) {
    return std::string(info.param.file).substr(0, 2);
});

}  // namespace
}  // namespace mp3skelno
