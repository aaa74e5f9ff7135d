#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAbstractProxyModel>
#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QCheckBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "hostile_files.h"
#include "library/playlist/playlist_file.h"
#include "library/scan/track_reader.h"
#include "scratch_dir.h"
#include "ui/add_file_form.h"
#include "ui/drop_target.h"
#include "ui/error_texts.h"
#include "ui/main_form.h"
#include "ui/playlist_branch.h"
#include "ui/queue_branch.h"
#include "ui_test_support.h"

namespace mp3skelno {
namespace {

using Mode = TMediaPlayer::TMPModes;
using test::DemoPath;
using Names = std::vector<std::string>;

// "Steps" (One, Two, Three) and "Another" (Other) in a window over a fakesink, with Qt's model
// tester watching TV1's model through every change of the playlists' branch.
class PlaylistBranchTest : public ::testing::Test {
  protected:
    PlaylistBranchTest() {
        paths = test::WriteStepsAndAnother(dir.path());
        collection.AddDirectory(dir.path());
        form.SetSortsTree(true);  // "Another" before "Steps", "One" before "Three"
        form.SetConfirm([this](QWidget*, const QString& question) {
            questions.push_back(question);
            return answer;
        });
        form.show();
        testers = test::TestViewModels(*TV1());
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &form; }));
        TV1()->setFocus();
    }
    ~PlaylistBranchTest() override {
        EXPECT_EQ(warnings.Failures(), std::vector<std::string>{});
        EXPECT_EQ(resets.count(), 0) << "a reset loses the selection";
    }

    QTreeView* TV1() { return form.findChild<QTreeView*>("TV1"); }
    QAbstractItemModel* Model() { return TV1()->model(); }
    QAction* Item(const char* name) { return form.findChild<QAction*>(name); }
    const TMediaPlayer& Player() { return form.MediaPlayer1(); }

    QModelIndex Row(const QString& text) {
        const QModelIndexList found =
            Model()->match(Model()->index(0, 0, Model()->index(0, 0)), Qt::DisplayRole, text, 1,
                           Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? QModelIndex() : found.front();
    }
    // The branch, last of all, while there is one.
    QModelIndex Branch() {
        const QModelIndex last = Model()->index(Model()->rowCount() - 1, 0);
        return last.data().toString() == "Плейлисты" ? last : QModelIndex();
    }
    QModelIndex Playlist(int list) { return Model()->index(list, 0, Branch()); }
    QModelIndex Entry(int list, int row) { return Model()->index(row, 0, Playlist(list)); }
    Names Nodes() {
        Names names;
        for (int i = 0; i < Model()->rowCount(Branch()) && Branch().isValid(); ++i) {
            names.push_back(Playlist(i).data().toString().toStdString());
        }
        return names;
    }
    // The playlist's rows as they show, and the entries the collection keeps.
    Names Shown(int list) {
        Names rows;
        for (int i = 0; i < Model()->rowCount(Playlist(list)); ++i) {
            rows.push_back(Entry(list, i).data().toString().toStdString());
        }
        return rows;
    }
    Names Kept(int list) {
        Names titles;
        for (const auto& entry :
             collection.Playlists().at(static_cast<std::size_t>(list)).Entries) {
            const std::string& path = entry.Path;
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
    // "Добавить в плейлист" in the context menu of `at`: the item named `text`.
    void AddFromMenu(const QModelIndex& at, const QString& text) {
        const std::unique_ptr<QMenu> menu = form.TreeMenuFor(at);
        ASSERT_NE(menu, nullptr);
        auto* add = menu->findChild<QMenu*>("AddToPlaylistRows");
        ASSERT_NE(add, nullptr);
        for (QAction* action : add->actions()) {
            if (QString(action->text()).remove('&') == text) {
                action->trigger();
                QCoreApplication::processEvents();  // the commands run once the menu closed
                return;
            }
        }
        ADD_FAILURE() << "no item " << text.toStdString();
    }
    // `from` dragged and dropped as the view drops it: before `row` of `onto`, or on `onto` for
    // -1. Whether the drop was taken.
    bool Drop(const QModelIndex& from, const QModelIndex& onto, int row = -1) {
        const std::unique_ptr<QMimeData> data(Model()->mimeData({from}));
        const int column = row < 0 ? -1 : 0;  // as the view drops onto a row
        if (data == nullptr ||
            !Model()->canDropMimeData(data.get(), Qt::MoveAction, row, column, onto)) {
            return false;
        }
        Model()->dropMimeData(data.get(), Qt::MoveAction, row, column, onto);
        return true;
    }
    // Answers the window's save dialog once it shows: `typed` in `folder` under `filter`; when it
    // asks whether to replace a file, `replace` (a no leaves the dialog open, then cancelled).
    // Whether it asked.
    bool SaveThroughTheDialog(const QString& typed, const QString& filter, bool replace = false) {
        bool asked = false;
        QTimer::singleShot(0, [&] {
            const QPointer<QFileDialog> dialog =
                qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->nameFilters(), (QStringList{"M3U8 (*.m3u8)", "XSPF (*.xspf)"}));
            dialog->setDirectory(QString::fromStdString(dir.path()));
            dialog->selectNameFilter(filter);
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            name->setText(typed);
            QTimer::singleShot(0, [&] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    asked = true;
                    box->button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
                }
            });
            QTest::keyClick(name, Qt::Key_Return);  // "Save"
            if (dialog != nullptr && dialog->isVisible()) {
                dialog->reject();
            }
        });
        TV1()->setCurrentIndex(Playlist(0));
        Item("SavePlaylistItem")->trigger();
        return asked;
    }
    void CloseEditor() {
        if (QWidget* editor = QApplication::focusWidget(); editor != nullptr && editor != TV1()) {
            QTest::keyClick(editor, Qt::Key_Escape);
        }
        TV1()->setFocus();
    }

    test::ScratchDir dir;
    const std::string frames = test::SineFrames();
    TStringList paths;
    TCollection collection;
    TMediaPlayer player{"fakesink sync=true"};
    TMainForm form{collection, player};
    std::vector<QString> questions;
    bool answer = false;
    test::ModelTesterWarnings warnings;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
    QSignalSpy resets{form.findChild<QTreeView*>("TV1")->model(), &QAbstractItemModel::modelReset};
};

// New playlists from the menu and from "Добавить в плейлист"; tracks and groups added in the
// view's order; entries moved by Alt+Up and Alt+Down and a drop and removed by Delete, as the
// queue's; renamed in place; deleted after the question.
TEST_F(PlaylistBranchTest, MadeFilledOrderedRenamedAndDeleted) {
    EXPECT_FALSE(Branch().isValid()) << "no branch while there is no playlist";
    Item("NewPlaylistItem")->trigger();
    EXPECT_EQ(Nodes(), Names{"Новый плейлист"});
    EXPECT_EQ(TV1()->currentIndex(), Playlist(0));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr) << "its name open for editing";
    EXPECT_EQ(editor->text(), "Новый плейлист");
    CloseEditor();

    AddFromMenu(Row("Steps"), "Новый плейлист");
    AddFromMenu(Row("Other"), "Новый плейлист");
    EXPECT_EQ(Shown(0), (Names{"One", "Three", "Two", "Other"}));
    EXPECT_EQ(Kept(0), Shown(0));
    AddFromMenu(Row("Two"), "Новый плейлист...");
    CloseEditor();
    EXPECT_EQ(Nodes(), (Names{"Новый плейлист", "Новый плейлист (2)"}));
    EXPECT_EQ(Shown(1), Names{"Two"});
    // A branch's root adds nothing, from the "Проигрывание" menu either.
    EXPECT_EQ(form.TreeMenuFor(Model()->index(0, 0)), nullptr);
    TV1()->setCurrentIndex(Model()->index(0, 0));
    auto* add = form.findChild<QMenu*>("AddToPlaylistItem");
    ASSERT_NE(add, nullptr);
    emit add->aboutToShow();
    ASSERT_EQ(add->actions().size(), 4);  // the two playlists, a separator, a new one
    EXPECT_EQ(add->actions()[1]->text(), "Новый плейлист (2)");
    EXPECT_EQ(add->actions()[3]->text(), "&Новый плейлист...");
    add->actions()[0]->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(Kept(0).size(), 4u);

    Key(Entry(0, 3), Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(Kept(0), (Names{"One", "Three", "Other", "Two"}));
    EXPECT_EQ(Shown(0), Kept(0));
    EXPECT_EQ(TV1()->currentIndex(), Entry(0, 2)) << "the selection follows";
    QTest::keyClick(TV1(), Qt::Key_Down, Qt::AltModifier);
    QTest::keyClick(TV1(), Qt::Key_Down, Qt::AltModifier);  // the last already: stays
    EXPECT_EQ(Kept(0), (Names{"One", "Three", "Two", "Other"}));
    QTest::keyClick(TV1(), Qt::Key_Delete);
    EXPECT_EQ(Kept(0), (Names{"One", "Three", "Two"}));
    EXPECT_EQ(Shown(0), Kept(0));
    EXPECT_EQ(TV1()->currentIndex().parent(), Playlist(0));
    Key(Row("One"), Qt::Key_Delete);  // a track row of the tree is no playlist's
    EXPECT_EQ(Kept(0).size(), 3u);

    // "Two" dragged before "One"; it is not dropped into another playlist or the tree.
    const std::unique_ptr<QMimeData> data(Model()->mimeData({Entry(0, 2)}));
    ASSERT_NE(data, nullptr);
    EXPECT_FALSE(Model()->canDropMimeData(data.get(), Qt::MoveAction, 0, 0, Playlist(1)));
    EXPECT_FALSE(Model()->canDropMimeData(data.get(), Qt::MoveAction, 0, 0, Row("Steps")));
    ASSERT_TRUE(Model()->canDropMimeData(data.get(), Qt::MoveAction, 0, 0, Playlist(0)));
    Model()->dropMimeData(data.get(), Qt::MoveAction, 0, 0, Playlist(0));
    EXPECT_EQ(Kept(0), (Names{"Two", "One", "Three"}));
    EXPECT_EQ(Shown(0), Kept(0));

    // Renamed in place; a name taken gets a number.
    ASSERT_TRUE(Model()->flags(Playlist(0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(Model()->setData(Playlist(0), "Утро"));
    EXPECT_EQ(collection.Playlists()[0].Name, "Утро");
    EXPECT_TRUE(Model()->setData(Playlist(1), "Утро"));
    EXPECT_EQ(Nodes(), (Names{"Утро", "Утро (2)"}));
    // A query typed and cleared leaves the branch and each playlist open or folded as they were.
    TV1()->expand(Branch());
    TV1()->expand(Playlist(0));
    TV1()->collapse(Playlist(1));
    for (const char* query : {"Ste", ""}) {
        form.findChild<QLineEdit*>("SearchEdit")->setText(query);
        QCoreApplication::processEvents();
        EXPECT_TRUE(TV1()->isExpanded(Branch())) << query;
        EXPECT_TRUE(TV1()->isExpanded(Playlist(0))) << query;
        EXPECT_FALSE(TV1()->isExpanded(Playlist(1))) << query;
    }
    // The search leaves the branch whole.
    EXPECT_EQ(form.Playlists().PlaylistList().size(), 2u);

    // "Удалить плейлист" asks first; no is no.
    TV1()->setCurrentIndex(Entry(1, 0));
    Item("DeletePlaylistItem")->trigger();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].contains("Утро (2)"));
    EXPECT_EQ(Nodes().size(), 2u);
    answer = true;
    Item("DeletePlaylistItem")->trigger();
    EXPECT_EQ(Nodes(), Names{"Утро"});
    TV1()->setCurrentIndex(Playlist(0));
    Item("DeletePlaylistItem")->trigger();
    EXPECT_FALSE(Branch().isValid());
    EXPECT_TRUE(collection.Playlists().empty());
    EXPECT_EQ(Model()->rowCount(), 2);
}

// A track or a group of the tree dragged into a playlist goes where it is dropped, a group in
// the order the view shows it; dragged onto the queue, it is queued there. A branch's root is not
// dragged, and nothing is dropped on the tree's own rows, nor taken from another program.
TEST_F(PlaylistBranchTest, TracksAndGroupsDraggedIntoAPlaylistOrTheQueue) {
    AddFromMenu(Row("Other"), "Новый плейлист...");
    CloseEditor();
    AddFromMenu(Row("Two"), "Новый плейлист");
    ASSERT_EQ(Kept(0), (Names{"Other", "Two"}));

    EXPECT_TRUE(Drop(Row("Steps"), Playlist(0), 1));  // between the two
    EXPECT_EQ(Kept(0), (Names{"Other", "One", "Three", "Two", "Two"}));
    EXPECT_EQ(Shown(0), Kept(0));
    EXPECT_TRUE(Drop(Row("One"), Entry(0, 0)));    // on an entry: takes its place
    EXPECT_TRUE(Drop(Row("Three"), Playlist(0)));  // on the node: at the end
    EXPECT_EQ(Kept(0), (Names{"One", "Other", "One", "Three", "Two", "Two", "Three"}));
    EXPECT_EQ(Shown(0), Kept(0));

    const std::unique_ptr<QMimeData> data(Model()->mimeData({Row("Two")}));
    ASSERT_NE(data, nullptr);
    const QString type = data->formats().front();
    QList<QByteArray> parts = data->data(type).split(' ');
    parts[0] = QByteArray::number(QCoreApplication::applicationPid() + 1);
    QMimeData foreign;
    foreign.setData(type, parts.join(' '));
    EXPECT_FALSE(Model()->canDropMimeData(&foreign, Qt::MoveAction, -1, -1, Playlist(0)));
    EXPECT_FALSE(Drop(Model()->index(0, 0), Playlist(0))) << "a branch's root";
    EXPECT_FALSE(Drop(Row("Two"), Row("Steps")));
    EXPECT_FALSE(Drop(Row("Two"), Branch()));
    EXPECT_EQ(Kept(0).size(), 7u);

    // The queue's branch stands above the tree's once it holds a track.
    const QPersistentModelIndex steps = Row("Steps");
    const QPersistentModelIndex two = Row("Two");
    Key(Row("Other"), Qt::Key_Return, Qt::ShiftModifier);
    const QModelIndex queue = Model()->index(0, 0);
    ASSERT_EQ(queue.data().toString(), "Очередь");
    EXPECT_TRUE(Drop(steps, queue, 0));
    EXPECT_TRUE(Drop(two, Model()->index(1, 0, queue)));
    Names queued;
    for (const std::string& path : form.QueueBranch().Paths()) {
        queued.push_back(path.substr(path.rfind('/') + 1, path.size() - path.rfind('/') - 5));
    }
    EXPECT_EQ(queued, (Names{"One", "Two", "Three", "Two", "Other"}));
    EXPECT_EQ(Model()->rowCount(queue), 5);
}

// Files from a file manager dropped on a playlist's node or entry join it there, a file that is
// in no collection too; a folder, or anything dropped elsewhere, goes past the view to the window.
TEST_F(PlaylistBranchTest, FilesFromOutsideDroppedOnAPlaylist) {
    AddFromMenu(Row("Other"), "Новый плейлист...");
    CloseEditor();
    const std::string loose = dir.MakeDir("elsewhere") + "/Loose.mp3";
    test::WriteBytes(loose, frames + test::Id3v1String("Loose", "Solo", "Apart"));
    TDropTarget window(form);
    QSignalSpy opened(&window, &TDropTarget::Dropped);
    TV1()->expand(Playlist(0));

    // Whether the branch took the drop; the window opens what it did not.
    const auto drop = [&](const QModelIndex& onto, const std::vector<std::string>& files) {
        QMimeData data;
        QList<QUrl> urls;
        for (const std::string& file : files) {
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file)));
        }
        data.setUrls(urls);
        TV1()->scrollTo(onto);
        EXPECT_FALSE(TV1()->visualRect(onto).isEmpty()) << "shown";
        const QPoint at = TV1()->visualRect(onto).center();
        const int before = opened.count();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(TV1()->viewport(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(TV1()->viewport(), &dropped);
        EXPECT_TRUE(dropped.isAccepted());
        return opened.count() == before;
    };
    EXPECT_TRUE(drop(Entry(0, 0), {paths[1], loose}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Shown(0).at(1) == "Loose"; }, 3000));
    EXPECT_EQ(Shown(0), (Names{"Two", "Loose", "Other"}));
    EXPECT_EQ(collection.HeldTrack(loose), nullptr) << "not added to the collection";
    EXPECT_TRUE(drop(Playlist(0), {paths[0]}));
    EXPECT_EQ(Kept(0), (Names{"Two", "Loose", "Other", "One"}));
    EXPECT_FALSE(drop(Playlist(0), {dir.path()}));
    EXPECT_FALSE(drop(Row("Steps"), {paths[2]}));
    EXPECT_EQ(Kept(0).size(), 4u);
}

// Playing on from a playlist's row goes through the playlist in the user's order, not the
// album's, and "Группа" starts it again; the desktop sees which playlist plays.
TEST_F(PlaylistBranchTest, PlayingOnFollowsThePlaylistAndGroupRepeatsIt) {
    AddFromMenu(Row("Three"), "Новый плейлист...");
    CloseEditor();
    AddFromMenu(Row("Other"), "Новый плейлист");
    AddFromMenu(Row("One"), "Новый плейлист");
    ASSERT_EQ(Shown(0), (Names{"Three", "Other", "One"}));
    const std::int64_t id = collection.Playlists()[0].Id;

    form.findChild<QCheckBox*>("PlayOn")->setChecked(true);
    Key(Entry(0, 0), Qt::Key_Return);
    EXPECT_EQ(Player().GetFileName(), paths[2]);
    EXPECT_EQ(form.Playlists().ActivePlaylist(), id);
    auto* next = form.findChild<QPushButton*>("NextTrack");
    ASSERT_TRUE(next->isEnabled());
    QTest::mouseClick(next, Qt::LeftButton);
    test::WaitForOpen(form);
    EXPECT_EQ(Player().GetFileName(), paths[3]) << "the playlist's next, not the album's";
    EXPECT_EQ(TV1()->currentIndex(), Entry(0, 1));
    // Played to its end: on to the next entry without a gap.
    form.MediaPlayer1().Seek(3700);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Player().GetFileName() == paths[0]; }, 3000));
    EXPECT_FALSE(next->isEnabled()) << "the playlist's last";
    form.SetRepeat(TRepeat::Group);
    ASSERT_TRUE(next->isEnabled());
    QTest::mouseClick(next, Qt::LeftButton);
    test::WaitForOpen(form);
    EXPECT_EQ(Player().GetFileName(), paths[2]) << "again from the playlist's first";

    // ActivatePlaylist, as the desktop asks: the first entry plays.
    Key(Row("Two"), Qt::Key_Return);
    EXPECT_EQ(form.Playlists().ActivePlaylist(), std::nullopt);
    form.Playlists().PlayPlaylist(id);
    test::WaitForOpen(form);
    EXPECT_EQ(Player().GetFileName(), paths[2]);
    EXPECT_EQ(Player().GetMode(), Mode::Playing);
    EXPECT_THROW(form.Playlists().PlayPlaylist(id + 100), std::exception);
}

// A file renamed on disk: the refresh finds it moved, and its entry plays it from where it is.
TEST_F(PlaylistBranchTest, AnEntryFollowsItsFileMoved) {
    AddFromMenu(Row("Two"), "Новый плейлист...");
    CloseEditor();
    const std::string moved = dir / "Moved.mp3";
    ASSERT_EQ(std::rename(paths[1].c_str(), moved.c_str()), 0);
    form.RefreshCollection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Kept(0) == Names{"Moved"}; }, 5000));
    EXPECT_EQ(Shown(0), Names{"Two"});
    form.Playlists().PlayPlaylist(collection.Playlists()[0].Id);
    EXPECT_EQ(Player().GetFileName(), moved);
}

// Entries of files the collection did not hold, one read apart and one missing, become its tracks
// as soon as an add takes their folder in, without a refresh: undimmed, with the tree's text and
// tooltip, and playing on goes through them.
TEST_F(PlaylistBranchTest, EntriesOfFilesAddedLaterBecomeTheCollectionsTracks) {
    const std::string elsewhere = dir.MakeDir("elsewhere");
    const std::string loose = elsewhere + "/Loose.mp3";
    const std::string late = elsewhere + "/Late.mp3";
    test::WriteBytes(loose, frames + test::Id3v1String("Loose", "Solo", "Apart"));
    const std::string list = dir / "Позже.m3u8";
    test::WriteBytes(list,
                     "#EXTM3U\nelsewhere/Loose.mp3\n#EXTINF:4,Band - Поздняя\n"
                     "elsewhere/Late.mp3\nTwo.mp3\n");
    form.ShowHandedFile(list);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Shown(0).front() == "Loose"; }, 3000));
    ASSERT_EQ(Shown(0), (Names{"Loose", "Поздняя", "Two"}));
    test::WriteBytes(late, frames + test::Id3v1String("Late", "Band", "Apart"));

    TAddFileForm adding(collection, &form);
    adding.SetBeep([] {});
    form.SetAddFileForm(&adding);
    adding.SetCurrentDirectory(elsewhere);
    adding.Button1Click();
    ASSERT_TRUE(test::WaitUntilDone(adding));
    adding.Button2Click();
    ASSERT_TRUE(test::WaitUntilDone(adding));
    QCoreApplication::processEvents();
    for (const auto& [row, title] : {std::pair{0, "Loose"}, std::pair{1, "Late"}}) {
        const QModelIndex tree_row = Row(title);
        ASSERT_TRUE(tree_row.isValid()) << title;
        for (const int role : {Qt::DisplayRole, Qt::ForegroundRole, Qt::ToolTipRole}) {
            EXPECT_EQ(Entry(0, row).data(role), tree_row.data(role)) << title << " role " << role;
        }
        EXPECT_FALSE(Entry(0, row).data(Qt::ToolTipRole).toString().isEmpty())
            << "the tree's tooltip says when the track came";
    }
    EXPECT_EQ(Shown(0), (Names{"Loose", "Late", "Two"}));

    form.findChild<QCheckBox*>("PlayOn")->setChecked(true);
    Key(Entry(0, 0), Qt::Key_Return);
    EXPECT_EQ(Player().GetFileName(), loose);
    QTest::mouseClick(form.findChild<QPushButton*>("NextTrack"), Qt::LeftButton);
    EXPECT_EQ(Player().GetFileName(), late) << "the entry that was missing plays on";
    EXPECT_EQ(TV1()->currentIndex(), Entry(0, 1));
    EXPECT_FALSE(Entry(0, 1).data(Qt::DecorationRole).value<QIcon>().isNull())
        << "marked playing as the tree's row";
}

// "Сохранить плейлист как..." in Qt's dialog: a name typed without either format's extension gets
// the chosen filter's, even after a dot of its own; one with the other format's keeps its own. The
// name is completed before the dialog asks whether to replace a file, so that a no leaves it.
TEST_F(PlaylistBranchTest, TheSaveDialogNamesTheFileByTheFormatChosen) {
    AddFromMenu(Row("Two"), "Новый плейлист...");
    CloseEditor();
    const QString m3u8 = "M3U8 (*.m3u8)";
    const QString xspf = "XSPF (*.xspf)";
    const struct {
        const char* typed;
        const QString& filter;
        const char* saved;
        const char* starts;  // of the format written
    } cases[] = {
        {"Утро", xspf, "Утро.xspf", "<?xml"},
        {"Утро", m3u8, "Утро.m3u8", "#EXTM3U"},
        {"День.xspf", m3u8, "День.xspf", "<?xml"},
        {"День.M3U8", xspf, "День.M3U8", "#EXTM3U"},
        {"Mix vol.2", xspf, "Mix vol.2.xspf", "<?xml"},
        {"old.m3u", m3u8, "old.m3u.m3u8", "#EXTM3U"},  // .m3u would promise a code page
        {"notes.txt", xspf, "notes.txt.xspf", "<?xml"},
    };
    for (const auto& one : cases) {
        EXPECT_FALSE(SaveThroughTheDialog(QString::fromUtf8(one.typed), one.filter)) << one.typed;
        const std::string saved = dir / one.saved;
        EXPECT_TRUE(test::ReadBytes(saved).starts_with(one.starts)) << one.typed;
        EXPECT_EQ(ReadPlaylistFile(saved).Entries.at(0).Path, paths[1]) << one.typed;
    }

    const std::string kept = dir / "Утро.xspf";
    test::WriteBytes(kept, "the user's own");
    EXPECT_TRUE(SaveThroughTheDialog("Утро", xspf, false)) << "asked of the name completed";
    EXPECT_EQ(test::ReadBytes(kept), "the user's own");
    EXPECT_TRUE(SaveThroughTheDialog("Утро", xspf, true));
    EXPECT_TRUE(test::ReadBytes(kept).starts_with("<?xml"));
}

// A playlist file handed in as the command line hands it: imported, shown, its entry that is not
// found kept and dimmed with its title, a track that is in no collection read and shown in the
// playlist only; the web address left out is counted in the status line. A file refused is
// worded in the window's language. "Сохранить плейлист как..." writes what the playlist holds.
// The missing file, back, is found again.
TEST_F(PlaylistBranchTest, ImportedFromTheCommandLineAndSaved) {
    const std::string loose = dir.MakeDir("elsewhere") + "/Loose.mp3";
    test::WriteBytes(loose, frames + test::Id3v1String("Loose", "Solo", "Apart"));
    const std::string list = dir / "Вечер.m3u8";
    test::WriteBytes(list,
                     "#EXTM3U\n#EXTINF:4,Band - Two\nTwo.mp3\n#EXTINF:200,Gone - Пропавшая\n"
                     "gone/missing.mp3\nhttp://radio.example/stream\nelsewhere/Loose.mp3\n");
    form.ShowHandedFile(list);
    EXPECT_EQ(Nodes(), Names{"Вечер"});
    EXPECT_TRUE(TV1()->isExpanded(Playlist(0)));
    // The loose file's tags are read off the window's thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Shown(0).back() == "Loose"; }, 3000));
    EXPECT_EQ(Shown(0), (Names{"Two", "Пропавшая", "Loose"}));
    EXPECT_EQ(Entry(0, 0).data(Qt::ForegroundRole), Row("Two").data(Qt::ForegroundRole));
    EXPECT_EQ(Entry(0, 1).data(Qt::ForegroundRole).value<QBrush>(),
              QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text));
    EXPECT_FALSE(Entry(0, 2).data(Qt::ForegroundRole).isValid()) << "found, so not dimmed";
    const QString status = form.findChild<QLabel*>("StatusPanel")->text();
    EXPECT_TRUE(status.contains("веб-адресов пропущено: 1")) << status.toStdString();
    EXPECT_EQ(collection.HeldTrack(loose), nullptr) << "not added to the collection";
    EXPECT_FALSE(Row("Loose").isValid());
    EXPECT_FALSE(Row("Apart").isValid());

    const std::string binary = dir / "noise.m3u";
    test::WriteBytes(binary, std::string("#EXTM3U\n\0\x01\x02", 11));
    try {
        form.ShowHandedFile(binary);
        ADD_FAILURE() << "a binary file is no playlist";
    } catch (const std::exception& error) {
        EXPECT_TRUE(ErrorText(error).contains("не текстовый файл"))
            << ErrorText(error).toStdString();
    }
    EXPECT_EQ(Nodes().size(), 1u);

    const std::string saved = dir / "saved.xspf";
    form.SetSaveDialog([&](QWidget*, const QString& name) {
        EXPECT_EQ(name, "Вечер");
        return std::optional<QString>(QString::fromStdString(saved));
    });
    TV1()->setCurrentIndex(Entry(0, 1));
    Item("SavePlaylistItem")->trigger();
    const TPlaylist written = ReadPlaylistFile(saved);
    ASSERT_EQ(written.Entries.size(), 3u);
    EXPECT_EQ(written.Entries[0].Path, paths[1]);
    EXPECT_EQ(written.Entries[1].Title, "Пропавшая");
    EXPECT_FALSE(written.Entries[1].Found);
    EXPECT_EQ(written.Entries[2].Path, loose);

    // The missing file back: the refresh finds it, and it is shown as found.
    dir.MakeDir("gone");
    test::WriteBytes(dir / "gone/missing.mp3", frames + test::Id3v1String("Back", "Gone", "Road"));
    form.RefreshCollection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Shown(0)[1] == "Back"; }, 5000));
    EXPECT_FALSE(Entry(0, 1).data(Qt::ForegroundRole).isValid());
}

}  // namespace
}  // namespace mp3skelno
