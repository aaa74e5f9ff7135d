#include "ui/add_file_form.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "library/collection.h"
#include "library/model/collection_list.h"
#include "library/model/collection_tree.h"
#include "library/scan/directory_lines.h"
#include "library/scan/mounted_drives.h"
#include "library/scan/track_reader.h"
#include "scratch_dir.h"
#include "ui/application.h"
#include "ui/collection_tree_model.h"
#include "ui/elided_label.h"
#include "ui/main_form.h"
#include "ui/refresh_texts.h"
#include "ui_test_support.h"

namespace mp3skelno {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;

void WriteTrack(const std::string& path, std::string title, std::string artist, std::string album) {
    test::WriteTaggedFile(path, {std::move(title), std::move(artist), std::move(album), {}, {}});
}

std::size_t CountTracks(const TTreeNode& node) {
    std::size_t count = node.Track() ? 1 : 0;
    for (const auto& child : node.Children()) {
        count += CountTracks(*child);
    }
    return count;
}

std::size_t CountNodes(const TTreeNode& node) {
    std::size_t count = 1;
    for (const auto& child : node.Children()) {
        count += CountNodes(*child);
    }
    return count;
}

const TTreeNode* FindChild(const TTreeNode& parent, std::string_view text) {
    for (const auto& child : parent.Children()) {
        if (child->Text() == text) {
            return child.get();
        }
    }
    return nullptr;
}

// Names the desktop's music folder (XDG_MUSIC_DIR in $XDG_CONFIG_HOME/user-dirs.dirs, which the
// test program points at its scratch home) while alive.
class MusicFolderSetting {
  public:
    explicit MusicFolderSetting(const std::string& folder)
        : file_(std::string(std::getenv("XDG_CONFIG_HOME")) + "/user-dirs.dirs") {
        std::ofstream(file_) << "XDG_MUSIC_DIR=\"" << folder << "\"\n";
    }
    ~MusicFolderSetting() { fs::remove(file_); }
    MusicFolderSetting(const MusicFolderSetting&) = delete;
    MusicFolderSetting& operator=(const MusicFolderSetting&) = delete;

  private:
    std::string file_;
};

class AddFileFormTest : public ::testing::Test {
  protected:
    void SetUp() override {
        music_ = dir_.MakeDir("music");
        WriteTrack(music_ + "/01.mp3", "One", "Queen", "Jazz");
        dir_.MakeDir("music/nested");
        WriteTrack(music_ + "/nested/02.MP3", "Two", "Queen", "Jazz");
        WriteTrack(music_ + "/nested/03.mp3", "Three", "Kino", "Gruppa krovi");
        WriteTrack(music_ + "/notes.mp3.bak", "Bak", "Nobody", "None");
        std::ofstream(music_ + "/readme.txt") << "not music";
        quiet_ = dir_.MakeDir("quiet/deeper");
        std::ofstream(quiet_ + "/cover.jpg") << "jpeg";

        form_ = std::make_unique<TAddFileForm>(collection_);
        form_->SetBeep([this] { ++beeps_; });
    }

    template <typename T>
    T* Child(const char* name) const {
        T* child = form_->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    QString Text(const char* label) const { return Child<QLabel>(label)->text(); }
    QString Status() const { return Text("StatusPanel"); }
    QPushButton* Button(const char* name) const { return Child<QPushButton>(name); }
    QTreeWidget* DirectoryList() const { return Child<QTreeWidget>("DirectoryListBox1"); }

    // A click on a command's button, and the event loop run until the command is over.
    void Search(const std::string& dir) {
        form_->SetCurrentDirectory(dir);
        QTest::mouseClick(Button("Button1"), Qt::LeftButton);
        ASSERT_TRUE(test::WaitUntilDone(*form_));
    }
    void Add() {
        QTest::mouseClick(Button("Button2"), Qt::LeftButton);
        ASSERT_TRUE(test::WaitUntilDone(*form_));
    }

    QTreeWidgetItem* LineFor(const std::string& path) const {
        for (QTreeWidgetItemIterator it(DirectoryList()); *it != nullptr; ++it) {
            if ((*it)->data(0, Qt::UserRole).toByteArray() == QByteArray::fromStdString(path)) {
                return *it;
            }
        }
        return nullptr;
    }

    // Where `item` is drawn, in the coordinates of the form's window.
    QPoint WindowPosOf(QTreeWidgetItem* item) const {
        QTreeWidget* list = DirectoryList();
        list->scrollToItem(item);
        return list->viewport()->mapTo(form_.get(), list->visualItemRect(item).center());
    }

    void ShowForm() {
        form_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    }
    void ActivateForm() {
        ShowForm();
        form_->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == form_.get(); }));
    }
    // A key pressed where the keyboard's focus is, as the user presses it.
    static void Press(Qt::Key key) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key);
    }

    ScratchDir dir_;
    std::string music_;
    std::string quiet_;
    TCollection collection_;
    const TCollectionTree& tree_ = collection_.Tree();
    std::unique_ptr<TAddFileForm> form_;
    int beeps_ = 0;
};

TEST_F(AddFileFormTest, StartsWithEmptyCounters) {
    EXPECT_EQ(form_->windowTitle(), QString("Добавить музыку"));
    EXPECT_EQ(Text("Label2"), "0");
    EXPECT_EQ(Text("Label5"), "0");
    EXPECT_EQ(Status(), "");
    EXPECT_FALSE(Button("Button2")->isEnabled());
    EXPECT_EQ(Button("Button2")->text(), QString("Добавить найденое "));
    EXPECT_EQ(Text("Label4"), QString("Найдено файлов: "));
    // Fixed size: the window cannot be resized.
    EXPECT_EQ(form_->minimumSize(), form_->maximumSize());
}

// The dialog opens in the folder last used while it is there, else in the desktop's music folder,
// else at home; never in the working directory, which is wherever the program was started from.
TEST_F(AddFileFormTest, OpensInTheLastFolderUsedElseTheMusicFolderElseHome) {
    const std::string home = QFile::encodeName(QDir::homePath()).toStdString();
    const std::string file = music_ + "/01.mp3";
    const struct {
        const char* name;
        std::string last_used;
        std::string music_folder;
        std::string expected;
    } cases[] = {
        {"last used", quiet_, music_, quiet_},
        {"last used gone", dir_ / "gone", music_, music_},
        {"last used a file", file, music_, music_},
        {"none kept", "", music_, music_},
        {"no music folder", dir_ / "gone", dir_ / "no music", home},
    };
    for (const auto& c : cases) {
        const MusicFolderSetting music(c.music_folder);
        EXPECT_EQ(TAddFileForm::StartDirectory(c.last_used), c.expected) << c.name;
        form_->OpenStartDirectory(c.last_used);
        EXPECT_EQ(form_->CurrentDirectory(), c.expected) << c.name;
    }

    const MusicFolderSetting music(music_);
    const std::string working = WorkingDirectory();
    ASSERT_EQ(chdir(quiet_.c_str()), 0);
    const TAddFileForm opened_here(collection_);
    EXPECT_EQ(opened_here.CurrentDirectory(), music_);
    ASSERT_EQ(chdir(working.c_str()), 0);
}

// Escape hides the dialog as its close button does. A search under way is not cut short by it:
// it finishes, and its result stays to be added.
TEST_F(AddFileFormTest, EscapeClosesTheDialogAndLetsASearchFinish) {
    form_->SetCurrentDirectory(music_);
    ActivateForm();
    QTest::keyClick(DirectoryList(), Qt::Key_Escape);
    EXPECT_FALSE(form_->isVisible());

    ActivateForm();
    form_->SetProgressInterval(std::chrono::milliseconds(0));
    QTimer escape;
    QObject::connect(&escape, &QTimer::timeout, [&] {
        if (form_->isVisible()) {
            QTest::keyClick(form_->windowHandle(), Qt::Key_Escape);
        }
    });
    escape.start(0);
    form_->Button1Click();
    ASSERT_TRUE(test::WaitUntilDone(*form_));
    escape.stop();
    QApplication::processEvents();

    EXPECT_FALSE(form_->isVisible());
    EXPECT_EQ(form_->FoundList().size(), 3u);
    EXPECT_EQ(Text("Label5"), "3");
    EXPECT_TRUE(Button("Button2")->isEnabled());
    EXPECT_FALSE(form_->Busy());
}

// Folders made, renamed or removed while the dialog is open show in its list without reopening
// the folder, and the line the user highlighted stays so. When the opened folder itself goes,
// the list opens the nearest folder above it that is still there.
TEST_F(AddFileFormTest, FolderListFollowsFoldersMadeRenamedAndRemovedMeanwhile) {
    form_->SetCurrentDirectory(music_);
    QTreeWidgetItem* nested = LineFor(music_ + "/nested");
    ASSERT_NE(nested, nullptr);
    DirectoryList()->setCurrentItem(nested);
    const auto wait_for_line = [&](const std::string& path, bool shown) {
        return QTest::qWaitFor([&] { return (LineFor(path) != nullptr) == shown; }, 5000);
    };

    fs::create_directory(music_ + "/late");
    EXPECT_TRUE(wait_for_line(music_ + "/late", true));
    ASSERT_NE(DirectoryList()->currentItem(), nullptr);
    EXPECT_EQ(DirectoryList()->currentItem()->text(0), "nested");

    fs::rename(music_ + "/late", music_ + "/later");
    EXPECT_TRUE(wait_for_line(music_ + "/later", true));
    EXPECT_EQ(LineFor(music_ + "/late"), nullptr);
    fs::remove(music_ + "/later");
    EXPECT_TRUE(wait_for_line(music_ + "/later", false));
    EXPECT_EQ(form_->CurrentDirectory(), music_);

    const std::string deep = dir_.MakeDir("music/nested/deep/deeper");
    form_->SetCurrentDirectory(deep);
    fs::remove_all(music_ + "/nested/deep");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return form_->CurrentDirectory() == music_ + "/nested"; }, 5000));
    EXPECT_EQ(DirectoryList()->currentItem(), LineFor(music_ + "/nested"));
}

// Folder names are followed as the file system's bytes: a folder whose name is not UTF-8 (here
// Windows-1251) shows in the list and goes from it, whether it appears in a folder with such a
// name or in one with a plain name.
TEST_F(AddFileFormTest, FolderListFollowsFoldersWhoseNamesAreNotUtf8) {
    const std::string cyrillic = dir_.MakeDir("music/\xcf\xe5\xf1\xed\xe8");  // "Песни"
    for (const std::string& shown : {music_, cyrillic}) {
        SCOPED_TRACE(shown);
        form_->SetCurrentDirectory(shown);
        const std::string late = shown + "/\xcf\xf0\xe8";  // "При"
        ASSERT_EQ(LineFor(late), nullptr);

        ASSERT_EQ(mkdir(late.c_str(), 0755), 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return LineFor(late) != nullptr; }, 5000));
        ASSERT_EQ(rmdir(late.c_str()), 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return LineFor(late) == nullptr; }, 5000));
        EXPECT_EQ(form_->CurrentDirectory(), shown);
    }
}

// A search's result belongs to the folder searched: opening another one (by the list, the drive
// chooser, or because the folder went away) empties the count and disables "Добавить найденое ",
// so the old result cannot be added as the new folder's. The same folder opened again keeps it.
TEST_F(AddFileFormTest, OpeningAnotherFolderForgetsTheFoundFiles) {
    const auto expect_forgotten = [&](const char* how) {
        EXPECT_EQ(Text("Label5"), "0") << how;
        EXPECT_FALSE(Button("Button2")->isEnabled()) << how;
        EXPECT_TRUE(form_->FoundList().empty()) << how;
    };

    Search(music_);
    form_->SetCurrentDirectory(music_);
    EXPECT_EQ(Text("Label5"), "3");
    EXPECT_TRUE(Button("Button2")->isEnabled());

    DirectoryList()->setCurrentItem(LineFor(music_ + "/nested"));
    QTest::keyClick(DirectoryList(), Qt::Key_Return);
    expect_forgotten("a line opened");

    Search(music_);
    const std::vector<TMountedDrive> drives = ReadMountedDrives();
    auto* combo = Child<QComboBox>("DriveComboBox1");
    combo->setCurrentIndex(DriveHolding(drives, "/"));
    form_->DriveComboBox1Change();
    expect_forgotten("a drive chosen");

    Search(music_ + "/nested");
    fs::remove_all(music_ + "/nested");
    EXPECT_TRUE(QTest::qWaitFor([&] { return form_->CurrentDirectory() == music_; }, 5000));
    expect_forgotten("the folder removed");
}

// Tab goes from the drive chooser to the folder list and the two buttons, in that order; the
// arrows and Enter open a folder, Space presses a button.
TEST_F(AddFileFormTest, KeyboardAloneOpensAFolderSearchesItAndAddsTheFiles) {
    form_->SetCurrentDirectory(dir_.path());
    ActivateForm();
    auto* combo = Child<QComboBox>("DriveComboBox1");
    combo->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), combo);

    Press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), DirectoryList());
    Press(Qt::Key_Down);  // the opened folder's first subfolder: "music", before "quiet"
    ASSERT_EQ(DirectoryList()->currentItem(), LineFor(music_));
    Press(Qt::Key_Return);
    EXPECT_EQ(form_->CurrentDirectory(), music_);

    Press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Button("Button1"));
    Press(Qt::Key_Space);
    ASSERT_TRUE(test::WaitUntilDone(*form_));
    EXPECT_EQ(Text("Label5"), "3");

    Press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Button("Button2"));
    Press(Qt::Key_Space);
    ASSERT_TRUE(test::WaitUntilDone(*form_));
    EXPECT_EQ(collection_.Count(), 3u);
    EXPECT_EQ(Text("Label2"), "3");

    Press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), combo) << "Tab goes round";
}

TEST_F(AddFileFormTest, SearchFindsTheMp3FilesBelowTheOpenedDirectory) {
    Search(music_);

    EXPECT_EQ(Status(), QString("Готово"));
    EXPECT_EQ(Text("Label5"), "3");
    EXPECT_TRUE(Button("Button2")->isEnabled());
    EXPECT_EQ(beeps_, 1);
    const TStringList expected_in_order_of_nesting = {music_ + "/01.mp3", music_ + "/nested/02.MP3",
                                                      music_ + "/nested/03.mp3"};
    TStringList found = form_->FoundList();
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected_in_order_of_nesting);
    EXPECT_EQ(collection_.Count(), 0u) << "a search alone adds nothing";
}

TEST_F(AddFileFormTest, SearchWithoutMp3FilesShowsZeroKeepsAddDisabledAndStillBeeps) {
    Search(music_);
    ASSERT_TRUE(Button("Button2")->isEnabled());

    Search(quiet_);

    EXPECT_EQ(Status(), QString("Готово"));
    EXPECT_EQ(Text("Label5"), "0");
    EXPECT_FALSE(Button("Button2")->isEnabled());
    EXPECT_TRUE(form_->FoundList().empty());
    EXPECT_EQ(beeps_, 2);
}

TEST_F(AddFileFormTest, AddFillsTheCollectionAndTheTreeOnce) {
    Search(music_);
    Add();

    EXPECT_EQ(Status(), QString("Готово"));
    EXPECT_EQ(Text("Label2"), "3");
    EXPECT_EQ(collection_.Count(), 3u);
    EXPECT_EQ(beeps_, 1) << "adding does not beep";
    const TTreeNode* queen = FindChild(tree_.PerformersNode(), "Queen");
    ASSERT_NE(queen, nullptr);
    EXPECT_EQ(queen->Children().size(), 2u);
    const TTreeNode* jazz = FindChild(tree_.AlbumsNode(), "Jazz");
    ASSERT_NE(jazz, nullptr);
    EXPECT_EQ(jazz->Children().size(), 2u);
    EXPECT_EQ(CountTracks(tree_.Top()), 6u) << "one track node per file in each branch";

    // The same result added again: Button2 stays enabled, the found list is kept, and nothing
    // new reaches the collection or the tree.
    const std::size_t nodes = CountNodes(tree_.Top());
    EXPECT_TRUE(Button("Button2")->isEnabled());
    Add();
    EXPECT_EQ(Text("Label2"), "3");
    EXPECT_EQ(collection_.Count(), 3u);
    EXPECT_EQ(CountNodes(tree_.Top()), nodes);
    EXPECT_EQ(form_->FoundList().size(), 3u);
}

TEST_F(AddFileFormTest, AddAfterANewSearchAddsOnlyTheNewFiles) {
    Search(music_ + "/nested");
    Add();
    ASSERT_EQ(collection_.Count(), 2u);

    Search(music_);  // overlaps the first: 02 and 03 are in the collection already
    Add();

    EXPECT_EQ(Text("Label2"), "3");
    EXPECT_EQ(CountTracks(tree_.Top()), 6u);
    EXPECT_EQ(FindChild(tree_.PerformersNode(), "Queen")->Children().size(), 2u);
}

TEST_F(AddFileFormTest, SearchWithoutAddingDiscardsTheEarlierResult) {
    const std::string other = dir_.MakeDir("other");
    WriteTrack(other + "/solo.mp3", "Solo", "Kino", "Zvezda");

    Search(music_);
    Search(other);
    Add();

    EXPECT_EQ(form_->FoundList(), TStringList{other + "/solo.mp3"});
    EXPECT_EQ(Text("Label5"), "1");
    EXPECT_EQ(Text("Label2"), "1");
    EXPECT_EQ(collection_.List().Paths(), TStringList{other + "/solo.mp3"});
}

TEST_F(AddFileFormTest, HidingKeepsTheListsAndCounters) {
    ShowForm();
    Search(music_);
    Add();

    form_->close();
    EXPECT_FALSE(form_->isVisible());
    ShowForm();

    EXPECT_EQ(Text("Label5"), "3");
    EXPECT_EQ(Text("Label2"), "3");
    EXPECT_EQ(form_->FoundList().size(), 3u);
    EXPECT_EQ(form_->CurrentDirectory(), music_);
    EXPECT_TRUE(Button("Button2")->isEnabled());

    // Both lists still serve the next commands.
    Add();
    EXPECT_EQ(Text("Label2"), "3");
    EXPECT_EQ(CountTracks(tree_.Top()), 6u);
    WriteTrack(music_ + "/04.mp3", "Four", "Queen", "Jazz");
    Search(music_);
    Add();
    EXPECT_EQ(Text("Label2"), "4");
    EXPECT_EQ(CountTracks(tree_.Top()), 8u);
}

TEST_F(AddFileFormTest, DirectoryListShowsTheAncestorsThenTheSubdirectories) {
    dir_.MakeDir("music/Beta");
    dir_.MakeDir("music/alpha");
    fs::create_directory_symlink(music_ + "/nested", music_ + "/link");
    form_->SetCurrentDirectory(music_);

    QTreeWidgetItem* opened = LineFor(music_);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(DirectoryList()->currentItem(), opened);
    QStringList from_root;
    for (const QTreeWidgetItem* item = opened; item != nullptr; item = item->parent()) {
        from_root.prepend(item->text(0));
    }
    QStringList expected = QString::fromStdString(music_).split('/', Qt::SkipEmptyParts);
    expected.prepend("/");
    EXPECT_EQ(from_root, expected);
    QStringList children;
    for (int i = 0; i < opened->childCount(); ++i) {
        children << opened->child(i)->text(0);
    }
    // Files are not listed; a link to a directory is.
    EXPECT_EQ(children, (QStringList{"alpha", "Beta", "link", "nested"}));
}

TEST_F(AddFileFormTest, DoubleClickOrEnterOpensALineWhileASingleClickOnlyHighlights) {
    form_->SetCurrentDirectory(music_);
    ShowForm();
    QWindow* window = form_->windowHandle();
    const std::string nested = music_ + "/nested";

    QTreeWidgetItem* line = LineFor(nested);
    ASSERT_NE(line, nullptr);
    QTest::mouseClick(window, Qt::LeftButton, {}, WindowPosOf(line));
    EXPECT_EQ(DirectoryList()->currentItem(), line);
    EXPECT_EQ(form_->CurrentDirectory(), music_);

    QTest::mouseDClick(window, Qt::LeftButton, {}, WindowPosOf(line));
    EXPECT_EQ(form_->CurrentDirectory(), nested);

    // Up to the parent with the keyboard.
    QTreeWidgetItem* parent = LineFor(music_);
    ASSERT_NE(parent, nullptr);
    DirectoryList()->setCurrentItem(parent);
    EXPECT_EQ(form_->CurrentDirectory(), nested);
    QTest::keyClick(DirectoryList(), Qt::Key_Return);
    EXPECT_EQ(form_->CurrentDirectory(), music_);

    // The search walks the opened directory, not a highlighted one.
    DirectoryList()->setCurrentItem(LineFor(nested));
    QTest::mouseClick(Button("Button1"), Qt::LeftButton);
    ASSERT_TRUE(test::WaitUntilDone(*form_));
    EXPECT_EQ(Text("Label5"), "3");
}

// The search walks the opened folder, which a click does not change: the list marks it apart from
// the highlighted line, and the label above "Начать поиск" names it in full, as plain text.
TEST_F(AddFileFormTest, TheOpenedFolderIsMarkedAndNamedAboveTheSearchButton) {
    const std::string odd = music_ + "/<b>\xcf\xe5\xf1\xed\xe8";  // markup, then Windows-1251
    fs::create_directory(odd);
    form_->SetCurrentDirectory(music_);
    ShowForm();
    const QSize size = form_->size();
    auto* label = Child<TElidedLabel>("OpenedFolder");
    auto bold_lines = [&] {
        QStringList bold;
        for (QTreeWidgetItemIterator it(DirectoryList()); *it != nullptr; ++it) {
            if ((*it)->font(0).bold()) {
                bold << (*it)->data(0, Qt::UserRole).toString();
            }
        }
        return bold;
    };
    EXPECT_EQ(label->text(), QString::fromStdString(music_));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->ElideMode(), Qt::ElideMiddle);
    QPushButton* search = Button("Button1");
    EXPECT_LE(label->mapTo(form_.get(), QPoint(0, label->height())).y(),
              search->mapTo(form_.get(), QPoint(0, 0)).y())
        << "above the button";
    EXPECT_EQ(bold_lines(), QStringList{QString::fromStdString(music_)});

    QTest::mouseClick(form_->windowHandle(), Qt::LeftButton, {}, WindowPosOf(LineFor(odd)));
    EXPECT_EQ(DirectoryList()->currentItem(), LineFor(odd));
    EXPECT_EQ(label->text(), QString::fromStdString(music_)) << "a click opens nothing";
    EXPECT_EQ(bold_lines(), QStringList{QString::fromStdString(music_)});

    QTest::keyClick(DirectoryList(), Qt::Key_Return);
    ASSERT_EQ(form_->CurrentDirectory(), odd);
    EXPECT_EQ(label->text(), QFile::decodeName(QByteArray::fromStdString(odd)));
    EXPECT_EQ(bold_lines(), QStringList{QFile::decodeName(QByteArray::fromStdString(odd))});

    // A path far wider than the dialog is cut in its middle; the dialog keeps its size.
    const std::string deep = dir_.MakeDir(std::string(200, 'd') + "/" + std::string(200, 'e'));
    form_->SetCurrentDirectory(deep);
    EXPECT_EQ(label->text(), QString::fromStdString(deep));
    EXPECT_TRUE(label->Elided());
    EXPECT_EQ(form_->size(), size);
}

TEST_F(AddFileFormTest, RightClickOnTheDirectoryListBeepsAndOpensNothing) {
    form_->SetCurrentDirectory(music_);
    ShowForm();
    QTreeWidgetItem* line = LineFor(music_ + "/nested");
    ASSERT_NE(line, nullptr);

    QTest::mouseClick(form_->windowHandle(), Qt::RightButton, {}, WindowPosOf(line));

    EXPECT_EQ(beeps_, 1);
    EXPECT_EQ(form_->CurrentDirectory(), music_);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(AddFileFormTest, NonUtf8DirectoryIsListedEnteredAndSearched) {
    const std::string songs = music_ + "/\xcf\xe5\xf1\xed\xe8";  // "Песни" in Windows-1251
    fs::create_directory(songs);
    WriteTrack(songs + "/\xc2\xe8\xea\xf2\xee\xf0.mp3", "Viktor", "Kino", "Nachalo");
    form_->SetCurrentDirectory(music_);

    QTreeWidgetItem* line = LineFor(songs);
    ASSERT_NE(line, nullptr) << "the name is listed with its exact bytes";
    DirectoryList()->setCurrentItem(line);
    QTest::keyClick(DirectoryList(), Qt::Key_Enter);
    ASSERT_EQ(form_->CurrentDirectory(), songs);

    QTest::mouseClick(Button("Button1"), Qt::LeftButton);
    ASSERT_TRUE(test::WaitUntilDone(*form_));
    EXPECT_EQ(form_->FoundList(), TStringList{songs + "/\xc2\xe8\xea\xf2\xee\xf0.mp3"});
    Add();
    EXPECT_EQ(Text("Label2"), "1");
    EXPECT_EQ(CountTracks(tree_.Top()), 2u);
}

TEST_F(AddFileFormTest, DirectoryThatCannotBeOpenedIsReportedAndTheListStays) {
    const std::string gone = dir_.MakeDir("music/gone");
    form_->SetCurrentDirectory(music_);
    QTreeWidgetItem* line = LineFor(gone);
    ASSERT_NE(line, nullptr);
    fs::remove(gone);
    const int lines_before = line->parent()->childCount();

    test::ErrorBoxRecorder errors;
    DirectoryList()->setCurrentItem(line);
    QTest::keyClick(DirectoryList(), Qt::Key_Return);

    ASSERT_EQ(errors.Boxes().size(), 1u);
    const QString& error = errors.Boxes().front().text;
    EXPECT_TRUE(error.startsWith(QStringLiteral("Не удаётся открыть каталог \"%1\": ")
                                     .arg(QFile::decodeName(QByteArray::fromStdString(gone)))))
        << error.toStdString();
    EXPECT_EQ(form_->CurrentDirectory(), music_);
    EXPECT_EQ(LineFor(music_)->childCount(), lines_before);
    EXPECT_THROW(form_->SetCurrentDirectory(dir_ / "never"), std::system_error);
    EXPECT_EQ(form_->CurrentDirectory(), music_);
}

TEST_F(AddFileFormTest, DriveChooserSelectsTheDriveOfTheOpenedDirectoryAndOpensAChosenOne) {
    const std::vector<TMountedDrive> drives = ReadMountedDrives();
    auto* combo = Child<QComboBox>("DriveComboBox1");
    ASSERT_EQ(combo->count(), static_cast<int>(drives.size()));
    form_->SetCurrentDirectory(music_);
    const int holding = DriveHolding(drives, music_);
    ASSERT_GE(holding, 0);
    EXPECT_EQ(combo->currentIndex(), holding);

    const int root = DriveHolding(drives, "/");
    ASSERT_GE(root, 0);
    combo->setCurrentIndex(root);
    form_->DriveComboBox1Change();
    EXPECT_EQ(form_->CurrentDirectory(), "/");
    EXPECT_EQ(combo->currentIndex(), root);
}

// A search and an add let the windows answer and count up as they go. What arrives meanwhile
// (a timer, a click) cannot start a second command inside the running one: a nested search
// would append to the list being filled, a nested add would merge half a result.
TEST_F(AddFileFormTest, LongCommandsCountUpLiveAndRunOneAtATime) {
    const std::string many = dir_.MakeDir("many");
    // Enough folders and files for the walk and the reads to outlast a few passes of the loop.
    constexpr int kFiles = 3000;
    for (int i = 0; i < kFiles; ++i) {
        const std::string folder = many + "/" + std::to_string(i % 150);
        fs::create_directories(folder);
        WriteTrack(folder + "/" + std::to_string(i) + ".mp3", "T", "A", "B");
    }
    form_->SetCurrentDirectory(many);
    form_->SetProgressInterval(std::chrono::milliseconds(0));
    // One slice a step: read ahead, the small files would otherwise all be hung in one step.
    form_->SetStepTime(std::chrono::milliseconds(0));
    ShowForm();

    QStringList seen_found;
    QStringList seen_collection;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        seen_found << Text("Label5");
        seen_collection << Text("Label2");
        if (form_->Busy()) {
            Button("Button1")->click();
            Button("Button2")->click();
        }
    });
    watcher.start(0);
    form_->Button1Click();
    ASSERT_TRUE(test::WaitUntilDone(*form_));
    const QStringList search_counts = seen_found;
    EXPECT_EQ(Text("Label5"), QString::number(kFiles));
    EXPECT_EQ(form_->FoundList().size(), static_cast<std::size_t>(kFiles));
    EXPECT_EQ(collection_.Count(), 0u);
    EXPECT_EQ(beeps_, 1);

    seen_collection.clear();
    form_->Button2Click();
    ASSERT_TRUE(test::WaitUntilDone(*form_));
    watcher.stop();
    EXPECT_EQ(Text("Label2"), QString::number(kFiles));
    EXPECT_EQ(CountTracks(tree_.Top()), 2u * kFiles);
    EXPECT_EQ(beeps_, 1);

    const auto counts_up = [](const QStringList& seen) {
        // Values between none and all were shown, and they never went down.
        int last = -1;
        int between = 0;
        for (const QString& text : seen) {
            const int value = text.toInt();
            if (value < last) {
                return false;
            }
            between += (value > 0 && value < kFiles) ? 1 : 0;
            last = value;
        }
        return between > 0;
    };
    EXPECT_TRUE(counts_up(search_counts)) << search_counts.join(',').toStdString();
    EXPECT_TRUE(counts_up(seen_collection)) << seen_collection.join(',').toStdString();
}

// The whole road: F3, search the demo folder, add it, select a track, and with "При выделении"
// the selection plays it.
TEST(AddFileFormWithMainForm, AddedTracksAppearInTheTreeAndPlayOnSelection) {
    ScratchDir dir;
    const std::string demo = dir.MakeDir("demo");
    for (const char* name :
         {"01 Sine 440.mp3", "02 Kino.mp3", "03 Low rate.mp3", "04 Layer II.mp3"}) {
        test::CopyFile(test::DemoPath(name), demo + "/" + name);
    }
    TCollection collection;
    TMediaPlayer player{"fakesink sync=true"};
    TMainForm main_form{collection, player};
    TAddFileForm dialog(main_form.Collection(), &main_form);
    dialog.SetBeep([] {});
    main_form.SetAddFileForm(&dialog);
    main_form.show();
    main_form.N3Click();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    auto* tv1 = main_form.findChild<QTreeView*>("TV1");
    const QPersistentModelIndex current_before = tv1->currentIndex();
    dialog.SetCurrentDirectory(demo);
    QTest::mouseClick(dialog.findChild<QPushButton*>("Button1"), Qt::LeftButton);
    ASSERT_TRUE(test::WaitUntilDone(dialog));
    QTest::mouseClick(dialog.findChild<QPushButton*>("Button2"), Qt::LeftButton);
    ASSERT_TRUE(test::WaitUntilDone(dialog));
    EXPECT_EQ(dialog.findChild<QLabel*>("Label5")->text(), "4");
    EXPECT_EQ(dialog.findChild<QLabel*>("Label2")->text(), "4");

    QAbstractItemModel* model = tv1->model();
    const QModelIndex performers = model->index(1, 0);
    EXPECT_FALSE(tv1->isExpanded(performers)) << "adding expands nothing";
    EXPECT_EQ(tv1->currentIndex(), QModelIndex(current_before)) << "adding selects nothing";
    EXPECT_TRUE(tv1->selectionModel()->selectedIndexes().isEmpty());
    QModelIndex tones;
    for (int row = 0; row < model->rowCount(performers); ++row) {
        if (model->index(row, 0, performers).data().toString() == "Skelno Test Tones") {
            tones = model->index(row, 0, performers);
        }
    }
    ASSERT_TRUE(tones.isValid());
    ASSERT_EQ(model->rowCount(tones), 2);
    const QModelIndex sine = model->index(0, 0, tones);
    EXPECT_EQ(sine.data().toString(), "Sine 440");

    auto* play_on_selection = main_form.findChild<QRadioButton*>("RadioButton2");
    ASSERT_EQ(play_on_selection->text(), QString("При выделении"));
    QTest::mouseClick(play_on_selection, Qt::LeftButton);
    tv1->setCurrentIndex(sine);
    test::WaitForOpen(main_form);

    EXPECT_EQ(main_form.findChild<QLabel*>("Title")->text(), "Sine 440");
    EXPECT_EQ(main_form.ShownFileName(), demo + "/01 Sine 440.mp3");
    EXPECT_EQ(main_form.MediaPlayer1().GetMode(), TMediaPlayer::TMPModes::Playing);
    EXPECT_EQ(main_form.MediaPlayer1().GetFileName(), demo + "/01 Sine 440.mp3");
}

// A large add reaches the main window's view as row inserts: no reset, so what the user had
// expanded and selected stays, and it takes seconds, not minutes.
TEST(AddFileFormWithMainForm, ManyTrackNodesReachTheViewWithoutAReset) {
    ScratchDir dir;
    const std::string path = dir / "same.mp3";
    WriteTrack(path, "Same", "One", "Only");
    TCollection collection;
    TMediaPlayer player{"fakesink sync=true"};
    TMainForm main_form{collection, player};
    main_form.show();
    auto* tv1 = main_form.findChild<QTreeView*>("TV1");
    QAbstractItemModel* model = tv1->model();
    const QModelIndex albums = model->index(0, 0);
    tv1->expand(albums);
    tv1->setCurrentIndex(model->index(0, 0, albums));  // the fixed unknown album node
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy layouts(model, &QAbstractItemModel::layoutChanged);
    QSignalSpy inserts(model, &QAbstractItemModel::rowsInserted);

    // One file listed many times: each listing gets its own track nodes.
    constexpr int kTracks = 200000;
    QElapsedTimer timer;
    timer.start();
    FillCollectionTree(main_form.Tree(), TStringList(kTracks, path));
    QApplication::processEvents();
    const qint64 elapsed = timer.elapsed();

    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(layouts.count(), 0);
    EXPECT_GT(inserts.count(), 0);
    const QModelIndex only = model->index(1, 0, albums);
    ASSERT_EQ(only.data().toString(), "Only");
    EXPECT_EQ(model->rowCount(only), kTracks);
    EXPECT_TRUE(tv1->isExpanded(albums));
    EXPECT_FALSE(tv1->isExpanded(only));
    EXPECT_EQ(tv1->currentIndex(), model->index(0, 0, albums));
    // About 2 s here, 15 s under the sanitizers on a busy machine; work per row that grows with
    // the tree would take many minutes.
    EXPECT_LT(elapsed, 60000);
    std::printf("200000 track nodes into the attached view: %lld ms\n",
                static_cast<long long>(elapsed));
}

// The tree as text, a node a line below its parent, for comparing two collections' trees.
void RenderNodes(const TTreeNode& node, int depth, std::string& out) {
    out.append(static_cast<std::size_t>(depth), ' ').append(node.Text());
    if (const TTrackEntry* track = node.Track()) {
        out.append(" [").append(track->Path()).append("]");
    }
    out += '\n';
    for (const auto& child : node.Children()) {
        RenderNodes(*child, depth + 1, out);
    }
}

std::string Render(const TTreeNode& top) {
    std::string out;
    RenderNodes(top, 0, out);
    return out;
}

// The rows of tracks the view's model shows under its first root (the albums).
int TrackRowsShown(const QAbstractItemModel& model) {
    int rows = 0;
    const QModelIndex albums = model.index(0, 0);
    for (int a = 0; a < model.rowCount(albums); ++a) {
        rows += model.rowCount(model.index(a, 0, albums));
    }
    return rows;
}

// The first track row under the first root's groups, or none while they hold none.
QModelIndex FirstTrackRow(const QAbstractItemModel& model) {
    const QModelIndex albums = model.index(0, 0);
    for (int a = 0; a < model.rowCount(albums); ++a) {
        const QModelIndex album = model.index(a, 0, albums);
        if (model.rowCount(album) > 0) {
            return model.index(0, 0, album);
        }
    }
    return {};
}

// The main window and the dialog over a few hundred small files in folders of their own, the
// window shown: its event loop is what a user meets while a command runs.
class WindowDuringCommandsTest : public ::testing::Test {
  protected:
    static constexpr int kFiles = 4000;
    void SetUp() override {
        music_ = dir_.MakeDir("music");
        for (int i = 0; i < kFiles; ++i) {
            const std::string folder =
                music_ + "/p" + std::to_string(i % 9) + "/a" + std::to_string(i % 31);
            fs::create_directories(folder);
            WriteTrack(folder + "/" + std::to_string(i) + ".mp3", "T" + std::to_string(i),
                       "P" + std::to_string(i % 9), "A" + std::to_string(i % 31));
        }
        SearchMusic(music_, found_);
        ASSERT_EQ(found_.size(), static_cast<std::size_t>(kFiles));
        collection_.Open(dir_ / "collection.sqlite");
        form_ = std::make_unique<TMainForm>(collection_, player_);
        dialog_ = std::make_unique<TAddFileForm>(collection_, form_.get());
        dialog_->SetBeep([this] { ++beeps_; });
        dialog_->SetProgressInterval(std::chrono::milliseconds(5));
        // One slice a step, so that an add of small files on a fast machine still takes steps
        // enough for the loop to run between them.
        dialog_->SetStepTime(std::chrono::milliseconds(0));
        form_->SetAddFileForm(dialog_.get());
        form_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
        dialog_->SetCurrentDirectory(music_);
        dialog_->Button1Click();
        ASSERT_TRUE(test::WaitUntilDone(*dialog_));
        ASSERT_EQ(dialog_->FoundList(), found_);
    }
    void TearDown() override {
        dialog_.reset();  // before the window it hangs in
    }
    QTreeView* TV1() const { return form_->findChild<QTreeView*>("TV1"); }
    QPushButton* Button(const char* name) const {
        return dialog_->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    QString Status() const { return dialog_->findChild<QLabel*>("StatusPanel")->text(); }
    QString Label(const char* name) const {
        return dialog_->findChild<QLabel*>(QString::fromLatin1(name))->text();
    }
    // Runs `command`, then the event loop until the dialog is done, calling `tick` every
    // millisecond meanwhile; the longest the loop left the ticks waiting.
    std::chrono::milliseconds RunTicking(const std::function<void()>& command,
                                         const std::function<void()>& tick) {
        QElapsedTimer since;
        std::chrono::milliseconds longest{0};
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longest = std::max(longest, std::chrono::milliseconds(since.restart()));
            ++ticks_;
            tick();
        });
        ticker.start(1);
        since.start();
        command();
        EXPECT_TRUE(test::WaitUntilDone(*dialog_));
        return longest;
    }

    ScratchDir dir_;
    std::string music_;
    TStringList found_;
    TCollection collection_;
    TMediaPlayer player_{"fakesink sync=true"};
    std::unique_ptr<TMainForm> form_;
    std::unique_ptr<TAddFileForm> dialog_;
    int beeps_ = 0;
    int ticks_ = 0;
};

// While the add runs, the window's loop goes on: a timer ticks, and a track the tree already shows
// can be selected and is shown. The end is the blocking add's: the same list in the same order,
// the same tree, all of it in the view.
TEST_F(WindowDuringCommandsTest, AnAddLeavesTheWindowAnsweringAndEndsAsTheBlockingAdd) {
    std::string selected_mid_add;
    const auto longest =
        RunTicking([&] { dialog_->Button2Click(); },
                   [&] {
                       const QModelIndex track = FirstTrackRow(*TV1()->model());
                       if (selected_mid_add.empty() && dialog_->Busy() && track.isValid()) {
                           TV1()->setCurrentIndex(track);
                           selected_mid_add = form_->ShownFileName();
                       }
                   });
    EXPECT_GT(ticks_, 2);
    EXPECT_LT(longest, std::chrono::milliseconds(500));
    EXPECT_FALSE(selected_mid_add.empty())
        << "no track could be selected during the add; " << ticks_ << " ticks, the longest wait "
        << longest.count() << " ms";
    EXPECT_EQ(Status(), "Готово");
    EXPECT_EQ(Label("Label2"), QString::number(kFiles));

    TCollection blocking;
    blocking.AddFound(found_, music_);
    EXPECT_EQ(collection_.List().Paths(), blocking.List().Paths());
    EXPECT_EQ(Render(collection_.Tree().Top()), Render(blocking.Tree().Top()));
    EXPECT_EQ(collection_.Roots(), blocking.Roots());
    EXPECT_EQ(TrackRowsShown(*TV1()->model()), kFiles);
}

// "Остановить" during the add: the files hung stay, in found order, the tree and the view show
// exactly those, the collection file holds the same, and the found list waits to be added again.
TEST_F(WindowDuringCommandsTest, StoppingAnAddKeepsAPrefixShownAndStored) {
    EXPECT_FALSE(Button("StopButton")->isEnabled());
    bool enabled_while_busy = false;
    RunTicking([&] { dialog_->Button2Click(); },
               [&] {
                   if (dialog_->Busy() && CountTracks(collection_.Tree().AlbumsNode()) >= 50) {
                       enabled_while_busy = Button("StopButton")->isEnabled() &&
                                            !Button("Button1")->isEnabled() &&
                                            !Button("Button2")->isEnabled();
                       QTest::mouseClick(Button("StopButton"), Qt::LeftButton);
                   }
               });
    EXPECT_TRUE(enabled_while_busy);
    EXPECT_TRUE(dialog_->Stopped());
    EXPECT_EQ(Status(), "Остановлено");
    const std::size_t kept = collection_.Count();
    ASSERT_GE(kept, 50u);
    ASSERT_LT(kept, static_cast<std::size_t>(kFiles));
    EXPECT_EQ(Label("Label2"), QString::number(kept));
    EXPECT_EQ(collection_.List().Paths(), TStringList(found_.begin(), found_.begin() + kept));
    EXPECT_EQ(CountTracks(collection_.Tree().AlbumsNode()), kept);
    EXPECT_EQ(TrackRowsShown(*TV1()->model()), static_cast<int>(kept));
    EXPECT_FALSE(Button("StopButton")->isEnabled());
    EXPECT_TRUE(Button("Button2")->isEnabled());

    TCollection stored;
    stored.OpenToRead(dir_ / "collection.sqlite");
    EXPECT_EQ(stored.List().Paths(), collection_.List().Paths());
    EXPECT_EQ(Render(stored.Tree().Top()), Render(collection_.Tree().Top()));
}

// "Остановить" right after "Начать поиск": what the walk found by then stays, a beginning of the
// whole search in its order, to be added; no beep, since the search did not finish.
TEST_F(WindowDuringCommandsTest, StoppingASearchKeepsWhatItFoundInOrder) {
    dialog_->Button1Click();
    ASSERT_TRUE(Button("StopButton")->isEnabled());
    dialog_->StopClick();
    ASSERT_TRUE(test::WaitUntilDone(*dialog_));
    EXPECT_TRUE(dialog_->Stopped());
    EXPECT_EQ(Status(), "Остановлено");
    EXPECT_EQ(beeps_, 1);  // the search of SetUp's alone
    const TStringList& kept = dialog_->FoundList();
    ASSERT_LE(kept.size(), found_.size());
    EXPECT_EQ(kept, TStringList(found_.begin(), found_.begin() + kept.size()));
    EXPECT_EQ(Label("Label5"), QString::number(kept.size()));
    EXPECT_EQ(Button("Button2")->isEnabled(), !kept.empty());
    EXPECT_FALSE(Button("StopButton")->isEnabled());
    EXPECT_EQ(collection_.Count(), 0u);
}

// The collection of SetUp's files added, and a blocking one beside it; then a tenth of the files
// take new tags and a folder of new ones comes, for a refresh to find.
class WindowDuringRefreshTest : public WindowDuringCommandsTest {
  protected:
    static constexpr int kNew = 300;
    void SetUp() override {
        WindowDuringCommandsTest::SetUp();
        dialog_->Button2Click();
        ASSERT_TRUE(test::WaitUntilDone(*dialog_));
        ASSERT_EQ(collection_.Count(), static_cast<std::size_t>(kFiles));
        blocking_.AddFound(found_, music_);
        for (std::size_t i = 0; i < found_.size(); i += 10) {
            WriteTrack(found_[i], "again" + std::to_string(i), "Q", "B");
        }
        fs::create_directories(music_ + "/new");
        for (int i = 0; i < kNew; ++i) {
            WriteTrack(music_ + "/new/" + std::to_string(i) + ".mp3", "N" + std::to_string(i), "P",
                       "New");
        }
    }
    std::size_t ReadAgain() const {
        std::size_t count = 0;
        for (std::size_t i = 0; i < collection_.Count(); ++i) {
            count += collection_.List().At(i).Title().starts_with("again") ? 1 : 0;
        }
        return count;
    }
    QString MainStatus() const { return form_->findChild<QLabel*>("StatusPanel")->text(); }
    TCollection blocking_;
};

// F5 with the dialog there: the window's loop goes on during the refresh, a track can be selected
// meanwhile, and the end is the blocking refresh's, in the list, the tree and the view.
TEST_F(WindowDuringRefreshTest, ARefreshLeavesTheWindowAnsweringAndEndsAsTheBlockingOne) {
    std::string selected = "";
    bool counted = false;
    const auto longest = RunTicking([&] { form_->RefreshCollection(); },
                                    [&] {
                                        if (dialog_->Busy() && selected.empty()) {
                                            const QModelIndex track =
                                                FirstTrackRow(*TV1()->model());
                                            TV1()->setCurrentIndex(track);
                                            selected = form_->ShownFileName();
                                            counted = Button("StopButton")->isEnabled();
                                        }
                                    });
    EXPECT_GT(ticks_, 2);
    EXPECT_LT(longest, std::chrono::milliseconds(500));
    EXPECT_FALSE(selected.empty()) << "no track could be selected during the refresh";
    EXPECT_TRUE(counted) << "Остановить stands ready during a refresh";
    EXPECT_EQ(Status(), "Готово");
    EXPECT_FALSE(Button("StopButton")->isEnabled());
    const TRefreshSummary expected = blocking_.Refresh();
    EXPECT_EQ(MainStatus(), RefreshSummaryText(expected));
    EXPECT_EQ(Label("Label2"), QString::number(kFiles + kNew));
    EXPECT_EQ(collection_.List().Paths(), blocking_.List().Paths());
    EXPECT_EQ(Render(collection_.Tree().Top()), Render(blocking_.Tree().Top()));
    EXPECT_EQ(TrackRowsShown(*TV1()->model()), kFiles + kNew);
}

// "Остановить" while the refresh hangs its new files: the changes made stay, the collection file
// holds exactly what is shown, and the next F5 does the rest.
TEST_F(WindowDuringRefreshTest, StoppingARefreshKeepsAStoreThatTheNextRefreshFinishes) {
    RunTicking([&] { form_->RefreshCollection(); },
               [&] {
                   if (dialog_->Busy() && collection_.Count() > kFiles) {
                       QTest::mouseClick(Button("StopButton"), Qt::LeftButton);
                   }
               });
    EXPECT_TRUE(dialog_->Stopped());
    EXPECT_EQ(Status(), "Остановлено");
    EXPECT_EQ(MainStatus(), "Остановлено");
    EXPECT_EQ(ReadAgain(), found_.size() / 10) << "read again before the new files are hung";
    ASSERT_LT(collection_.Count(), static_cast<std::size_t>(kFiles + kNew));
    {
        TCollection stored;
        stored.OpenToRead(dir_ / "collection.sqlite");
        EXPECT_EQ(stored.List().Paths(), collection_.List().Paths());
        EXPECT_EQ(Render(stored.Tree().Top()), Render(collection_.Tree().Top()));
    }
    form_->RefreshCollection();
    ASSERT_TRUE(test::WaitUntilDone(*dialog_));
    blocking_.Refresh();
    EXPECT_EQ(Status(), "Готово");
    EXPECT_EQ(collection_.List().Paths(), blocking_.List().Paths());
    EXPECT_EQ(Render(collection_.Tree().Top()), Render(blocking_.Tree().Top()));
}

}  // namespace
}  // namespace mp3skelno
