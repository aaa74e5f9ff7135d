#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAbstractProxyModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "hostile_files.h"
#include "library/scan/track_reader.h"
#include "scratch_dir.h"
#include "ui/main_form.h"
#include "ui/queue_branch.h"
#include "ui_test_support.h"

namespace mp3skelno {
namespace {

using Mode = TMediaPlayer::TMPModes;
using test::DemoPath;

// "Steps" (One, Two, Three) and "Another" (Other) in a window over a fakesink, with Qt's model
// tester watching TV1's model through every change of the queue's branch.
class PlayQueueTest : public ::testing::Test {
  protected:
    PlayQueueTest() {
        paths = test::WriteStepsAndAnother(dir.path());
        FillCollectionTree(form.Tree(), paths);
        form.SetSortsTree(true);  // "Another" before "Steps"
        form.show();
        testers = test::TestViewModels(*TV1());
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &form; }));
        TV1()->setFocus();
    }
    ~PlayQueueTest() override {
        EXPECT_EQ(warnings.Failures(), std::vector<std::string>{});
        EXPECT_EQ(resets.count(), 0) << "a reset loses the selection";
    }

    QTreeView* TV1() { return form.findChild<QTreeView*>("TV1"); }
    QAbstractItemModel* Model() { return TV1()->model(); }
    QAction* Item(const char* name) { return form.findChild<QAction*>(name); }
    QString Text(const char* label) { return form.findChild<QLabel*>(label)->text(); }
    const TMediaPlayer& Player() { return form.MediaPlayer1(); }

    // The album branch's row of a track or a group, by its text.
    QModelIndex Row(const QString& text) {
        const QModelIndexList found =
            Model()->match(Model()->index(0, 0, Albums()), Qt::DisplayRole, text, 1,
                           Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? QModelIndex() : found.front();
    }
    QModelIndex Albums() {
        const int row = Branch().isValid() ? 1 : 0;
        return Model()->index(row, 0);
    }
    QModelIndex Branch() {
        const QModelIndex top = Model()->index(0, 0);
        return top.data().toString() == "Очередь" ? top : QModelIndex();
    }
    // The branch's rows as they show, and the queue's files.
    std::vector<std::string> Shown() {
        std::vector<std::string> rows;
        const QModelIndex branch = Branch();
        for (int i = 0; i < Model()->rowCount(branch) && branch.isValid(); ++i) {
            rows.push_back(Model()->index(i, 0, branch).data().toString().toStdString());
        }
        return rows;
    }
    std::vector<std::string> Queued() {
        std::vector<std::string> titles;
        for (const std::string& path : form.QueueBranch().Paths()) {
            titles.push_back(path.substr(path.rfind('/') + 1, path.size() - path.rfind('/') - 5));
        }
        return titles;
    }
    // Selects `at` and presses `key` on the tree; waits for an open it began to end.
    void Key(const QModelIndex& at, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        TV1()->setCurrentIndex(at);
        QTest::keyClick(TV1(), key, modifiers);
        test::WaitForOpen(form);
    }

    test::ScratchDir dir;
    TStringList paths;
    TCollection collection;
    TMediaPlayer player{"fakesink sync=true"};
    TMainForm form{collection, player};
    test::ModelTesterWarnings warnings;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
    QSignalSpy resets{form.findChild<QTreeView*>("TV1")->model(), &QAbstractItemModel::modelReset};
};

// Shift+Enter queues a track or a whole group in its order, Ctrl+Enter puts it first; the branch
// shows the queue at the top, its rows as the tracks' rows show, and a query leaves it whole.
TEST_F(PlayQueueTest, TracksAndGroupsGoToTheQueueShownAtTheTop) {
    EXPECT_FALSE(Branch().isValid()) << "no branch while the queue is empty";
    Key(Row("Other"), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Other"}));
    EXPECT_TRUE(TV1()->isExpanded(Branch())) << "open as it arrives";
    EXPECT_EQ(Player().GetMode(), Mode::NotOpen) << "queued, not played";
    Key(Row("Steps"), Qt::Key_Enter, Qt::ShiftModifier);
    Key(Row("Three"), Qt::Key_Return, Qt::ControlModifier);
    // "Steps" in the order the view shows it, sorted.
    const std::vector<std::string> queue = {"Three", "Other", "One", "Three", "Two"};
    EXPECT_EQ(Shown(), queue);
    EXPECT_EQ(Queued(), queue);
    EXPECT_EQ(TV1()->currentIndex(), Row("Three")) << "the selection stays where it was";

    // A queued row is its track's row to a screen reader too.
    const QModelIndex queued = Model()->index(0, 0, Branch());
    EXPECT_EQ(queued.data(Qt::AccessibleDescriptionRole),
              Row("Three").data(Qt::AccessibleDescriptionRole));
    EXPECT_FALSE(queued.data(Qt::AccessibleDescriptionRole).toString().isEmpty());

    // Play next on a group puts the whole group first, in its order; a branch's root queues
    // nothing, nor do the menu's items on the queue's own rows.
    TV1()->setCurrentIndex(Row("Another"));
    Item("PlayNextItem")->trigger();
    EXPECT_EQ(Queued().front(), "Other");
    TV1()->setCurrentIndex(Albums());
    Item("AddToQueueItem")->trigger();
    TV1()->setCurrentIndex(Model()->index(1, 0, Branch()));
    Item("AddToQueueItem")->trigger();
    EXPECT_EQ(Queued().size(), 6u);

    // The tree's context menu has the same two.
    const std::unique_ptr<QMenu> menu = form.TreeMenuFor(Row("Two"));
    menu->findChild<QAction*>("AddNodeToQueue")->trigger();
    QCoreApplication::processEvents();  // the menu's commands run once it has closed
    EXPECT_EQ(Queued().back(), "Two");

    form.findChild<QLineEdit*>("SearchEdit")->setText("Another");
    QCoreApplication::processEvents();
    EXPECT_EQ(Shown(), Queued()) << "the query leaves the queue's branch whole";
    EXPECT_EQ(Model()->rowCount(Albums()), 1) << "and filters the tree";

    // A query typed, changed or cleared leaves the branch open or folded as the user left it.
    for (const bool open : {true, false}) {
        TV1()->setExpanded(Branch(), open);
        for (const char* query : {"", "Ste", "Steps", ""}) {
            form.findChild<QLineEdit*>("SearchEdit")->setText(query);
            QCoreApplication::processEvents();
            EXPECT_EQ(TV1()->isExpanded(Branch()), open) << "open: " << open << ", " << query;
        }
    }
}

// Alt+Up and Alt+Down move the current entry and the selection with it, Delete removes it, a
// drop moves it, and "Очистить очередь" empties the branch away.
TEST_F(PlayQueueTest, EntriesMoveAndLeaveByKeysDropsAndTheMenu) {
    for (const char* title : {"One", "Two", "Three"}) {
        Key(Row(title), Qt::Key_Return, Qt::ShiftModifier);
    }
    Key(Model()->index(2, 0, Branch()), Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(Queued(), (std::vector<std::string>{"One", "Three", "Two"}));
    EXPECT_EQ(Shown(), Queued());
    EXPECT_EQ(TV1()->currentIndex(), Model()->index(1, 0, Branch())) << "the selection follows";
    QTest::keyClick(TV1(), Qt::Key_Up, Qt::AltModifier);
    QTest::keyClick(TV1(), Qt::Key_Up, Qt::AltModifier);  // the first already: stays
    EXPECT_EQ(Queued(), (std::vector<std::string>{"Three", "One", "Two"}));
    QTest::keyClick(TV1(), Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(Queued(), (std::vector<std::string>{"One", "Three", "Two"}));

    QTest::keyClick(TV1(), Qt::Key_Delete);
    EXPECT_EQ(Queued(), (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(Shown(), Queued());
    EXPECT_EQ(TV1()->currentIndex().parent(), Branch()) << "on to the next entry";
    Key(Row("One"), Qt::Key_Delete);  // a track row of the tree is not the queue's
    EXPECT_EQ(Queued().size(), 2u);

    // Dragged "Two" dropped before "One", and then onto the branch: to the end.
    const auto drop = [&](int from, int row) {
        const std::unique_ptr<QMimeData> data(
            Model()->mimeData({Model()->index(from, 0, Branch())}));
        ASSERT_NE(data, nullptr);
        const int column = row < 0 ? -1 : 0;  // as the view drops onto a row
        EXPECT_TRUE(Model()->canDropMimeData(data.get(), Qt::MoveAction, row, column, Branch()));
        EXPECT_FALSE(Model()->canDropMimeData(data.get(), Qt::MoveAction, 0, 0, Albums()));
        Model()->dropMimeData(data.get(), Qt::MoveAction, row, column, Branch());
    };
    drop(1, 0);
    EXPECT_EQ(Queued(), (std::vector<std::string>{"Two", "One"}));
    drop(0, -1);
    EXPECT_EQ(Queued(), (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(Shown(), Queued());
    // A track of the tree is dragged to the queue or a playlist, never within the tree.
    const std::unique_ptr<QMimeData> track(Model()->mimeData({Row("One")}));
    ASSERT_NE(track, nullptr);
    EXPECT_FALSE(Model()->canDropMimeData(track.get(), Qt::MoveAction, 0, 0, Albums()));
    EXPECT_FALSE(Model()->canDropMimeData(track.get(), Qt::MoveAction, -1, -1, Row("Two")));

    // The tree's own branches come and go below the queue's.
    form.SetShowsFolders(true);
    EXPECT_EQ(Model()->index(Model()->rowCount() - 1, 0).data().toString(), "Папки");
    form.SetShowsFolders(false);
    EXPECT_EQ(Model()->rowCount(), 3);
    EXPECT_EQ(Model()->index(2, 0).data().toString(), "Испольнители и группы");
    EXPECT_EQ(Shown(), Queued());

    const std::unique_ptr<QMenu> menu = form.TreeMenuFor(Branch());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->findChild<QAction*>("EditNodeTags"), nullptr);
    Item("ClearQueueItem")->trigger();
    EXPECT_TRUE(Queued().empty());
    EXPECT_FALSE(Branch().isValid());
    EXPECT_EQ(Model()->index(0, 0).data().toString(), "Альбомы");
}

// A queued row shows its track; played, its entry leaves the queue and the selection goes to the
// track's own row. Queued tracks come before playing on, and the order never steps into the
// branch.
TEST_F(PlayQueueTest, AQueuedTrackPlaysFromItsRowAndTheQueueGoesBeforePlayingOn) {
    form.findChild<QCheckBox*>("PlayOn")->setChecked(true);
    Key(Row("Two"), Qt::Key_Return, Qt::ShiftModifier);
    Key(Row("Other"), Qt::Key_Return, Qt::ShiftModifier);
    TV1()->setCurrentIndex(Model()->index(0, 0, Branch()));
    EXPECT_EQ(Text("Title"), "Two");
    EXPECT_EQ(Player().GetMode(), Mode::NotOpen);
    QTest::keyClick(TV1(), Qt::Key_Return);
    test::WaitForOpen(form);
    EXPECT_EQ(Player().GetFileName(), paths[1]);
    EXPECT_EQ(Player().GetMode(), Mode::Playing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Queued().size() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Other"}));
    EXPECT_EQ(TV1()->currentIndex(), Row("Two"));

    // Not "Three", next in the album: the queue first, with no gap.
    form.MediaPlayer1().Seek(3700);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Player().GetFileName() == paths[3]; }, 3000));
    EXPECT_EQ(Player().GetMode(), Mode::Playing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Branch().isValid(); }));
    EXPECT_EQ(TV1()->currentIndex(), Row("Other"));
    EXPECT_FALSE(form.findChild<QPushButton*>("NextTrack")->isEnabled()) << "the last of its album";
}

// The modes' items set the modes; their checks follow the modes however they change, and stop
// after unchecks itself once it fired.
TEST_F(PlayQueueTest, TheModesItemsSetAndFollowTheModes) {
    const struct {
        const char* name;
        const char* text;
    } items[] = {{"PlayNextItem", "Играть сле&дующим"},
                 {"AddToQueueItem", "Добавить в &очередь"},
                 {"ShuffleOff", "&Выкл"},
                 {"ShuffleTracks", "&Треки"},
                 {"ShuffleAlbums", "&Альбомы"},
                 {"RepeatOff", "&Выкл"},
                 {"RepeatTrack", "&Трек"},
                 {"RepeatGroup", "&Группа"},
                 {"StopAfterItem", "Остановить после тек&ущего"},
                 {"ClearQueueItem", "О&чистить очередь"}};
    for (const auto& item : items) {
        ASSERT_NE(Item(item.name), nullptr) << item.name;
        EXPECT_EQ(Item(item.name)->text(), item.text);
    }
    EXPECT_EQ(form.findChild<QMenu*>("ShuffleMenu")->title(), "Пере&мешать");
    EXPECT_EQ(form.findChild<QMenu*>("RepeatMenu")->title(), "По&втор");
    EXPECT_EQ(Item("PlayNextItem")->shortcut().toString(QKeySequence::PortableText), "Ctrl+Enter");
    EXPECT_EQ(Item("AddToQueueItem")->shortcut().toString(QKeySequence::PortableText),
              "Shift+Enter");
    EXPECT_TRUE(Item("ShuffleOff")->isChecked());
    EXPECT_TRUE(Item("RepeatOff")->isChecked());

    Item("ShuffleAlbums")->trigger();
    Item("RepeatTrack")->trigger();
    EXPECT_EQ(form.Shuffle(), TShuffle::Albums);
    EXPECT_EQ(form.Repeat(), TRepeat::Track);
    EXPECT_FALSE(Item("ShuffleOff")->isChecked());
    // As the desktop's media controls set them: through the play control, announced.
    form.SetShuffle(TShuffle::Off);
    form.SetRepeat(TRepeat::Group);
    EXPECT_TRUE(Item("ShuffleOff")->isChecked());
    EXPECT_TRUE(Item("RepeatGroup")->isChecked());
    form.SetRepeat(TRepeat::Off);

    form.findChild<QCheckBox*>("PlayOn")->setChecked(true);
    Item("StopAfterItem")->trigger();
    EXPECT_TRUE(Item("StopAfterItem")->isChecked());
    Key(Row("One"), Qt::Key_Return);
    form.MediaPlayer1().Seek(3700);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Item("StopAfterItem")->isChecked(); }, 3000));
    EXPECT_EQ(Player().GetFileName(), paths[0]) << "stopped after it, not on to \"Two\"";
    EXPECT_EQ(Player().GetMode(), Mode::Stopped);
}

// The queue is kept in the collection file at each change and back after a restart, without
// the selection moving; a file the collection no longer holds is dropped from it.
TEST(PlayQueueRestart, TheQueueIsKeptAcrossARestart) {
    const test::ScratchDir dir;
    const std::string music = dir.MakeDir("music");
    TStringList paths = test::WriteStepsAndAnother(music);
    paths.pop_back();  // "Steps" alone
    std::filesystem::remove(music + "/Other.mp3");
    const std::string file = dir / "collection.sqlite";
    {
        TCollection collection;
        collection.Open(file);
        collection.AddDirectory(music);
        TMediaPlayer player("fakesink sync=true");
        TMainForm form(collection, player);
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        auto* tree = form.findChild<QTreeView*>("TV1");
        QAbstractItemModel* model = tree->model();
        const auto row = [&](const char* title) {
            return model
                ->match(model->index(0, 0, model->index(1, 0)), Qt::DisplayRole, title, 1,
                        Qt::MatchExactly | Qt::MatchRecursive)
                .value(0);
        };
        for (const char* title : {"Three", "One", "Two"}) {
            tree->setCurrentIndex(row(title));
            form.findChild<QAction*>("AddToQueueItem")->trigger();
        }
        EXPECT_EQ(collection.KeptQueue(), (std::vector<std::string>{paths[2], paths[0], paths[1]}));
        // The first entry removed: kept at once.
        tree->setFocus();
        tree->setCurrentIndex(model->index(0, 0, model->index(0, 0)));
        QTest::keyClick(tree, Qt::Key_Delete);
        EXPECT_EQ(collection.KeptQueue(), (std::vector<std::string>{paths[0], paths[1]}));
        collection.KeepQueue({paths[0], dir / "gone.mp3", paths[1]});
    }

    TCollection collection;
    collection.Open(file);
    EXPECT_EQ(collection.KeptQueue().size(), 3u);
    TMediaPlayer player("fakesink sync=true");
    TMainForm form(collection, player);
    EXPECT_EQ(form.QueueBranch().Paths(), (std::vector<std::string>{paths[0], paths[1]}));
    QAbstractItemModel* model = form.findChild<QTreeView*>("TV1")->model();
    const QModelIndex branch = model->index(0, 0);
    EXPECT_EQ(branch.data().toString(), "Очередь");
    ASSERT_EQ(model->rowCount(branch), 2);
    EXPECT_EQ(model->index(1, 0, branch).data().toString(), "Two");
    EXPECT_FALSE(form.findChild<QTreeView*>("TV1")->currentIndex().isValid())
        << "nothing chosen for the user";
    EXPECT_EQ(form.findChild<QLabel*>("Title")->text(), "");
}

}  // namespace
}  // namespace mp3skelno
