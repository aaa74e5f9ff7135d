/*
 * Checks the menu that picks a code page for a group of the collection tree, both on its own and
 * as part of the tree's context menu. Tagged files are written into a temporary folder with
 * Windows-1251 bytes, read into a collection, and then regrouped by triggering the KOI8-R action.
 * Triggering opens a modal preview, so the answer to it has to be queued before the trigger. The
 * results are read from the collection's tree or from the form's view.
 */
#include "ui/code_page_menu.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <memory>

#include "iconv_text.h"
#include "library/collection.h"
#include "ui/main_form.h"
#include "ui_test_support.h"

namespace mp3skelno {
namespace {

// Gives the bytes a tagger using this page would have stored. The text must be representable in
// the page, since the conversion result is unwrapped unchecked.
std::string In(TCodePage page, const std::string& utf8) {
    return test::ConvertWithIconv(utf8, "UTF-8", CodePageName(page).data()).value();
}

// Looks at direct children only and returns the first match, or null. The pointer belongs to the
// tree, so look it up again after a regroup.
const TTreeNode* ChildNamed(const TTreeNode& parent, std::string_view text) {
    for (const auto& child : parent.Children()) {
        if (child->Text() == text) {
            return child.get();
        }
    }
    return nullptr;
}

QAction* ActionTitled(QMenu& menu, const QString& title) {
    for (QAction* action : menu.actions()) {
        if (action->text() == title) {
            return action;
        }
    }
    return nullptr;
}

// Answers the preview the menu opens: keeps its rows' titles, then applies or cancels.
void AnswerPreview(bool apply, QStringList& titles) {
    // The zero timer fires only once an event loop runs, which here is the preview's own loop
    // inside trigger(). The list is captured by reference and must outlive that call. The click at
    // the end closes the dialog and lets trigger() return.
    QTimer::singleShot(0, [apply, &titles] {
        // A failed assertion here leaves the lambda only, not the test that called it.
        auto* preview = qobject_cast<TCodePagePreview*>(QApplication::activeModalWidget());
        ASSERT_NE(preview, nullptr);
        for (int i = 0; i < preview->Rows().topLevelItemCount(); ++i) {
            titles << preview->Rows().topLevelItem(i)->text(0);
        }
        preview->findChild<QPushButton*>(apply ? "ApplyCodePage" : "CancelCodePage")->click();
    });
}

// KOI8-R texts that a tagger wrote, read as Windows-1251 until the user says otherwise.
TEST(CodePageMenu, APreviewedChoiceRegroupsTheAlbumAndIsCheckedNextTime) {
    QTemporaryDir dir;
    const std::string album = "Группа крови";
    const std::string bytes = In(TCodePage::kWindows1251, album);
    // The same bytes read as KOI8-R give other letters: Г is 0xC3 in Windows-1251, and 0xC3 is ц
    // in KOI8-R. The changed spelling shows which page was used.
    const std::string koi_album = DecodeCodePage(bytes, TCodePage::kKoi8R);
    const std::string koi_title =
        DecodeCodePage(In(TCodePage::kWindows1251, "Кино"), TCodePage::kKoi8R);
    test::WriteTaggedFile(test::PathIn(dir, "1.mp3"),
                          {In(TCodePage::kWindows1251, "Кино"), "", bytes});
    const std::string folder = QFile::encodeName(dir.path()).toStdString();
    TCollection collection;
    collection.AddDirectory(folder);
    const TTreeNode* node = ChildNamed(collection.Tree().AlbumsNode(), album);
    ASSERT_NE(node, nullptr);

    TCodePageMenu menu(collection, *node);
    EXPECT_TRUE(ActionTitled(menu, "Автоматически")->isChecked());
    QAction* koi = ActionTitled(menu, "Кириллица КОИ-8 (KOI8-R)");
    ASSERT_NE(koi, nullptr);

    // Cancelled: nothing changes.
    QStringList previewed;
    AnswerPreview(false, previewed);
    koi->trigger();
    // The preview already shows the title as KOI8-R would read it, although the collection still
    // holds the old text.
    EXPECT_EQ(previewed, QStringList{QString::fromStdString(koi_title)});
    EXPECT_NE(ChildNamed(collection.Tree().AlbumsNode(), album), nullptr);
    EXPECT_EQ(collection.FolderPage(folder), std::nullopt);

    // AnswerPreview appends, so titles left from the cancelled round would mix with the new ones.
    previewed.clear();
    AnswerPreview(true, previewed);
    koi->trigger();
    EXPECT_EQ(ChildNamed(collection.Tree().AlbumsNode(), album), nullptr);
    // Looked up by its new name, as the group the first menu was built on is no longer among the
    // albums.
    const TTreeNode* regrouped = ChildNamed(collection.Tree().AlbumsNode(), koi_album);
    ASSERT_NE(regrouped, nullptr);
    EXPECT_EQ(regrouped->Children().at(0)->Text(), koi_title);

    // A second menu on the regrouped node has to find the applied page in the collection, not in
    // the first menu's state.
    TCodePageMenu again(collection, *regrouped);
    EXPECT_TRUE(ActionTitled(again, "Кириллица КОИ-8 (KOI8-R)")->isChecked());
    EXPECT_FALSE(ActionTitled(again, "Автоматически")->isChecked());
}

// The album regrouped by a code page from the tree's menu: the row the user chose, the album or
// one of its tracks, stays chosen in its new place, whatever the order shown. Another album
// stands after it, where the view would fall back.
TEST(CodePageMenu, TheChosenRowStaysChosenInItsNewPlace) {
    QTemporaryDir dir;
    const std::string album = In(TCodePage::kWindows1251, "Группа крови");
    const QString koi_album = QString::fromStdString(DecodeCodePage(album, TCodePage::kKoi8R));
    const QString koi_second = QString::fromStdString(
        DecodeCodePage(In(TCodePage::kWindows1251, "Звезда"), TCodePage::kKoi8R));
    // The two tracks to regroup get a folder of their own, apart from 3.mp3, whose album must keep
    // its name.
    QDir(dir.path()).mkdir("koi");
    test::WriteTaggedFile(test::PathIn(dir, "koi/1.mp3"),
                          {In(TCodePage::kWindows1251, "Кино"), "Band", album});
    test::WriteTaggedFile(test::PathIn(dir, "koi/2.mp3"),
                          {In(TCodePage::kWindows1251, "Звезда"), "Band", album});
    // Found after the album and sorted after it too ("цПУЪЪЮ ЙПНБИ" goes last).
    test::WriteTaggedFile(test::PathIn(dir, "3.mp3"), {"Three", "Band", "Дом"});
    const struct {
        const char* name;
        bool sorted;
        bool choose_track;
    } cases[] = {
        {"the album, sorted", true, false},
        {"the album, in the order found", false, false},
        {"a track, sorted", true, true},
        {"a track, in the order found", false, true},
    };
    // When sorted, the album starts before "Дом" (Г precedes Д) and ends after it (ц follows Д),
    // so its row really moves.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A collection per case, so the album is again grouped under its Windows-1251 name.
        TCollection collection;
        // The paths are listed by hand to fix the order found, which the unsorted cases show.
        collection.AddFound(TStringList{test::PathIn(dir, "koi/1.mp3"),
                                        test::PathIn(dir, "koi/2.mp3"), test::PathIn(dir, "3.mp3")},
                            test::PathIn(dir, ""));
        // GStreamer's fakesink discards the sound, so no audio device is needed.
        TMediaPlayer player("fakesink sync=true");
        TMainForm form(collection, player);
        form.SetSortsTree(c.sorted);
        form.show();
        auto* tree = form.findChild<QTreeView*>("TV1");
        QAbstractItemModel* model = tree->model();
        const QModelIndex albums = model->index(0, 0);
        // Returns an invalid index if no row has the text, which the callers assert on before
        // going further.
        const auto child = [&](const QModelIndex& parent, const QString& text) {
            for (int row = 0; row < model->rowCount(parent); ++row) {
                if (model->index(row, 0, parent).data().toString() == text) {
                    return model->index(row, 0, parent);
                }
            }
            return QModelIndex();
        };
        const QModelIndex group = child(albums, "Группа крови");
        ASSERT_TRUE(group.isValid());
        tree->expand(albums);
        tree->expand(group);
        const QModelIndex chosen = c.choose_track ? child(group, "Звезда") : group;
        ASSERT_TRUE(chosen.isValid());
        tree->setCurrentIndex(chosen);

        const std::unique_ptr<QMenu> menu = form.TreeMenuFor(chosen);
        // The code page menu is a child of the context menu, so it lives only as long as the
        // pointer above holds that menu.
        auto* pages = menu->findChild<TCodePageMenu*>();
        ASSERT_NE(pages, nullptr);
        QStringList previewed;
        AnswerPreview(true, previewed);
        ActionTitled(*pages, "Кириллица КОИ-8 (KOI8-R)")->trigger();
        // Lets events still queued after the regroup run before the view's state is read.
        QApplication::processEvents();

        // Taken anew: the proxy's indexes from before are stale.
        const QModelIndex regrouped = child(model->index(0, 0), koi_album);
        ASSERT_TRUE(regrouped.isValid());
        const QModelIndex current = tree->currentIndex();
        EXPECT_EQ(current, c.choose_track ? child(regrouped, koi_second) : regrouped)
            << current.data().toString().toStdString();
        // Qt keeps the current index and the selection separately, so both have to follow the row,
        // with nothing else left selected.
        EXPECT_EQ(tree->selectionModel()->selectedIndexes(), QModelIndexList{current});
    }
}

// The tree's context menu offers the choice on groups and tracks, not on the branch roots.
TEST(CodePageMenu, TheTreesContextMenuOffersItBelowTheRoots) {
    QTemporaryDir dir;
    test::WriteTaggedFile(test::PathIn(dir, "1.mp3"), {"One", "Band", "Album"});
    TCollection collection;
    collection.AddDirectory(QFile::encodeName(dir.path()).toStdString());
    TMediaPlayer player("fakesink sync=true");
    TMainForm form(collection, player);
    auto* tree = form.findChild<QTreeView*>("TV1");
    QAbstractItemModel* model = tree->model();
    const QModelIndex albums = model->index(0, 0);
    EXPECT_EQ(form.TreeMenuFor(albums), nullptr);
    // An invalid index stands for a click on empty space, which gets no menu either.
    EXPECT_EQ(form.TreeMenuFor(QModelIndex()), nullptr);
    for (const QModelIndex& index : {model->index(1, 0, albums),  // the album, after "unknown"
                                     model->index(0, 0, model->index(1, 0, albums))}) {
        const std::unique_ptr<QMenu> menu = form.TreeMenuFor(index);
        ASSERT_NE(menu, nullptr) << index.data().toString().toStdString();
        // Both go to the queue and to a playlist, can be renamed from the menu and have the three
        // tag commands; a track row also has "Вернуть название из тегов".
        ASSERT_EQ(menu->actions().size(), index.parent() == albums ? 9 : 10);
        // Checked from the end because its position differs: 8 for the album, 9 for the track. The
        // positions checked by number are the same for both.
        EXPECT_EQ(menu->actions().back()->objectName(), "RenameNode");
        EXPECT_EQ(menu->actions()[0]->objectName(), "PlayNextNode");
        EXPECT_EQ(menu->actions()[1]->objectName(), "AddNodeToQueue");
        ASSERT_NE(menu->actions()[2]->menu(), nullptr);
        EXPECT_EQ(menu->actions()[2]->menu()->objectName(), "AddToPlaylistRows");
        EXPECT_EQ(menu->actions()[4]->text(), "Кодировка тегов");
        EXPECT_TRUE(menu->actions()[4]->isEnabled());
    }
}

}  // namespace
}  // namespace mp3skelno
