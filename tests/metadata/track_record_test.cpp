/*
 * Checks how ID3v2 and ID3v1 tags merge into one track record, and how a single read returns tags
 * together with the audio length. The first table writes real files and reads them back by path,
 * which covers finding the tags as well as merging them. The second builds its tags in memory and
 * passes them through the parsers to MergeTrackRecord, so its rows need no disk. The remaining
 * tests cover rereading in another code page, failed opens, and reading with or without the search
 * for frames.
 */
#include "metadata/track_record.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "iconv_text.h"
#include "metadata/genre.h"
#include "metadata/id3v2_tag.h"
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

// An empty optional means the file has no such tag, which differs from a tag with an empty field:
// without ID3v1 a missing performer becomes Unknown, while a blank one in an ID3v1 block stays
// blank.
struct MergeCase {
    const char* name;
    std::optional<Bytes> id3v2;
    std::optional<Bytes> id3v1;
    Fields expected;
};

// At 45 bytes it cannot fit the 30-byte ID3v1 title, so the whole string can only have come from
// ID3v2. It must stay above kMergeCases, which copies it during static initialisation.
const std::string kLong = "A title that is much longer than thirty bytes";

// The expected title "song" comes from the name song.mp3 that the test gives its file. An empty
// TALB counts as a gap, so the album is taken from ID3v1.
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
    // The order matters: ID3v2 goes in front, then one audio frame, then ID3v1, which has to be
    // the last block of the file to be found.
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
    // This holds without an ID3v1 tag too: ReadMP3Tag then returns false, yet the tag it leaves
    // must equal the one in the record.
    EXPECT_EQ(record.Tag, id3v1);
}

// The row's name ends the test's name, so names must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(TrackRecord, MergeTable, testing::ValuesIn(kMergeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The record of tags held in memory, as ReadTrackRecord would merge them from a file.
TTrackRecord Merged(const std::optional<Bytes>& id3v2, const std::optional<Bytes>& id3v1) {
    // Stays empty when no ID3v2 bytes are given, so the merge can tell an absent tag from one with
    // empty texts.
    std::optional<TId3v2Text> v2;
    if (id3v2) {
        Bytes bytes = *id3v2;
        bytes.resize(bytes.size() + 64, 0x55);  // audio-like bytes after the tag
        test::CountingSource source(std::move(bytes));
        v2 = ReadId3v2Tags(source, true).First;
    }
    TMP3Tag tag;
    // Defaults go in first, because ParseTagBlock runs only when a block is given and the merge
    // takes the tag either way. The span has a fixed extent, so a given block must hold at least
    // kTagBlockSize bytes.
    SetTagDefaults(tag, "/music/song.mp3");
    const bool has_id3v1 = id3v1 && ParseTagBlock(std::span<const std::uint8_t, kTagBlockSize>(
                                                      id3v1->data(), kTagBlockSize),
                                                  tag);
    return MergeTrackRecord(tag, has_id3v1, v2);
}

// The initial values mean that nothing is known, so a row expecting {} says that its tags yield no
// album facts at all.
struct AlbumFacts {
    std::string album_artist{}, genre{}, disc_title{};
    int disc = 0, discs = 0, tracks = 0;
    bool compilation = false;
    friend bool operator==(const AlbumFacts&, const AlbumFacts&) = default;
};

// GoogleTest prints a mismatch through this operator instead of dumping raw bytes. The first row
// reads {Various|Rock||2/3 tracks 12 compilation}.
std::ostream& operator<<(std::ostream& out, const AlbumFacts& f) {
    return out << '{' << f.album_artist << '|' << f.genre << '|' << f.disc_title << '|' << f.disc
               << '/' << f.discs << " tracks " << f.tracks
               << (f.compilation ? " compilation}" : "}");
}

struct AlbumCase {
    const char* name;
    std::optional<Bytes> id3v2;
    std::optional<Bytes> id3v1;
    AlbumFacts expected;
};

// The texts are fixed because AlbumFacts does not hold them; only the genre byte varies.
Bytes V1WithGenre(std::uint8_t genre) {
    return test::Id3v1Block("t", "a", "b", "", "", 0, genre);
}

// TPOS "2/3" gives disc 2 of 3, while TRCK "5/12" gives only the total, 12. For the genre,
// "(17)Hard" yields the text after the reference, and "(255)" names nothing, so the ID3v1 byte
// decides. A total of 65536 is dropped, as are zeros, blanks and non-digits. Values with an inner
// NUL pass their length, 7 for "2/4", NUL, "3/4", and their literals are split before a digit,
// since \0 followed by 3 would be read as one octal escape.
const std::vector<AlbumCase> kAlbumCases = {
    {"Version22Frames",
     Id3v2Builder(2)
         .Text("TP2", "Various", 0)
         .Text("TPA", "2/3", 0)
         .Text("TRK", "5/12", 0)
         .Text("TCO", "(17)", 0)
         .Text("TCP", "1", 0)
         .Build(),
     std::nullopt,
     {"Various", "Rock", "", 2, 3, 12, true}},
    {"Version23FramesAndItsDiscTitle",
     Id3v2Builder(3)
         .Text("TPE2", "Сборник", 1)
         .Text("TPOS", " 1 / 2 ", 0)
         .Text("TCON", "(17)Hard", 0)
         .Text("TSST", "Первый диск", 1)
         .Text("TCMP", "1", 0)
         .Build(),
     std::nullopt,
     {"Сборник", "Hard", "Первый диск", 1, 2, 0, true}},
    {"Version24Utf8TakesTheFirstOfSeveralValues",
     Id3v2Builder(4)
         .Text("TPE2", "Артист")
         .Text("TPOS", std::string("2/4\0"
                                   "3/4",
                                   7))
         .Text("TRCK", std::string("3/10\0"
                                   "4/10",
                                   9))
         .Text("TCON", std::string("13\0Rock", 7))
         .Text("TSST", "Диск")
         .Build(),
     std::nullopt,
     {"Артист", "Pop", "Диск", 2, 4, 10, false}},
    {"Utf16NumbersMarkAndGenre",
     Id3v2Builder(3)
         .Text("TPOS", "3/4", 1)
         .Text("TRCK",
               std::string("\0"
                           "5/9",
                           4),
               1)  // an empty value before the first
         .Text("TCMP", "1", 2)
         .Text("TCON", "(13)", 2)
         .Build(),
     std::nullopt,
     {"", "Pop", "", 3, 4, 9, true}},
    {"Id3v1GenreByteWithoutContentType",
     Id3v2Builder(3).Text("TIT2", "t").Build(),
     V1WithGenre(8),
     {"", "Jazz", "", 0, 0, 0, false}},
    {"ContentTypeWinsOverTheGenreByte",
     Id3v2Builder(3).Text("TCON", "Шансон", 1).Build(),
     V1WithGenre(8),
     {"", "Шансон", "", 0, 0, 0, false}},
    {"ContentTypeNamingNothingFallsBack",
     Id3v2Builder(4).Text("TCON", "(255)").Build(),
     V1WithGenre(191),
     {"", "Psybient", "", 0, 0, 0, false}},
    {"OnlyId3v1", std::nullopt, V1WithGenre(13), {"", "Pop", "", 0, 0, 0, false}},
    {"Id3v1WithoutGenre", std::nullopt, V1WithGenre(kNoGenre), {}},
    {"NoTags", std::nullopt, std::nullopt, {}},
    {"CountWithoutNumberAndNumberWithoutCount",
     Id3v2Builder(3).Text("TPOS", "/2", 0).Text("TRCK", "7/", 0).Build(),
     std::nullopt,
     {"", "", "", 0, 2, 0, false}},
    {"JunkNumbersAreDropped",
     Id3v2Builder(3)
         .Text("TPOS", "x/99999999999999999999", 0)
         .Text("TRCK", "1/65536", 0)
         .Text("TCMP", "0", 0)
         .Build(),
     std::nullopt,
     {}},
    {"ZeroAndBlanksAreNoNumber",
     Id3v2Builder(4).Text("TPOS", "0/ ").Text("TCMP", "yes").Build(),
     std::nullopt,
     {}},
    {"AnEmptyFrameLeavesTheNextOne",
     Id3v2Builder(3).Text("TPOS", "", 0).Text("TPOS", "3/3", 0).Build(),
     std::nullopt,
     {"", "", "", 3, 3, 0, false}},
};

class AlbumTable : public testing::TestWithParam<AlbumCase> {};

TEST_P(AlbumTable, ReadsWhatMakesTheAlbum) {
    const AlbumCase& c = GetParam();
    const TTrackRecord record = Merged(c.id3v2, c.id3v1);
    // One comparison of the whole struct shows every album field in a failure, not just the first
    // that differs.
    EXPECT_EQ((AlbumFacts{record.AlbumArtist, record.Genre, record.DiscTitle, record.Disc,
                          record.Discs, record.Tracks, record.Compilation}),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(TrackRecord, AlbumTable, testing::ValuesIn(kAlbumCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One tool wrote all of a file's texts: an album performer too short to judge alone ("ЯША" in
// Windows-1251, taken alone, is read in another page) is read in the page of the others, and a
// page chosen for its folder reads it again with them.
TEST(TrackRecord, AlbumPerformerIsReadInTheFilesCodePage) {
    const auto cp1251 = [](std::string_view text) {
        return test::ConvertWithIconv(text, "UTF-8", "WINDOWS-1251").value();
    };
    // Encoding 0 declares Latin-1 but the bytes are Windows-1251, so the page has to be judged
    // from the texts. The long title and performer settle it for the short TPE2 and TSST.
    const Bytes tag = Id3v2Builder(3)
                          .Text("TIT2", cp1251("Песня о друге"), 0)
                          .Text("TPE1", cp1251("Группа крови"), 0)
                          .Text("TPE2", cp1251("ЯША"), 0)
                          .Text("TSST", cp1251("ЯЮ"), 0)
                          .Build();
    TTrackRecord record = Merged(tag, std::nullopt);
    EXPECT_EQ(record.AlbumArtist, "ЯША");
    EXPECT_EQ(record.DiscTitle, "ЯЮ");
    EXPECT_EQ(record.Encoding, TCodePage::kWindows1251);

    ReadAgainInCodePage(record, TCodePage::kKoi8R);
    // Builds the expected misreading: the text goes back to its Windows-1251 bytes, which are then
    // decoded as KOI8-R. "ЯША" is DF D8 C0, which reads as "ъью". The second reading must
    // therefore work from the tag's bytes, not from the text already decoded.
    const auto koi8 = [&cp1251](std::string_view text) {
        return test::ConvertWithIconv(cp1251(text), "KOI8-R", "UTF-8").value();
    };
    EXPECT_EQ(record.AlbumArtist, koi8("ЯША"));
    EXPECT_EQ(record.DiscTitle, koi8("ЯЮ"));
    EXPECT_EQ(record.Title, koi8("Песня о друге"));
}

TEST(TrackRecord, MissingFilesLeaveTheRecordAlone) {
    test::ScratchDir dir;
    TTrackRecord record;
    // Set before both failing calls, the missing file and the folder, so the one check at the end
    // proves that neither touched the record.
    record.Title = "kept";
    EXPECT_FALSE(ReadTrackRecord(record, dir / "gone.mp3"));
    EXPECT_FALSE(ReadTrackRecord(record, dir.path()));
    EXPECT_EQ(record.Title, "kept");
}

TEST(TrackFile, OneOpenGivesTagsAndLength) {
    test::ScratchDir dir;
    // A 200 KB cover in front; the length comes from the frames behind it.
    Bytes file = Id3v2Builder(4).Text("TIT2", kLong).Binary("APIC", 200'000).Padding(500).Build();
    // Taken before the frames are appended, so it is the offset just past the tag, cover and
    // padding included, where the first frame begins.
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
    // The three frames are identical, so the length is worked out from a constant bit rate.
    EXPECT_EQ(read.Audio.LengthSource, TLengthSource::kCbr);

    const TTrackFile tags_only = ReadTrackFile(path, TTrackParts::kTags);
    EXPECT_EQ(tags_only.Audio.FirstFrame, -1);  // the frames are not searched
    // Skipping the frame search must not change what is read from the tag.
    EXPECT_EQ(tags_only.Id3v2, read.Id3v2);
}

TEST(TrackFile, OpenErrorsAreReportedNotThrown) {
    test::ScratchDir dir;
    const TTrackFile missing = ReadTrackFile(dir / "gone.mp3", TTrackParts::kTagsAndLength);
    EXPECT_EQ(missing.Status, TFileHandle::OpenStatus::kNoSuchFile);
    // The error carries the kind, the path as given and the system's message, so a caller can
    // report it without looking at errno.
    EXPECT_EQ(missing.Error,
              (TFileError{TFileError::Kind::kOpen, dir / "gone.mp3", "No such file or directory"}));
    // A folder exists, yet it counts as a failure to open, with its own message.
    const TTrackFile folder = ReadTrackFile(dir.path(), TTrackParts::kTags);
    EXPECT_EQ(folder.Error, (TFileError{TFileError::Kind::kOpen, dir.path(), "Is a directory"}));
}

}  // namespace
}  // namespace mp3skelno
