// The playback controls driven hard through the main window: a thousand presses of the three
// buttons in a row, and a hundred tracks selected one after another in "При выделении" mode.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeView>
#include <cstdio>
#include <string>
#include <vector>

#include "hostile_files.h"
#include "library/scan/track_reader.h"
#include "scratch_dir.h"
#include "ui/main_form.h"
#include "ui_test_support.h"

namespace mp3skelno {
namespace {

using Mode = TMediaPlayer::TMPModes;

class PlaybackStressTest : public ::testing::Test {
  protected:
    PlaybackStressTest() { form.show(); }

    QPushButton* Button(const char* name) { return form.findChild<QPushButton*>(name); }
    QTreeView* TV1() { return form.findChild<QTreeView*>("TV1"); }
    const TMediaPlayer& Player() { return form.MediaPlayer1(); }

    TCollection collection;
    TMediaPlayer player{"fakesink sync=true"};
    TMainForm form{collection, player};
};

// Each press does what the player's rules say, whatever came before it, and none reports an
// error: "Проиграть" opens anew and plays, "Пауза " toggles while playing or paused, "Стоп"
// stops. A track may also run to its end meanwhile, which stops it quietly. The presses come
// faster than the opens end: one given while a file opens counts for the file once open.
TEST_F(PlaybackStressTest, AThousandButtonPressesInARow) {
    FillCollectionTree(form.Tree(), {test::DemoPath("01 Sine 440.mp3")});
    QAbstractItemModel* model = TV1()->model();
    TV1()->setCurrentIndex(model->index(0, 0, model->index(1, 0, model->index(0, 0))));
    ASSERT_EQ(form.ShownFileName(), test::DemoPath("01 Sine 440.mp3"));

    const char* const buttons[] = {"BitBtn1", "Pause", "Stop"};
    std::uint32_t state = 12345;
    Mode expected = Mode::NotOpen;
    int opens = 0;
    QElapsedTimer timer;
    timer.start();
    for (int press = 0; press < 1000; ++press) {
        state = state * 1664525u + 1013904223u;
        const int which = static_cast<int>((state >> 16) % 3);
        if (expected == Mode::NotOpen && which != 0) {
            continue;  // pause and stop are disabled with nothing open, tested elsewhere
        }
        QTest::mouseClick(Button(buttons[which]), Qt::LeftButton);
        if (which == 0) {
            expected = Mode::Playing;
            ++opens;
        } else if (which == 1) {
            expected = expected == Mode::Playing  ? Mode::Paused
                       : expected == Mode::Paused ? Mode::Playing
                                                  : expected;
        } else {
            expected = Mode::Stopped;
        }
        if (Player().ModeOnceOpen() == Mode::Stopped && expected != Mode::Stopped) {
            // Ran to its end since the last open; only a playing track does.
            EXPECT_GE(Player().GetPositionMs(), 3000) << "press " << press;
            expected = Mode::Stopped;
        }
        ASSERT_EQ(Player().ModeOnceOpen(), expected) << "press " << press << " " << buttons[which];
        if (press % 100 == 99) {
            QTest::qWait(1);  // the poll timer and pending events get their turn
        }
    }
    std::printf("%d presses with %d opens: %lld ms\n", 1000, opens,
                static_cast<long long>(timer.elapsed()));
    ASSERT_TRUE(test::WaitForOpen(form));
    EXPECT_EQ(Player().GetMode(), expected);
    EXPECT_EQ(Player().LastError(), "");

    QTest::mouseClick(Button("BitBtn1"), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Player().GetPositionMs() >= 200; }, 5000));
}

// A hundred tracks selected as fast as the arrow key goes: each is shown and played in turn, the
// last one keeps playing, and nothing reports an error.
TEST_F(PlaybackStressTest, AHundredTracksSelectedQuicklyInPlayOnSelectionMode) {
    test::ScratchDir dir;
    const std::string sine = test::ReadBytes(test::DemoPath("01 Sine 440.mp3"));
    const std::string frames = sine.substr(0, sine.size() - 128);
    TStringList paths;
    for (int i = 0; i < 100; ++i) {
        char title[16];
        std::snprintf(title, sizeof title, "Track %03d", i);
        paths.push_back(dir / (std::string(title) + ".mp3"));
        test::WriteBytes(paths.back(), frames + test::Id3v1String(title, "Stress", "Hundred"));
    }
    FillCollectionTree(form.Tree(), paths);
    QAbstractItemModel* model = TV1()->model();
    const QModelIndex albums = model->index(0, 0);
    const QModelIndex hundred = model->index(1, 0, albums);
    ASSERT_EQ(hundred.data().toString(), "Hundred");
    ASSERT_EQ(model->rowCount(hundred), 100);
    TV1()->expand(albums);
    TV1()->expand(hundred);

    QTest::mouseClick(form.findChild<QRadioButton*>("RadioButton2"), Qt::LeftButton);
    TV1()->setFocus();
    TV1()->setCurrentIndex(model->index(0, 0, hundred));
    QElapsedTimer timer;
    timer.start();
    for (int row = 1; row < 100; ++row) {
        QTest::keyClick(TV1(), Qt::Key_Down);
        ASSERT_EQ(TV1()->currentIndex(), model->index(row, 0, hundred));
        EXPECT_EQ(form.ShownFileName(), paths[static_cast<std::size_t>(row)]);
        EXPECT_EQ(Player().GetFileName(), paths[static_cast<std::size_t>(row)]);
        EXPECT_EQ(Player().ModeOnceOpen(), Mode::Playing);  // each open drops the one before
    }
    std::printf("99 selections: %lld ms\n", static_cast<long long>(timer.elapsed()));
    ASSERT_TRUE(test::WaitForOpen(form));
    EXPECT_EQ(Player().GetFileName(), paths.back());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Player().GetPositionMs() >= 200; }, 5000));
    EXPECT_EQ(Player().GetMode(), Mode::Playing);
    EXPECT_EQ(Player().LastError(), "");
}

}  // namespace
}  // namespace mp3skelno
