// The main window driven by the keyboard alone, as a user who cannot or will not use the mouse
// drives it: the Tab round, the menus, renaming, and what a screen reader is told of the rows.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <functional>

#include "hostile_files.h"
#include "metadata/audio_info.h"
#include "ui/focus_ring.h"
#include "ui/main_form.h"
#include "ui_test_support.h"

namespace mp3skelno {
namespace {

using test::DemoPath;

class KeyboardTest : public ::testing::Test {
  protected:
    KeyboardTest() {
        const std::string sine = test::ReadBytes(DemoPath("01 Sine 440.mp3"));
        const std::string frames = sine.substr(0, sine.size() - 128);
        for (const char* title : {"One", "Two"}) {
            paths.push_back(test::PathIn(dir, std::string(title) + ".mp3"));
            test::WriteTaggedFile(paths.back(), {title, "Band", "Steps"}, frames);
        }
        collection.AddDirectory(QFile::encodeName(dir.path()).toStdString());
        form.show();
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &form; }, 2000));
        TV1()->setFocus();
    }

    QTreeView* TV1() { return form.findChild<QTreeView*>("TV1"); }
    QModelIndex Track(int row) {
        QAbstractItemModel* model = TV1()->model();
        const QModelIndex albums = model->index(0, 0);
        return model->index(row, 0, model->index(1, 0, albums));  // "Steps", after "unknown"
    }
    QString Focused() {
        QWidget* focus = QApplication::focusWidget();
        return focus == nullptr ? QStringLiteral("(none)") : focus->objectName();
    }
    // Runs `act` on the popup menu once it is up: QMenu::exec does not return until it closes.
    static void OnPopup(std::function<void(QMenu&)> act) {
        QTimer::singleShot(0, [act = std::move(act)] {
            ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget(); }, 2000));
            act(*qobject_cast<QMenu*>(QApplication::activePopupWidget()));
        });
    }

    QTemporaryDir dir;
    std::vector<std::string> paths;
    TCollection collection;
    TMediaPlayer player{"fakesink sync=true"};
    TMainForm form{collection, player};
};

// Tab goes round the window in reading order and Shift+Tab back; the disabled buttons are passed
// over. On the yellow panel a ring of its text colour shows where the focus is.
TEST_F(KeyboardTest, TabGoesRoundTreePanelButtonsSlidersAndPlayMode) {
    TV1()->setCurrentIndex(Track(0));
    QTest::keyClick(TV1(), Qt::Key_Return);  // plays: Pause, Stop and the slider are enabled
    test::WaitForOpen(form);
    ASSERT_EQ(form.MediaPlayer1().GetMode(), TMediaPlayer::TMPModes::Playing);

    const QStringList round = {"TV1",
                               "Title",
                               "Artist",
                               "Album",
                               "Year",
                               "Comment",
                               "FileName",
                               "Track",
                               "BitBtn1",
                               "Pause",
                               "Stop",
                               "NextTrack",
                               "PositionSlider",
                               "VolumeSlider",
                               "RadioButton2",
                               "PlayOn",
                               "SearchEdit",
                               "TV1"};
    QStringList forward = {Focused()};
    for (qsizetype i = 1; i < round.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        forward << Focused();
    }
    EXPECT_EQ(forward.join(" ").toStdString(), round.join(" ").toStdString());
    QStringList backward = {Focused()};
    for (qsizetype i = 1; i < round.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        backward.prepend(Focused());
    }
    EXPECT_EQ(backward.join(" ").toStdString(), round.join(" ").toStdString());

    auto* ring = form.findChild<TFocusRing*>("FocusRing");
    ASSERT_NE(ring, nullptr);
    EXPECT_FALSE(ring->isVisible()) << "the tree draws its own";
    form.findChild<QPushButton*>("Stop")->setFocus();
    EXPECT_TRUE(ring->isVisible());
    QWidget* stop = ring->Target();
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->objectName(), "Stop");
    const QRect around(ring->mapTo(&form, QPoint(0, 0)), ring->size());
    EXPECT_TRUE(around.contains(QRect(stop->mapTo(&form, QPoint(0, 0)), stop->size())));
}

// F10 opens the first menu; each menu opens on Alt and its underlined letter; every command
// without a button of its own is an item that shows its key.
TEST_F(KeyboardTest, MenusOpenFromTheKeyboardAndShowTheirKeys) {
    auto* bar = form.findChild<QMenuBar*>("MainMenu1");
    auto* playback = form.findChild<QMenu*>("PlaybackMenu");
    ASSERT_NE(playback, nullptr);
    // "&Проигрывание": Alt+П, as a Russian keyboard gives it to the window (QTest knows no
    // Cyrillic keys).
    QTest::sendKeyEvent(QTest::Click, form.windowHandle(),
                        static_cast<Qt::Key>(QChar(u'П').unicode()), QStringLiteral("п"),
                        Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return playback->isVisible(); }, 2000));
    QTest::keyClick(playback, Qt::Key_Escape);

    QTest::keyClick(TV1(), Qt::Key_F10);
    EXPECT_EQ(bar->activeAction(), form.findChild<QMenu*>("N1")->menuAction());
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    QTest::keyClick(bar, Qt::Key_Escape);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    // The play modes and the playlists to add to are choices rather than commands, and emptying
    // the queue or deleting a playlist wants no key to be hit by mistake: those are reached by
    // their letters.
    const QStringList choices = {"ShuffleMenu",    "RepeatMenu",        "StopAfterItem",
                                 "ClearQueueItem", "AddToPlaylistItem", "DeletePlaylistItem"};
    QStringList without_key;
    for (QAction* item : playback->actions()) {
        const QString name =
            item->menu() != nullptr ? item->menu()->objectName() : item->objectName();
        if (!item->isSeparator() && item->shortcut().isEmpty() && !choices.contains(name)) {
            without_key << item->text();
        }
        EXPECT_TRUE(item->isSeparator() || item->text().contains(u'&'))
            << item->text().toStdString();
    }
    EXPECT_EQ(without_key.join(", ").toStdString(), "");
    EXPECT_TRUE(playback->actions().contains(form.findChild<QAction*>("FindItem")));
}

// Shift+F10 (or the menu key) opens the row's menu, whose "Переименовать" opens the editor in
// place; Enter keeps the name. F2 stays "Открыть ...".
TEST_F(KeyboardTest, RenamingNeedsNoMouse) {
    TV1()->setCurrentIndex(Track(1));
    TV1()->scrollTo(Track(1));
    OnPopup([](QMenu& menu) {
        QAction* rename = menu.findChild<QAction*>("RenameNode");
        ASSERT_NE(rename, nullptr);
        EXPECT_EQ(rename->text(), "Переименовать");
        menu.setActiveAction(rename);
        QTest::keyClick(&menu, Qt::Key_Return);
    });
    QTest::keyClick(TV1(), Qt::Key_F10, Qt::ShiftModifier);
    QLineEdit* editor = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            editor = qobject_cast<QLineEdit*>(TV1()->indexWidget(Track(1)));
            return editor != nullptr;
        },
        2000));
    ASSERT_NE(editor, nullptr) << Focused().toStdString();
    editor->selectAll();
    QTest::keyClicks(editor, "Second");
    QTest::keyClick(editor, Qt::Key_Return);  // the delegate keeps the name from the event loop
    EXPECT_TRUE(QTest::qWaitFor([&] { return Track(1).data().toString() == "Second"; }, 2000));
    EXPECT_EQ(Track(0).data().toString(), "One");
}

// A track row tells a screen reader its performer and playing time; a group row only its text.
TEST_F(KeyboardTest, TrackRowsDescribeTheirPerformerAndTime) {
    const QString time = QString::fromStdString(TrackLengthText(paths[0]));
    // The time is read off the window's thread: it joins the description when it comes.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Track(0).data(Qt::AccessibleDescriptionRole).toString() == "Band, " + time; },
        2000))
        << Track(0).data(Qt::AccessibleDescriptionRole).toString().toStdString();
    EXPECT_EQ(Track(0).parent().data(Qt::AccessibleDescriptionRole).toString(), "");
}

}  // namespace
}  // namespace mp3skelno
