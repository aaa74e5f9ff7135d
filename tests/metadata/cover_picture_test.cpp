/*
 * Builds ID3v2 tags, image heads and folders of files, and checks which cover picture comes out of
 * each. For tags, a builder makes the bytes, one MPEG frame is put behind them, and the reader is
 * asked either for the image itself or for its type and size alone. Both ways of reading have to
 * agree on which picture is chosen. The head parser is also tested directly on hand-written bytes,
 * and the folder search runs over real files in scratch directories, where name and extension
 * decide the order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "hostile_files.h"
#include "metadata/folder_cover.h"
#include "metadata/id3v2_picture.h"
#include "metadata/id3v2_tag.h"
#include "metadata/track_picture.h"
#include "scratch_dir.h"
#include "tag_builder.h"
#include "test_files.h"

namespace mp3skelno {
namespace {

using test::Bytes;
using test::Id3v2Builder;

// Bytes that stand for an image; FF bytes so that unsynchronisation has something to undo.
Bytes ImageBytes(std::size_t size, std::uint8_t seed) {
    // The sum of seed and index wraps at 256, so images longer than that still get valid byte
    // values, and different seeds keep two images in one tag distinguishable.
    Bytes image(size);
    for (std::size_t i = 0; i < size; ++i) {
        image[i] = i % 7 == 0 ? 0xFF : static_cast<std::uint8_t>(seed + i);
    }
    return image;
}

// The tag is taken by value, so the frame is added to a copy and the caller's tag stays as it was.
Bytes WithAudio(Bytes tag) {
    const Bytes frame = test::MpegFrame();
    tag.insert(tag.end(), frame.begin(), frame.end());
    return tag;
}

std::optional<TId3v2Picture> Picture(const Bytes& file, TPictureRead what) {
    return ReadTrackPictureBytes(file, what);
}

// One tag layout to read. The expected type is always the full lower-case MIME form: "PNG" in a
// 2.2 tag and "image/PNG" in a 2.3 tag both come out as "image/png".
struct VersionCase {
    std::uint8_t major;
    bool unsynchronised;
    const char* front_type;  // MIME type, or the 2.2 format
    const char* expected_mime;
};

class CoverPictureByVersion : public ::testing::TestWithParam<VersionCase> {};

// The back cover (type 4) stands first, so a reader that stopped at the first picture would return
// 300 bytes instead of 500. Its description is written with encoding 1, UTF-16, so the frame that
// is passed over and the one that is taken encode their descriptions differently.
TEST_P(CoverPictureByVersion, TakesTheFrontCoverOverAnEarlierPicture) {
    const VersionCase& c = GetParam();
    const Bytes back = ImageBytes(300, 1);
    const Bytes front = ImageBytes(500, 2);
    Id3v2Builder tag(c.major);
    tag.Text(c.major == 2 ? "TT2" : "TIT2", "Песня")
        .Picture(c.major == 2 ? "JPG" : "image/jpeg", 4, back, "задняя", 1)
        .Picture(c.front_type, kFrontCoverPicture, front, "front");
    if (c.unsynchronised) {
        tag.Unsynchronised();
    }
    const Bytes file = WithAudio(tag.Build());

    const auto bytes = Picture(file, TPictureRead::kBytes);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->PictureType, kFrontCoverPicture);
    EXPECT_EQ(bytes->MimeType, c.expected_mime);
    EXPECT_EQ(bytes->Bytes, front);
    EXPECT_EQ(bytes->Size, 500);

    const auto sizes = Picture(file, TPictureRead::kSizes);
    ASSERT_TRUE(sizes.has_value());
    EXPECT_EQ(sizes->MimeType, c.expected_mime);
    // An empty image is part of the contract here: the caller gets the type and size but must not
    // expect bytes.
    EXPECT_TRUE(sizes->Bytes.empty());
    if (!(c.major == 4 && c.unsynchronised)) {  // 2.4 counts the stored bytes
        EXPECT_EQ(sizes->Size, 500);
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, CoverPictureByVersion,
                         ::testing::Values(VersionCase{2, false, "PNG", "image/png"},
                                           VersionCase{2, true, "JPG", "image/jpeg"},
                                           VersionCase{3, false, "image/PNG", "image/png"},
                                           VersionCase{3, true, "image/jpeg", "image/jpeg"},
                                           VersionCase{4, false, "image/jpeg", "image/jpeg"},
                                           VersionCase{4, true, "image/png", "image/png"}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, and must
                             // differ within the suite, hence names such as "v23_unsynchronised".
                             return "v2" + std::to_string(info.param.major) +
                                    (info.param.unsynchronised ? "_unsynchronised" : "");
                         });

// Order in the tag decides, not the type number: type 8 comes first and wins over the back cover,
// type 4, behind it.
TEST(CoverPicture, WithoutAFrontCoverTakesTheFirstPicture) {
    const Bytes first = ImageBytes(40, 3);
    const Bytes file = WithAudio(Id3v2Builder(3)
                                     .Picture("image/png", 8, first)
                                     .Picture("image/jpeg", 4, ImageBytes(60, 4))
                                     .Build());
    const auto picture = Picture(file, TPictureRead::kBytes);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->PictureType, 8);
    EXPECT_EQ(picture->Bytes, first);
}

TEST(CoverPicture, HasNoneWithoutAPictureFrame) {
    // An empty file, bytes without a tag, a tag with only a text frame and a tag with a different
    // binary frame all give no picture, whichever way they are read.
    for (const Bytes& file :
         {Bytes{}, Bytes(200, 0xFF), WithAudio(Id3v2Builder(3).Text("TIT2", "a").Build()),
          WithAudio(Id3v2Builder(4).Binary("GEOB", 300).Build())}) {
        EXPECT_FALSE(Picture(file, TPictureRead::kBytes).has_value());
        EXPECT_FALSE(Picture(file, TPictureRead::kSizes).has_value());
    }
}

// The tag's size is cut to end inside the picture frame: the frame's own size overruns the tag.
TEST(CoverPicture, AFrameThatOverrunsTheTagIsNoPicture) {
    Bytes tag = Id3v2Builder(3)
                    .Text("TIT2", "Песня")
                    .Picture("image/jpeg", kFrontCoverPicture, ImageBytes(1000, 5))
                    .Build();
    const std::size_t cut_body = 200;
    // Header bytes 6 to 9 hold the tag size with seven bits in each byte. For 200 the last two
    // become 1 and 72, since 1 * 128 + 72 = 200, while the picture frame alone needs more than
    // 1000 bytes.
    tag[6] = 0;
    tag[7] = 0;
    tag[8] = static_cast<std::uint8_t>(cut_body >> 7);
    tag[9] = static_cast<std::uint8_t>(cut_body & 0x7F);
    const Bytes file = WithAudio(tag);
    EXPECT_FALSE(Picture(file, TPictureRead::kBytes).has_value());
    EXPECT_FALSE(Picture(file, TPictureRead::kSizes).has_value());
    // So is a tag cut short by the end of the file.
    const Bytes short_file(tag.begin(), tag.begin() + 150);
    EXPECT_FALSE(Picture(short_file, TPictureRead::kBytes).has_value());
}

TEST(CoverPicture, SizesAloneLeaveTheImageUnread) {
    const Bytes image = ImageBytes(300000, 6);
    // The text frame behind the image means the picture is not the last thing in the tag.
    Bytes file = WithAudio(Id3v2Builder(3)
                               .Picture("image/jpeg", kFrontCoverPicture, image)
                               .Text("TIT2", "после")
                               .Build());
    test::CountingSource sizes(file);
    const auto picture = ReadId3v2Picture(sizes, TPictureRead::kSizes);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->Size, 300000);
    // The size has to come from the frame's header and the start of its body: reading the 300000
    // image bytes to count them would break this bound.
    EXPECT_LT(sizes.bytes_read(), 4096);

    test::CountingSource bytes(file);
    EXPECT_EQ(ReadId3v2Picture(bytes, TPictureRead::kBytes)->Bytes, image);
}

TEST(CoverPicture, FramesLargerThanTheLimitArePassedOver) {
    // One byte over the limit is enough for a frame to be skipped, and the search then goes on to
    // the small picture behind it instead of giving up.
    const Bytes file =
        WithAudio(Id3v2Builder(3)
                      .Binary("APIC", static_cast<std::size_t>(kMaxPictureFrameBytes) + 1, 0)
                      .Picture("image/png", 0, ImageBytes(10, 7))
                      .Build());
    const auto picture = Picture(file, TPictureRead::kSizes);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->MimeType, "image/png");
}

TEST(PictureHead, RefusesHeadsThatAreNotAPicture) {
    struct Case {
        const char* name;
        Bytes data;
        bool v22;
    };
    const Bytes ok{0, 'i', 'm', 'a', 'g', 'e', '/', 'p', 'n', 'g', 0, 3, 'd', 0, 1, 2};
    ASSERT_TRUE(ParsePictureHead(ok, false).has_value());
    // Size is the length of the head, which is also the offset of the image: encoding 1, type with
    // its zero 10, picture type 1, description with its zero 2, so 14 of the 16 bytes.
    EXPECT_EQ(ParsePictureHead(ok, false)->Size, 14u);
    // Each head fails at a different point. Encodings run from 0 to 3, so 4 is refused, and the
    // type "-->" marks a link in place of image data. In the cut UTF-16 case the last two bytes
    // are zero but straddle two characters, so they do not end the description.
    const Case cases[] = {
        {"empty", {}, false},
        {"unknown encoding", {4, 'i', 0, 3, 0, 1}, false},
        {"no end of type", {0, 'i', 'm', 'a', 'g', 'e'}, false},
        {"no picture type", {0, 'i', 0}, false},
        {"no end of description", {0, 'i', 0, 3, 'd', 'e'}, false},
        {"a link", {0, '-', '-', '>', 0, 3, 0, 'h'}, false},
        {"control bytes in type", {0, 'i', 0x07, 0, 3, 0, 1}, false},
        {"UTF-16 description cut", {1, 'i', 0, 3, 0xFF, 0xFE, 'd', 0, 0}, false},
        {"2.2 cut format", {0, 'P', 'N'}, true},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(ParsePictureHead(c.data, c.v22).has_value()) << c.name;
    }
    // A UTF-16 terminator sits on a character boundary: "d" then 00 00.
    const Bytes utf16{1, 'i', 0, 3, 0xFF, 0xFE, 'd', 0, 0, 0, 0xAA};
    ASSERT_TRUE(ParsePictureHead(utf16, false).has_value());
    // The description starts at offset 4, so its pairs are FF FE, 'd' 00 and 00 00, and the image
    // begins at 10. Taking the first two zeros in a row, at offsets 7 and 8, would give 9.
    EXPECT_EQ(ParsePictureHead(utf16, false)->Size, 10u);
}

TEST(CoverPicture, ReadsAFileAndNothingOfAMissingOne) {
    test::ScratchDir dir;
    const Bytes image = ImageBytes(700, 8);
    const Bytes file =
        WithAudio(Id3v2Builder(4).Picture("image/jpeg", kFrontCoverPicture, image).Build());
    test::WriteBytes(dir / "a.mp3", std::string(file.begin(), file.end()));
    const auto picture = ReadTrackPicture(dir / "a.mp3", TPictureRead::kBytes);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->Bytes, image);
    EXPECT_FALSE(ReadTrackPicture(dir / "missing.mp3", TPictureRead::kBytes).has_value());
    // A directory given as the path yields no picture, just as a missing file does.
    EXPECT_FALSE(ReadTrackPicture(dir.path(), TPictureRead::kBytes).has_value());
}

TEST(FolderCover, ChoosesByNameInAnyCase) {
    struct Case {
        std::vector<std::string> files;
        std::string expected;  // empty: none
    };
    // The name ranks before the extension: cover, then folder, then front, and .jpg before .png
    // for the same name. The whole name must match, so "covers.jpg" and "my cover.jpg" do not
    // count, and neither does a .gif. The result keeps the spelling found on disk.
    const Case cases[] = {
        {{"a.mp3"}, ""},
        {{"a.mp3", "Cover.JPG"}, "Cover.JPG"},
        {{"FRONT.png", "folder.Png"}, "folder.Png"},
        {{"front.jpg", "folder.png", "cover.png"}, "cover.png"},
        {{"cover.png", "cover.jpg"}, "cover.jpg"},
        {{"covers.jpg", "cover.jpeg.bak", "my cover.jpg", "cover.gif"}, ""},
    };
    for (const Case& c : cases) {
        // A new directory for each case keeps the files of one from being found in the next.
        test::ScratchDir dir;
        for (const std::string& name : c.files) {
            test::WriteBytes(dir / name, "x");
        }
        EXPECT_EQ(FindFolderCover(dir.path()), c.expected.empty() ? "" : dir / c.expected)
            << c.files.back();
    }
}

// The directory has the best-ranked name, yet the search must pass over it and still find the
// lower-ranked front.png.
TEST(FolderCover, IgnoresAFolderByACoverNameAndAMissingFolder) {
    test::ScratchDir dir;
    dir.MakeDir("cover.jpg");
    test::WriteBytes(dir / "front.png", "x");
    EXPECT_EQ(FindFolderCover(dir.path()), dir / "front.png");
    EXPECT_EQ(FindFolderCover(dir / "nowhere"), "");
}

// The type is told from the path alone, in either case of letters; neither file is created here.
TEST(FolderCover, NamesTheImageTypeByItsExtension) {
    EXPECT_EQ(FolderCoverMimeType("/m/Cover.PNG"), "image/png");
    EXPECT_EQ(FolderCoverMimeType("/m/folder.jpg"), "image/jpeg");
}

}  // namespace
}  // namespace mp3skelno
