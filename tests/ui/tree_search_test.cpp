// The search field over the window's tree: what typing shows, what it leaves of the user's own
// tree when cleared, and what the playing controls follow meanwhile.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <string>
#include <vector>

#include "hostile_files.h"
#include "ui/main_form.h"
#include "ui_test_support.h"

namespace mp3skelno {
namespace {

using test::PathIn;
using test::WriteTaggedFile;
using Mode = TMediaPlayer::TMPModes;

// Three albums of Кино, one of Björk, and the album Steps of three tracks by Band, in a folder
// added to the collection; the window shown and active, as a user has it.
class TreeSearchTest : public ::testing::Test {
  protected:
    TreeSearchTest() {
        const std::string sine = test::ReadBytes(test::DemoPath("01 Sine 440.mp3"));
        const std::string frames = sine.substr(0, sine.size() - 128);
        Write("k1.mp3", {"Группа крови", "Кино", "Группа крови", "1988"}, frames);
        Write("k2.mp3", {"Солнце", "Кино", "Звезда", "1989"}, frames);
        Write("k3.mp3", {"Кончится лето", "Кино", "Чёрный альбом", "1990"}, frames);
        Write("b1.mp3", {"Jóga", "Björk", "Homogenic", "1997"}, frames);
        Write("s1.mp3", {"One", "Band", "Steps", "2001"}, frames);
        Write("s2.mp3", {"Two", "Band", "Steps", "2001"}, frames);
        Write("s3.mp3", {"Three", "Band", "Steps", "2001"}, frames);
        collection.AddDirectory(QFile::encodeName(dir.path()).toStdString());
        form.SetSortsTree(true);
        form.show();
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    }

    void Write(const char* name, const test::TagFields& fields, const std::string& frames) {
        WriteTaggedFile(PathIn(dir, name), fields, frames);
    }
    QTreeView* TV1() { return form.findChild<QTreeView*>("TV1"); }
    QLineEdit* Field() { return form.findChild<QLineEdit*>("SearchEdit"); }
    QAbstractItemModel* Model() { return TV1()->model(); }
    QPushButton* Button(const char* name) { return form.findChild<QPushButton*>(name); }
    QModelIndex Albums() { return Model()->index(0, 0); }
    QModelIndex Performers() { return Model()->index(1, 0); }
    QModelIndex Child(const QModelIndex& parent, const QString& text) {
        for (int row = 0; row < Model()->rowCount(parent); ++row) {
            if (Model()->index(row, 0, parent).data().toString() == text) {
                return Model()->index(row, 0, parent);
            }
        }
        return {};
    }
    QModelIndex Track(const QString& album, const QString& title) {
        return Child(Child(Albums(), album), title);
    }
    // The texts below `parent` as TV1 shows them: each row, then its rows when it is open.
    std::vector<QString> Shown(const QModelIndex& parent) {
        std::vector<QString> texts;
        for (int row = 0; row < Model()->rowCount(parent); ++row) {
            const QModelIndex child = Model()->index(row, 0, parent);
            texts.push_back(child.data().toString());
            if (TV1()->isExpanded(child)) {
                for (const QString& below : Shown(child)) {
                    texts.push_back("  " + below);
                }
            }
        }
        return texts;
    }
    // Key by key, each with its letter's text: QTest::keyClicks takes Latin-1 only.
    void Type(const QString& text) {
        for (const QChar letter : text) {
            QTest::sendKeyEvent(QTest::Click, Field(), Qt::Key_unknown, QString(letter),
                                Qt::NoModifier);
            QApplication::processEvents();
        }
    }
    std::string Playing() { return form.MediaPlayer1().GetFileName(); }

    QTemporaryDir dir;
    TCollection collection;
    TMediaPlayer player{"fakesink sync=true"};
    TMainForm form{collection, player};
};

TEST_F(TreeSearchTest, TypingKeepsWhatIsFoundWithItsGroupsOpenAndEscGivesTheUsersTreeBack) {
    TV1()->expand(Albums());
    TV1()->expand(Child(Albums(), "Steps"));
    TV1()->setCurrentIndex(Track("Steps", "Two"));

    EXPECT_TRUE(TV1()->hasFocus()) << "the window opens in the tree";
    QTest::keyClick(&form, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(Field()->hasFocus()) << "Ctrl+F goes to the field";
    Type("КИНО");
    const std::vector<QString> albums = Shown(Albums());
    EXPECT_EQ(albums, (std::vector<QString>{"Группа крови", "  Группа крови", "Звезда", "  Солнце",
                                            "Чёрный альбом", "  Кончится лето"}));
    EXPECT_EQ(Shown(Performers()),
              (std::vector<QString>{"Кино", "  Группа крови", "  Солнце", "  Кончится лето"}));
    EXPECT_FALSE(TV1()->currentIndex().isValid()) << "the chosen track is hidden";
    for (const auto& group : form.Tree().AlbumsNode().Children()) {
        EXPECT_EQ(group->Expanded(), group->Text() == "Steps")
            << group->Text() << ": the groups the search opened are not stored as the user's";
    }

    // More words and letters narrow; a field prefix and a year range in Russian.
    Field()->setText("кино год:1990-1989");
    EXPECT_EQ(Model()->rowCount(Albums()), 2);
    Field()->setText("исполнитель:björk");
    EXPECT_EQ(Shown(Albums()), (std::vector<QString>{"Homogenic", "  Jóga"}));
    Field()->setText("ксилофон");
    EXPECT_EQ(Model()->rowCount(Albums()), 0);
    EXPECT_EQ(Model()->rowCount(), 2) << "both branches stay, empty";

    QTest::keyClick(Field(), Qt::Key_Escape);
    EXPECT_TRUE(Field()->text().isEmpty());
    EXPECT_TRUE(TV1()->hasFocus()) << "Esc goes back to the tree";
    EXPECT_TRUE(TV1()->isExpanded(Albums()));
    EXPECT_TRUE(TV1()->isExpanded(Child(Albums(), "Steps")));
    EXPECT_FALSE(TV1()->isExpanded(Child(Albums(), "Группа крови")));
    EXPECT_FALSE(TV1()->isExpanded(Performers()));
    EXPECT_EQ(TV1()->currentIndex(), Track("Steps", "Two")) << "the chosen track is back";
}

// Clearing the query gives back the groups the user had open whatever row is current: an open
// group or a branch root chosen before typing, or a track whose group the user folded, Esc and
// Backspace alike; what the tree keeps for the next start is the user's too.
TEST_F(TreeSearchTest, ClearingTheQueryGivesBackExactlyTheUsersGroupsWhateverIsChosen) {
    enum class Chosen { kOpenGroup, kOpenRoot, kTrackInFoldedGroup };
    // The query keeps the chosen row ("band") or hides it ("кино").
    const struct {
        const char* name;
        Chosen chosen;
        QString query;
        Qt::Key clear_key;
    } cases[] = {
        {"an open group kept, Esc", Chosen::kOpenGroup, "band", Qt::Key_Escape},
        {"an open group hidden, Backspace", Chosen::kOpenGroup, "кино", Qt::Key_Backspace},
        {"the open root, Esc", Chosen::kOpenRoot, "кино", Qt::Key_Escape},
        {"the open root, Backspace", Chosen::kOpenRoot, "band", Qt::Key_Backspace},
        {"a track of a folded group, Esc", Chosen::kTrackInFoldedGroup, "one", Qt::Key_Escape},
    };
    // Every node the tree keeps as open, by its text.
    const auto stored_open = [&] {
        std::vector<std::string> open;
        std::vector<const TTreeNode*> pending{&form.Tree().Top()};
        while (!pending.empty()) {
            const TTreeNode* node = pending.back();
            pending.pop_back();
            if (node->Expanded()) {
                open.emplace_back(node->Text());
            }
            for (const auto& child : node->Children()) {
                pending.push_back(child.get());
            }
        }
        return open;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TV1()->collapseAll();
        TV1()->expand(Albums());
        TV1()->expand(Child(Albums(), "Steps"));
        TV1()->expand(Child(Albums(), "Звезда"));
        switch (c.chosen) {
            case Chosen::kOpenGroup:
                TV1()->setCurrentIndex(Child(Albums(), "Steps"));
                break;
            case Chosen::kOpenRoot:
                TV1()->setCurrentIndex(Albums());
                break;
            case Chosen::kTrackInFoldedGroup:
                TV1()->setCurrentIndex(Track("Steps", "One"));
                TV1()->collapse(Child(Albums(), "Steps"));
                break;
        }
        const std::vector<QString> shown = Shown({});
        const std::vector<std::string> stored = stored_open();
        const QModelIndex current = TV1()->currentIndex();
        ASSERT_EQ(stored.size(), c.chosen == Chosen::kTrackInFoldedGroup ? 2u : 3u);

        Field()->setFocus();
        Type(c.query);
        for (int typed = c.clear_key == Qt::Key_Escape ? 1 : int(c.query.size()); typed > 0;
             --typed) {
            QTest::keyClick(Field(), c.clear_key);
        }
        ASSERT_TRUE(Field()->text().isEmpty());
        EXPECT_EQ(Shown({}), shown);
        EXPECT_EQ(stored_open(), stored);
        EXPECT_EQ(TV1()->currentIndex(), current);
    }
}

// Following the view: the neighbours are the tracks shown, and a track hidden by the search
// plays on as it was, even when the window plays on selection.
TEST_F(TreeSearchTest, NextAndPreviousGoThroughTheTracksShownAndTheSearchStartsNothing) {
    TV1()->expand(Albums());
    TV1()->expand(Child(Albums(), "Steps"));
    Type("title:e");
    ASSERT_EQ(Shown(Child(Albums(), "Steps")), (std::vector<QString>{"One", "Three"}));
    TV1()->setCurrentIndex(Track("Steps", "One"));
    Button("BitBtn1")->click();
    test::WaitForOpen(form);
    EXPECT_TRUE(Button("NextTrack")->isEnabled());
    EXPECT_FALSE(Button("PreviousTrack")->isEnabled());
    Button("NextTrack")->click();
    test::WaitForOpen(form);
    EXPECT_EQ(TV1()->currentIndex(), Track("Steps", "Three")) << "Two is not shown";
    EXPECT_EQ(Playing(), PathIn(dir, "s3.mp3"));
    EXPECT_FALSE(Button("NextTrack")->isEnabled());
    Button("PreviousTrack")->click();
    test::WaitForOpen(form);
    EXPECT_EQ(Playing(), PathIn(dir, "s1.mp3"));

    form.findChild<QRadioButton*>("RadioButton2")->setChecked(true);  // plays on selection
    Field()->clear();
    Type("кино");
    EXPECT_EQ(Playing(), PathIn(dir, "s1.mp3")) << "hiding the track chose no other";
    EXPECT_EQ(form.MediaPlayer1().GetMode(), Mode::Playing);
    EXPECT_FALSE(Button("NextTrack")->isEnabled()) << "nothing shown next to a hidden track";
    Field()->clear();
    EXPECT_TRUE(Button("NextTrack")->isEnabled()) << "its neighbours are back";
    EXPECT_EQ(TV1()->currentIndex(), Track("Steps", "One"));
    EXPECT_EQ(Playing(), PathIn(dir, "s1.mp3"));
    EXPECT_EQ(form.MediaPlayer1().GetMode(), Mode::Playing) << "not started again";
}

// The collection changes while the user types: a new track found joins the view, in a group
// the query hid until then; a track retagged so that the query no longer finds it leaves; the
// model stays sound for Qt's tester throughout.
TEST_F(TreeSearchTest, TheSearchFollowsARefreshInTheMiddleOfTyping) {
    test::ModelTesterWarnings warnings;
    QAbstractItemModelTester tester(Model(),
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    Type("кин");
    ASSERT_FALSE(Child(Albums(), "Steps").isValid());

    WriteTaggedFile(PathIn(dir, "s4.mp3"), {"Кинофильм", "Band", "Steps", "2001"});
    WriteTaggedFile(PathIn(dir, "k1.mp3"), {"Трасса Е95", "Алиса", "Шабаш", "1991"});
    WriteTaggedFile(PathIn(dir, "x.mp3"), {"Other", "Band", "Elsewhere", "2001"});
    collection.Refresh();
    QApplication::processEvents();
    Type("о");
    EXPECT_EQ(Shown(Albums()), (std::vector<QString>{"Звезда", "  Солнце", "Чёрный альбом",
                                                     "  Кончится лето", "Steps", "  Кинофильм"}));
    Field()->clear();
    EXPECT_EQ(Model()->rowCount(Albums()), 7) << "unknown, Звезда, Чёрный альбом, Шабаш, "
                                                 "Elsewhere, Homogenic, Steps";
    EXPECT_EQ(warnings.Failures(), std::vector<std::string>{});
}

}  // namespace
}  // namespace mp3skelno
