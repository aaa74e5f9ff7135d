#include "metadata/track_record.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "scratch_dir.h"
#include "tag_builder.h"
#include "test_files.h"

namespace mp3skelno {
namespace {

using test::Bytes;
using test::Id3v2Builder;

struct Fields {
    std::string title, artist, album, year, comment;
};

struct MergeCase {
    const char* name;
    std::optional<Bytes> id3v2;
    std::optional<Bytes> id3v1;
    Fields expected;
};

const std::string kLong = "A title that is much longer than thirty bytes";

const std::vector<MergeCase> kMergeCases = {
    {"NoTags", std::nullopt, std::nullopt, {"song", "Unknown", "Unknown", "", ""}},
    {"OnlyId3v1InWindows1251",
     std::nullopt,
     test::Id3v1Block("\xCA\xE8\xED\xEE", "Band", "", "1988", "c"),
     {"Кино", "Band", "", "1988", "c"}},
    {"OnlyId3v2",
     Id3v2Builder(3).Text("TIT2", "Кино", 1).Text("TPE1", "Группа", 1).Build(),
     std::nullopt,
     // A field the tag lacks takes the default of a file without an ID3v1 tag.
     {"Кино", "Группа", "Unknown", "", ""}},
    {"Id3v2WinsAndId3v1FillsTheGaps",
     Id3v2Builder(4).Text("TIT2", kLong).Text("TALB", "").Comment("", "v2 comment").Build(),
     test::Id3v1Block("v1 title", "v1 artist", "v1 album", "2001", "v1 comment"),
     {kLong, "v1 artist", "v1 album", "2001", "v2 comment"}},
    {"EmptyId3v1PerformerStaysEmpty",
     Id3v2Builder(3).Text("TIT2", "t").Build(),
     test::Id3v1Block("x", "", "alb"),
     {"t", "", "alb", "", ""}},
};

class MergeTable : public testing::TestWithParam<MergeCase> {};

TEST_P(MergeTable, TakesEachFieldFromTheBestSource) {
    const MergeCase& c = GetParam();
    test::ScratchDir dir;
    Bytes file = c.id3v2.value_or(Bytes());
    const Bytes audio = test::MpegFrame();
    file.insert(file.end(), audio.begin(), audio.end());
    if (c.id3v1) {
        file.insert(file.end(), c.id3v1->begin(), c.id3v1->end());
    }
    const std::string path = dir / "song.mp3";
    test::WriteFile(path, file);

    TTrackRecord record;
    ASSERT_TRUE(ReadTrackRecord(record, path));
    EXPECT_EQ(record.Title, c.expected.title);
    EXPECT_EQ(record.Artist, c.expected.artist);
    EXPECT_EQ(record.Album, c.expected.album);
    EXPECT_EQ(record.Year, c.expected.year);
    EXPECT_EQ(record.Comment, c.expected.comment);
    EXPECT_EQ(record.FileName(), path);
    EXPECT_EQ(record.HasId3v1, c.id3v1.has_value());

    // The ID3v1 record inside is exactly what ReadMP3Tag gives.
    TMP3Tag id3v1;
    EXPECT_EQ(ReadMP3Tag(id3v1, path), c.id3v1.has_value());
    EXPECT_EQ(record.Tag, id3v1);
}

INSTANTIATE_TEST_SUITE_P(TrackRecord, MergeTable, testing::ValuesIn(kMergeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TrackRecord, MissingFilesLeaveTheRecordAlone) {
    test::ScratchDir dir;
    TTrackRecord record;
    record.Title = "kept";
    EXPECT_FALSE(ReadTrackRecord(record, dir / "gone.mp3"));
    EXPECT_FALSE(ReadTrackRecord(record, dir.path()));
    EXPECT_EQ(record.Title, "kept");
}

TEST(TrackFile, OneOpenGivesTagsAndLength) {
    test::ScratchDir dir;
    // A 200 KB cover in front; the length comes from the frames behind it.
    Bytes file = Id3v2Builder(4).Text("TIT2", kLong).Binary("APIC", 200'000).Padding(500).Build();
    const auto first_frame = std::ssize(file);
    for (int i = 0; i < 3; ++i) {
        const Bytes frame = test::MpegFrame();
        file.insert(file.end(), frame.begin(), frame.end());
    }
    const std::string path = dir / "cover.mp3";
    test::WriteFile(path, file);

    const TTrackFile read = ReadTrackFile(path, TTrackParts::kTagsAndLength);
    EXPECT_FALSE(read.Error);
    ASSERT_TRUE(read.Id3v2.has_value());
    EXPECT_EQ(read.Id3v2->Title, kLong);
    EXPECT_EQ(read.Audio.FirstFrame, first_frame);
    EXPECT_EQ(read.Audio.LengthSource, TLengthSource::kCbr);

    const TTrackFile tags_only = ReadTrackFile(path, TTrackParts::kTags);
    EXPECT_EQ(tags_only.Audio.FirstFrame, -1);  // the frames are not searched
    EXPECT_EQ(tags_only.Id3v2, read.Id3v2);
}

TEST(TrackFile, OpenErrorsAreReportedNotThrown) {
    test::ScratchDir dir;
    const TTrackFile missing = ReadTrackFile(dir / "gone.mp3", TTrackParts::kTagsAndLength);
    EXPECT_EQ(missing.Status, TFileHandle::OpenStatus::kNoSuchFile);
    EXPECT_EQ(missing.Error,
              (TFileError{TFileError::Kind::kOpen, dir / "gone.mp3", "No such file or directory"}));
    const TTrackFile folder = ReadTrackFile(dir.path(), TTrackParts::kTags);
    EXPECT_EQ(folder.Error, (TFileError{TFileError::Kind::kOpen, dir.path(), "Is a directory"}));
}

}  // namespace
}  // namespace mp3skelno
