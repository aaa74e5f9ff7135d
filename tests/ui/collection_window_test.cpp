// The windows over a collection that changes under them: refresh, clear, restart.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <filesystem>
#include <string>

#include "library/collection.h"
#include "ui/add_file_form.h"
#include "ui/collection_watcher.h"
#include "ui/main_form.h"
#include "ui_test_support.h"

namespace mp3skelno {
namespace {

namespace fs = std::filesystem;
using test::DemoPath;
using test::PathIn;
using test::WriteTaggedFile;

// The track node titled `title` below `group`; invalid when there is none.
QModelIndex TrackIn(const QAbstractItemModel& model, const QModelIndex& group,
                    const QString& title) {
    // Compares the displayed text of column 0 and returns at the first match, so a title should
    // stand once in the group. The index returned is a plain one: it must not be kept across a
    // change of the model.
    for (int row = 0; row < model.rowCount(group); ++row) {
        if (model.index(row, 0, group).data().toString() == title) {
            return model.index(row, 0, group);
        }
    }
    // Callers either assert isValid() or read data() from it, which gives an empty value for an
    // invalid index.
    return {};
}

// What the next question box asked, once answered with `answer`.
struct TAskedBox {
    QString text;
    // Differs from the Qt::PlainText the test expects, so a record that no box ever filled cannot
    // pass that check.
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::StandardButtons buttons;
};

// Answers the next modal question box with `answer`, whenever it comes up, and records it.
void AnswerNextBox(QMessageBox::StandardButton answer, TAskedBox& asked, QTimer& poll) {
    // A modal box blocks the code that opened it, but its own event loop still fires timers, so
    // the answer has to come from a tick. `asked` and `poll` are held by reference and must
    // outlive the box; the connection ends when `poll` is destroyed.
    QObject::connect(&poll, &QTimer::timeout, [&asked, &poll, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Covers both no modal window yet and a modal window that is no message box; the timer
        // keeps running and looks again at the next tick.
        if (box == nullptr) {
            return;
        }
        // Stopped before the click, so that one call answers one box: a second question would stay
        // open instead of getting the same answer unseen.
        poll.stop();
        // Read before the click, because the click closes the box and its owner may then destroy
        // it.
        asked = {box->text(), box->textFormat(), box->standardButtons()};
        // button() returns null for a button the box does not have, so `answer` must be one of
        // those it offers.
        box->button(answer)->click();
    });
    poll.start(10);
}

// Gives each test an empty temporary folder and reads the windows' widgets by object name. The
// tests build their own collection, player and form, in that order, so that the form is destroyed
// before the two objects it was given. The player's fakesink makes no sound, and sync=true keeps
// it to real time, so positions advance as they would with a real output. Tests that loop over two
// cases make a new folder in each pass rather than share dir_.
class CollectionMainFormTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so no test works with an empty
        // path.
        ASSERT_TRUE(dir_.isValid());
        root_ = QFile::encodeName(dir_.path()).toStdString();
    }
    QTreeView* TV1(TMainForm& form) { return form.findChild<QTreeView*>("TV1"); }
    QString Text(QWidget& window, const char* label) {
        // There is no check for null: a wrong label name crashes the test instead of failing it.
        return window.findChild<QLabel*>(label)->text();
    }

    QTemporaryDir dir_;
    std::string root_;
};

// The refresh is called on the collection itself, not through the form. The row of the vanished
// track goes from the tree while the panel keeps its title and path.
TEST_F(CollectionMainFormTest, ASelectedTrackThatVanishesLeavesThePanelAsItWas) {
    WriteTaggedFile(PathIn(dir_, "a.mp3"), {.title = "Alpha", .artist = "P", .album = "Air"});
    WriteTaggedFile(PathIn(dir_, "b.mp3"), {.title = "Beta", .artist = "P", .album = "Air"});
    TCollection collection;
    collection.AddDirectory(root_);
    TMediaPlayer player("fakesink sync=true");
    TMainForm form(collection, player);
    form.show();
    QAbstractItemModel* model = TV1(form)->model();
    // Row 0 of the first branch is the album for tracks without one, present even when it is
    // empty, so the first named album, Air, is at row 1. The other tests reach it the same way.
    const QModelIndex air = model->index(1, 0, model->index(0, 0));
    QModelIndex alpha;
    for (int row = 0; row < model->rowCount(air); ++row) {
        if (model->index(row, 0, air).data().toString() == "Alpha") {
            alpha = model->index(row, 0, air);
        }
    }
    ASSERT_TRUE(alpha.isValid());
    TV1(form)->setCurrentIndex(alpha);
    ASSERT_EQ(Text(form, "Title"), "Alpha");
    test::ShownLength(form);  // read before the file goes

    ASSERT_EQ(std::remove(PathIn(dir_, "a.mp3").c_str()), 0);
    collection.Refresh();
    // Lets whatever the refresh left queued for the form arrive before the panel is checked;
    // otherwise a late change to it would go unnoticed.
    QApplication::processEvents();
    EXPECT_EQ(Text(form, "Title"), "Alpha");
    EXPECT_EQ(form.ShownFileName(), PathIn(dir_, "a.mp3"));
    // `air` can still be used here: only a row below it was removed, and its own row and parent
    // stayed where they were. Two tracks less one leaves 1.
    EXPECT_EQ(model->rowCount(air), 1);
}

// The question is asked through the callback given to SetConfirm, so no box opens. The first click
// is answered with no and must change nothing, the second with yes.
TEST_F(CollectionMainFormTest, ClearAsksFirstThenEmptiesTheTreeAndTheCounter) {
    WriteTaggedFile(PathIn(dir_, "a.mp3"), {.title = "Alpha", .artist = "P", .album = "Air"});
    TCollection collection;
    collection.AddDirectory(root_);
    TMediaPlayer player("fakesink sync=true");
    TMainForm form(collection, player);
    // Declared after the form it points to, so it is destroyed first. The dialogs in the other
    // tests depend on the same order.
    TAddFileForm dialog(collection, &form);
    QObject::connect(&form, &TMainForm::CollectionCleared, &dialog,
                     &TAddFileForm::ShowCollectionCount);
    QString asked;
    bool answer = false;
    // Both variables are captured by reference: setting `answer` later changes the reply without a
    // new callback, and `asked` keeps the last question.
    form.SetConfirm([&](QWidget*, const QString& question) {
        asked = question;
        return answer;
    });
    // Created once the tree is filled, so it counts only resets caused by the clicks. A reset
    // would make the view forget its open nodes and selection, so the tree has to be emptied by
    // removing rows.
    QSignalSpy resets(TV1(form)->model(), &QAbstractItemModel::modelReset);

    form.N7Click();
    EXPECT_FALSE(asked.isEmpty());
    EXPECT_EQ(collection.Count(), 1u) << "a no keeps everything";

    answer = true;
    form.N7Click();
    EXPECT_EQ(collection.Count(), 0u);
    // The one row left is the album for tracks without one; Air, the second, has gone.
    EXPECT_EQ(TV1(form)->model()->rowCount(TV1(form)->model()->index(0, 0)), 1);
    EXPECT_EQ(Text(dialog, "Label2"), "0");
    EXPECT_EQ(resets.count(), 0);
}

// "Удалить папку из коллекции", from the folder branch's menu and from the list of added folders
// under "Файл": a question that names the folder and the count, a no that keeps it, a yes that
// takes the folder and its tracks from every branch and the dialog's counter.
TEST_F(CollectionMainFormTest, RemovingAFolderAsksWithTheCountThenTakesItsTracks) {
    const std::string rock = root_ + "/R&B";  // an ampersand is no key letter in the menu
    const std::string pop = root_ + "/pop";
    fs::create_directories(rock);
    fs::create_directories(pop);
    WriteTaggedFile(rock + "/a.mp3", {.title = "Alpha", .artist = "P", .album = "Air"});
    WriteTaggedFile(rock + "/b.mp3", {.title = "Beta", .artist = "Q", .album = "Air"});
    WriteTaggedFile(pop + "/c.mp3", {.title = "Gamma", .artist = "P", .album = "Sea"});
    TCollection collection;
    // Adds the folder branch to the tree, which is read below as the third top node, row 2.
    collection.SetShowsFolders(true);
    collection.AddDirectory(rock);
    collection.AddDirectory(pop);
    TMediaPlayer player("fakesink sync=true");
    TMainForm form(collection, player);
    TAddFileForm dialog(collection, &form);
    form.SetAddFileForm(&dialog);
    QString asked;
    bool answer = false;
    form.SetConfirm([&](QWidget*, const QString& question) {
        asked = question;
        return answer;
    });

    auto* file_menu = form.findChild<QMenu*>("N1");
    auto* folders_menu = form.findChild<QMenu*>("N11");
    ASSERT_NE(folders_menu, nullptr);
    // Stands in for the user opening the menu. The list of folders is brought up to date at that
    // moment, so the signal is emitted again before each later look at it.
    emit file_menu->aboutToShow();
    QStringList listed;
    for (const QAction* action : folders_menu->actions()) {
        listed << action->text();
    }
    // A single & in an action's text marks a key letter, so the name has to be given as R&&B for
    // the menu to draw R&B.
    EXPECT_EQ(listed,
              (QStringList{QString::fromStdString(root_) + "/R&&B", QString::fromStdString(pop)}));
    EXPECT_TRUE(folders_menu->isEnabled());

    // The first action is R&B, as the list above shows. It holds Alpha and Beta, hence the 2 in
    // the question, and the no leaves all 3 tracks.
    folders_menu->actions().first()->trigger();
    EXPECT_EQ(asked, QString::fromStdString("Удалить папку «" + rock +
                                            "» из коллекции? Будет удалено композиций: 2."));
    EXPECT_EQ(collection.Count(), 3u) << "a no keeps the folder";

    // The folder branch's node of the folder that stays offers it too; its tracks offer nothing.
    const QAbstractItemModel& tree = *TV1(form)->model();
    const QModelIndex folders = tree.index(2, 0);
    ASSERT_EQ(tree.rowCount(folders), 2);
    const QModelIndex rock_node = tree.index(0, 0, folders);
    EXPECT_EQ(rock_node.data().toString(), QString::fromStdString(rock));
    const std::unique_ptr<QMenu> track_menu = form.TreeMenuFor(tree.index(0, 0, rock_node));
    EXPECT_EQ(track_menu->findChild<QAction*>("RemoveFolder"), nullptr);
    // The menu is owned here and `remove` belongs to it, so it must live at least until the action
    // has been triggered.
    const std::unique_ptr<QMenu> menu = form.TreeMenuFor(rock_node);
    auto* remove = menu->findChild<QAction*>("RemoveFolder");
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->text(), "Удалить папку из коллекции");
    answer = true;
    remove->trigger();
    QTest::qWait(0);  // queued: the menu has closed first

    // Unlike the clear test, nothing here connects the dialog to the form's signals:
    // SetAddFileForm alone has to keep its counter right. Of 3 tracks, the 2 under R&B go and
    // Gamma stays.
    EXPECT_EQ(collection.Roots(), TStringList{pop});
    EXPECT_EQ(collection.Count(), 1u);
    EXPECT_EQ(Text(dialog, "Label2"), "1");
    EXPECT_EQ(tree.rowCount(folders), 1);
    EXPECT_EQ(tree.index(0, 0, folders).data().toString(), QString::fromStdString(pop));
    const QModelIndex albums = tree.index(0, 0);
    EXPECT_EQ(tree.rowCount(albums), 2) << "the unknown album and Sea; Air went";
    emit file_menu->aboutToShow();
    EXPECT_EQ(folders_menu->actions().size(), 1);

    // Removed directly from the collection, without a question. The submenu learns of it only at
    // the next aboutToShow, and with no folder left it is disabled rather than shown empty.
    collection.RemoveFolder(pop);
    emit file_menu->aboutToShow();
    EXPECT_FALSE(folders_menu->isEnabled()) << "no folder to remove";
}

TEST_F(CollectionMainFormTest, RefreshFromTheMenuCountsInTheDialog) {
    WriteTaggedFile(PathIn(dir_, "a.mp3"), {.title = "Alpha", .artist = "P", .album = "Air"});
    TCollection collection;
    collection.AddDirectory(root_);
    TMediaPlayer player("fakesink sync=true");
    TMainForm form(collection, player);
    TAddFileForm dialog(collection, &form);
    dialog.SetProgressInterval(std::chrono::milliseconds(0));
    form.SetAddFileForm(&dialog);
    EXPECT_EQ(Text(dialog, "Label2"), "1");
    // Written after AddDirectory, so the collection does not know them yet: 1 track before the
    // refresh, 1 + 3 = 4 after it.
    for (int i = 0; i < 3; ++i) {
        WriteTaggedFile(PathIn(dir_, "n" + std::to_string(i) + ".mp3"),
                        {.title = "N", .artist = "P", .album = "Air"});
    }
    form.findChild<QAction*>("N6")->trigger();
    ASSERT_TRUE(test::WaitUntilDone(dialog));
    EXPECT_EQ(Text(dialog, "Label2"), "4");
    EXPECT_EQ(Text(dialog, "StatusPanel"), "Готово");
}

// The add-music dialog is hidden, or there is none: the main window's own status line says what
// the refresh changed.
TEST_F(CollectionMainFormTest, RefreshSaysWhatChangedInTheMainWindowsStatusLine) {
    for (const bool with_dialog : {true, false}) {
        SCOPED_TRACE(with_dialog ? "dialog hidden" : "no dialog");
        // A new folder for each pass: the files removed and added by the first pass would
        // otherwise spoil the counts of the second.
        QTemporaryDir dir;
        const std::string root = QFile::encodeName(dir.path()).toStdString();
        for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) {
            WriteTaggedFile(PathIn(dir, name), {.title = name, .artist = "P", .album = "Air"});
        }
        TCollection collection;
        collection.AddDirectory(root);
        TMediaPlayer player("fakesink sync=true");
        TMainForm form(collection, player);
        // Built in both passes but given to the form only in the first. In the second it serves as
        // a control: its counter must stay as it was.
        TAddFileForm dialog(collection, &form);
        if (with_dialog) {
            form.SetAddFileForm(&dialog);
        }
        // Needed for the isVisible() check below, since a child of a window that is not shown
        // never counts as visible.
        form.show();
        auto* status = form.findChild<QLabel*>("StatusPanel");
        ASSERT_NE(status, nullptr);
        // Plain text keeps Qt from reading markup into the folder names that some of these
        // messages contain.
        EXPECT_EQ(status->textFormat(), Qt::PlainText);
        EXPECT_EQ(status->text(), "");

        ASSERT_EQ(std::remove(PathIn(dir, "a.mp3").c_str()), 0);
        for (const char* name : {"d.mp3", "e.mp3"}) {
            WriteTaggedFile(PathIn(dir, name), {.title = name, .artist = "P", .album = "Air"});
        }
        form.findChild<QAction*>("N6")->trigger();
        ASSERT_TRUE(test::WaitUntilDone(dialog));
        EXPECT_TRUE(status->isVisible());
        // Of a, b and c, a is removed, then d and e are added: 3 - 1 + 2 = 4 tracks. The dialog
        // the form knows shows 4, the one it does not know still shows 3.
        EXPECT_EQ(status->text(), "Коллекция обновлена. Добавлено файлов: 2, удалено: 1.");
        EXPECT_EQ(collection.Count(), 4u);
        EXPECT_EQ(Text(dialog, "Label2"), with_dialog ? "4" : "3");

        // Nothing changed since the last refresh, so the line must say that instead of leaving the
        // earlier counts standing.
        form.RefreshCollection();
        ASSERT_TRUE(test::WaitUntilDone(dialog));
        EXPECT_EQ(status->text(), "Коллекция обновлена, изменений нет.");
    }
}

// A track whose drive went away still shows what was read of it; playing it says why it cannot,
// in the status line of failed plays, without a box and without stopping what plays.
TEST_F(CollectionMainFormTest, ATrackOutOfReachShowsItsTextsAndSaysItCannotPlay) {
    for (const bool on_selection : {false, true}) {
        SCOPED_TRACE(on_selection ? "plays on selection" : "plays on request");
        QTemporaryDir dir;
        // A subfolder, so that the whole added folder can be renamed away and back. To the
        // collection it is then missing as a whole, which must not be taken for the deletion of
        // its files.
        const std::string music = PathIn(dir, "music");
        fs::create_directory(music);
        test::CopyFile(DemoPath("02 Kino.mp3"), music + "/kino.mp3");
        TCollection collection;
        collection.AddDirectory(music);
        TMediaPlayer player("fakesink sync=true");
        TMainForm form(collection, player);
        form.SetPlaysOnSelection(on_selection);
        form.show();
        QAbstractItemModel* model = TV1(form)->model();
        // Persistent, because the index is used after a refresh; a plain index need not survive
        // the changes a refresh makes to the model.
        const QPersistentModelIndex kino =
            TrackIn(*model, model->index(1, 0, model->index(0, 0)), "Кино");
        ASSERT_TRUE(kino.isValid());

        fs::rename(music, music + ".away");
        form.RefreshCollection();
        TV1(form)->setCurrentIndex(kino);
        // With playing on selection, setCurrentIndex above has already asked for the play;
        // otherwise the button has to.
        if (!on_selection) {
            QTest::mouseClick(form.findChild<QPushButton*>("BitBtn1"), Qt::LeftButton);
        }
        EXPECT_EQ(Text(form, "Title"), "Кино");
        EXPECT_EQ(Text(form, "Artist"), "Группа");
        EXPECT_EQ(Text(form, "FileName"),
                  QFile::decodeName(QByteArray::fromStdString(music)) + "/kino.mp3");
        EXPECT_EQ(test::ShownLength(form), "файл недоступен");
        EXPECT_TRUE(Text(form, "PlayStatus").startsWith("Файл недоступен"));
        // Neither open nor opening: the play was turned down before the player had anything to do,
        // so no late error can follow from it.
        EXPECT_EQ(form.MediaPlayer1().GetMode(), TMediaPlayer::TMPModes::NotOpen);
        EXPECT_FALSE(form.MediaPlayer1().Opening());

        // Back: the panel shows the length again, and the track plays.
        fs::rename(music + ".away", music);
        form.RefreshCollection();
        // The track was not selected again: the refresh itself has to bring the panel up to date
        // for the track it already shows.
        EXPECT_EQ(test::ShownLength(form), "0:06");
        form.NowPlaying().PlayCurrent();
        test::WaitForOpen(form);
        EXPECT_EQ(form.MediaPlayer1().GetMode(), TMediaPlayer::TMPModes::Playing);
        // A play that succeeds also has to take away the message the failed one left.
        EXPECT_EQ(Text(form, "PlayStatus"), "");
    }
}

// Most of a folder gone at once looks like a drive half synchronised: the user is asked, and a
// "no" keeps the tracks, out of reach.
TEST_F(CollectionMainFormTest, ALargeRemovalIsAskedFirstAndANoKeepsTheTracksOutOfReach) {
    for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(answer == QMessageBox::Yes ? "yes" : "no");
        QTemporaryDir dir;
        const std::string root = QFile::encodeName(dir.path()).toStdString();
        for (int i = 0; i < 25; ++i) {
            WriteTaggedFile(PathIn(dir, std::to_string(i) + ".mp3"),
                            {.title = "T" + std::to_string(i), .artist = "P", .album = "Air"});
        }
        TCollection collection;
        collection.AddDirectory(root);
        TMediaPlayer player("fakesink sync=true");
        TMainForm form(collection, player);
        form.show();
        // Removes T0 to T19, 20 of 25, and leaves T20 to T24. That is enough for the refresh to
        // ask before it drops them.
        for (int i = 0; i < 20; ++i) {
            ASSERT_EQ(std::remove(PathIn(dir, std::to_string(i) + ".mp3").c_str()), 0);
        }

        TAskedBox asked;
        QTimer poll;
        // Has to be set up before the trigger, which does not return until the box is answered.
        // That is also why the record can be checked right after it.
        AnswerNextBox(answer, asked, poll);
        form.findChild<QAction*>("N6")->trigger();
        EXPECT_EQ(asked.text, "Из папки «" + dir.path() +
                                  "» пропали файлы: 20. Удалить их из коллекции?\n\nЕсли нет, "
                                  "они останутся в коллекции недоступными.");
        EXPECT_EQ(asked.format, Qt::PlainText);
        EXPECT_EQ(asked.buttons, QMessageBox::Yes | QMessageBox::No);

        const QString status = form.findChild<QLabel*>("StatusPanel")->text();
        QAbstractItemModel* model = TV1(form)->model();
        const QModelIndex air = model->index(1, 0, model->index(0, 0));
        // Yes drops the 20 missing tracks and leaves 5. No keeps all 25 rows, with the missing
        // ones marked in their tooltips.
        if (answer == QMessageBox::Yes) {
            EXPECT_EQ(collection.Count(), 5u);
            EXPECT_EQ(model->rowCount(air), 5);
            EXPECT_EQ(status, "Коллекция обновлена. Удалено файлов: 20.");
        } else {
            EXPECT_EQ(collection.Count(), 25u);
            EXPECT_EQ(model->rowCount(air), 25);
            // A title that is not in the tree gives an empty tooltip and so also reads as within
            // reach; the row count of 25 checked just before rules that out for T24.
            const auto out_of_reach = [&](const char* title) {
                return TrackIn(*model, air, title)
                    .data(Qt::ToolTipRole)
                    .toString()
                    .contains("недоступен");
            };
            // T0 is among the removed files 0 to 19, T24 among those that stayed.
            EXPECT_TRUE(out_of_reach("T0"));
            EXPECT_FALSE(out_of_reach("T24"));
            EXPECT_EQ(status,
                      "Коллекция обновлена. Стало недоступно файлов: 20. Пропавшие "
                      "файлы оставлены недоступными: «" +
                          dir.path() + "» (20).");
        }
    }
}

// A refresh asked for while the dialog searches (the watcher's, or F5 queued meanwhile) runs once
// the search is done, not inside it.
TEST_F(CollectionMainFormTest, ARefreshAskedForDuringASearchRunsAfterIt) {
    WriteTaggedFile(PathIn(dir_, "a.mp3"), {.title = "Alpha", .artist = "P", .album = "Air"});
    TCollection collection;
    collection.AddDirectory(root_);
    TMediaPlayer player("fakesink sync=true");
    TMainForm form(collection, player);
    TAddFileForm dialog(collection, &form);
    dialog.SetBeep({});
    form.SetAddFileForm(&dialog);
    // Written after AddDirectory, so the collection holds 1 track until a refresh finds this one.
    WriteTaggedFile(PathIn(dir_, "b.mp3"), {.title = "Beta", .artist = "P", .album = "Air"});

    std::size_t count_during_search = 0;
    // Fires from the event loop once the search is under way. A failed assertion here leaves only
    // the lambda, but count_during_search then stays 0 and the check for 1 below fails too.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(dialog.Busy());
        form.RefreshCollection();
        form.RefreshCollection({{root_, false}});  // merged into the first
        // Taken right after both requests: a refresh run on the spot would already give 2 here.
        count_during_search = collection.Count();
    });
    dialog.SetCurrentDirectory(root_);
    dialog.Button1Click();
    ASSERT_TRUE(test::WaitUntilDone(dialog));
    EXPECT_EQ(count_during_search, 1u);
    // The search being done does not mean the refresh is, as it starts only afterwards; so the
    // count is waited for, not checked once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return collection.Count() == 2u; }, 5000));
    ASSERT_TRUE(test::WaitUntilDone(dialog));
    // Also shows that the two requests ran as one: a second refresh would have found nothing new
    // and replaced this text with the one for no changes.
    EXPECT_EQ(Text(form, "StatusPanel"), "Коллекция обновлена. Добавлено файлов: 1.");
}

// The folders added through the dialog are watched: a file copied in joins the tree by itself,
// through the same refresh as F5, and says so. Cleared, nothing is watched.
TEST_F(CollectionMainFormTest, AFileCopiedIntoAnAddedFolderReachesTheTreeWithoutF5) {
    const std::string music = PathIn(dir_, "music");
    fs::create_directories(music + "/album");
    test::CopyFile(DemoPath("02 Kino.mp3"), music + "/album/kino.mp3");
    TCollection collection;
    TMediaPlayer player("fakesink sync=true");
    TMainForm form(collection, player);
    TAddFileForm dialog(collection, &form);
    dialog.SetBeep({});
    form.SetAddFileForm(&dialog);
    // Answers the question that N7Click asks at the end of the test.
    form.SetConfirm([](QWidget*, const QString&) { return true; });
    form.show();
    auto* watcher = form.findChild<TCollectionWatcher*>();
    ASSERT_NE(watcher, nullptr);
    dialog.SetCurrentDirectory(music);
    // Adding takes two steps: Button1 searches the folder, Button2 puts what was found into the
    // collection. Each runs on after the click, so each has to be waited for before the next.
    dialog.Button1Click();
    ASSERT_TRUE(test::WaitUntilDone(dialog));
    dialog.Button2Click();
    ASSERT_TRUE(test::WaitUntilDone(dialog));
    ASSERT_EQ(collection.Count(), 1u);
    EXPECT_EQ(watcher->Roots(), std::vector<std::string>{music});

    // Copied into a subfolder although only `music` is listed as a root, so the folders below a
    // root have to be watched as well.
    test::CopyFile(DemoPath("01 Sine 440.mp3"), music + "/album/sine.mp3");
    // The watcher hands over changes only once they settle, with the window's own delays and not
    // the short ones of the watcher's tests; hence the long limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return collection.Count() == 2u; }, 20000));
    ASSERT_TRUE(test::WaitUntilDone(dialog));
    EXPECT_EQ(Text(form, "StatusPanel"), "Коллекция обновлена. Добавлено файлов: 1.");
    EXPECT_EQ(Text(dialog, "Label2"), "2");

    form.N7Click();
    EXPECT_EQ(watcher->Roots(), std::vector<std::string>{});
}

// An album's folder renamed in the file manager while the window runs: the watcher's refresh
// takes it for one move of its four files. The album stays open, the user's name of a track
// stays, and the selection and the panel follow the selected track to its new path.
TEST_F(CollectionMainFormTest, AFolderRenamedUnderTheWatcherKeepsItsTracksAndTheSelection) {
    const std::string music = PathIn(dir_, "music");
    fs::create_directories(music + "/album");
    for (const char* title : {"A", "B", "C", "D"}) {
        WriteTaggedFile(music + "/album/" + title + ".mp3",
                        {.title = title, .artist = "P", .album = "Air"});
    }
    TCollection collection;
    TMediaPlayer player("fakesink sync=true");
    TMainForm form(collection, player);
    TAddFileForm dialog(collection, &form);
    dialog.SetBeep({});
    form.SetAddFileForm(&dialog);
    form.SetConfirm([](QWidget*, const QString&) { return true; });
    form.show();
    dialog.SetCurrentDirectory(music);
    dialog.Button1Click();
    ASSERT_TRUE(test::WaitUntilDone(dialog));
    dialog.Button2Click();
    ASSERT_TRUE(test::WaitUntilDone(dialog));
    ASSERT_EQ(collection.Count(), 4u);
    QAbstractItemModel* model = TV1(form)->model();
    const QModelIndex air = model->index(1, 0, model->index(0, 0));
    ASSERT_EQ(air.data().toString(), "Air");
    TV1(form)->expand(model->index(0, 0));
    TV1(form)->expand(air);
    ASSERT_TRUE(model->setData(TrackIn(*model, air, "B"), "Моя B"));
    TV1(form)->setCurrentIndex(TrackIn(*model, air, "C"));
    ASSERT_EQ(form.ShownFileName(), music + "/album/C.mp3");
    test::ShownLength(form);  // read before the folder goes

    fs::rename(music + "/album", music + "/renamed");
    // Waits for the new path, not for a count: a move leaves the count at 4 throughout, so it
    // could not tell before from after.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return collection.List().IndexOf(music + "/renamed/C.mp3") >= 0; }, 20000));
    // Four moves, with nothing added or removed. Taken as a removal and an addition, the tracks
    // would be new ones and lose the user's title and the selection.
    EXPECT_EQ(Text(form, "StatusPanel"), "Коллекция обновлена. Перемещено файлов: 4.");
    EXPECT_EQ(collection.Count(), 4u);
    // Looked up again rather than reusing `air`, a plain index taken before the refresh changed
    // the model.
    const QModelIndex still = model->index(1, 0, model->index(0, 0));
    EXPECT_EQ(still.data().toString(), "Air");
    EXPECT_TRUE(TV1(form)->isExpanded(still));
    EXPECT_TRUE(TrackIn(*model, still, "Моя B").isValid());
    EXPECT_EQ(TV1(form)->currentIndex(), TrackIn(*model, still, "C"));
    EXPECT_EQ(form.ShownFileName(), music + "/renamed/C.mp3");
}

// The folder of the track playing renamed in the file manager, then F5: the track goes on
// playing from the file the player holds open; the panel, "Сейчас играет" and the play symbol
// name it where it is now; playing on goes to the next track at the new place, without a stop.
TEST_F(CollectionMainFormTest, ATrackPlayingWhileItsFolderIsRenamedPlaysOnFromTheNewPlace) {
    const std::string music = PathIn(dir_, "music");
    fs::create_directories(music + "/album");
    test::WriteStepsAndAnother(music + "/album");
    TCollection collection;
    collection.AddDirectory(music);
    TMediaPlayer player("fakesink sync=true");
    TMainForm form(collection, player);
    form.SetConfirm([](QWidget*, const QString&) { return true; });
    form.SetSortsTree(true);
    form.SetPlaysOn(true);
    form.show();
    QTreeView* tree = TV1(form);
    QAbstractItemModel* model = tree->model();
    // Searches all albums from the first one down, at any depth, and stops at the first exact
    // title. It looks the row up anew at each call, so its results stay right after the refresh,
    // when `one` may not be.
    const auto row = [&](const QString& title) {
        const QModelIndexList found =
            model->match(model->index(0, 0, model->index(0, 0)), Qt::DisplayRole, title, 1,
                         Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? QModelIndex() : found.front();
    };
    const QModelIndex one = row("One");
    ASSERT_TRUE(one.isValid());
    // Read from the tree instead of being written down here, since the sorting decides which track
    // follows. It must not be empty: with One in the last row there would be nothing to play on
    // to.
    const QString next = one.siblingAtRow(one.row() + 1).data().toString();
    ASSERT_FALSE(next.isEmpty());
    tree->setCurrentIndex(one);
    QTest::mouseClick(form.findChild<QPushButton*>("BitBtn1"), Qt::LeftButton);
    ASSERT_EQ(player.GetFileName(), music + "/album/One.mp3");
    // The file name is set as soon as the play is asked for; a position of 200 ms shows that the
    // file is really open and playing before its folder is renamed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.GetPositionMs() >= 200; }, 5000));

    fs::rename(music + "/album", music + "/renamed");
    form.RefreshCollection();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return collection.List().IndexOf(music + "/renamed/One.mp3") >= 0; }, 20000));
    EXPECT_EQ(player.GetMode(), TMediaPlayer::TMPModes::Playing);
    // The mode alone could stay at Playing with the sound stuck, so the position has to move on by
    // more than 200 ms from here.
    const std::int64_t at = player.GetPositionMs();
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.GetPositionMs() > at + 200; }, 3000))
        << "the open file plays on";
    EXPECT_EQ(form.ShownFileName(), music + "/renamed/One.mp3");
    EXPECT_EQ(Text(form, "NowPlayingText"), "Сейчас играет: One — Band");
    EXPECT_FALSE(row("One").data(Qt::DecorationRole).isNull()) << "marked as playing";

    // Jumps to 300 ms before the end, so that the track ends by itself soon; a track of 5000 ms
    // would go on from 4700. The step to the next one then comes from playing on, not from a
    // click.
    player.Seek(player.GetDurationMs() - 300);
    // The files are named after their titles, so the next title gives the path expected under the
    // new folder.
    const std::string following = music + "/renamed/" + next.toStdString() + ".mp3";
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.GetFileName() == following; }, 5000))
        << player.GetFileName();
    EXPECT_EQ(player.GetMode(), TMediaPlayer::TMPModes::Playing);
    EXPECT_EQ(form.ShownFileName(), following);
    EXPECT_EQ(Text(form, "NowPlayingText"), "Сейчас играет: " + next + " — Band");
    // The play symbol is the row's decoration: it has to leave the old row as well as appear on
    // the new one.
    EXPECT_TRUE(row("One").data(Qt::DecorationRole).isNull());
    EXPECT_FALSE(row(next).data(Qt::DecorationRole).isNull());
    player.Stop();
}

TEST_F(CollectionMainFormTest, ARestartShowsTheStoredTreeWithItsOpenNodes) {
    WriteTaggedFile(PathIn(dir_, "a.mp3"), {.title = "Alpha", .artist = "P", .album = "Air"});
    // Nothing here creates the store folder, so Open is given a path whose folder does not exist
    // yet.
    const std::string file = PathIn(dir_, "store/collection.sqlite");
    {
        // The block is the first run of the program. At its end the form goes first, then the
        // player, then the collection, so the form's open nodes can still reach the collection's
        // store.
        TCollection collection;
        collection.Open(file);
        collection.AddDirectory(root_);
        TMediaPlayer player("fakesink sync=true");
        TMainForm form(collection, player);
        QAbstractItemModel* model = TV1(form)->model();
        TV1(form)->expand(model->index(1, 0));  // "Испольнители и группы"
        TV1(form)->expand(model->index(1, 0, model->index(1, 0)));  // "P"
        TV1(form)->setExpanded(model->index(1, 0, model->index(1, 0)), true);
    }  // closing stores what the timer had not stored yet
    // With the file gone and no AddDirectory in the second run, the title Alpha can only come from
    // the store, not from reading the disk again.
    ASSERT_EQ(std::remove(PathIn(dir_, "a.mp3").c_str()), 0);

    TCollection collection;
    collection.Open(file);
    TMediaPlayer player("fakesink sync=true");
    TMainForm form(collection, player);
    QAbstractItemModel* model = TV1(form)->model();
    EXPECT_TRUE(TV1(form)->isExpanded(model->index(1, 0)));
    EXPECT_TRUE(TV1(form)->isExpanded(model->index(1, 0, model->index(1, 0))));
    // The album branch was never opened, so it must come back closed: the state is kept for each
    // node, not by opening everything.
    EXPECT_FALSE(TV1(form)->isExpanded(model->index(0, 0)));
    EXPECT_EQ(model->index(0, 0, model->index(1, 0, model->index(1, 0))).data().toString(),
              "Alpha");
}

}  // namespace
}  // namespace mp3skelno
