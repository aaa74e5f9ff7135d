// The windows fed what a music folder should not hold: special files under music names, files
// that change between search, add, selection and playback, awkward names, hostile tag bytes and
// folders nested past the path limit. Each ends in the error box with a clear message or in the
// sound result, never in a crash or a hang.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "hostile_files.h"
#include "library/scan/track_reader.h"
#include "metadata/tag_text.h"
#include "scratch_dir.h"
#include "ui/add_file_form.h"
#include "ui/main_form.h"
#include "ui_test_support.h"

namespace mp3skelno {
namespace {

using Mode = TMediaPlayer::TMPModes;
using test::ErrorBoxRecorder;
using test::ScratchDir;

QString Q(const std::string& bytes) {
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

// The demo sine without its ID3v1 tag: 4 s of MPEG-1 layer III at 128 kbit/s from offset 0.
std::string SineFrames() {
    const std::string sine = test::ReadBytes(test::DemoPath("01 Sine 440.mp3"));
    return sine.substr(0, sine.size() - 128);
}

// `text` with its "{}" replaced by `path` as the windows show paths.
QString Expand(const char* text, const std::string& path) {
    QString expanded = QString::fromUtf8(text);
    expanded.replace(QStringLiteral("{}"), Q(path));
    return expanded;
}

// The one error box `boxes` recorded, or an empty text when there was none.
QString OnlyBox(const ErrorBoxRecorder& boxes) {
    EXPECT_LE(boxes.Boxes().size(), 1u);
    if (boxes.Boxes().empty()) {
        return {};
    }
    EXPECT_EQ(boxes.Boxes().front().caption, "MP3 Daduviz");
    return boxes.Boxes().front().text;
}

// The main window with a silent player that keeps real time.
class HostileWindowTest : public ::testing::Test {
  protected:
    HostileWindowTest() { form.show(); }

    QLabel* Label(const char* name) { return form.findChild<QLabel*>(name); }
    QString Text(const char* name) { return Label(name)->text(); }
    QTreeView* TV1() { return form.findChild<QTreeView*>("TV1"); }
    const TMediaPlayer& Player() { return form.MediaPlayer1(); }

    // "Открыть ..." with `path` chosen in the dialog.
    void Open(const std::string& path) {
        form.SetOpenDialog([chosen = Q(path)](QWidget*) { return std::optional<QString>(chosen); });
        form.N2Click();
        test::ShownLength(form);
    }
    // Presses the button, and waits for an open it began to end: its box has been shown then.
    void Click(const char* button) {
        QTest::mouseClick(form.findChild<QPushButton*>(button), Qt::LeftButton);
        test::WaitForOpen(form);
    }
    void PlayOnSelection() {
        QTest::mouseClick(form.findChild<QRadioButton*>("RadioButton2"), Qt::LeftButton);
        ASSERT_FALSE(form.findChild<QPushButton*>("BitBtn1")->isEnabled());
    }
    // The track nodes below `root` (0 albums, 1 performers), group by group.
    std::vector<QModelIndex> Tracks(int root = 0) {
        QAbstractItemModel* model = TV1()->model();
        std::vector<QModelIndex> tracks;
        const QModelIndex top = model->index(root, 0);
        for (int g = 0; g < model->rowCount(top); ++g) {
            const QModelIndex group = model->index(g, 0, top);
            for (int t = 0; t < model->rowCount(group); ++t) {
                tracks.push_back(model->index(t, 0, group));
            }
        }
        return tracks;
    }
    bool WaitForPosition(std::int64_t ms) {
        return QTest::qWaitFor([&] { return Player().GetPositionMs() >= ms; }, 5000);
    }

    TCollection collection;
    TMediaPlayer player{"fakesink sync=true"};
    TMainForm form{collection, player};
};

// ---------------------------------------------------------------------------------------------
// One file opened with "Открыть ..." and then played with "Проиграть".

struct FileCase {
    const char* name;
    std::function<std::string(const ScratchDir&)> make;  // returns the path
    const char* open_box;  // the error box of the open ("" none); {} stands for the path
    const char* title;
    const char* length;    // when the open shows no box
    const char* play_box;  // "" when it plays
    bool needs_non_root = false;
};

std::string Make(const ScratchDir& dir, const char* name, const std::string& bytes) {
    test::WriteBytes(dir / name, bytes);
    return dir / name;
}

std::string ShoppingList(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
        text += "This is a shopping list, not music.\n";
    }
    return text;
}

const FileCase kFileCases[] = {
    {"zero_bytes", [](const ScratchDir& d) { return Make(d, "zero.mp3", ""); }, "", "zero", "0:00",
     "Stream contains no data."},
    {"hundred_bytes",
     [](const ScratchDir& d) { return Make(d, "hundred.mp3", test::NoiseBytes(100)); }, "",
     "hundred", "0:00", "Could not determine type of stream."},
    // Four whole frames and half of a fifth: it opens and plays what there is.
    {"truncated_frame",
     [](const ScratchDir& d) {
         return Make(d, "cut.mp3", test::WithoutFrameCount(SineFrames()).substr(0, 4 * 417 + 200));
     },
     "", "cut", "0:00", ""},
    {"text_named_mp3", [](const ScratchDir& d) { return Make(d, "list.mp3", ShoppingList(50)); },
     "", "list", "0:00", "This appears to be a text file."},
    {"random_bytes",
     [](const ScratchDir& d) { return Make(d, "noise.mp3", test::NoiseBytes(65536, 7)); }, "",
     "noise", "0:00", "Could not determine type of stream."},
    {"fifo",
     [](const ScratchDir& d) {
         test::MakeFifo(d / "pipe.mp3");
         return d / "pipe.mp3";
     },
     "Не удаётся открыть файл \"{}\". Not a regular file.", "", "",
     "Could not open resource for reading."},
    {"socket",
     [](const ScratchDir& d) {
         test::MakeSocketFile(d / "sock.mp3");
         return d / "sock.mp3";
     },
     "Не удаётся открыть файл \"{}\". Not a regular file.", "", "",
     "Could not open resource for reading."},
    {"dev_zero_linked_as_mp3",
     [](const ScratchDir& d) {
         EXPECT_EQ(symlink("/dev/zero", (d / "x.mp3").c_str()), 0);
         return d / "x.mp3";
     },
     "Не удаётся открыть файл \"{}\". Not a regular file.", "", "",
     "Could not open resource for reading."},
    {"directory_named_mp3",
     [](const ScratchDir& d) {
         EXPECT_EQ(mkdir((d / "x.mp3").c_str(), 0755), 0);
         return d / "x.mp3";
     },
     "Не удаётся открыть файл \"{}\". Is a directory.", "", "", "\"{}\" is a directory."},
    // Real frames, then 5 GiB of holes, then a tag: the length comes from the whole size.
    {"sparse_over_4_gib",
     [](const ScratchDir& d) {
         test::WriteSparseFile(d / "giant.mp3", (std::int64_t{5} << 30) + 128,
                               test::WithoutFrameCount(SineFrames()),
                               test::Id3v1String("Giant", "Sparse", "Disk"));
         return d / "giant.mp3";
     },
     "", "Giant", "5592:24", ""},
    {"unreadable_file",
     [](const ScratchDir& d) {
         const std::string path = Make(d, "locked.mp3", SineFrames());
         chmod(path.c_str(), 0);
         return path;
     },
     "Не удаётся открыть файл \"{}\". Permission denied.", "locked", "",
     "Could not open file \"{}\" for reading.", true},
};

void PrintTo(const FileCase& c, std::ostream* out) {
    *out << c.name;
}

class HostileFileTable : public HostileWindowTest,
                         public ::testing::WithParamInterface<FileCase> {};

TEST_P(HostileFileTable, OpenAndPlayShowTheFileOrOneClearError) {
    const FileCase& c = GetParam();
    if (c.needs_non_root && geteuid() == 0) {
        GTEST_SKIP() << "root reads a file without read permission";
    }
    ScratchDir dir;
    const std::string path = c.make(dir);
    QElapsedTimer timer;
    timer.start();
    {
        ErrorBoxRecorder boxes;
        Open(path);
        EXPECT_EQ(OnlyBox(boxes), Expand(c.open_box, path));
    }
    EXPECT_EQ(Text("Title"), QString::fromUtf8(c.title));
    EXPECT_EQ(form.ShownFileName(), path);
    if (*c.open_box == '\0') {
        EXPECT_EQ(Text("Track"), c.length);
    }
    {
        ErrorBoxRecorder boxes;
        Click("BitBtn1");
        const QString box = OnlyBox(boxes);
        if (*c.play_box == '\0') {
            EXPECT_EQ(box, "");
            EXPECT_EQ(Player().GetMode(), Mode::Playing);
        } else {
            EXPECT_EQ(box, Expand(c.play_box, path));
            EXPECT_EQ(Player().GetMode(), Mode::NotOpen);
        }
    }
    EXPECT_LT(timer.elapsed(), 10000) << "a special file must not block the window";
}

INSTANTIATE_TEST_SUITE_P(Window, HostileFileTable, ::testing::ValuesIn(kFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// A file of the collection that changes after it was found.

struct ChangeCase {
    const char* name;
    std::function<void(const std::string&)> change;
    const char* select_box;  // selecting it with play on selection
    const char* replay_box;  // "Проиграть" after it changed while playing
    bool needs_non_root = false;
};

void Truncate(const std::string& path) {
    test::WriteBytes(path, "");
}

const ChangeCase kChangeCases[] = {
    {"removed", [](const std::string& p) { unlink(p.c_str()); },
     "Не удаётся открыть файл \"{}\". No such file or directory.", "Resource not found."},
    {"replaced_by_directory", test::ReplaceWithDirectory,
     "Не удаётся открыть файл \"{}\". Is a directory.", "\"{}\" is a directory."},
    {"replaced_by_fifo",
     [](const std::string& p) {
         unlink(p.c_str());
         test::MakeFifo(p);
     },
     "Не удаётся открыть файл \"{}\". Not a regular file.", "Could not open resource for reading."},
    // Still a file: it shows (0:00), then the play on selection fails.
    {"truncated_to_zero", Truncate, "Stream contains no data.", "Stream contains no data."},
    {"made_unreadable", [](const std::string& p) { chmod(p.c_str(), 0); },
     "Не удаётся открыть файл \"{}\". Permission denied.",
     "Could not open file \"{}\" for reading.", true},
};

void PrintTo(const ChangeCase& c, std::ostream* out) {
    *out << c.name;
}

class FileChangeTable : public HostileWindowTest, public ::testing::WithParamInterface<ChangeCase> {
  protected:
    void SetUp() override {
        if (GetParam().needs_non_root && geteuid() == 0) {
            GTEST_SKIP() << "root reads a file without read permission";
        }
        path_ = dir_ / "going.mp3";
        test::WriteBytes(path_, SineFrames() + test::Id3v1String("Going", "Soon", "Away"));
        FillCollectionTree(form.Tree(), {path_});
        ASSERT_EQ(Tracks().size(), 1u);
    }

    ScratchDir dir_;
    std::string path_;
};

TEST_P(FileChangeTable, ChangedBetweenAddAndSelectionIsReported) {
    const ChangeCase& c = GetParam();
    PlayOnSelection();
    c.change(path_);
    ErrorBoxRecorder boxes;
    TV1()->setCurrentIndex(Tracks().at(0));
    test::WaitForOpen(form);
    EXPECT_EQ(OnlyBox(boxes), Expand(c.select_box, path_));
    EXPECT_EQ(Text("Title"), "Going");  // the labels before the length keep their new values
    EXPECT_EQ(form.ShownFileName(), path_);
    EXPECT_EQ(Player().GetMode(), Mode::NotOpen);
}

TEST_P(FileChangeTable, ChangedWhilePlayingKeepsTheControlsWorking) {
    const ChangeCase& c = GetParam();
    TV1()->setCurrentIndex(Tracks().at(0));
    Click("BitBtn1");
    ASSERT_EQ(Player().GetMode(), Mode::Playing);
    ASSERT_TRUE(WaitForPosition(100));
    c.change(path_);
    QTest::qWait(300);  // the poll timer sees what the media system reported meanwhile

    // The open file plays on or stops quietly; pause and stop stay without an error.
    Click("Pause");
    Click("Pause");
    Click("Stop");
    EXPECT_EQ(Player().GetMode(), Mode::Stopped);
    {
        ErrorBoxRecorder boxes;
        Click("BitBtn1");  // opens the path anew
        EXPECT_EQ(OnlyBox(boxes), Expand(c.replay_box, path_));
        EXPECT_EQ(Player().GetMode(), Mode::NotOpen);
    }
    // Nothing is open after the failed open.
    EXPECT_FALSE(form.findChild<QPushButton*>("Pause")->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Window, FileChangeTable, ::testing::ValuesIn(kChangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The add-music dialog with the main window's collection and tree.
class HostileDialogTest : public HostileWindowTest {
  protected:
    HostileDialogTest() {
        dialog.SetBeep([] {});
    }

    // A click on a command's button, and the event loop run until the command is over.
    void Search(const std::string& directory) {
        dialog.SetCurrentDirectory(directory);
        QTest::mouseClick(dialog.findChild<QPushButton*>("Button1"), Qt::LeftButton);
        ASSERT_TRUE(test::WaitUntilDone(dialog));
    }
    void Add() {
        QTest::mouseClick(dialog.findChild<QPushButton*>("Button2"), Qt::LeftButton);
        ASSERT_TRUE(test::WaitUntilDone(dialog));
    }

    TAddFileForm dialog{form.Collection(), &form};
};

// Files that go away or stop being files between "Начать поиск" and "Добавить найденое " get
// no node; the others are added, without an error box.
TEST_F(HostileDialogTest, FilesChangedBetweenSearchAndAddGetNoNode) {
    ScratchDir dir;
    for (const char* name : {"kept", "removed", "directory", "fifo", "emptied"}) {
        test::WriteBytes(dir / (std::string(name) + ".mp3"),
                         SineFrames() + test::Id3v1String(name, "Band", "Album"));
    }
    Search(dir.path());
    ASSERT_EQ(dialog.FoundList().size(), 5u);
    unlink((dir / "removed.mp3").c_str());
    test::ReplaceWithDirectory(dir / "directory.mp3");
    unlink((dir / "fifo.mp3").c_str());
    test::MakeFifo(dir / "fifo.mp3");
    Truncate(dir / "emptied.mp3");
    Add();

    std::vector<QString> titles;
    for (const QModelIndex& track : Tracks(1)) {
        titles.push_back(track.data().toString());
    }
    std::sort(titles.begin(), titles.end());
    // The emptied file is still a file: it is added with the defaults of a file without a tag.
    EXPECT_EQ(titles, (std::vector<QString>{"emptied", "kept"}));
    EXPECT_EQ(Tracks(0).size(), 2u);
}

// ---------------------------------------------------------------------------------------------
// Names: every one found by the search, listed in the dialog, shown in the tree and the panel,
// and played from its exact bytes.

TEST_F(HostileDialogTest, AwkwardNamesAreFoundShownAndPlayed) {
    ScratchDir dir;
    const std::string folder = dir / "sub #?*%41 \"q\" \n\xff";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::vector<std::string> names = {
        "with space.mp3",
        "hash#1.mp3",
        "percent%41%.mp3",
        "question?.mp3",
        "star*.mp3",
        "quotes \"double\" 'single'.mp3",
        "line\nbreak.mp3",
        "Кино — Группа.mp3",
        "\xca\xe8\xed\xee.mp3",  // Windows-1251, not UTF-8
        "bad\xff\xfe\xc0.mp3",
        std::string(251, 'n') + ".mp3",  // 255 bytes, the longest name
    };
    std::vector<std::string> expected;
    const std::string layer2 = test::ReadBytes(test::DemoPath("04 Layer II.mp3"));  // no tag
    for (const std::string& name : names) {
        test::WriteBytes(folder + "/" + name, layer2);
        expected.push_back(folder + "/" + name);
    }

    // The folder with the awkward name is a line of the directory list, opened by Enter.
    dialog.SetCurrentDirectory(dir.path());
    auto* list = dialog.findChild<QTreeWidget*>("DirectoryListBox1");
    QTreeWidgetItem* line = nullptr;
    for (QTreeWidgetItemIterator it(list); *it != nullptr; ++it) {
        if ((*it)->data(0, Qt::UserRole).toByteArray() == QByteArray::fromStdString(folder)) {
            line = *it;
        }
    }
    ASSERT_NE(line, nullptr);
    list->setCurrentItem(line);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_EQ(dialog.CurrentDirectory(), folder);

    QTest::mouseClick(dialog.findChild<QPushButton*>("Button1"), Qt::LeftButton);
    ASSERT_TRUE(test::WaitUntilDone(dialog));
    TStringList found = dialog.FoundList();
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
    Add();

    // Without a tag the title is the name without its extension, cut to 30 bytes, shown by
    // the display rule.
    const std::vector<QModelIndex> tracks = Tracks(0);
    ASSERT_EQ(tracks.size(), names.size());
    PlayOnSelection();
    std::vector<std::string> played;
    for (const QModelIndex& track : tracks) {
        TV1()->setCurrentIndex(track);
        test::WaitForOpen(form);
        const std::string path = form.ShownFileName();
        played.push_back(path);
        const std::string name = path.substr(folder.size() + 1);
        const QString title = QString::fromStdString(
            DecodeTagText(name.substr(0, std::min<std::size_t>(30, name.size() - 4))));
        EXPECT_EQ(track.data().toString(), title) << path;
        EXPECT_EQ(Text("Title"), title) << path;
        EXPECT_EQ(Text("FileName"), Q(path));
        EXPECT_EQ(test::ShownLength(form), "0:04") << path;
        EXPECT_EQ(Player().GetFileName(), path);
        EXPECT_EQ(Player().GetMode(), Mode::Playing) << path;
    }
    std::sort(played.begin(), played.end());
    EXPECT_EQ(played, expected);
    EXPECT_TRUE(WaitForPosition(100));
    EXPECT_EQ(Player().LastError(), "");
}

// Folders nested until their paths pass PATH_MAX: the search lists what it walks, the add
// places every file the system can still open and skips the deeper ones, quietly; the directory
// list refuses a folder it cannot read with an error instead of crashing.
TEST_F(HostileDialogTest, FoldersPastThePathLimitAreAddedAsFarAsTheLimitAllows) {
    ScratchDir dir;
    constexpr int kDepth = 24;
    const std::string name(200, 'n');
    const std::string deepest = test::MakeNestedChain(
        dir.path(), name, kDepth, "song.mp3", SineFrames() + test::Id3v1String("Deep", "", ""));
    ASSERT_GT(deepest.size(), static_cast<std::size_t>(PATH_MAX));
    std::size_t reachable = 0;
    for (int level = 1; level <= kDepth; ++level) {
        reachable += dir.path().size() + level * (name.size() + 1) + 9 < PATH_MAX ? 1 : 0;
    }

    Search(dir.path());
    EXPECT_EQ(dialog.FoundList().size(), static_cast<std::size_t>(kDepth));
    Add();
    EXPECT_EQ(Tracks(0).size(), reachable);
    EXPECT_EQ(Tracks(1).size(), reachable);

    EXPECT_THROW(dialog.SetCurrentDirectory(deepest), std::system_error);
    EXPECT_EQ(dialog.CurrentDirectory(), dir.path());
}

// The deepest folder a path can still name, two thousand levels down, opened in the directory
// list: one nested line per ancestor, drawn and searched without running out of stack.
TEST_F(HostileDialogTest, TwoThousandNestedFoldersOpenInTheDirectoryList) {
    ScratchDir dir;
    const int depth = static_cast<int>((PATH_MAX - 1 - dir.path().size() - 6) / 2);  // "/x.mp3"
    ASSERT_GT(depth, 2000);
    const std::string deepest = test::MakeNestedChain(dir.path(), "d", depth, "", "");
    test::WriteBytes(deepest + "/x.mp3", "");
    dialog.show();
    dialog.SetCurrentDirectory(deepest);
    ASSERT_EQ(dialog.CurrentDirectory(), deepest);
    QTest::qWait(50);  // painted
    QTest::mouseClick(dialog.findChild<QPushButton*>("Button1"), Qt::LeftButton);
    ASSERT_TRUE(test::WaitUntilDone(dialog));
    EXPECT_EQ(dialog.FoundList(), TStringList{deepest + "/x.mp3"});
    Add();
    EXPECT_EQ(Tracks(0).size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Tag bytes: markup stays text, control characters stay as they are, 0xFF bytes decode as
// Windows-1251, and a NUL ends what is shown; in the tree, the group names and the panel alike.

struct TagCase {
    const char* name;
    std::string bytes;
    const char* shown;
};

const TagCase kTagCases[] = {
    {"markup_bold", "<b>bold</b>", "<b>bold</b>"},
    {"markup_image", "<img src=\"/usr/share/x.png\">", "<img src=\"/usr/share/x.png\">"},
    {"entity", "&amp; &lt;", "&amp; &lt;"},
    {"control_characters", "\x1B[2J\r\nA\tB\x07", "\x1B[2J\r\nA\tB\x07"},
    {"all_ff", std::string(30, '\xFF'), "яяяяяяяяяяяяяяяяяяяяяяяяяяяяяя"},
    {"embedded_nul", std::string("AB\0CD", 5), "AB"},
    {"leading_nul", std::string("\0hidden", 7), ""},
};

void PrintTo(const TagCase& c, std::ostream* out) {
    *out << c.name;
}

class HostileTagTable : public HostileWindowTest, public ::testing::WithParamInterface<TagCase> {};

TEST_P(HostileTagTable, TagBytesShowAsText) {
    const TagCase& c = GetParam();
    ScratchDir dir;
    const std::string path = dir / "tagged.mp3";
    test::WriteTaggedFile(path, {.title = c.bytes, .artist = c.bytes, .album = "Tags"});
    FillCollectionTree(form.Tree(), {path});
    const QString shown = QString::fromUtf8(c.shown);

    // The performer group: by the shown text, under the fixed unknown node when that is empty.
    QAbstractItemModel* model = TV1()->model();
    const QModelIndex performers = model->index(1, 0);
    const QModelIndex group = model->index(shown.isEmpty() ? 0 : 1, 0, performers);
    EXPECT_EQ(group.data().toString(), shown.isEmpty() ? "Неисвестные" : shown);
    ASSERT_EQ(model->rowCount(group), 1);
    const QModelIndex track = model->index(0, 0, group);
    EXPECT_EQ(track.data().toString(), shown);

    TV1()->setCurrentIndex(track);
    EXPECT_EQ(Text("Title"), shown);
    EXPECT_EQ(Text("Artist"), shown);
    EXPECT_EQ(Label("Title")->textFormat(), Qt::PlainText);
    EXPECT_EQ(Label("Artist")->textFormat(), Qt::PlainText);
}

INSTANTIATE_TEST_SUITE_P(Window, HostileTagTable, ::testing::ValuesIn(kTagCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mp3skelno
