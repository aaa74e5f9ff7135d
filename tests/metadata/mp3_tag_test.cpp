/*
 * Checks how the 128-byte ID3v1 block at the end of a file becomes a TMP3Tag, from trimming and
 * field widths up to ReadMP3Tag on real files in a scratch directory. Three outcomes are kept
 * apart: a tag gives true and its fields, a file without a readable tag gives false and defaults
 * made from its name, and a path that is no regular file gives false and leaves the record alone.
 * Starting from Sentinel makes the last two distinguishable.
 */
#include "metadata/mp3_tag.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "scratch_dir.h"
#include "test_files.h"

namespace mp3skelno {
namespace {

using namespace std::string_literals;
using test::Bytes;
using test::Id3v1Block;
using test::ScratchDir;
using test::WriteFile;

// Some audio bytes and then the tag block, as a file holds them.
Bytes WithTag(const Bytes& block) {
    // The block always begins at offset 300, which LowerCaseMarker relies on.
    Bytes file(300, 0x55);
    test::Put(file, file.size(), block);
    return file;
}

// A record that looks used. Its values differ from the file-name defaults, so a test can tell a
// record that was reset from one that was not touched.
TMP3Tag Sentinel() {
    TMP3Tag tag;
    tag.FileName = "previous";
    tag.Title = "previous title";
    tag.Artist = "previous artist";
    tag.Track = 7;
    tag.Genre = 3;
    return tag;
}

TEST(TrimTagText, RemovesOnlyTheTrailingRunOfNulAndSpace) {
    // The s suffix keeps the embedded NULs; a plain literal would end at the first one.
    EXPECT_EQ(TrimTagText("AB\0\0CD\0\0\0"s), "AB\0\0CD"s);
    EXPECT_EQ(TrimTagText("A B \0 \0"s), "A B");
    EXPECT_EQ(TrimTagText("   "), "");
    EXPECT_EQ(TrimTagText("\0\0"s), "");
    EXPECT_EQ(TrimTagText(" lead"), " lead");
}

TEST(ShortString, CutsOnAssignmentAndKeepsBytes) {
    ShortString<4> year("199912");
    EXPECT_EQ(year, "1999");
    ShortString<30> text("A\0B\xFF"s);
    EXPECT_EQ(text.view(), "A\0B\xFF"s);
}

TEST(ParseTagBlock, CopiesFieldsTrimmedAndCut) {
    Bytes block = Id3v1Block("Title", "", "Album", "1988", "", 5, 17);
    // An ID3v1.0 comment fills all 30 bytes, so its 30th byte is the track byte.
    const std::string comment30 = "123456789012345678901234567890";
    // The comment starts at 97, after the marker (3), title, performer and album (30 each) and
    // year (4). Thirty bytes fill 97 to 126, and 127 stays the genre.
    std::copy(comment30.begin(), comment30.end(), block.begin() + 97);
    std::fill(block.begin() + 33, block.begin() + 63, ' ');  // an all-space performer
    // "Title" takes bytes 3 to 7, so these are the next three. The X keeps the two NULs from being
    // trailing, and trimming must leave them.
    block[3 + 5] = 0;                                        // embedded NULs stay
    block[3 + 6] = 0;
    block[3 + 7] = 'X';
    TMP3Tag tag;
    // The span carries its length of 128 in its type, so a shorter block cannot be passed without
    // a conversion like this one.
    ASSERT_TRUE(ParseTagBlock(std::span<const std::uint8_t, 128>(block.data(), 128), tag));
    EXPECT_EQ(tag.Title.view(), "Title\0\0X"s);
    EXPECT_EQ(tag.Artist, "");
    EXPECT_EQ(tag.Album, "Album");
    EXPECT_EQ(tag.Year, "1988");
    EXPECT_EQ(tag.Comment, "12345678901234567890123456789");
    // The 30th comment character is '0', so the track becomes 48 and the comment keeps 29
    // characters.
    EXPECT_EQ(tag.Track, '0');
    EXPECT_EQ(tag.Genre, 17);
}

TEST(ReadMP3Tag, ReadsAnId3v11TagByteForByte) {
    ScratchDir dir;
    const std::string path = dir / "song.mp3";
    WriteFile(path, WithTag(Id3v1Block("\xCA\xE8\xED\xEE", "Artist", "Album", "2001",
                                       "v1.1 comment", 3, 12)));
    TMP3Tag tag;
    ASSERT_TRUE(ReadMP3Tag(tag, path));
    EXPECT_EQ(tag.FileName, path);
    // The bytes come back as stored, not turned into UTF-8; decoding is a separate step.
    EXPECT_EQ(tag.Title, "\xCA\xE8\xED\xEE");
    EXPECT_EQ(tag.Artist, "Artist");
    EXPECT_EQ(tag.Album, "Album");
    EXPECT_EQ(tag.Year, "2001");
    EXPECT_EQ(tag.Comment, "v1.1 comment");
    EXPECT_EQ(tag.Track, 3);
    EXPECT_EQ(tag.Genre, 12);
}

Bytes ShortTag() {
    Bytes block = Id3v1Block("T", "A", "B", "", "", 0, 0);
    block.pop_back();  // "TAG" at the start, but the file is one byte short of a block
    return block;
}

Bytes LowerCaseMarker() {
    Bytes file = WithTag(Id3v1Block("T", "A", "B", "", "", 1, 1));
    // The block is complete and in the right place, so the case of the marker is the sole reason
    // to refuse it.
    file[300] = 't';
    file[301] = 'a';
    file[302] = 'g';
    return file;
}

struct DefaultsCase {
    const char* name;
    std::string file_name;
    Bytes content;
    std::string title;
};

// Each file gets the file-name defaults and false: the record starts fresh, whatever it held.
const DefaultsCase kDefaultsCases[] = {
    {"no_tag", "Plain Song.mp3", Bytes(1000, 0x55), "Plain Song"},
    {"shorter_than_128", "short.mp3", ShortTag(), "short"},
    {"empty_file", "empty.mp3", {}, "empty"},
    {"lower_case_marker", "lower.mp3", LowerCaseMarker(), "lower"},
    {"last_extension_only", "a.b.mp3", {}, "a.b"},
    {"no_extension", "README", {}, "README"},
    {"dot_only_name", ".mp3", {}, ""},
    {"long_name_cut",
     "123456789012345678901234567890123.mp3",
     {},
     "123456789012345678901234567890"},
    // "a" and 16 two-byte letters: byte 30 is the middle of the 15th letter, which goes whole.
    {"utf8_name_cut_at_character", "aАБВГДЕЖЗИЙКЛМНОП.mp3", {}, "aАБВГДЕЖЗИЙКЛМН"},
    {"cp1251_name_cut_at_byte",
     "\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF"
     "\xD0\xD1\xD2\xD3\xD4\xD5\xD6\xD7\xD8\xD9\xDA\xDB\xDC\xDD\xDE\xDF.mp3",
     {},
     "\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF"
     "\xD0\xD1\xD2\xD3\xD4\xD5\xD6\xD7\xD8\xD9\xDA\xDB\xDC\xDD"},
};

// GoogleTest finds this by its name and type and prints the case's name in messages instead of a
// dump of the struct.
void PrintTo(const DefaultsCase& c, std::ostream* out) {
    *out << c.name;
}

class DefaultsTable : public testing::TestWithParam<DefaultsCase> {};

TEST_P(DefaultsTable, GivesFileNameDefaults) {
    const DefaultsCase& c = GetParam();
    ScratchDir dir;
    const std::string path = dir / c.file_name;
    WriteFile(path, c.content);
    // The old values must all be replaced: leaving "previous artist" or track 7 behind would fail
    // the checks below.
    TMP3Tag tag = Sentinel();
    EXPECT_FALSE(ReadMP3Tag(tag, path));
    EXPECT_EQ(tag.FileName, path);
    EXPECT_EQ(tag.Title.view(), c.title);
    EXPECT_EQ(tag.Artist, "Unknown");
    EXPECT_EQ(tag.Album, "Unknown");
    EXPECT_EQ(tag.Year, "");
    EXPECT_EQ(tag.Comment, "");
    EXPECT_EQ(tag.Track, 0);
    EXPECT_EQ(tag.Genre, 255);
}

INSTANTIATE_TEST_SUITE_P(ReadMP3Tag, DefaultsTable, testing::ValuesIn(kDefaultsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadMP3Tag, NoSuchFileLeavesTheRecordUntouched) {
    ScratchDir dir;
    ASSERT_EQ(::mkdir((dir / "folder.mp3").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((dir / "pipe.mp3").c_str(), 0644), 0);  // would block a plain open
    ASSERT_EQ(::symlink("nowhere", (dir / "dangling.mp3").c_str()), 0);
    for (const std::string name : {"missing.mp3", "folder.mp3", "pipe.mp3", "dangling.mp3"}) {
        TMP3Tag tag = Sentinel();
        EXPECT_FALSE(ReadMP3Tag(tag, dir / name)) << name;
        // The whole record is compared, so even FileName must not have been set to the path that
        // failed.
        EXPECT_EQ(tag, Sentinel()) << name;
    }
    TMP3Tag tag = Sentinel();
    EXPECT_FALSE(ReadMP3Tag(tag, ""));
    EXPECT_EQ(tag, Sentinel());
}

TEST(ReadMP3Tag, UnreadableFileGetsDefaults) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads a file without read permission";
    }
    ScratchDir dir;
    const std::string path = dir / "locked.mp3";
    WriteFile(path, WithTag(Id3v1Block("T", "A", "B", "", "", 1, 1)));
    // The permissions go after the file is written. It holds a full tag, so a title of "T" would
    // show that it was read; unlike a missing file, a locked one does reset the record.
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    TMP3Tag tag = Sentinel();
    EXPECT_FALSE(ReadMP3Tag(tag, path));
    EXPECT_EQ(tag.Title, "locked");
    EXPECT_EQ(tag.Artist, "Unknown");
}

TEST(ReadMP3Tag, ReadsTheTagAtTheEndOfAFileOver2GiB) {
    ScratchDir dir;
    const std::string path = dir / "huge.mp3";
    // The sparse file puts the tag about 5 GiB in without filling the disk. An offset cut to 32
    // bits would land near 1 GiB, in the empty part, and find no marker. The 64-bit constant is
    // needed because 5 << 30 does not fit an int.
    test::WriteSparseFile(path, (std::int64_t{5} << 30) + 77, {},
                          Id3v1Block("Far", "Away", "", "", "", 9, 1));
    TMP3Tag tag;
    ASSERT_TRUE(ReadMP3Tag(tag, path));
    EXPECT_EQ(tag.Title, "Far");
    EXPECT_EQ(tag.Track, 9);
}

}  // namespace
}  // namespace mp3skelno
