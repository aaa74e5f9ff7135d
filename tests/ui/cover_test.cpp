// The album cover in the track panel: the tag's front cover, else the folder's image, loaded away
// from the window; nothing (and no error box) for a picture that cannot be shown.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <array>
#include <string>

#include "hostile_files.h"
#include "scratch_dir.h"
#include "tag_builder.h"
#include "ui/cover_image.h"
#include "ui/cover_loader.h"
#include "ui/main_form.h"
#include "ui_test_support.h"

namespace mp3skelno {
namespace {

using test::Bytes;
using test::Id3v2Builder;

// The buffer writes straight into `bytes`, so the array holds the whole encoded file once save()
// returns.
QByteArray Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// One flat colour lets a single pixel tell which picture is on show. The default 3:2 size gives a
// fitted height that needs rounding: 200 * 128 / 300 = 85.3, so 128x85 in a 128 box.
QByteArray Filled(QColor color, const char* format, QSize size = {300, 200}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return Encoded(image, format);
}

Bytes AsBytes(const QByteArray& bytes) {
    return Bytes(bytes.begin(), bytes.end());
}

// The CRC-32 that PNG chunks carry, worked out bit by bit.
std::uint32_t Crc32(const QByteArray& bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (const char c : bytes) {
        // Without the cast a negative char would sign-extend and flip the upper 24 bits too.
        crc ^= static_cast<std::uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit) {
            // `0u - (crc & 1u)` is all ones when the low bit is set and zero otherwise, so the
            // polynomial is applied only for a set bit.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// A real PNG whose header then claims `side` pixels each way, its checksum made right again.
QByteArray PngClaiming(std::uint32_t side) {
    // Fixed offsets work because IHDR must be the first chunk: 8 signature bytes, 4 of length, the
    // type at 12, width at 16, height at 20, checksum at 29.
    QByteArray png = Filled(Qt::red, "PNG", {2, 2});
    for (int i = 0; i < 4; ++i) {
        // PNG numbers are big-endian: 100000 is stored as 00 01 86 A0.
        png[16 + i] = static_cast<char>(side >> (24 - 8 * i));
        png[20 + i] = static_cast<char>(side >> (24 - 8 * i));
    }
    // Taken after the new size is written, since the checksum covers it. A stale one could get the
    // picture refused for its checksum instead of its size.
    const std::uint32_t crc = Crc32(png.mid(12, 17));  // "IHDR" and its 13 bytes
    for (int i = 0; i < 4; ++i) {
        png[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
    }
    return png;
}

TEST(CoverImage, DecodesToFitTheBoxAndRefusesWhatItCannotShow) {
    const QImage fitted = DecodeCoverImage(Filled(Qt::red, "JPEG"), {128, 128});
    EXPECT_EQ(fitted.size(), QSize(128, 85));
    // Claiming 2 rewrites the true size, so success shows that the offsets and checksum are right
    // and the refusals below come from the claimed size. It also shows that a small picture is
    // scaled up to the box.
    EXPECT_EQ(DecodeCoverImage(PngClaiming(2), {128, 128}).size(), QSize(128, 128))
        << "the crafted header itself decodes";

    const struct {
        const char* name;
        QByteArray bytes;
    } refused[] = {
        {"nothing", {}},
        {"noise", QByteArray::fromStdString(test::NoiseBytes(5000))},
        {"a cut JPEG header", Filled(Qt::red, "JPEG").left(20)},
        {"a PNG claiming more than the limit", PngClaiming(kMaxCoverSide + 1)},
        {"a PNG claiming 100000 pixels a side", PngClaiming(100000)},
    };
    for (const auto& c : refused) {
        EXPECT_TRUE(DecodeCoverImage(c.bytes, {128, 128}).isNull()) << c.name;
    }
}

class CoverPanelTest : public ::testing::Test {
  protected:
    CoverPanelTest() {
        const std::string sine = test::ReadBytes(test::DemoPath("01 Sine 440.mp3"));
        // An ID3v1 tag is the last 128 bytes of a file; it is cut off so that Track() can append
        // its own.
        frames = sine.substr(0, sine.size() - 128);
    }

    QLabel* Cover() { return form.findChild<QLabel*>("CoverImage"); }
    TCoverLoader* Loader() { return form.findChild<TCoverLoader*>(); }

    // Writes an optional ID3v2 tag, the audio, then an ID3v1 tag with `name` as title. An empty
    // `tag` leaves the file without an embedded picture. All tracks share one folder and the
    // artist "Band".
    std::string Track(const std::string& name, const Bytes& tag, const std::string& album = {}) {
        const std::string path = dir / name;
        test::WriteBytes(path, std::string(tag.begin(), tag.end()) + frames +
                                   test::Id3v1String(name, "Band", album));
        return path;
    }

    void Show(const std::string& path) { form.ShowFile(path); }

    // Waits until no load runs and its answer has reached the window.
    void Settle() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return Loader()->Idle(); }, 5000));
        // Idle() alone is not enough: the event loop must still deliver the result. Without this,
        // a check for no cover could pass merely because it ran too early.
        QTest::qWait(50);
    }

    // Needs a cover on show, as a null image has no centre pixel; the tests check that first.
    QRgb CentreOfCover() {
        const QImage image = Cover()->pixmap().toImage();
        return image.pixel(image.width() / 2, image.height() / 2);
    }

    // Members are destroyed in reverse order, so the form goes before the player and collection it
    // was built with, and the folder outlives them all.
    test::ScratchDir dir;
    std::string frames;
    TCollection collection;
    TMediaPlayer player{"fakesink sync=true"};
    TMainForm form{collection, player};
};

// The tolerance absorbs the colour shift of lossy JPEG; the test colours lie much further apart.
bool Near(QRgb colour, QColor expected) {
    return std::abs(qRed(colour) - expected.red()) < 40 &&
           std::abs(qGreen(colour) - expected.green()) < 40 &&
           std::abs(qBlue(colour) - expected.blue()) < 40;
}

TEST_F(CoverPanelTest, ShowsTheFrontCoverOverAnEarlierPictureScaledToThePanel) {
    ASSERT_NE(Cover(), nullptr);
    EXPECT_EQ(Cover()->accessibleName(), "Обложка альбома");
    EXPECT_TRUE(Cover()->pixmap().isNull());
    // Picture type 4 is the back cover and 3 the front. The blue back comes first, so simply
    // taking the first picture would fail the colour check.
    const std::string path =
        Track("a.mp3", Id3v2Builder(3)
                           .Picture("image/jpeg", 4, AsBytes(Filled(Qt::blue, "JPEG")), "back")
                           .Picture("image/png", 3, AsBytes(Filled(Qt::red, "PNG")), "front")
                           .Build());
    Show(path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Cover()->pixmap().isNull(); }, 5000));
    EXPECT_EQ(Cover()->pixmap().size(), QSize(128, 85));
    EXPECT_TRUE(Near(CentreOfCover(), Qt::red)) << std::hex << CentreOfCover();
}

// Pictures a tagger wrote: a large PNG in a 2.3 tag, a small one in a 2.2 PIC frame.
TEST_F(CoverPanelTest, ShowsTheDemoFilesCovers) {
    for (const char* name : {"06 Long title and cover.mp3", "07 ID3v2.2.mp3"}) {
        // A track without a cover comes between the two, so the wait below cannot be met by the
        // previous file's picture.
        Show(test::DemoPath("01 Sine 440.mp3"));
        Settle();
        EXPECT_TRUE(Cover()->pixmap().isNull());
        Show(test::DemoPath(name));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !Cover()->pixmap().isNull(); }, 5000)) << name;
    }
}

TEST_F(CoverPanelTest, ShowsTheFolderImageWhenTheTagHasNone) {
    test::WriteBytes(dir / "Folder.JPG", Filled(Qt::green, "JPEG").toStdString());
    Show(Track("b.mp3", {}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Cover()->pixmap().isNull(); }, 5000));
    EXPECT_TRUE(Near(CentreOfCover(), Qt::green)) << std::hex << CentreOfCover();
}

TEST_F(CoverPanelTest, ADamagedPictureShowsNoCoverAndNoErrorBox) {
    const test::ErrorBoxRecorder boxes;
    const std::string good =
        Track("good.mp3",
              Id3v2Builder(3).Picture("image/png", 3, AsBytes(Filled(Qt::red, "PNG"))).Build());
    QByteArray damaged = Filled(Qt::red, "PNG");
    // 40 bytes keep the signature and the whole IHDR chunk (8 + 25 = 33), so the header still
    // reads well and the damage starts in what follows.
    damaged.truncate(40);
    damaged += QByteArray::fromStdString(test::NoiseBytes(2000));
    const std::string bad =
        Track("bad.mp3", Id3v2Builder(3).Picture("image/png", 3, AsBytes(damaged)).Build());
    // The frame claims more than its tag holds.
    Bytes overrun =
        Id3v2Builder(3).Picture("image/png", 3, AsBytes(Filled(Qt::red, "PNG"))).Build();
    // The tag size in bytes 6 to 9 holds 7 bits per byte. With the upper two at zero, these two
    // make it 0 * 128 + 100 = 100 bytes.
    overrun[8] = 0;
    overrun[9] = 100;
    const std::string cut = Track("cut.mp3", overrun);
    const std::string huge = Track(
        "huge.mp3", Id3v2Builder(3).Picture("image/png", 3, AsBytes(PngClaiming(60000))).Build());

    for (const std::string& path : {bad, cut, huge}) {
        // A good cover is shown first each time, so an empty label afterwards proves that the old
        // picture was cleared.
        Show(good);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Cover()->pixmap().isNull(); }, 5000));
        Show(path);
        Settle();
        EXPECT_TRUE(Cover()->pixmap().isNull()) << path;
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

// Stepping on before a cover arrives: the last track's cover is the one shown. Going back to a
// track shows its cover at once; an album's track without a picture of its own shows none, even
// when its neighbour's is known.
TEST_F(CoverPanelTest, TheNewestTrackWinsAndATrackShownBeforeNeedsNoLoad) {
    std::vector<std::string> tracks;
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int i = 0; i < 4; ++i) {
        tracks.push_back(Track(
            "t" + std::to_string(i) + ".mp3",
            Id3v2Builder(3).Picture("image/png", 3, AsBytes(Filled(colours[i], "PNG"))).Build(),
            "Album"));
    }
    for (const std::string& path : tracks) {
        // No wait between the tracks, so loads for earlier ones may still be under way when the
        // last is chosen.
        Show(path);
    }
    Settle();
    ASSERT_FALSE(Cover()->pixmap().isNull());
    EXPECT_TRUE(Near(CentreOfCover(), Qt::yellow)) << std::hex << CentreOfCover();

    // Puts another cover on the label, so the yellow one seen next must have been set again.
    Show(tracks[0]);
    Settle();
    Show(tracks[3]);
    // Checked with no event loop run in between, so a cover delivered by a later event would fail
    // here.
    ASSERT_FALSE(Cover()->pixmap().isNull()) << "known, so shown without waiting";
    EXPECT_TRUE(Near(CentreOfCover(), Qt::yellow)) << std::hex << CentreOfCover();

    // Same artist, album and folder as the coloured tracks, but no picture in its tag or in the
    // folder: a cover remembered per album would wrongly appear here.
    Show(Track("bare.mp3", {}, "Album"));
    Settle();
    EXPECT_TRUE(Cover()->pixmap().isNull());
}

}  // namespace
}  // namespace mp3skelno
