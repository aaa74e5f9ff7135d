// The window's tree in the order a reader expects, or in the order of finding: what TV1 shows,
// and what "Следующая", "Предыдущая" and playing on follow.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <cstdint>
#include <string>
#include <vector>

#include "hostile_files.h"
#include "library/scan/track_reader.h"
#include "scratch_dir.h"
#include "tag_builder.h"
#include "ui/main_form.h"
#include "ui_test_support.h"

namespace mp3skelno {
namespace {

using Mode = TMediaPlayer::TMPModes;
using test::DemoPath;

const TTreeNode* NodeNamed(const TTreeNode& parent, std::string_view text) {
    for (const auto& child : parent.Children()) {
        if (child->Text() == text) {
            return child.get();
        }
    }
    return nullptr;
}

// An album whose tracks 3, 1 and 2 were found in that order, then the one track of an album whose
// name goes first, all by one performer. Each track plays for six seconds on a fakesink.
class SortedTreeTest : public ::testing::Test {
  protected:
    SortedTreeTest() {
        const std::string sine = test::ReadBytes(DemoPath("01 Sine 440.mp3"));
        const std::string frames = sine.substr(0, sine.size() - 128);
        const struct {
            const char* title;
            const char* album;
            std::uint8_t number;
        } found[] = {{"Three", "Steps", 3},
                     {"One", "Steps", 1},
                     {"Two", "Steps", 2},
                     {"Other", "Another", 1}};
        for (const auto& file : found) {
            paths.push_back(dir / (std::string(file.title) + ".mp3"));
            const test::Bytes tag =
                test::Id3v1Block(file.title, "Band", file.album, "", "", file.number);
            test::WriteBytes(paths.back(), frames + std::string(tag.begin(), tag.end()));
        }
        form.show();
        FillCollectionTree(form.Tree(), paths);
    }

    QTreeView* TV1() { return form.findChild<QTreeView*>("TV1"); }
    QAbstractItemModel* Model() { return TV1()->model(); }
    QPushButton* Button(const char* name) { return form.findChild<QPushButton*>(name); }
    // Presses the button, and waits for an open it began to end.
    void Click(const char* name) {
        QTest::mouseClick(Button(name), Qt::LeftButton);
        test::WaitForOpen(form);
    }
    const TMediaPlayer& Player() { return form.MediaPlayer1(); }
    std::string Selected() { return TV1()->currentIndex().data().toString().toStdString(); }

    // The texts of `parent`'s rows as TV1 shows them.
    std::vector<std::string> Shown(const QModelIndex& parent) {
        std::vector<std::string> texts;
        for (int row = 0; row < Model()->rowCount(parent); ++row) {
            texts.push_back(Model()->index(row, 0, parent).data().toString().toStdString());
        }
        return texts;
    }
    QModelIndex Albums() { return Model()->index(0, 0); }
    QModelIndex Child(const QModelIndex& parent, const std::string& text) {
        for (int row = 0; row < Model()->rowCount(parent); ++row) {
            const QModelIndex index = Model()->index(row, 0, parent);
            if (index.data().toString().toStdString() == text) {
                return index;
            }
        }
        return {};
    }
    QModelIndex Steps() { return Child(Albums(), "Steps"); }
    // Plays to the end of the track playing, and waits for what comes after it.
    void PlayToTheEnd() { form.MediaPlayer1().Seek(5800); }

    test::ScratchDir dir;
    TStringList paths;  // Three, One, Two, Other
    TCollection collection;
    TMediaPlayer player{"fakesink sync=true"};
    TMainForm form{collection, player};
};

TEST_F(SortedTreeTest, SortedTheAlbumShowsStepsAndPlaysOnByTrackNumber) {
    form.SetSortsTree(true);
    EXPECT_EQ(Shown(Albums()), (std::vector<std::string>{"Неивестные", "Another", "Steps"}));
    EXPECT_EQ(Shown(Steps()), (std::vector<std::string>{"One", "Two", "Three"}));
    const QModelIndex band = Child(Model()->index(1, 0), "Band");
    EXPECT_EQ(Shown(band), (std::vector<std::string>{"Other", "One", "Two", "Three"}));

    TV1()->setCurrentIndex(Child(Steps(), "One"));
    EXPECT_FALSE(Button("PreviousTrack")->isEnabled());
    Click("NextTrack");
    EXPECT_EQ(Selected(), "Two");
    EXPECT_EQ(Player().GetFileName(), paths[2]);
    form.findChild<QCheckBox*>("PlayOn")->setChecked(true);
    PlayToTheEnd();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Player().GetFileName() == paths[0]; }, 3000));
    EXPECT_EQ(Selected(), "Three");
    EXPECT_FALSE(Button("NextTrack")->isEnabled());
    PlayToTheEnd();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Player().GetMode() == Mode::Stopped; }, 3000));
    QTest::qWait(100);
    EXPECT_EQ(Player().GetFileName(), paths[0]) << "the last by number: stopped there";
    Click("PreviousTrack");
    EXPECT_EQ(Selected(), "Two");
}

TEST_F(SortedTreeTest, UnsortedTheTreeShowsAndPlaysOnInTheOrderOfFinding) {
    EXPECT_FALSE(form.SortsTree()) << "the window alone starts as found; the program turns it on";
    EXPECT_EQ(Shown(Albums()), (std::vector<std::string>{"Неивестные", "Steps", "Another"}));
    EXPECT_EQ(Shown(Steps()), (std::vector<std::string>{"Three", "One", "Two"}));

    TV1()->setCurrentIndex(Child(Steps(), "Three"));
    form.findChild<QCheckBox*>("PlayOn")->setChecked(true);
    Click("BitBtn1");
    PlayToTheEnd();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Player().GetFileName() == paths[1]; }, 3000));
    EXPECT_EQ(Selected(), "One");
    Click("NextTrack");
    EXPECT_EQ(Player().GetFileName(), paths[2]);
    EXPECT_FALSE(Button("NextTrack")->isEnabled()) << "Two was found last";
}

// Turned on and off while a track plays: the current row, the playing track and the open nodes
// stay with their nodes, and the buttons follow the neighbours of the new order at once.
TEST_F(SortedTreeTest, TurningTheOrderOnAndOffKeepsTheSelectionAndOpenNodes) {
    QAction* item = form.findChild<QAction*>("N9");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isCheckable());
    TV1()->expand(Steps());
    EXPECT_TRUE(NodeNamed(form.Tree().AlbumsNode(), "Steps")->Expanded())
        << "the open node stored is the one opened, not the one in its row unsorted";
    TV1()->setCurrentIndex(Child(Steps(), "Two"));
    Click("BitBtn1");
    EXPECT_FALSE(Button("NextTrack")->isEnabled()) << "found last";

    item->trigger();
    EXPECT_TRUE(form.SortsTree());
    EXPECT_EQ(Selected(), "Two");
    EXPECT_TRUE(TV1()->isExpanded(Steps()));
    EXPECT_TRUE(Button("NextTrack")->isEnabled()) << "Three comes after it by number";
    EXPECT_TRUE(Button("PreviousTrack")->isEnabled());
    Click("NextTrack");
    EXPECT_EQ(Player().GetFileName(), paths[0]);

    item->trigger();
    EXPECT_FALSE(form.SortsTree());
    EXPECT_EQ(Selected(), "Three");
    EXPECT_FALSE(Button("PreviousTrack")->isEnabled()) << "found first";
    EXPECT_EQ(Player().GetMode(), Mode::Playing);
    EXPECT_EQ(Player().GetFileName(), paths[0]);
}

// A group renamed in place goes where its new name sorts, and stays the current row; the tree
// keeps the new text.
TEST_F(SortedTreeTest, ARenamedGroupMovesToItsPlaceAndStaysCurrent) {
    form.SetSortsTree(true);
    const QModelIndex another = Child(Albums(), "Another");
    TV1()->setCurrentIndex(another);
    ASSERT_TRUE(Model()->setData(another, "Zeta"));
    EXPECT_EQ(Shown(Albums()), (std::vector<std::string>{"Неивестные", "Steps", "Zeta"}));
    EXPECT_EQ(Selected(), "Zeta");
    EXPECT_NE(NodeNamed(form.Tree().AlbumsNode(), "Zeta"), nullptr);
}

// "Показывать папки" hangs a third branch below the two others, the tracks by their folder and
// file name, and takes it away; sorted, its tracks play on by file name.
TEST_F(SortedTreeTest, ShowingFoldersAddsABranchWhoseTracksPlayOnByFileName) {
    QAction* item = form.findChild<QAction*>("N10");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isCheckable());
    EXPECT_FALSE(form.ShowsFolders()) << "the window opens as before";
    EXPECT_EQ(Model()->rowCount(), 2);

    item->trigger();
    EXPECT_TRUE(form.ShowsFolders());
    EXPECT_TRUE(collection.Tree().ShowsFolders());
    ASSERT_EQ(Model()->rowCount(), 3);
    const QModelIndex folders = Model()->index(2, 0);
    EXPECT_EQ(folders.data().toString(), "Папки");
    // Not added through a folder: the files hang under their own folder's path.
    ASSERT_EQ(Model()->rowCount(folders), 1);
    const QModelIndex folder = Model()->index(0, 0, folders);
    EXPECT_EQ(folder.data().toString().toStdString(), dir.path());
    EXPECT_EQ(Shown(folder),
              (std::vector<std::string>{"Three.mp3", "One.mp3", "Two.mp3", "Other.mp3"}));

    form.SetSortsTree(true);
    EXPECT_EQ(Shown(folder),
              (std::vector<std::string>{"One.mp3", "Other.mp3", "Three.mp3", "Two.mp3"}));
    TV1()->setCurrentIndex(Child(folder, "One.mp3"));
    Click("BitBtn1");
    EXPECT_EQ(Player().GetFileName(), paths[1]);
    Click("NextTrack");
    EXPECT_EQ(Player().GetFileName(), paths[3]);

    form.SetShowsFolders(false);
    EXPECT_FALSE(collection.Tree().ShowsFolders());
    EXPECT_EQ(Model()->rowCount(), 2);
    EXPECT_EQ(Player().GetFileName(), paths[3]) << "the track plays on";
}

// "Альбомы внутри исполнителей" and "Группировка альбомов" regroup the tree at once: the row
// chosen stays chosen in its branch, the open album stays open, the track playing stays marked
// and goes on into its new neighbours, and a query on applies to the new groups.
TEST_F(SortedTreeTest, TheGroupingChoicesRegroupAtOnceKeepingTheChosenAndPlayingTrack) {
    QAction* performer_albums = form.findChild<QAction*>("PerformerAlbums");
    QAction* by_performer = form.findChild<QAction*>("AlbumsByPerformer");
    QAction* by_title = form.findChild<QAction*>("AlbumsByTitle");
    ASSERT_TRUE(performer_albums && by_performer && by_title);
    // As the collection has it: the program hands it the user's choice before the window.
    EXPECT_EQ(form.Grouping(), TGroupingChoice{});
    EXPECT_FALSE(performer_albums->isChecked());
    EXPECT_TRUE(by_title->isChecked());
    EXPECT_FALSE(by_performer->isChecked());

    TV1()->expand(Steps());
    TV1()->setCurrentIndex(Child(Steps(), "One"));
    Click("BitBtn1");
    performer_albums->trigger();
    EXPECT_TRUE(collection.Grouping().PerformerAlbums);
    const QModelIndex band = Child(Model()->index(1, 0), "Band");
    EXPECT_EQ(Shown(band), (std::vector<std::string>{"Steps", "Another"}));
    EXPECT_EQ(Selected(), "One");
    EXPECT_EQ(TV1()->currentIndex().parent(), Steps()) << "in the album branch still";
    EXPECT_TRUE(TV1()->isExpanded(Steps()));
    EXPECT_FALSE(TV1()->currentIndex().data(Qt::DecorationRole).value<QIcon>().isNull())
        << "marked as playing";
    Click("NextTrack");
    EXPECT_EQ(Player().GetFileName(), paths[2]) << "the track played goes on after the regroup";
    EXPECT_EQ(Selected(), "Two");

    // In a performer, Next goes from the last track of one album into the next album.
    TV1()->setCurrentIndex(Child(Child(band, "Steps"), "Two"));
    Click("BitBtn1");
    Click("NextTrack");
    EXPECT_EQ(Selected(), "Other");
    EXPECT_EQ(Player().GetFileName(), paths[3]);
    Click("PreviousTrack");
    EXPECT_EQ(Selected(), "Two");

    by_performer->trigger();
    EXPECT_TRUE(by_performer->isChecked());
    EXPECT_FALSE(by_title->isChecked());
    EXPECT_EQ(collection.Grouping(), (TGroupingChoice{TAlbumIdentity::kTitleAndPerformer, true}));
    EXPECT_EQ(form.Grouping(), collection.Grouping());
    EXPECT_EQ(Selected(), "Two");
    EXPECT_EQ(TV1()->currentIndex().parent().data().toString(), "Steps")
        << "the performer's album, in the performer branch";

    // A query on applies to the groups made anew.
    form.findChild<QLineEdit*>("SearchEdit")->setText("Other");
    performer_albums->trigger();
    EXPECT_FALSE(form.Grouping().PerformerAlbums);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Shown(Child(Model()->index(1, 0), "Band")).size() == 1; }, 2000));
    EXPECT_EQ(Shown(Child(Model()->index(1, 0), "Band")), std::vector<std::string>{"Other"});
    by_title->trigger();
    EXPECT_EQ(collection.Grouping(), TGroupingChoice{});
    EXPECT_EQ(Player().GetMode(), Mode::Playing);
}

}  // namespace
}  // namespace mp3skelno
