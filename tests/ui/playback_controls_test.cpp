#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFont>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <cstdio>

#include "hostile_files.h"
#include "library/scan/track_reader.h"
#include "scratch_dir.h"
#include "ui/elided_label.h"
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
    QSlider* Slider(const char* name) { return form.findChild<QSlider*>(name); }
    QString Text(const char* label) { return form.findChild<QLabel*>(label)->text(); }
    QTreeView* TV1() { return form.findChild<QTreeView*>("TV1"); }
    const TMediaPlayer& Player() { return form.MediaPlayer1(); }

    void Open(const QString& path) {
        form.SetOpenDialog([path](QWidget*) { return std::optional<QString>(path); });
        form.N2Click();
        test::ShownLength(form);
    }
    // Presses the button, and waits for an open it began to end.
    void Click(const char* name) {
        QTest::mouseClick(Button(name), Qt::LeftButton);
        test::WaitForOpen(form);
    }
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
    TMediaPlayer player{"fakesink sync=true"};
    TMainForm form{collection, player};
};

// "Пауза ", "Стоп" and the position slider need an open track; pressing them before is not
// possible, so no "No MCI device open" box can come up. "Проиграть" with nothing shown does
// nothing.
TEST_F(PlaybackControlsTest, ControlsNeedingATrackAreDisabledUntilOneIsOpen) {
    const auto expect_enabled = [&](bool enabled, bool slider_enabled) {
        EXPECT_EQ(Button("Pause")->isEnabled(), enabled);
        EXPECT_EQ(Button("Stop")->isEnabled(), enabled);
        EXPECT_EQ(Slider("PositionSlider")->isEnabled(), slider_enabled);
    };
    const auto expect_all_enabled = [&](bool enabled) { expect_enabled(enabled, enabled); };
    expect_all_enabled(false);
    EXPECT_TRUE(Button("BitBtn1")->isEnabled());
    Click("Pause");
    Click("Stop");
    Click("BitBtn1");
    EXPECT_EQ(Player().GetMode(), Mode::NotOpen);
    EXPECT_EQ(Text("PositionText"), "0:00 / 0:00");

    Open(DemoQPath("01 Sine 440.mp3"));
    expect_all_enabled(false);  // shown, not open
    Click("BitBtn1");
    expect_all_enabled(true);
    Click("Stop");
    expect_enabled(false, true);  // stopped: nothing to pause or stop, still open to seek
    Click("BitBtn1");

    {
        ErrorBoxRecorder boxes;
        Open(DemoQPath("missing.mp3"));
        Click("BitBtn1");
        EXPECT_EQ(boxes.Boxes().size(), 2u);  // the length, then the open
    }
    expect_all_enabled(false);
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

    Click("Pause");
    const std::int64_t paused_at = Player().GetPositionMs();
    Click("BitBtn1");  // the paused track goes on
    EXPECT_EQ(Player().GetMode(), Mode::Playing);
    EXPECT_GE(Player().GetPositionMs(), paused_at - 50);

    Click("Stop");
    EXPECT_EQ(Player().GetMode(), Mode::Stopped);
    EXPECT_NEAR(Player().GetPositionMs(), 0, 50) << "back to the start";
    EXPECT_TRUE(Text("PositionText").startsWith("0:00 / ")) << Text("PositionText").toStdString();
    EXPECT_EQ(Slider("PositionSlider")->value(), Player().GetPositionMs());

    Click("BitBtn1");  // from the start
    EXPECT_EQ(Player().GetMode(), Mode::Playing);
    EXPECT_LT(Player().GetPositionMs(), 300);
}

TEST_F(PlaybackControlsTest, PlayOnSelectionModePlaysTracksAsTheyAreSelected) {
    FillCollectionTree(form.Tree(), {DemoPath("01 Sine 440.mp3"), DemoPath("02 Kino.mp3")});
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
    test::WaitForOpen(form);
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
    test::WaitForOpen(form);
    EXPECT_EQ(Player().GetFileName(), DemoPath("01 Sine 440.mp3"));
    EXPECT_EQ(Player().GetMode(), Mode::Playing);

    QTest::mouseClick(Radio("RadioButton1"), Qt::LeftButton);
    for (const char* name : {"BitBtn1", "Pause", "Stop"}) {
        EXPECT_TRUE(Button(name)->isEnabled()) << name;
    }
    Click("Pause");
    EXPECT_EQ(Player().GetMode(), Mode::Paused);
}

// The track playing stays marked, in every branch, and named under the buttons while another is
// shown; stopped, nothing is. Every row is bold, so the mark is a play symbol beside the text,
// and a screen reader hears it; the text itself, which sorting, the search and a rename read,
// stays the title.
TEST_F(PlaybackControlsTest, ThePlayingTrackIsMarkedInEveryBranchAndNamed) {
    FillCollectionTree(form.Tree(), {DemoPath("01 Sine 440.mp3"), DemoPath("02 Kino.mp3")});
    form.SetShowsFolders(true);
    const std::vector<QModelIndex> tracks = AlbumTracks();
    ASSERT_EQ(tracks.size(), 2u);
    QAbstractItemModel* model = TV1()->model();
    const auto marked_rows = [&] {
        QStringList marked;
        for (const QModelIndex& found : model->match(model->index(0, 0), Qt::DisplayRole, "*", -1,
                                                     Qt::MatchWildcard | Qt::MatchRecursive)) {
            const QIcon icon = found.data(Qt::DecorationRole).value<QIcon>();
            const bool said =
                found.data(Qt::AccessibleDescriptionRole).toString().startsWith("сейчас играет");
            EXPECT_EQ(!icon.isNull(), said) << found.data().toString().toStdString();
            if (!icon.isNull()) {
                EXPECT_FALSE(icon.pixmap(16).isNull());
                EXPECT_EQ(found.data(Qt::EditRole), found.data(Qt::DisplayRole));
                marked << found.data().toString();
            }
        }
        return marked;
    };
    const QString sine = tracks[0].data().toString();
    TV1()->setCurrentIndex(tracks[0]);
    Click("BitBtn1");
    TV1()->setCurrentIndex(tracks[1]);
    // The album, the performer and the folder branch; the folder branch names the file.
    EXPECT_EQ(marked_rows(), (QStringList{sine, sine, "01 Sine 440.mp3"}));
    EXPECT_TRUE(Text("NowPlayingText").startsWith("Сейчас играет: " + sine))
        << Text("NowPlayingText").toStdString();

    Click("Pause");
    EXPECT_EQ(marked_rows().size(), 3);
    Click("Stop");
    EXPECT_TRUE(marked_rows().isEmpty());
    EXPECT_EQ(Text("NowPlayingText"), "");
}

// The length from the frames is an estimate; once the player knows a length more than a second
// away, the panel shows the player's. A path far wider than the panel is drawn cut in the middle
// and never widens the window.
TEST_F(PlaybackControlsTest, ThePanelShowsWhatPlays) {
    const test::ScratchDir dir;
    // Three seconds of 8 kHz mono PCM in a WAV file named .mp3: no MPEG frame in it.
    const std::uint32_t data = 3 * 8000 * 2;
    std::string wave = "RIFF____WAVEfmt ";
    const auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            wave.push_back(static_cast<char>(v >> (8 * i)));
        }
    };
    const auto put16 = [&](std::uint16_t v) {
        wave.push_back(static_cast<char>(v));
        wave.push_back(static_cast<char>(v >> 8));
    };
    put32(16);
    put16(1);
    put16(1);
    put32(8000);
    put32(16000);
    put16(2);
    put16(16);
    wave += "data";
    put32(data);
    wave += test::NoiseBytes(data);
    const std::uint32_t riff = static_cast<std::uint32_t>(wave.size() - 8);
    for (int i = 0; i < 4; ++i) {
        wave[4 + i] = static_cast<char>(riff >> (8 * i));
    }
    const std::string long_folder = dir.MakeDir(std::string(200, 'd'));
    const std::string path = long_folder + "/" + std::string(200, 'f') + ".mp3";
    test::WriteBytes(path, wave);

    const int width = form.width();
    Open(QFile::decodeName(QByteArray::fromStdString(path)));
    EXPECT_EQ(Text("Track"), "0:00");
    EXPECT_EQ(form.width(), width);
    auto* file_name = form.findChild<TElidedLabel*>("FileName");
    EXPECT_EQ(file_name->text(), QFile::decodeName(QByteArray::fromStdString(path)));
    EXPECT_TRUE(file_name->Elided());

    Click("BitBtn1");
    EXPECT_TRUE(QTest::qWaitFor([&] { return Text("Track") == "0:03"; }, 5000))
        << Text("Track").toStdString();
}

// The mode is the radio buttons' choice: a "Проиграть" button enabled or disabled by anything
// else decides nothing about playing a selected track or a file handed in from outside.
TEST_F(PlaybackControlsTest, ThePlayModeIsTheChoiceNotTheStateOfThePlayButton) {
    FillCollectionTree(form.Tree(), {DemoPath("01 Sine 440.mp3"), DemoPath("02 Kino.mp3")});
    const std::vector<QModelIndex> tracks = AlbumTracks();
    ASSERT_EQ(tracks.size(), 2u);
    for (const bool on_selection : {false, true}) {
        SCOPED_TRACE(on_selection ? "plays on selection" : "plays on request");
        form.SetPlaysOnSelection(on_selection);
        EXPECT_EQ(form.PlaysOnSelection(), on_selection);
        Button("BitBtn1")->setEnabled(on_selection);  // the opposite of what the mode sets
        TV1()->setCurrentIndex(tracks[on_selection ? 1 : 0]);
        test::WaitForOpen(form);
        EXPECT_EQ(Player().GetMode() == Mode::Playing, on_selection);
        form.MediaPlayer1().Close();
        form.PlayIfOnSelection();
        test::WaitForOpen(form);
        EXPECT_EQ(Player().GetMode() == Mode::Playing, on_selection);
    }
}

TEST_F(PlaybackControlsTest, PlaysTheExactPathOfANameThatIsNotUtf8) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = test::PathIn(dir, "\xca\xe8\xed\xee #1%20?.mp3");  // CP1251 "Кино"
    test::CopyFile(DemoPath("01 Sine 440.mp3"), path);
    FillCollectionTree(form.Tree(), {path});
    TV1()->setCurrentIndex(AlbumTracks().at(0));
    ASSERT_EQ(form.ShownFileName(), path);
    EXPECT_NE(QFile::encodeName(form.findChild<QLabel*>("FileName")->text()).toStdString(), path);

    Click("BitBtn1");
    EXPECT_EQ(Player().GetFileName(), path);
    EXPECT_EQ(Player().GetMode(), Mode::Playing);
    EXPECT_TRUE(WaitForPosition(200));
    std::remove(path.c_str());  // QTemporaryDir does not see names that are not UTF-8
}

// The slider and the label follow the position and the duration as GStreamer gives them; the
// arrow keys seek 5 s, a click on the groove jumps there.
TEST_F(PlaybackControlsTest, PositionSliderAndLabelFollowAndSeek) {
    Open(DemoQPath("02 Kino.mp3"));  // 6 s
    Click("BitBtn1");
    QSlider* slider = Slider("PositionSlider");
    EXPECT_NEAR(slider->maximum(), 6000, 100);
    EXPECT_TRUE(Text("PositionText").startsWith("0:00 / ")) << Text("PositionText").toStdString();
    ASSERT_TRUE(WaitForPosition(1000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return slider->value() >= 1000; }, 2000));
    EXPECT_EQ(Text("PositionText"), "0:01 / 0:06");

    Click("Pause");
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Home);
    EXPECT_NEAR(Player().GetPositionMs(), 0, 50);
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_NEAR(Player().GetPositionMs(), 5000, 50);
    EXPECT_EQ(Text("PositionText"), "0:05 / 0:06");
    EXPECT_EQ(slider->accessibleDescription(), "0:05 из 0:06");
    QTest::keyClick(slider, Qt::Key_Right);  // no further than the end
    EXPECT_NEAR(Player().GetPositionMs(), 6000, 100);
    QTest::keyClick(slider, Qt::Key_Left);
    EXPECT_NEAR(Player().GetPositionMs(), 1000, 100);
    EXPECT_EQ(Player().GetMode(), Mode::Paused);

    // A click at three quarters of the groove (the handle's width makes it not quite exact).
    QTest::mouseClick(slider, Qt::LeftButton, {},
                      QPoint(slider->width() * 3 / 4, slider->height() / 2));
    EXPECT_NEAR(Player().GetPositionMs(), 4500, 600);
    EXPECT_EQ(slider->value(), Player().GetPositionMs());
}

// While a track plays, a screen reader hears the position slider's value change once a second,
// not at every tick of the label's timer, and the value is read as time.
TEST_F(PlaybackControlsTest, PositionSliderTellsAScreenReaderAtMostOnceASecond) {
    // Each change of the slider's value is one accessibility event (QAbstractSlider::setValue).
    std::vector<QString> changes;
    QSlider* slider = Slider("PositionSlider");
    QObject::connect(slider, &QSlider::valueChanged, slider,
                     [&] { changes.push_back(slider->accessibleDescription()); });
    Open(DemoQPath("02 Kino.mp3"));
    Click("BitBtn1");
    ASSERT_TRUE(WaitForPosition(3200));
    // The player is past 3.2 s before the window's next tick (every 250 ms) moves the handle to
    // 3 s: wait for it, or the count is one short a fifth of the time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return slider->value() >= 3000; }));
    // From 0 to past 3 s: 0:01, 0:02, 0:03, and perhaps the start's own.
    EXPECT_GE(changes.size(), 3u);
    EXPECT_LE(changes.size(), 5u);
    EXPECT_TRUE(slider->accessibleDescription().endsWith(" из 0:06"));
}

// The volume slider sets the player's volume (a click jumps there), follows it when it is set
// elsewhere, and keeps it from track to track.
TEST_F(PlaybackControlsTest, VolumeSliderSetsAndFollowsThePlayerVolume) {
    QSlider* volume = Slider("VolumeSlider");
    EXPECT_EQ(volume->value(), 100);
    volume->setFocus();
    QTest::keyClick(volume, Qt::Key_Left);
    EXPECT_EQ(Player().GetVolume(), 95);
    // A click at a quarter of the groove sets about a quarter, not one page down.
    QTest::mouseClick(volume, Qt::LeftButton, {},
                      QPoint(volume->width() / 4, volume->height() / 2));
    EXPECT_NEAR(Player().GetVolume(), 25, 12);
    form.MediaPlayer1().SetVolume(40);
    EXPECT_EQ(volume->value(), 40);

    Open(DemoQPath("01 Sine 440.mp3"));
    Click("BitBtn1");
    Open(DemoQPath("02 Kino.mp3"));
    Click("BitBtn1");
    EXPECT_EQ(Player().GetVolume(), 40);
    EXPECT_EQ(volume->value(), 40);
}

// "Выравнивание громкости" in the "Файл" menu is one choice of three, "Выкл" at first; the
// choice goes to the player, and a mode set from outside (the settings) shows as the one checked.
TEST_F(PlaybackControlsTest, LoudnessChoiceGoesToThePlayer) {
    const auto* menu = form.findChild<QMenu*>("LoudnessMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), "&Выравнивание громкости");
    EXPECT_TRUE(form.findChild<QMenu*>("N1")->actions().contains(menu->menuAction()));
    const struct {
        const char* action;
        const char* text;
        TLoudnessMode mode;
    } choices[] = {{"LoudnessOff", "&Выкл", TLoudnessMode::Off},
                   {"LoudnessTrack", "По &трекам", TLoudnessMode::Track},
                   {"LoudnessAlbum", "По &альбомам", TLoudnessMode::Album}};
    const auto expect_chosen = [&](TLoudnessMode mode) {
        for (const auto& choice : choices) {
            EXPECT_EQ(form.findChild<QAction*>(choice.action)->isChecked(), choice.mode == mode)
                << choice.action;
        }
        EXPECT_EQ(Player().GetLoudnessMode(), mode);
        EXPECT_EQ(form.LoudnessMode(), mode);
    };
    expect_chosen(TLoudnessMode::Off);
    for (const auto& choice : choices) {
        SCOPED_TRACE(choice.action);
        auto* action = form.findChild<QAction*>(choice.action);
        EXPECT_EQ(action->text(), choice.text);
        EXPECT_TRUE(menu->actions().contains(action));
        action->trigger();
        expect_chosen(choice.mode);
    }
    form.SetLoudnessMode(TLoudnessMode::Track);
    expect_chosen(TLoudnessMode::Track);
}

// Three tracks of one album and one of another: "Следующая" and "Предыдущая" stay in the group
// and stop at its ends; with the play-on box ticked, a track that ends is followed by the next
// one of its group, and the last one stops there.
class TrackStepTest : public PlaybackControlsTest {
  protected:
    TrackStepTest() {
        const std::string sine = test::ReadBytes(DemoPath("01 Sine 440.mp3"));
        const std::string frames = sine.substr(0, sine.size() - 128);
        for (const char* title : {"One", "Two", "Three"}) {
            paths.push_back(dir / (std::string(title) + ".mp3"));
            test::WriteBytes(paths.back(), frames + test::Id3v1String(title, "Band", "Steps"));
        }
        paths.push_back(dir / "Other.mp3");
        test::WriteBytes(paths.back(), frames + test::Id3v1String("Other", "Band", "Another"));
        FillCollectionTree(form.Tree(), paths);
        // The album branch: "Steps" (One, Two, Three), then "Another".
        tracks = AlbumTracks();
        EXPECT_EQ(tracks.size(), 4u);
    }

    // QTest::keyClick knows no text for the media keys, and asserts. Waits for an open the key
    // began to end.
    void MediaKey(Qt::Key key) {
        QTest::sendKeyEvent(QTest::Click, TV1(), key, QString(), {});
        test::WaitForOpen(form);
    }
    // A key on the tree, as MediaKey.
    void TreeKey(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(TV1(), key, modifiers);
        test::WaitForOpen(form);
    }

    std::string Selected() { return TV1()->currentIndex().data().toString().toStdString(); }

    test::ScratchDir dir;
    TStringList paths;
    std::vector<QModelIndex> tracks;
};

TEST_F(TrackStepTest, NextAndPreviousStayInTheGroup) {
    EXPECT_FALSE(Button("NextTrack")->isEnabled());  // nothing shown
    TV1()->setCurrentIndex(tracks[0]);               // "One"
    EXPECT_TRUE(Button("NextTrack")->isEnabled());
    EXPECT_FALSE(Button("PreviousTrack")->isEnabled());

    Click("NextTrack");
    EXPECT_EQ(Selected(), "Two");
    EXPECT_EQ(Text("Title"), "Two");
    EXPECT_EQ(Player().GetFileName(), paths[1]);
    EXPECT_EQ(Player().GetMode(), Mode::Playing);
    Click("NextTrack");
    EXPECT_EQ(Player().GetFileName(), paths[2]);
    EXPECT_FALSE(Button("NextTrack")->isEnabled());  // the last of "Steps"
    Click("PreviousTrack");
    Click("PreviousTrack");
    EXPECT_EQ(Selected(), "One");
    EXPECT_EQ(Player().GetFileName(), paths[0]);
    EXPECT_FALSE(Button("PreviousTrack")->isEnabled());

    // The step goes from the playing track, also when another one is only shown.
    TV1()->setCurrentIndex(tracks[3]);  // "Other", shown while "One" plays
    Click("NextTrack");
    EXPECT_EQ(Selected(), "Two");

    // In the play-on-selection mode the step plays the track once.
    QTest::mouseClick(Radio("RadioButton2"), Qt::LeftButton);
    Click("NextTrack");
    EXPECT_EQ(Player().GetFileName(), paths[2]);
    EXPECT_EQ(Player().GetMode(), Mode::Playing);
}

TEST_F(TrackStepTest, PlayOnFollowsWithTheNextTrackUntilTheGroupEnds) {
    form.findChild<QCheckBox*>("PlayOn")->setChecked(true);
    TV1()->setCurrentIndex(tracks[1]);  // "Two"
    Click("BitBtn1");
    form.MediaPlayer1().Seek(3700);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Player().GetFileName() == paths[2]; }, 3000));
    EXPECT_EQ(Selected(), "Three");
    EXPECT_EQ(Text("Title"), "Three");
    EXPECT_EQ(Player().GetMode(), Mode::Playing);

    form.MediaPlayer1().Seek(3700);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Player().GetMode() == Mode::Stopped; }, 3000));
    QTest::qWait(100);
    EXPECT_EQ(Player().GetFileName(), paths[2]);  // the last: stopped there
    EXPECT_EQ(Selected(), "Three");

    // Without the box, the end is the end.
    form.findChild<QCheckBox*>("PlayOn")->setChecked(false);
    TV1()->setCurrentIndex(tracks[0]);
    Click("BitBtn1");
    form.MediaPlayer1().Seek(3700);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Player().GetMode() == Mode::Stopped; }, 3000));
    QTest::qWait(100);
    EXPECT_EQ(Player().GetFileName(), paths[0]);
}

// Playing on goes on to the next track without a stop between the two: the player reports no
// other mode, and the selection, the panel and what the desktop is told move along.
TEST_F(TrackStepTest, PlayOnMovesToTheNextTrackWithoutStopping) {
    struct ModeLog : TMediaPlayerObserver {
        void ModeChanged(Mode mode) override { modes.push_back(mode); }
        std::vector<Mode> modes;
    } log;
    form.MediaPlayer1().AddObserver(&log);
    const auto forget = qScopeGuard([&] { form.MediaPlayer1().RemoveObserver(&log); });
    form.findChild<QCheckBox*>("PlayOn")->setChecked(true);
    TV1()->setCurrentIndex(tracks[0]);  // "One"
    Click("BitBtn1");
    form.MediaPlayer1().Seek(3700);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Player().GetFileName() == paths[1]; }, 3000));
    QTest::qWait(100);

    EXPECT_EQ(log.modes, (std::vector<Mode>{Mode::Stopped, Mode::Playing}));
    EXPECT_EQ(Player().GetMode(), Mode::Playing);
    EXPECT_EQ(Selected(), "Two");
    EXPECT_EQ(Text("Title"), "Two");
    EXPECT_EQ(form.NowPlaying().CurrentTrack().path, paths[1]);
    EXPECT_EQ(Text("NowPlayingText"), "Сейчас играет: Two — Band");
    EXPECT_TRUE(Button("PreviousTrack")->isEnabled());
    EXPECT_LT(Player().GetPositionMs(), 1000);
}

// A next track that cannot be read any more: the failure shows in the status line, not in a
// box, and playback stays stopped at the end of the track before.
TEST_F(TrackStepTest, PlayOnReportsATrackThatWentAwayInTheStatusLine) {
    form.findChild<QCheckBox*>("PlayOn")->setChecked(true);
    TV1()->setCurrentIndex(tracks[0]);
    Click("BitBtn1");
    std::remove(paths[1].c_str());
    form.MediaPlayer1().Seek(3700);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Text("PlayStatus").isEmpty(); }, 3000));
    EXPECT_EQ(Selected(), "Two");
    EXPECT_EQ(Player().GetMode(), Mode::Stopped);
    EXPECT_EQ(Player().GetFileName(), paths[0]);
}

// An error while playing stops playback and shows in the status line; the next play clears it.
TEST(PlaybackErrorTest, ErrorWhilePlayingShowsInTheStatusLine) {
    TCollection collection;
    TMediaPlayer player("identity error-after=20 ! fakesink sync=true");
    TMainForm form(collection, player);
    form.show();
    form.SetOpenDialog([](QWidget*) { return std::optional<QString>(DemoQPath("02 Kino.mp3")); });
    form.N2Click();
    auto* play = form.findChild<QPushButton*>("BitBtn1");
    QTest::mouseClick(play, Qt::LeftButton);
    auto* status = form.findChild<QLabel*>("PlayStatus");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !status->text().isEmpty(); }, 3000));
    EXPECT_EQ(status->text(), "Не удаётся проиграть файл \"02 Kino.mp3\". " +
                                  QString::fromStdString(form.MediaPlayer1().LastError()));
    EXPECT_EQ(status->textFormat(), Qt::PlainText);
    EXPECT_EQ(form.MediaPlayer1().GetMode(), Mode::Stopped);
    EXPECT_FALSE(form.findChild<QPushButton*>("Pause")->isEnabled()) << "stopped: nothing to pause";

    QTest::mouseClick(play, Qt::LeftButton);
    EXPECT_TRUE(status->text().isEmpty());
}

// The media keys work while the window has the focus.
TEST_F(TrackStepTest, MediaKeysControlPlayback) {
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &form; }, 2000));
    TV1()->setFocus();
    MediaKey(Qt::Key_MediaStop);  // nothing open: nothing to stop or pause, and no box
    MediaKey(Qt::Key_MediaPause);
    TV1()->setCurrentIndex(tracks[0]);
    MediaKey(Qt::Key_MediaTogglePlayPause);
    EXPECT_EQ(Player().GetMode(), Mode::Playing);
    MediaKey(Qt::Key_MediaPlay);
    EXPECT_EQ(Player().GetMode(), Mode::Paused);
    MediaKey(Qt::Key_MediaPlay);
    EXPECT_EQ(Player().GetMode(), Mode::Playing);
    MediaKey(Qt::Key_MediaNext);
    EXPECT_EQ(Player().GetFileName(), paths[1]);
    EXPECT_EQ(Player().GetMode(), Mode::Playing);
    MediaKey(Qt::Key_MediaPrevious);
    EXPECT_EQ(Player().GetFileName(), paths[0]);
    MediaKey(Qt::Key_MediaPause);
    MediaKey(Qt::Key_MediaPause);  // pauses, does not resume
    EXPECT_EQ(Player().GetMode(), Mode::Paused);
    MediaKey(Qt::Key_MediaStop);
    EXPECT_EQ(Player().GetMode(), Mode::Stopped);
}

// Nothing needs the mouse to listen: the arrows reach a track, Enter plays it, the Ctrl keys
// pause, step and change the volume, Ctrl+F goes to the search.
TEST_F(TrackStepTest, TheKeyboardAloneReachesEveryPlaybackCommand) {
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &form; }, 2000));
    TV1()->setFocus();
    TV1()->setCurrentIndex(tracks[0].parent());
    TreeKey(Qt::Key_Right);  // opens "Steps"
    TreeKey(Qt::Key_Down);   // to "One"
    EXPECT_EQ(Selected(), "One");
    EXPECT_EQ(Player().GetMode(), Mode::NotOpen);
    TreeKey(Qt::Key_Return);
    EXPECT_EQ(Player().GetFileName(), paths[0]);
    EXPECT_EQ(Player().GetMode(), Mode::Playing);
    TreeKey(Qt::Key_Return);  // the track playing plays on
    EXPECT_EQ(Player().GetMode(), Mode::Playing);

    TreeKey(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(Player().GetMode(), Mode::Paused);
    TreeKey(Qt::Key_Return);  // the paused one goes on
    EXPECT_EQ(Player().GetMode(), Mode::Playing);
    TreeKey(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(Player().GetFileName(), paths[1]);
    TreeKey(Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(Player().GetFileName(), paths[0]);

    const int volume = Player().GetVolume();
    TreeKey(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(Player().GetVolume(), volume - 5);
    TreeKey(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(Player().GetVolume(), volume);

    TreeKey(Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(form.findChild<QLineEdit*>("SearchEdit")->hasFocus());
}

// A renamed track gets its tag title back from the tree's context menu.
TEST_F(TrackStepTest, TheContextMenuGivesARenamedTrackItsTitleBack) {
    std::unique_ptr<QMenu> menu = form.TreeMenuFor(tracks[1]);
    ASSERT_NE(menu, nullptr);
    QAction* restore = menu->findChild<QAction*>("RestoreTitle");
    ASSERT_NE(restore, nullptr);
    EXPECT_EQ(restore->text(), "Вернуть название из тегов");
    EXPECT_FALSE(restore->isEnabled());  // nothing to give back yet

    ASSERT_TRUE(TV1()->model()->setData(tracks[1], "Моё название"));
    menu = form.TreeMenuFor(tracks[1]);
    restore = menu->findChild<QAction*>("RestoreTitle");
    ASSERT_TRUE(restore->isEnabled());
    restore->trigger();
    EXPECT_EQ(tracks[1].data().toString(), "Two");
    EXPECT_EQ(form.TreeMenuFor(tracks[1].parent())->findChild<QAction*>("RestoreTitle"), nullptr);
}

// A screen reader reads every control and panel value by a name of its own, never by the title of
// the group box around it.
TEST_F(PlaybackControlsTest, EveryControlHasANameOfItsOwn) {
    Open(DemoQPath("02 Kino.mp3"));
    QStringList group_titles;
    for (const QGroupBox* group : form.findChildren<QGroupBox*>()) {
        group_titles << group->title();
    }
    QStringList read;
    for (QWidget* widget : form.findChildren<QWidget*>()) {
        const bool value = widget->parent() != nullptr &&
                           widget->parentWidget()->objectName().startsWith("GroupBox2") &&
                           qobject_cast<QLabel*>(widget) != nullptr;
        if (!widget->isVisible() || (widget->focusPolicy() == Qt::NoFocus && !value)) {
            continue;
        }
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(accessible, nullptr);
        read << widget->objectName();
        const QString name = accessible->text(QAccessible::Name);
        SCOPED_TRACE(widget->objectName().toStdString());
        EXPECT_FALSE(name.trimmed().isEmpty());
        EXPECT_FALSE(group_titles.contains(name) && widget->objectName() != "TV1")
            << name.toStdString();
    }
    for (const char* control : {"TV1", "SearchEdit", "PositionSlider", "VolumeSlider", "BitBtn1",
                                "PlayOn", "RadioButton1", "Title", "FileName", "Track"}) {
        EXPECT_TRUE(read.contains(control)) << control;
    }
    // A value says its caption, and its value as the description.
    QAccessibleInterface* title =
        QAccessible::queryAccessibleInterface(form.findChild<QLabel*>("Title"));
    EXPECT_EQ(title->text(QAccessible::Name), "Песня");
    EXPECT_EQ(title->text(QAccessible::Description), Text("Title"));
}

}  // namespace
}  // namespace mp3skelno
