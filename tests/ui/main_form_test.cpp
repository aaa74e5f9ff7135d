#include "ui/main_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <cstdio>

#include "library/scan/track_reader.h"
#include "ui/about_box.h"
#include "ui/add_file_form.h"
#include "ui/collection_tree_model.h"
#include "ui/collection_watcher.h"
#include "ui_test_support.h"

namespace mp3skelno {
namespace {

using test::DemoPath;
using test::DemoQPath;
using test::ErrorBoxRecorder;

// The window with a silent player and an open dialog that answers what the test chose.
class MainFormTest : public ::testing::Test {
  protected:
    // The dialog hook counts its runs and returns `chosen` as it stands at that moment, so a test
    // can change the answer between two openings without installing the hook again.
    MainFormTest() {
        form.SetAboutBox(&about);
        form.SetOpenDialog([this](QWidget*) {
            ++dialog_runs;
            return chosen;
        });
    }

    // The lookups go by object name, and findChild gives null for a name that no child has. Text()
    // dereferences the result at once, so renaming a widget in the window means renaming it here
    // too.
    QLabel* Label(const char* name) { return form.findChild<QLabel*>(name); }
    QString Text(const char* name) { return Label(name)->text(); }
    QTreeView* TV1() { return form.findChild<QTreeView*>("TV1"); }
    QAbstractItemModel* Model() { return TV1()->model(); }
    QAction* Action(const char* name) { return form.findChild<QAction*>(name); }

    void Open(const QString& path) {
        chosen = path;
        form.N2Click();
        test::ShownLength(form);
    }

    // Brings `window` up and makes it the active one, as a click on it would.
    static void Activate(QWidget& window) {
        window.show();
        window.raise();
        window.activateWindow();
        // Activation arrives from the window system through the event loop, hence the wait. A
        // fatal assertion in a helper leaves only the helper: the failure is recorded, but the
        // calling test runs on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }));
    }

    TCollection collection;
    TMediaPlayer player{"fakesink sync=true"};
    TMainForm form{collection, player};
    TAboutBox about;
    // An empty value stands for a dialog that was cancelled.
    std::optional<QString> chosen;
    int dialog_runs = 0;
};

constexpr const char* kValueLabels[] = {"Title",   "Artist",   "Album", "Year",
                                        "Comment", "FileName", "Track"};

TEST_F(MainFormTest, StartsWithItsCaptionsMenuAndEmptyPanel) {
    EXPECT_EQ(form.windowTitle(), "MP3 SkelnoI");
    EXPECT_EQ(form.findChild<QGroupBox*>("GroupBox1")->title(), "Содержание коллекции");
    EXPECT_EQ(form.findChild<QGroupBox*>("GroupBox2")->title(), "Информация о композиции");

    const std::pair<const char*, const char*> captions[] = {
        {"Label3", "Песня"},      {"Label2", "Исполнитель"}, {"Label9", "Альбом"},
        {"Label7", "Год"},        {"Label10", "Коментарии"}, {"Label4", "Файл "},
        {"Label5", "Длина трека"}};
    for (const auto& [name, caption] : captions) {
        EXPECT_EQ(Text(name), QString::fromUtf8(caption)) << name;
    }
    for (const char* name : kValueLabels) {
        EXPECT_EQ(Text(name).trimmed(), "") << name;
        EXPECT_EQ(Label(name)->textFormat(), Qt::PlainText) << name;
    }

    auto* menu_bar = form.findChild<QMenuBar*>("MainMenu1");
    auto* file_menu = form.findChild<QMenu*>("N1");
    ASSERT_EQ(menu_bar->actions().size(), 3);
    EXPECT_EQ(menu_bar->actions()[0], file_menu->menuAction());
    EXPECT_EQ(file_menu->title(), "&Файл");
    EXPECT_EQ(menu_bar->actions()[1], form.findChild<QMenu*>("PlaybackMenu")->menuAction());
    EXPECT_EQ(menu_bar->actions()[2], Action("N5"));
    EXPECT_EQ(Action("N5")->text(), "&Справка");
    const std::tuple<const char*, const char*, Qt::Key> items[] = {
        {"N2", "&Открыть ...", Qt::Key_F2},
        {"N3", "&Добавить файлы", Qt::Key_F3},
        {"N6", "О&бновить коллекцию", Qt::Key_F5},
        {"N8", "С&ледить за изменениями в папках", Qt::Key{}},
        {"N9", "&Сортировать по алфавиту", Qt::Key{}},
        {"N10", "&Показывать папки", Qt::Key{}},
        {"PerformerAlbums", "&Альбомы внутри исполнителей", Qt::Key{}},
        {"N7", "О&чистить коллекцию", Qt::Key{}},  // nothing to press by mistake
        {"N4", "Вы&ход", Qt::Key_F4}};
    // "Группировка альбомов" and "Выравнивание громкости" are submenus, after "Альбомы внутри
    // исполнителей"; the added folders to remove are one after them, disabled while there are
    // none. "Изменить теги..." follows "Обновить коллекцию", and "Забыть исходные теги" stands
    // before "Очистить коллекцию", disabled while no tags are kept.
    QList<QAction*> entries = file_menu->actions();
    ASSERT_EQ(entries.size(), 14);
    auto* remove_menu = form.findChild<QMenu*>("N11");
    EXPECT_EQ(entries.takeAt(10), remove_menu->menuAction());
    EXPECT_EQ(remove_menu->title(), "&Удалить папку из коллекции");
    EXPECT_FALSE(remove_menu->isEnabled());
    EXPECT_EQ(entries.takeAt(9), form.findChild<QMenu*>("LoudnessMenu")->menuAction());
    auto* grouping_menu = form.findChild<QMenu*>("AlbumGroupingMenu");
    EXPECT_EQ(entries.takeAt(8), grouping_menu->menuAction());
    QAction* forget = entries.takeAt(8);
    EXPECT_EQ(forget, Action("ForgetOriginals"));
    EXPECT_EQ(forget->text(), "&Забыть исходные теги");
    EXPECT_FALSE(forget->isEnabled());
    // Ctrl+E acts on this window's tree, so only while the window is active.
    QAction* edit_tags = entries.takeAt(3);
    EXPECT_EQ(edit_tags, Action("EditTags"));
    EXPECT_EQ(edit_tags->text(), "&Изменить теги...");
    EXPECT_EQ(edit_tags->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
    EXPECT_EQ(edit_tags->shortcutContext(), Qt::WindowShortcut);
    EXPECT_EQ(grouping_menu->title(), "&Группировка альбомов");
    ASSERT_EQ(grouping_menu->actions().size(), 2);
    EXPECT_EQ(grouping_menu->actions()[0]->text(), "По &исполнителю альбома");
    EXPECT_EQ(grouping_menu->actions()[1]->text(), "По &названию");
    for (int i = 0; i < 9; ++i) {
        const auto& [name, text, key] = items[i];
        QAction* action = entries[i];
        EXPECT_EQ(action, Action(name));
        EXPECT_EQ(action->text(), QString::fromUtf8(text));
        EXPECT_EQ(action->shortcut(), QKeySequence(key));
        EXPECT_EQ(action->shortcutContext(), Qt::ApplicationShortcut);
    }

    // Only "Проиграть" is enabled while nothing is open and nothing is shown.
    const std::tuple<const char*, const char*, bool> buttons[] = {
        {"BitBtn1", "Проиграть", true},
        {"Pause", "Пауза ", false},
        {"Stop", "Стоп", false},
        {"PreviousTrack", "Предыдущая", false},
        {"NextTrack", "Следующая", false}};
    for (const auto& [name, text, enabled] : buttons) {
        auto* button = form.findChild<QPushButton*>(name);
        EXPECT_EQ(button->text(), QString::fromUtf8(text));
        EXPECT_EQ(button->isEnabled(), enabled) << name;
    }
    EXPECT_EQ(form.findChild<QGroupBox*>("RadioGroup1")->title(), "Проигрывать");
    EXPECT_EQ(form.findChild<QRadioButton*>("RadioButton2")->text(), "При выделении");
    EXPECT_FALSE(form.findChild<QRadioButton*>("RadioButton2")->isChecked());
    EXPECT_EQ(form.findChild<QRadioButton*>("RadioButton1")->text(), "При нажатие");
    EXPECT_TRUE(form.findChild<QRadioButton*>("RadioButton1")->isChecked());
    EXPECT_FALSE(about.isVisible());
}

TEST_F(MainFormTest, TreeStartsWithTheFourFixedNodesCollapsedAndNothingSelected) {
    form.show();
    Activate(form);
    QAbstractItemModel* model = Model();
    // Fatal on purpose: the loop below reads both roots, and without them every later check would
    // fail on invalid indexes.
    ASSERT_EQ(model->rowCount(), 2);
    const std::pair<const char*, const char*> roots[] = {{"Альбомы", "Неивестные"},
                                                         {"Испольнители и группы", "Неисвестные"}};
    for (int row = 0; row < 2; ++row) {
        const QModelIndex root = model->index(row, 0);
        EXPECT_EQ(root.data().toString(), QString::fromUtf8(roots[row].first));
        EXPECT_FALSE(TV1()->isExpanded(root));
        EXPECT_TRUE(model->hasChildren(root));  // drawn with an expand button
        ASSERT_EQ(model->rowCount(root), 1);
        EXPECT_EQ(model->index(0, 0, root).data().toString(), QString::fromUtf8(roots[row].second));
        // The fixed group is still empty, so it must not offer an expand button that would open
        // onto nothing.
        EXPECT_FALSE(model->hasChildren(model->index(0, 0, root)));
    }
    EXPECT_TRUE(TV1()->rootIsDecorated());
    EXPECT_TRUE(TV1()->selectionModel()->selectedIndexes().isEmpty());

    TV1()->expand(model->index(0, 0));
    // visualRect gives an invalid rectangle for a node under a collapsed parent. Expanding the
    // first root therefore makes its child's rectangle valid, while the second root's child must
    // still have none.
    EXPECT_TRUE(TV1()->visualRect(model->index(0, 0, model->index(0, 0))).isValid());
    EXPECT_FALSE(TV1()->visualRect(model->index(0, 0, model->index(1, 0))).isValid());
}

// A new user's empty tree says how to start, in grey below the fixed rows, as no row of its own;
// the hint goes with the first track and is back when the collection is emptied.
TEST_F(MainFormTest, AnEmptyTreeSaysHowToAddMusicUntilThereAreTracks) {
    form.SetConfirm([](QWidget*, const QString&) { return true; });
    form.show();
    Activate(form);
    const auto* hint = TV1()->viewport()->findChild<QLabel*>("EmptyTreeHint");
    ASSERT_NE(hint, nullptr);
    const auto below_rows = [&](const QModelIndex& last) {
        QApplication::processEvents();
        return hint->isVisible() && hint->geometry().top() > TV1()->visualRect(last).bottom();
    };
    EXPECT_EQ(hint->text(), "Нажмите F3, чтобы добавить музыку");
    EXPECT_EQ(hint->textFormat(), Qt::PlainText);
    EXPECT_TRUE(below_rows(Model()->index(1, 0)));
    EXPECT_EQ(Model()->rowCount(), 2) << "not a node";
    const QColor grey = hint->palette().color(hint->foregroundRole());
    EXPECT_EQ(grey,
              form.findChild<QLineEdit*>("SearchEdit")->palette().color(QPalette::PlaceholderText));
    EXPECT_NE(grey, TV1()->palette().color(QPalette::Text));
    TV1()->expand(Model()->index(1, 0));
    EXPECT_TRUE(below_rows(Model()->index(0, 0, Model()->index(1, 0)))) << "follows the rows";

    FillCollectionTree(form.Tree(), {DemoPath("01 Sine 440.mp3")});
    QApplication::processEvents();
    EXPECT_FALSE(hint->isVisible());
    Action("N7")->trigger();
    EXPECT_TRUE(below_rows(Model()->index(1, 0))) << "back once the collection is emptied";
}

// One demo file and the exact label texts expected for it, in UTF-8. An empty string means the
// label must be empty too, unlike the artist and album of an untagged file, which read "Unknown".
struct OpenCase {
    const char* file;
    const char* title;
    const char* artist;
    const char* album;
    const char* year;
    const char* comment;
    const char* length;
};

TEST_F(MainFormTest, OpenShowsTagFieldsPathAndLength) {
    const OpenCase cases[] = {
        {"01 Sine 440.mp3", "Sine 440", "Skelno Test Tones", "Demo Tones", "2026",
         "constant 128 kbit/s", "0:04"},
        // A Windows-1251 tag behind an ID3v2 tag; a VBR stream timed by its Xing header.
        {"02 Kino.mp3", "Кино", "Группа", "Демо", "1988", "Демонстрация", "0:06"},
        // No tag: the file name stands for the title.
        {"04 Layer II.mp3", "04 Layer II", "Unknown", "Unknown", "", "", "0:04"},
    };
    // The cases share one window, so each also shows that no field is left from the file before:
    // the third must clear the year and comment that the second put there.
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.file);
        Open(DemoQPath(c.file));
        EXPECT_EQ(Text("Title"), QString::fromUtf8(c.title));
        EXPECT_EQ(Text("Artist"), QString::fromUtf8(c.artist));
        EXPECT_EQ(Text("Album"), QString::fromUtf8(c.album));
        EXPECT_EQ(Text("Year"), QString::fromUtf8(c.year));
        EXPECT_EQ(Text("Comment"), QString::fromUtf8(c.comment));
        EXPECT_EQ(Text("FileName"), DemoQPath(c.file));
        // The label holds the path as display text, while ShownFileName gives the file system's
        // own bytes; both have to name the chosen file.
        EXPECT_EQ(form.ShownFileName(), DemoPath(c.file));
        EXPECT_EQ(Text("Track"), c.length);
    }
    // Nothing joins the collection or the tree, and nothing plays.
    EXPECT_EQ(form.Collection().Count(), 0u);
    // The one row is the fixed unknown group; a file added to the tree with a known album would
    // have made a second.
    EXPECT_EQ(Model()->rowCount(Model()->index(0, 0)), 1);
    EXPECT_EQ(form.MediaPlayer1().GetMode(), TMediaPlayer::TMPModes::NotOpen);
}

TEST_F(MainFormTest, OpenShowsMarkupInTagsAndPathsAsWritten) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The directory name carries markup as well, because the path label shows the whole path and
    // not just the file name.
    ASSERT_TRUE(QDir(dir.path()).mkdir("<i>dir"));
    const std::string path = test::PathIn(dir, "<i>dir/<img src=x>.mp3");
    test::WriteTaggedFile(path, {.title = "<b>bold</b>",
                                 .artist = "<img src=\"/tmp/a.png\">",
                                 .album = "<a href=x>link</a>",
                                 .year = "<br>",
                                 .comment = "&amp; &lt;"});
    // The path is built as bytes and goes through Qt's file name decoding, since the dialog's
    // answer is a QString.
    Open(QFile::decodeName(QByteArray::fromStdString(path)));

    EXPECT_EQ(Text("Title"), "<b>bold</b>");
    EXPECT_EQ(Text("Artist"), "<img src=\"/tmp/a.png\">");
    EXPECT_EQ(Text("Album"), "<a href=x>link</a>");
    EXPECT_EQ(Text("Year"), "<br>");
    EXPECT_EQ(Text("Comment"), "&amp; &lt;");
    EXPECT_EQ(form.ShownFileName(), path);
    EXPECT_TRUE(Text("FileName").endsWith("/<i>dir/<img src=x>.mp3"));
    EXPECT_EQ(Text("Track"), "0:00");  // no audio frame: the fields still show
    for (const char* name : kValueLabels) {
        // QLabel::text() returns the string as it was set even when the label renders it as rich
        // text, so the comparisons above would pass either way. The format is what proves that the
        // tags appear as characters.
        EXPECT_EQ(Label(name)->textFormat(), Qt::PlainText) << name;
    }
}

TEST_F(MainFormTest, CancelledOpenChangesNothing) {
    Open(DemoQPath("01 Sine 440.mp3"));
    // Without this the dialog would return the first path again and the test would pass by
    // reopening the same file.
    chosen.reset();
    form.N2Click();
    // Two runs show that the second click did reach the dialog, so the unchanged labels come from
    // the cancel and not from a click that did nothing.
    EXPECT_EQ(dialog_runs, 2);
    EXPECT_EQ(Text("Title"), "Sine 440");
    EXPECT_EQ(form.ShownFileName(), DemoPath("01 Sine 440.mp3"));
}

TEST_F(MainFormTest, OpenStartsFromAFreshRecordEachTime) {
    QTemporaryDir dir;
    const std::string gone = test::PathIn(dir, "gone.mp3");
    Open(DemoQPath("01 Sine 440.mp3"));

    // A chosen file that vanished before it was read: no stale fields of the last file, and the
    // length step says why instead of showing an empty track as if all was well.
    ErrorBoxRecorder boxes;
    // The recorder was created after the first, successful opening, so the single box counted
    // below belongs to this one. The file was never written, which gives the same result as one
    // deleted just after it was chosen.
    Open(QFile::decodeName(QByteArray::fromStdString(gone)));
    EXPECT_EQ(Text("Title"), "");
    EXPECT_EQ(Text("Artist"), "");
    EXPECT_EQ(form.ShownFileName(), gone);
    // The length of the sine file opened before: a failed reading leaves this label alone,
    // although the tag fields have already been replaced by empty ones.
    EXPECT_EQ(Text("Track"), "0:04");
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_TRUE(boxes.Boxes()[0].text.contains("gone.mp3")) << boxes.Boxes()[0].text.toStdString();
}

// The first track node of the first album group after the fixed unknown one.
QModelIndex FirstAlbumTrack(QAbstractItemModel* model) {
    // Row 0 under "Альбомы" is the fixed unknown group, so row 1 is the first named album. The
    // tree must already hold a track with an album tag.
    const QModelIndex albums = model->index(0, 0);
    return model->index(0, 0, model->index(1, 0, albums));
}

TEST_F(MainFormTest, SelectingATrackShowsItAndAGroupNodeKeepsIt) {
    FillCollectionTree(form.Tree(), {DemoPath("02 Kino.mp3")});
    const QModelIndex track = FirstAlbumTrack(Model());
    ASSERT_TRUE(track.isValid());
    TV1()->setCurrentIndex(track);
    EXPECT_EQ(Text("Title"), "Кино");
    EXPECT_EQ(test::ShownLength(form), "0:06");
    EXPECT_EQ(form.ShownFileName(), DemoPath("02 Kino.mp3"));

    TV1()->setCurrentIndex(Model()->index(0, 0));  // "Альбомы"
    TV1()->setCurrentIndex(track.parent());        // the album group
    EXPECT_EQ(Text("Title"), "Кино");
    EXPECT_EQ(form.ShownFileName(), DemoPath("02 Kino.mp3"));
}

TEST_F(MainFormTest, UnreadableLengthKeepsEarlierLabelsAndTrackAndTheProgramGoesOn) {
    QTemporaryDir dir;
    const std::string path = test::PathIn(dir, "vanishing.mp3");
    test::WriteTaggedFile(path, {.title = "Vanishing", .artist = "Ghost", .album = "Air"});
    FillCollectionTree(form.Tree(), {path});
    Open(DemoQPath("01 Sine 440.mp3"));
    ASSERT_EQ(std::remove(path.c_str()), 0);

    ErrorBoxRecorder boxes;
    TV1()->setCurrentIndex(FirstAlbumTrack(Model()));
    EXPECT_EQ(Text("Title"), "Vanishing");
    EXPECT_EQ(Text("Artist"), "Ghost");
    EXPECT_EQ(Text("FileName"), QFile::decodeName(QByteArray::fromStdString(path)));
    EXPECT_EQ(test::ShownLength(form), "0:04");  // the last file's length stays
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, "MP3 Daduviz");
    EXPECT_TRUE(boxes.Boxes()[0].text.contains("vanishing.mp3"))
        << boxes.Boxes()[0].text.toStdString();

    Open(DemoQPath("02 Kino.mp3"));  // and goes on
    EXPECT_EQ(Text("Track"), "0:06");
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

TEST_F(MainFormTest, MenuShortcutsActFromEveryWindow) {
    TAddFileForm add_file_form(collection);
    form.SetAddFileForm(&add_file_form);
    form.show();
    chosen = DemoQPath("02 Kino.mp3");

    // F2 from the About box shows the file in the main window.
    form.N5Click();
    Activate(about);
    // The key goes to the About box and not to the main window, so the dialog can run only if the
    // shortcut reaches across windows.
    QTest::keyClick(&about, Qt::Key_F2);
    EXPECT_EQ(dialog_runs, 1);
    EXPECT_EQ(Text("Title"), "Кино");

    // F2 with the tree focused opens, it does not start editing a node.
    Activate(form);
    // A current node and the focus are what an in-place editor needs. F2 is also the usual edit
    // key of Qt's item views, so this is where the two meanings could clash; the missing line edit
    // shows that the menu won.
    TV1()->setCurrentIndex(Model()->index(0, 0));
    TV1()->setFocus();
    QTest::keyClick(TV1(), Qt::Key_F2);
    EXPECT_EQ(dialog_runs, 2);
    EXPECT_EQ(TV1()->findChild<QLineEdit*>(), nullptr);

    // F3 from the About box brings the add-music dialog up.
    Activate(about);
    QTest::keyClick(&about, Qt::Key_F3);
    EXPECT_TRUE(add_file_form.isVisible());

    // F4 from the add-music dialog closes the main window: the program ends.
    QSignalSpy closed(&form, &TMainForm::Closed);
    // The signal spy is connected before the key is sent, since it records only what is emitted
    // after its creation.
    Activate(add_file_form);
    QTest::keyClick(&add_file_form, Qt::Key_F4);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(form.isVisible());
}

// The item is the window's watching: checked, the collection's folders are watched; main sets it
// from the settings before the window runs.
TEST_F(MainFormTest, WatchingTheFoldersIsACheckedMenuItemThatTurnsTheWatcherOffAndOn) {
    // Found by type, so this relies on the watcher being a child object of the window.
    auto* watcher = form.findChild<TCollectionWatcher*>();
    ASSERT_NE(watcher, nullptr);
    QAction* item = Action("N8");
    EXPECT_TRUE(item->isCheckable());
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(form.WatchesFolders());
    EXPECT_TRUE(watcher->Enabled());

    // trigger() flips a checkable action just as a click does. The three checks cover the tick,
    // the window's own answer and the watcher itself, which must not drift apart.
    item->trigger();
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(form.WatchesFolders());
    EXPECT_FALSE(watcher->Enabled());
    item->trigger();
    EXPECT_TRUE(watcher->Enabled());

    // As main restores a choice stored off, and then on.
    form.SetWatchesFolders(false);
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(watcher->Enabled());
    form.SetWatchesFolders(true);
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(watcher->Enabled());

    // What leaves changes unseen is said in the status line.
    const QString trouble = QStringLiteral("Не все папки коллекции отслеживаются.");
    // The test emits the watcher's signal itself, so the path to the status line is checked
    // without having to make a real folder impossible to watch.
    emit watcher->WatchTrouble(trouble);
    EXPECT_EQ(Text("StatusPanel"), trouble);
}

TEST_F(MainFormTest, ExitClosesTheWindow) {
    form.show();
    QSignalSpy closed(&form, &TMainForm::Closed);
    Action("N4")->trigger();
    // Exactly one signal: a second one for the same closing would be caught here as well.
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(MainFormTest, AboutBoxShowsWithoutBlockingAndOkOrEnterHidesIt) {
    form.show();
    Action("N5")->trigger();
    EXPECT_TRUE(about.isVisible());
    EXPECT_FALSE(about.isModal());
    EXPECT_EQ(about.windowTitle(), "About");
    EXPECT_EQ(about.findChild<QLabel*>("ProductName")->text(), "Product Name: MP3 Skelno");
    EXPECT_EQ(about.findChild<QLabel*>("Version")->text(), "Version: 0.1");
    // Had the box been run modally, trigger() would not have returned before it was closed, so
    // reaching these checks already shows that it does not block.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    about.findChild<QPushButton*>("OKButton")->click();
    EXPECT_FALSE(about.isVisible());

    // Shown again, it comes forward; Enter presses OK.
    Activate(form);
    Action("N5")->trigger();
    // The main window was made active just before, so the box becomes active only if showing it
    // also brings it forward. Enter is sent after that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &about; }));
    QTest::keyClick(&about, Qt::Key_Return);
    EXPECT_FALSE(about.isVisible());
    EXPECT_TRUE(form.isVisible());
}

TEST_F(MainFormTest, DoubleClickOpensAndClosesAGroupAndNeverStartsAnEditor) {
    form.show();
    Activate(form);
    const QModelIndex albums = Model()->index(0, 0);
    // The widget overload of mouseDClick does not reach the view; the window one does.
    const auto double_click = [&] {
        // The view reports the row in viewport coordinates, while the click is sent to the
        // top-level window, so the point is mapped from one to the other.
        QTest::mouseDClick(form.windowHandle(), Qt::LeftButton, {},
                           TV1()->viewport()->mapTo(&form, TV1()->visualRect(albums).center()));
    };
    // The starting state is read and not assumed: the first double click must flip it and the
    // second must restore it.
    const bool was_expanded = TV1()->isExpanded(albums);
    double_click();
    EXPECT_NE(TV1()->isExpanded(albums), was_expanded);
    double_click();
    EXPECT_EQ(TV1()->isExpanded(albums), was_expanded);
    // The view delays editing by about one double-click interval, so looking at once would find no
    // editor even if one were on its way. Two intervals are enough for it to have opened.
    QTest::qWait(QApplication::doubleClickInterval() * 2);  // past any delayed edit
    EXPECT_EQ(TV1()->findChild<QLineEdit*>(), nullptr);
    EXPECT_EQ(form.Tree().AlbumsNode().Text(), "Альбомы");
}

TEST_F(MainFormTest, AClickOnTheSelectedNodeEditsItInPlaceAndTheTreeKeepsTheText) {
    form.show();
    Activate(form);
    const QModelIndex albums = Model()->index(0, 0);
    const QPoint at = TV1()->viewport()->mapTo(&form, TV1()->visualRect(albums).center());
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, at);  // selects
    ASSERT_EQ(TV1()->currentIndex(), albums);
    // Without this pause the two clicks would count as a double click, which expands the group and
    // opens no editor.
    QTest::qWait(QApplication::doubleClickInterval() * 2);  // a second click, not a double one
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, at);
    // The view waits out the double-click time before it opens the editor.
    QLineEdit* editor = nullptr;
    // The predicate stores the editor as it finds it, so the pointer is ready as soon as the wait
    // succeeds. The wait is fatal because the next lines use that pointer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (editor = TV1()->findChild<QLineEdit*>()); }));
    // Selects the old name so that typing replaces it; otherwise the new text could be joined to
    // "Альбомы".
    editor->selectAll();
    QTest::keyClicks(editor, "My albums");
    QTest::keyClick(editor, Qt::Key_Return);  // the delegate commits from a queued call
    // Checks the tree's own node first and then the model's data, so the new name must have been
    // stored and not just drawn by the view.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.Tree().AlbumsNode().Text() == "My albums"; }));
    EXPECT_EQ(albums.data().toString(), "My albums");
}

}  // namespace
}  // namespace mp3skelno
