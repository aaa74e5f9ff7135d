#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <cstdio>

#include "ui/main_form.h"
#include "ui_test_support.h"

namespace mp3skelno {
namespace {

using Mode = TMediaPlayer::TMPModes;
using test::DemoPath;
using test::DemoQPath;
using test::ErrorBoxRecorder;

// The main window over a player that keeps real time on a fakesink.
class PlaybackControlsTest : public ::testing::Test {
  protected:
    PlaybackControlsTest() { form.show(); }

    QPushButton* Button(const char* name) { return form.findChild<QPushButton*>(name); }
    QRadioButton* Radio(const char* name) { return form.findChild<QRadioButton*>(name); }
    QTreeView* TV1() { return form.findChild<QTreeView*>("TV1"); }
    const TMediaPlayer& Player() { return form.MediaPlayer1(); }

    void Open(const QString& path) {
        form.SetOpenDialog([path](QWidget*) { return std::optional<QString>(path); });
        form.N2Click();
    }
    void Click(const char* name) { QTest::mouseClick(Button(name), Qt::LeftButton); }
    bool WaitForPosition(std::int64_t ms) {
        return QTest::qWaitFor([&] { return Player().GetPositionMs() >= ms; }, 5000);
    }
    // Track nodes of the album branch, in order (group by group).
    std::vector<QModelIndex> AlbumTracks() {
        QAbstractItemModel* model = TV1()->model();
        std::vector<QModelIndex> tracks;
        const QModelIndex albums = model->index(0, 0);
        for (int g = 0; g < model->rowCount(albums); ++g) {
            const QModelIndex group = model->index(g, 0, albums);
            for (int t = 0; t < model->rowCount(group); ++t) {
                tracks.push_back(model->index(t, 0, group));
            }
        }
        return tracks;
    }

    TCollection collection;
    TMainForm form{collection, "fakesink sync=true"};
};

TEST_F(PlaybackControlsTest, PauseOrStopBeforeAnythingIsOpenReportsNoDevice) {
    for (const char* button : {"Pause", "Stop"}) {
        ErrorBoxRecorder boxes;
        Click(button);
        ASSERT_EQ(boxes.Boxes().size(), 1u) << button;
        EXPECT_EQ(boxes.Boxes()[0].caption, "MP3 Daduviz");
        EXPECT_EQ(boxes.Boxes()[0].text, "No MCI device open.");
    }
}

TEST_F(PlaybackControlsTest, PlayBeforeAnyTrackIsShownReportsTheOpenError) {
    ErrorBoxRecorder boxes;
    Click("BitBtn1");
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(Player().GetMode(), Mode::NotOpen);
}

TEST_F(PlaybackControlsTest, PlayPauseResumeStopAndPlayAgainFromTheStart) {
    Open(DemoQPath("01 Sine 440.mp3"));
    EXPECT_EQ(Player().GetMode(), Mode::NotOpen);  // opening shows, it does not play

    Click("BitBtn1");
    EXPECT_EQ(Player().GetFileName(), DemoPath("01 Sine 440.mp3"));
    EXPECT_EQ(Player().GetMode(), Mode::Playing);
    ASSERT_TRUE(WaitForPosition(400));

    Click("Pause");
    EXPECT_EQ(Player().GetMode(), Mode::Paused);
    const std::int64_t held = Player().GetPositionMs();
    QTest::qWait(400);
    EXPECT_NEAR(Player().GetPositionMs(), held, 50);

    Click("Pause");  // resumes
    EXPECT_EQ(Player().GetMode(), Mode::Playing);
    ASSERT_TRUE(WaitForPosition(held + 300));

    Click("Stop");
    EXPECT_EQ(Player().GetMode(), Mode::Stopped);
    const std::int64_t stopped_at = Player().GetPositionMs();

    Click("BitBtn1");  // opens anew: from the start
    EXPECT_EQ(Player().GetMode(), Mode::Playing);
    EXPECT_LT(Player().GetPositionMs(), stopped_at);
}

TEST_F(PlaybackControlsTest, PlayOnSelectionModePlaysTracksAsTheyAreSelected) {
    form.Tree().FillCollectionTree({DemoPath("01 Sine 440.mp3"), DemoPath("02 Kino.mp3")});
    const std::vector<QModelIndex> tracks = AlbumTracks();
    ASSERT_EQ(tracks.size(), 2u);

    // "При нажатие": selecting shows, it does not play.
    TV1()->setCurrentIndex(tracks[0]);
    EXPECT_EQ(Player().GetMode(), Mode::NotOpen);

    QTest::mouseClick(Radio("RadioButton2"), Qt::LeftButton);
    ASSERT_TRUE(Radio("RadioButton2")->isChecked());
    EXPECT_FALSE(Radio("RadioButton1")->isChecked());
    for (const char* name : {"BitBtn1", "Pause", "Stop"}) {
        EXPECT_FALSE(Button(name)->isEnabled()) << name;
    }

    TV1()->setCurrentIndex(tracks[1]);
    EXPECT_EQ(Player().GetMode(), Mode::Playing);
    EXPECT_EQ(Player().GetFileName(), DemoPath("02 Kino.mp3"));

    // A group node plays nothing and leaves the track playing.
    TV1()->setCurrentIndex(tracks[0].parent());
    EXPECT_EQ(Player().GetMode(), Mode::Playing);
    EXPECT_EQ(Player().GetFileName(), DemoPath("02 Kino.mp3"));

    // "Открыть ..." shows without playing in this mode too.
    Open(DemoQPath("03 Low rate.mp3"));
    EXPECT_EQ(Player().GetFileName(), DemoPath("02 Kino.mp3"));

    TV1()->setCurrentIndex(tracks[0]);
    EXPECT_EQ(Player().GetFileName(), DemoPath("01 Sine 440.mp3"));
    EXPECT_EQ(Player().GetMode(), Mode::Playing);

    QTest::mouseClick(Radio("RadioButton1"), Qt::LeftButton);
    for (const char* name : {"BitBtn1", "Pause", "Stop"}) {
        EXPECT_TRUE(Button(name)->isEnabled()) << name;
    }
    Click("Pause");
    EXPECT_EQ(Player().GetMode(), Mode::Paused);
}

TEST_F(PlaybackControlsTest, PlaysTheExactPathOfANameThatIsNotUtf8) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = test::PathIn(dir, "\xca\xe8\xed\xee #1%20?.mp3");  // CP1251 "Кино"
    test::CopyFile(DemoPath("01 Sine 440.mp3"), path);
    form.Tree().FillCollectionTree({path});
    TV1()->setCurrentIndex(AlbumTracks().at(0));
    ASSERT_EQ(form.ShownFileName(), path);
    EXPECT_NE(QFile::encodeName(form.findChild<QLabel*>("FileName")->text()).toStdString(), path);

    Click("BitBtn1");
    EXPECT_EQ(Player().GetFileName(), path);
    EXPECT_EQ(Player().GetMode(), Mode::Playing);
    EXPECT_TRUE(WaitForPosition(200));
    std::remove(path.c_str());  // QTemporaryDir does not see names that are not UTF-8
}

}  // namespace
}  // namespace mp3skelno
