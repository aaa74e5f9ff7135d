#include <gtest/gtest.h>

#include <QAbstractProxyModel>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "library/scan/track_reader.h"
#include "metadata/audio_info.h"
#include "ui/collection_tree_model.h"
#include "ui/main_form.h"
#include "ui/panel_reads.h"
#include "ui/track_panel.h"
#include "ui_test_support.h"

namespace mp3skelno {
namespace {

using test::DemoPath;

const QString kComing = QStringLiteral("\u2026");

// Length reads that hang until the test lets them go, as a share that stopped answering does;
// each says which file it was asked for. A read may outlive the test: it holds what it waits on.
class HeldReads {
  public:
    ~HeldReads() { ReleaseAll(); }

    // How long each file plays: "0:0n" for the n-th file the test names.
    TTrackPanel::TLengthRead Read(std::vector<std::string> files) {
        return [state = state_, files](const std::string& path) {
            std::unique_lock lock(state->mutex);
            state->started.push_back(path);
            state->changed.wait(lock, [&] { return state->all || state->released.contains(path); });
            for (std::size_t i = 0; i < files.size(); ++i) {
                if (files[i] == path) {
                    return static_cast<std::int32_t>((i + 1) * 1000);
                }
            }
            return 0;
        };
    }
    void Release(const std::string& path) {
        const std::lock_guard lock(state_->mutex);
        state_->released.insert(path);
        state_->changed.notify_all();
    }
    void ReleaseAll() {
        const std::lock_guard lock(state_->mutex);
        state_->all = true;
        state_->changed.notify_all();
    }
    std::vector<std::string> Started() {
        const std::lock_guard lock(state_->mutex);
        return state_->started;
    }
    bool WaitStarted(std::size_t count) {
        return QTest::qWaitFor([&] { return Started().size() >= count; });
    }

  private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::string> started;
        std::set<std::string> released;
        bool all = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

class TrackLengthTest : public ::testing::Test {
  protected:
    QLabel* Length() { return form.findChild<QLabel*>("Track"); }
    QTreeView* TV1() { return form.findChild<QTreeView*>("TV1"); }
    // The track nodes of `files` in the tree's album groups, by path.
    std::map<std::string, QModelIndex> TrackNodes(const std::vector<std::string>& files) {
        FillCollectionTree(form.Tree(), files);
        std::map<std::string, QModelIndex> nodes;
        const QAbstractItemModel* model = TV1()->model();
        const QModelIndex albums = model->index(0, 0);
        for (int group = 0; group < model->rowCount(albums); ++group) {
            const QModelIndex album = model->index(group, 0, albums);
            for (int row = 0; row < model->rowCount(album); ++row) {
                const QModelIndex track = model->index(row, 0, album);
                TV1()->setCurrentIndex(track);
                nodes[form.ShownFileName()] = track;
            }
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return form.TrackPanel().LengthIdle(); }));
        EXPECT_EQ(nodes.size(), files.size());
        return nodes;
    }

    TCollection collection;
    TMediaPlayer player{"fakesink sync=true"};
    TMainForm form{collection, player};
    HeldReads held;
};

TEST_F(TrackLengthTest, SelectionShowsEllipsisThenTheLengthAndTheScreenReaderFollows) {
    FillCollectionTree(form.Tree(), {DemoPath("02 Kino.mp3")});
    const QModelIndex albums = TV1()->model()->index(0, 0);
    const QModelIndex kino = TV1()->model()->index(0, 0, TV1()->model()->index(1, 0, albums));
    ASSERT_TRUE(kino.isValid());

    TV1()->setCurrentIndex(kino);
    // The texts at once, the length not yet: its answer waits in the event queue at least.
    EXPECT_EQ(form.findChild<QLabel*>("Title")->text(), "Кино");
    EXPECT_EQ(Length()->text(), kComing);
    EXPECT_EQ(Length()->accessibleDescription(), kComing);
    EXPECT_EQ(test::ShownLength(form), "0:06");
    EXPECT_EQ(Length()->accessibleDescription(), "0:06");
}

TEST_F(TrackLengthTest, AHangingReadLeavesTheWindowAnsweringAndSaysOutOfReach) {
    const std::string stuck = DemoPath("01 Sine 440.mp3");
    const std::string next = DemoPath("02 Kino.mp3");
    const std::string again = DemoPath("04 Layer II.mp3");
    auto nodes = TrackNodes({stuck, next, again});
    form.TrackPanel().SetLengthRead(held.Read({stuck, next, again}));
    QElapsedTimer clock;
    clock.start();
    TV1()->setCurrentIndex(nodes[stuck]);
    EXPECT_LT(clock.elapsed(), 500);
    ASSERT_TRUE(held.WaitStarted(1));

    // The event loop runs while the read hangs.
    bool fired = false;
    QElapsedTimer tick;
    tick.start();
    QTimer::singleShot(20, [&] { fired = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return fired; }, 1000));
    EXPECT_LT(tick.elapsed(), 100);
    EXPECT_EQ(Length()->text(), kComing);

    ASSERT_TRUE(QTest::qWaitFor([&] { return Length()->text() != kComing; }, 4000));
    EXPECT_GE(clock.elapsed(), TTrackPanel::kLengthWaitMs);
    EXPECT_EQ(Length()->text(), "файл недоступен");
    EXPECT_EQ(Length()->accessibleDescription(), "файл недоступен");

    // The next track does not queue behind the hung read.
    TV1()->setCurrentIndex(nodes[next]);
    ASSERT_TRUE(held.WaitStarted(2));
    EXPECT_EQ(held.Started(), (std::vector<std::string>{stuck, next}));
    held.Release(next);
    EXPECT_EQ(test::ShownLength(form), "0:02");

    // A late answer counts only while its track is shown: first not, then (a share that woke up
    // slowly) it replaces the out-of-reach line.
    held.Release(stuck);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.TrackPanel().LengthIdle(); }));
    QTest::qWait(20);
    EXPECT_EQ(Length()->text(), "0:02");

    TV1()->setCurrentIndex(nodes[again]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Length()->text() == "файл недоступен"; }, 4000));
    held.Release(again);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Length()->text() == "0:03"; }));
    EXPECT_EQ(Length()->accessibleDescription(), "0:03");
}

TEST_F(TrackLengthTest, AQuickWalkReadsAndShowsOnlyWhereItStops) {
    const std::vector<std::string> files = {DemoPath("01 Sine 440.mp3"), DemoPath("02 Kino.mp3"),
                                            DemoPath("04 Layer II.mp3")};
    auto nodes = TrackNodes(files);
    form.TrackPanel().SetLengthRead(held.Read(files));
    TV1()->setCurrentIndex(nodes[files[0]]);
    ASSERT_TRUE(held.WaitStarted(1));
    TV1()->setCurrentIndex(nodes[files[1]]);
    TV1()->setCurrentIndex(nodes[files[2]]);
    // The first read runs; the second was passed over before it started.
    held.Release(files[0]);
    ASSERT_TRUE(held.WaitStarted(2));
    EXPECT_EQ(held.Started(), (std::vector<std::string>{files[0], files[2]}));
    QTest::qWait(20);
    EXPECT_EQ(Length()->text(), kComing) << "the first track's length is not shown";
    held.Release(files[2]);
    EXPECT_EQ(test::ShownLength(form), "0:03");
    EXPECT_EQ(form.ShownFileName(), files[2]);
}

// The player's open runs off the window's thread: one that hangs leaves the window answering,
// says the file is out of reach after 2 s, and plays once it answers; a failed open raises one
// box.
TEST_F(TrackLengthTest, AHangingOpenLeavesTheWindowAnsweringAndPlaysOnceItAnswers) {
    const std::string stuck = DemoPath("02 Kino.mp3");
    auto nodes = TrackNodes({stuck});
    const TTrackPanel::TLengthRead read = held.Read({stuck});
    player.SetOpenStep([read](const std::string& path) { read(path); });
    TV1()->setCurrentIndex(nodes[stuck]);
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(form.findChild<QPushButton*>("BitBtn1"), Qt::LeftButton);
    EXPECT_LT(clock.elapsed(), 500);
    ASSERT_TRUE(held.WaitStarted(1));

    bool fired = false;
    QElapsedTimer tick;
    tick.start();
    QTimer::singleShot(20, [&] { fired = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return fired; }, 1000));
    EXPECT_LT(tick.elapsed(), 100);
    EXPECT_TRUE(player.Opening());

    ASSERT_TRUE(QTest::qWaitFor([&] { return Length()->text() == "файл недоступен"; }, 4000));
    EXPECT_GE(clock.elapsed(), TTrackPanel::kLengthWaitMs);
    EXPECT_EQ(player.GetMode(), TMediaPlayer::TMPModes::NotOpen);

    // It answers: the play asked for goes on, and the length replaces the out-of-reach line.
    held.Release(stuck);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return player.GetMode() == TMediaPlayer::TMPModes::Playing; }, 4000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Length()->text() == "0:06"; }));

    held.ReleaseAll();
    test::ErrorBoxRecorder boxes;
    player.SetFileName(DemoPath("missing.mp3"));
    player.Open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.Boxes().empty(); }, 4000));
    QTest::qWait(200);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_FALSE(boxes.Boxes()[0].text.isEmpty());  // GStreamer's words, in the locale's language
}

TEST(PanelReads, GoWithoutWaitingForAHungReadAndAnswerNobodyAfter) {
    HeldReads held;
    const TTrackPanel::TLengthRead read = held.Read({});
    auto receiver = std::make_unique<QObject>();
    auto reads = std::make_unique<TPanelReads>(*receiver, 1);
    reads->Run([read]() -> TPanelReads::TAnswer {
        read("hung");
        return [] { ADD_FAILURE() << "answered a receiver that is gone"; };
    });
    ASSERT_TRUE(held.WaitStarted(1));
    QElapsedTimer clock;
    clock.start();
    reads.reset();
    receiver.reset();
    EXPECT_LT(clock.elapsed(), 100);
    held.ReleaseAll();
    QTest::qWait(50);  // an answer posted to the gone receiver would run now
}

// A screen reader on a track row whose file hangs: the row tells its performer at once and its
// time when the read answers, and a read past its time does not hold the next row's.
TEST_F(TrackLengthTest, ARowsDescriptionTakesItsTimeFromAReadThatMayHang) {
    const std::string stuck = DemoPath("01 Sine 440.mp3");
    const std::string next = DemoPath("02 Kino.mp3");
    auto nodes = TrackNodes({stuck, next});
    const auto* proxy = qobject_cast<const QAbstractProxyModel*>(TV1()->model());
    ASSERT_NE(proxy, nullptr);
    auto* model = qobject_cast<TCollectionTreeModel*>(proxy->sourceModel());
    ASSERT_NE(model, nullptr);
    model->SetLengthRead([read = held.Read({stuck, next})](const std::string& path) {
        return FormatTrackLength(read(path));
    });
    const auto described = [&](const std::string& path) {
        return nodes[path].data(Qt::AccessibleDescriptionRole).toString();
    };
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);

    QElapsedTimer clock;
    clock.start();
    const QString performer = described(stuck);
    EXPECT_LT(clock.elapsed(), 500);
    EXPECT_FALSE(performer.contains(':')) << performer.toStdString();
    ASSERT_TRUE(held.WaitStarted(1));
    EXPECT_EQ(described(stuck), performer);
    EXPECT_EQ(held.Started().size(), 1u) << "a read under way is not asked again";

    // Past its time the stuck read gives way: the next row's runs and answers.
    QTest::qWait(2100);
    EXPECT_EQ(described(stuck), performer);
    described(next);
    ASSERT_TRUE(held.WaitStarted(2));
    EXPECT_EQ(held.Started(), (std::vector<std::string>{stuck, next}));
    held.Release(next);
    EXPECT_TRUE(QTest::qWaitFor([&] { return described(next).endsWith("0:02"); }, 2000));
    EXPECT_TRUE(std::any_of(changed.begin(), changed.end(), [](const QList<QVariant>& signal) {
        return signal.at(2).value<QList<int>>().contains(Qt::AccessibleDescriptionRole);
    }));

    // The stuck file answers at last: its row has its time too.
    held.Release(stuck);
    EXPECT_TRUE(QTest::qWaitFor([&] { return described(stuck).endsWith("0:01"); }, 2000));
    EXPECT_TRUE(described(stuck).startsWith(performer));
}

}  // namespace
}  // namespace mp3skelno
