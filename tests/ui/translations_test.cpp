#include "ui/translations.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "ui/about_box.h"
#include "ui/add_file_form.h"
#include "ui/code_page_menu.h"
#include "ui/collection_tree_model.h"
#include "ui/main_form.h"
#include "ui/refresh_texts.h"
#include "ui_test_support.h"

// The window in each language, loaded as the program loads it at start (before any window is
// built) with TApplication::LoadTranslations. The tests end in Russian, as the application test
// before them leaves Qt's texts.
namespace mp3skelno {
namespace {

using test::App;
using test::HasCyrillic;

// Every text `window` shows or is named by for a screen reader, each with the object it is on.
std::vector<std::pair<QString, QString>> TextsOf(const QWidget& window) {
    std::vector<std::pair<QString, QString>> texts = {{"window title", window.windowTitle()}};
    const auto add = [&](const QObject* object, const QString& text) {
        texts.emplace_back(object->objectName() + " (" + object->metaObject()->className() + ")",
                           text);
    };
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        add(widget, widget->accessibleName());
        add(widget, widget->accessibleDescription());
        add(widget, widget->toolTip());
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            add(widget, label->text());
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            add(widget, button->text());
        } else if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
            add(widget, group->title());
        } else if (const auto* field = qobject_cast<const QLineEdit*>(widget)) {
            add(widget, field->placeholderText());
        } else if (const auto* menu = qobject_cast<const QMenu*>(widget)) {
            add(widget, menu->title());
        } else if (const auto* list = qobject_cast<const QTreeWidget*>(widget)) {
            for (int column = 0; column < list->columnCount(); ++column) {
                add(widget, list->headerItem()->text(column));
            }
        }
    }
    for (const QAction* action : window.findChildren<QAction*>()) {
        add(action, action->text());
    }
    return texts;
}

class TranslationsTest : public ::testing::Test {
  protected:
    ~TranslationsTest() override { App().LoadTranslations(TUiLanguage::Russian); }

    // A collection of one track, "Song" by "Band" on "Record", and the folder branch shown.
    void AddTrack(TCollection& collection) {
        ASSERT_TRUE(dir.isValid());
        const std::string path = test::PathIn(dir, "song.mp3");
        test::WriteTaggedFile(path, {.title = "Song", .artist = "Band", .album = "Record"});
        collection.AddFound(TStringList{path}, test::PathIn(dir, ""));
        collection.SetShowsFolders(true);
    }

    QTemporaryDir dir;
};

TEST_F(TranslationsTest, TheWindowAndQtsOwnTextsSpeakTheChosenLanguage) {
    const struct {
        TUiLanguage language;
        const char* play;
        const char* file_menu;
        const char* help;
        const char* fixed_nodes[5];  // albums, its unknown group, performers, theirs, folders
        const char* summary;
        const char* yes;  // Qt's own
        const char* empty_tree;
    } cases[] = {
        {TUiLanguage::English,
         "Play",
         "&File",
         "&Help",
         {"Albums", "Unknown Albums", "Performers and Bands", "Unknown Performers", "Folders"},
         "Collection updated. Files added: 3, removed: 1. Could not read the folder “/m”.",
         "&Yes",
         "Press F3 to add music"},
        // Russian last, as the window is designed: the source texts, byte for byte.
        {TUiLanguage::Russian,
         "Проиграть",
         "&Файл",
         "&Справка",
         {"Альбомы", "Неивестные", "Испольнители и группы", "Неисвестные", "Папки"},
         "Коллекция обновлена. Добавлено файлов: 3, удалено: 1. Не удалось прочитать папку «/m».",
         "&Да",
         "Нажмите F3, чтобы добавить музыку"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.play);
        EXPECT_TRUE(App().LoadTranslations(c.language));
        TCollection collection;
        collection.SetShowsFolders(true);
        TMediaPlayer player("fakesink");
        TMainForm form(collection, player);
        EXPECT_EQ(form.findChild<QPushButton*>("BitBtn1")->text(), QString::fromUtf8(c.play));
        EXPECT_EQ(form.findChild<QMenu*>("N1")->title(), QString::fromUtf8(c.file_menu));
        EXPECT_EQ(form.findChild<QAction*>("N5")->text(), QString::fromUtf8(c.help));

        const QAbstractItemModel& tree = *form.findChild<QTreeView*>("TV1")->model();
        const QModelIndex albums = tree.index(0, 0);
        const QModelIndex performers = tree.index(1, 0);
        const QModelIndex shown[] = {albums, tree.index(0, 0, albums), performers,
                                     tree.index(0, 0, performers), tree.index(2, 0)};
        for (std::size_t i = 0; i < std::size(shown); ++i) {
            EXPECT_EQ(shown[i].data().toString(), QString::fromUtf8(c.fixed_nodes[i])) << i;
        }
        // The stored collection keeps its keys whatever is shown.
        EXPECT_EQ(collection.Tree().AlbumsNode().Text(), "Альбомы");
        EXPECT_EQ(form.findChild<QLabel*>("EmptyTreeHint")->text(),
                  QString::fromUtf8(c.empty_tree));

        TRefreshSummary summary;
        summary.Added = 3;
        summary.Removed = 1;
        summary.UnreachableFolders = {"/m"};
        EXPECT_EQ(RefreshSummaryText(summary), QString::fromUtf8(c.summary));

        QMessageBox box(QMessageBox::Question, "MP3 Daduviz", "?",
                        QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QString::fromUtf8(c.yes));
        // The text fields' own menu: Qt's texts, in the window's language.
        const std::unique_ptr<QMenu> edit_menu(
            form.findChild<QLineEdit*>("SearchEdit")->createStandardContextMenu());
        EXPECT_EQ(HasCyrillic(edit_menu->actions().first()->text()),
                  c.language == TUiLanguage::Russian);
    }
}

// A text left out of the translation, or never handed to tr(), shows in Russian on an English
// desktop: none may, in any window, menu or name a screen reader reads.
TEST_F(TranslationsTest, EnglishWindowsShowNoRussianText) {
    ASSERT_TRUE(App().LoadTranslations(TUiLanguage::English));
    TCollection collection;
    AddTrack(collection);
    TMediaPlayer player("fakesink");
    TMainForm form(collection, player);
    TAddFileForm add_file_form(collection);
    TAboutBox about;
    form.SetAddFileForm(&add_file_form);

    const QAbstractItemModel& tree = *form.findChild<QTreeView*>("TV1")->model();
    const QModelIndex album = tree.index(1, 0, tree.index(0, 0));
    ASSERT_EQ(album.data().toString(), "Record");
    const std::unique_ptr<QMenu> track_menu = form.TreeMenuFor(tree.index(0, 0, album));
    ASSERT_NE(track_menu, nullptr);
    TCodePagePreview preview(collection, {}, std::nullopt);

    std::vector<std::pair<QString, QString>> texts;
    for (const QWidget* window : std::initializer_list<const QWidget*>{
             &form, &add_file_form, &about, track_menu.get(), &preview}) {
        const auto more = TextsOf(*window);
        texts.insert(texts.end(), more.begin(), more.end());
    }
    try {
        add_file_form.SetCurrentDirectory(test::PathIn(dir, "never"));
        ADD_FAILURE() << "a missing folder was opened";
    } catch (const std::system_error& error) {
        texts.emplace_back("a folder that cannot be opened", QString::fromUtf8(error.what()));
    }
    // What a screen reader hears of the track playing, after its tags.
    TCollectionTreeModel playing(collection.Tree());
    playing.SetPlayingFile(test::PathIn(dir, "song.mp3"));
    const QModelIndex playing_album = playing.index(1, 0, playing.index(0, 0));
    const QString heard =
        playing.index(0, 0, playing_album).data(Qt::AccessibleDescriptionRole).toString();
    EXPECT_TRUE(heard.startsWith("now playing")) << heard.toStdString();
    texts.emplace_back("the track playing", heard);
    // Every node but the track's own, whose texts are its tags.
    for (const QModelIndex& root : {tree.index(0, 0), tree.index(1, 0), tree.index(2, 0)}) {
        texts.emplace_back("root", root.data().toString());
        texts.emplace_back("its first child", tree.index(0, 0, root).data().toString());
    }
    for (const auto& [where, text] : texts) {
        EXPECT_FALSE(HasCyrillic(text)) << where.toStdString() << ": " << text.toStdString();
    }
}

// Alt and a letter open a menu; a menu's letters must differ, in either language, or Alt picks
// the first of two.
TEST_F(TranslationsTest, EveryMenuEntryHasALetterOfItsOwnInEitherLanguage) {
    for (const TUiLanguage language : {TUiLanguage::English, TUiLanguage::Russian}) {
        App().LoadTranslations(language);
        TCollection collection;
        TMediaPlayer player("fakesink");
        TMainForm form(collection, player);
        auto* menu_bar = form.findChild<QMenuBar*>("MainMenu1");
        std::vector<QList<QAction*>> menus = {menu_bar->actions()};
        for (const QMenu* menu : form.findChildren<QMenu*>()) {
            menus.push_back(menu->actions());
        }
        for (const QList<QAction*>& entries : menus) {
            std::set<QChar> letters;
            for (const QAction* entry : entries) {
                if (entry->isSeparator()) {
                    continue;
                }
                const QKeySequence mnemonic = QKeySequence::mnemonic(entry->text());
                EXPECT_FALSE(mnemonic.isEmpty()) << entry->text().toStdString();
                const qsizetype at = entry->text().indexOf('&');
                EXPECT_TRUE(letters.insert(entry->text()[at + 1].toLower()).second)
                    << entry->text().toStdString();
            }
        }

        // Alt and the File menu's letter open it.
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &form; }));
        auto* file_menu = form.findChild<QMenu*>("N1");
        const QKeySequence alt_letter = QKeySequence::mnemonic(file_menu->title());
        // With its text: QTest makes none for a Cyrillic key.
        const Qt::Key letter = alt_letter[0].key();
        QTest::sendKeyEvent(QTest::Click, &form, letter,
                            QString(QChar(static_cast<char16_t>(letter))).toLower(),
                            alt_letter[0].keyboardModifiers());
        EXPECT_TRUE(QTest::qWaitFor([&] { return file_menu->isVisible(); }, 1000))
            << alt_letter.toString().toStdString();
        file_menu->close();
    }
}

// A fixed node shows translated but is stored by its key: the edit box's unchanged text keeps
// the key, and the user's own name stands in any language.
TEST_F(TranslationsTest, RenamingATranslatedFixedNodeKeepsItsKeyUnlessTheTextChanges) {
    ASSERT_TRUE(App().LoadTranslations(TUiLanguage::English));
    TCollection collection;
    TCollectionTreeModel model(collection.Tree());
    const QModelIndex albums = model.index(0, 0);
    const TTreeNode& node = collection.Tree().AlbumsNode();
    EXPECT_EQ(albums.data(Qt::EditRole).toString(), "Albums");

    EXPECT_TRUE(model.setData(albums, "Albums", Qt::EditRole));
    EXPECT_EQ(node.Text(), "Альбомы");
    EXPECT_EQ(albums.data().toString(), "Albums");

    EXPECT_TRUE(model.setData(albums, "My Records", Qt::EditRole));
    EXPECT_EQ(node.Text(), "My Records");
    EXPECT_EQ(albums.data().toString(), "My Records");

    // Named back to its key, it speaks the window's language again.
    EXPECT_TRUE(model.setData(albums, QString::fromUtf8("Альбомы"), Qt::EditRole));
    EXPECT_EQ(albums.data().toString(), "Albums");
}

}  // namespace
}  // namespace mp3skelno
