// GStreamer without an MP3 decoder: every decoder that could serve is ranked out before GStreamer
// starts (GST_PLUGIN_FEATURE_RANK), as on a system where the plugin is not installed. Playing an
// MP3 file then fails with GStreamer's missing-plugin message, which names the decoder, and the
// window shows it in the error box. A program of its own: the ranks are read once, at start-up.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QtGlobal>

#include "playback/media_player.h"
#include "ui/application.h"
#include "ui/main_form.h"
#include "ui_test_support.h"

namespace mp3skelno {
namespace {

// GStreamer's own text, and the decoder its missing-plugin message names.
constexpr const char* kMissingDecoder =
    "Your GStreamer installation is missing a plug-in. MPEG-1 Layer 3 (MP3) decoder";

TEST(NoMp3Decoder, OpenNamesTheMissingDecoder) {
    TMediaPlayer player("fakesink sync=true");
    player.SetFileName(test::DemoPath("01 Sine 440.mp3"));
    try {
        player.OpenAndWait();
        ADD_FAILURE() << "an MP3 file opened without a decoder";
    } catch (const EMCIDeviceError& error) {
        EXPECT_STREQ(error.what(), kMissingDecoder);
    }
    EXPECT_EQ(player.GetMode(), TMediaPlayer::TMPModes::NotOpen);
}

TEST(NoMp3Decoder, PlayShowsItInTheErrorBoxAndTheTrackStaysShown) {
    TCollection collection;
    TMediaPlayer player("fakesink sync=true");
    TMainForm form(collection, player);
    form.SetOpenDialog(
        [](QWidget*) { return std::optional<QString>(test::DemoQPath("02 Kino.mp3")); });
    form.N2Click();
    test::ErrorBoxRecorder boxes;
    QTest::mouseClick(form.findChild<QPushButton*>("BitBtn1"), Qt::LeftButton);
    ASSERT_TRUE(test::WaitForOpen(form));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, QString(kMissingDecoder) + ".");
    EXPECT_EQ(form.ShownFileName(), test::DemoPath("02 Kino.mp3"));
    EXPECT_EQ(form.MediaPlayer1().GetMode(), TMediaPlayer::TMPModes::NotOpen);
}

}  // namespace
}  // namespace mp3skelno

int main(int argc, char** argv) {
    // mpg123 is the usual MP3 decoder; the others are what some systems have instead.
    setenv("GST_PLUGIN_FEATURE_RANK",
           "mpg123audiodec:NONE,avdec_mp3:NONE,avdec_mp3float:NONE,flump3dec:NONE,mad:NONE", 1);
    setenv("LC_ALL", "C", 1);
    unsetenv("LANGUAGE");
    return mp3skelno::test::RunWindowTests(argc, argv);
}
