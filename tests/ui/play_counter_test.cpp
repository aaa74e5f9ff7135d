// The window's count of listenings: the player's reports, on a clock of the test's, and a real
// track on a fakesink.
#include "ui/play_counter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <string>

#include "library/collection.h"
#include "ui/main_form.h"
#include "ui_test_support.h"

namespace mp3skelno {
namespace {

using Mode = TMediaPlayer::TMPModes;
using std::chrono::seconds;
using test::PathIn;

std::uint32_t PlaysOf(const TCollection& collection, const std::string& path) {
    const std::ptrdiff_t i = collection.List().IndexOf(path);
    return i < 0 ? 0 : collection.List().At(static_cast<std::size_t>(i)).Stats().Plays;
}

// The first track of the albums' branch.
QModelIndex FirstTrack(const QAbstractItemModel& model) {
    const QModelIndex albums = model.index(0, 0);
    QModelIndex track;
    for (int group = 0; group < model.rowCount(albums) && !track.isValid(); ++group) {
        track = model.index(0, 0, model.index(group, 0, albums));
    }
    return track;
}

class PlayCounterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        for (const char* name : {"a.mp3", "b.mp3"}) {
            test::WriteTaggedFile(PathIn(dir_, name), {.title = name, .artist = "P"});
        }
        collection_.AddDirectory(QFile::encodeName(dir_.path()).toStdString());
        counter_.SetClocks([this] { return now_; }, [] { return std::int64_t{1798756200}; });
    }
    // The player went on to `path`, as Open and a start report it.
    void Opened(const std::string& path, Mode mode = Mode::Playing) {
        player_.SetFileName(path);
        reports_.ModeChanged(Mode::Stopped);
        reports_.ModeChanged(mode);
    }
    std::uint32_t Plays(const std::string& path) {
        QApplication::processEvents();  // a play is kept from the event loop
        return PlaysOf(collection_, path);
    }

    QTemporaryDir dir_;
    const std::string a_ = PathIn(dir_, "a.mp3");
    const std::string b_ = PathIn(dir_, "b.mp3");
    TCollection collection_;
    TMediaPlayer player_{"fakesink sync=true"};  // never opened: the test makes its reports
    bool busy_ = false;
    TPlayCounter counter_{player_, collection_, [this] { return busy_; }, nullptr};
    TMediaPlayerObserver& reports_ = counter_;
    TListenTally::TClock::time_point now_{};
};

TEST_F(PlayCounterTest, CountsTimePlayedOnceAStart) {
    Opened(a_);
    reports_.DurationChanged(200'000);  // counts after 100 s played
    now_ += seconds(60);
    reports_.ModeChanged(Mode::Paused);
    now_ += seconds(1000);  // paused: not played
    reports_.ModeChanged(Mode::Playing);
    now_ += seconds(39);
    counter_.Check();
    EXPECT_EQ(Plays(a_), 0u);
    now_ += seconds(1);
    counter_.Check();
    EXPECT_EQ(Plays(a_), 1u);
    const TPlayStats stats =
        collection_.List().At(static_cast<std::size_t>(collection_.List().IndexOf(a_))).Stats();
    EXPECT_EQ(stats.LastPlayed, 1798756200);
    now_ += seconds(300);
    counter_.Check();
    EXPECT_EQ(Plays(a_), 1u) << "once a start";

    // Played on without a gap: the track before ran to its end.
    player_.SetFileName(b_);
    reports_.TrackChanged(b_);
    reports_.DurationChanged(600'000);
    now_ += seconds(10);
    player_.SetFileName(a_);
    reports_.TrackChanged(a_);
    EXPECT_EQ(Plays(b_), 1u);
    EXPECT_EQ(Plays(a_), 1u);

    // A seek to the last seconds: its end is not reached by listening.
    reports_.DurationChanged(200'000);
    reports_.Seeked(195'000);
    now_ += seconds(5);
    reports_.ModeChanged(Mode::Stopped);
    reports_.TrackEnded();
    EXPECT_EQ(Plays(a_), 1u);
    // Play after the end rewinds to the start: a new listening, seeking nothing.
    reports_.ModeChanged(Mode::Playing);
    reports_.Seeked(0);
    now_ += seconds(200);
    reports_.ModeChanged(Mode::Stopped);
    reports_.TrackEnded();
    EXPECT_EQ(Plays(a_), 2u);

    // A track held paused as it was stepped to starts when it plays.
    Opened(b_, Mode::Paused);
    now_ += seconds(100);
    reports_.ModeChanged(Mode::Playing);
    reports_.DurationChanged(10'000);
    now_ += seconds(4);
    counter_.Check();
    EXPECT_EQ(Plays(b_), 1u);
    now_ += seconds(1);
    counter_.Check();
    EXPECT_EQ(Plays(b_), 2u);

    // A file the collection does not hold is counted and kept nowhere.
    Opened(PathIn(dir_, "loose.mp3"));
    now_ += seconds(300);
    counter_.Check();
    EXPECT_EQ(Plays(a_) + Plays(b_), 4u);
}

TEST_F(PlayCounterTest, APlayCountedWhileTheCollectionIsBusyIsKeptAfter) {
    busy_ = true;
    Opened(a_);
    now_ += seconds(240);  // four minutes, whatever the length
    counter_.Check();
    EXPECT_EQ(Plays(a_), 0u);
    busy_ = false;
    EXPECT_TRUE(QTest::qWaitFor([&] { return PlaysOf(collection_, a_) == 1; }, 3000));
}

// The window counts a real track on a fakesink: half of it played, then paused, counts; played
// again from a seek to its last frames, it does not.
TEST(PlayCounterWindowTest, CountsHalfATrackButNotASeekToItsEnd) {
    QTemporaryDir dir;
    const std::string path = PathIn(dir, "short.mp3");
    test::CopyFile(test::DemoPath("09 KOI8-R.mp3"), path);  // about 2 s
    TCollection collection;
    collection.AddDirectory(QFile::encodeName(dir.path()).toStdString());
    TMediaPlayer player("fakesink sync=true");
    TMainForm form(collection, player);
    form.show();
    QTreeView* tree = form.findChild<QTreeView*>("TV1");
    const QModelIndex track = FirstTrack(*tree->model());
    ASSERT_TRUE(track.isValid());
    tree->setCurrentIndex(track);
    QPushButton* play = form.findChild<QPushButton*>("BitBtn1");
    QTest::mouseClick(play, Qt::LeftButton);
    test::WaitForOpen(form);
    ASSERT_EQ(player.GetFileName(), path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.GetPositionMs() >= 1200; }, 5000));
    QTest::mouseClick(form.findChild<QPushButton*>("Pause"), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return PlaysOf(collection, path) == 1; }, 1000));
    QTest::mouseClick(form.findChild<QPushButton*>("Pause"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.GetMode() == Mode::Stopped; }, 5000));
    QTest::qWait(100);
    EXPECT_EQ(PlaysOf(collection, path), 1u) << "one start, one play";

    QTest::mouseClick(play, Qt::LeftButton);
    test::WaitForOpen(form);
    ASSERT_EQ(player.GetMode(), Mode::Playing);
    player.Seek(player.GetDurationMs() - 150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.GetMode() == Mode::Stopped; }, 5000));
    QTest::qWait(100);
    EXPECT_EQ(PlaysOf(collection, path), 1u);
}

// A query on the plays, or on the day last played, is asked again once a play is counted: the
// track it did not find before is found.
TEST(PlayCounterWindowTest, AQueryOnThePlaysFindsATrackOnceItsPlayIsCounted) {
    for (const char* query : {"played:1", "последний:20"}) {
        SCOPED_TRACE(query);
        QTemporaryDir dir;
        const std::string path = PathIn(dir, "short.mp3");
        test::CopyFile(test::DemoPath("09 KOI8-R.mp3"), path);  // about 2 s
        TCollection collection;
        collection.AddDirectory(QFile::encodeName(dir.path()).toStdString());
        TMediaPlayer player("fakesink sync=true");
        TMainForm form(collection, player);
        form.show();
        QTreeView* tree = form.findChild<QTreeView*>("TV1");
        const QAbstractItemModel& model = *tree->model();
        const QModelIndex track = FirstTrack(model);
        ASSERT_TRUE(track.isValid());
        const QString title = track.data().toString();
        const auto found = [&] {
            return model.rowCount() > 0 && !model
                                                .match(model.index(0, 0), Qt::DisplayRole, title, 1,
                                                       Qt::MatchExactly | Qt::MatchRecursive)
                                                .isEmpty();
        };
        tree->setCurrentIndex(track);
        QTest::mouseClick(form.findChild<QPushButton*>("BitBtn1"), Qt::LeftButton);
        ASSERT_EQ(player.GetFileName(), path);
        form.findChild<QLineEdit*>("SearchEdit")->setText(query);
        QApplication::processEvents();
        EXPECT_FALSE(found()) << "never played yet";
        ASSERT_TRUE(QTest::qWaitFor([&] { return PlaysOf(collection, path) == 1; }, 5000));
        EXPECT_TRUE(QTest::qWaitFor(found, 1000));
        player.Stop();
    }
}

}  // namespace
}  // namespace mp3skelno
