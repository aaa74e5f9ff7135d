// Files and folders handed in from outside (the command line, a second start, a drop) on real
// offscreen windows: folders go through the add-music dialog's search and add, files show as
// "Открыть ..." shows them, drops take only MP3 files and folders.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "hostile_files.h"
#include "scratch_dir.h"
#include "ui/add_file_form.h"
#include "ui/drop_target.h"
#include "ui/main_form.h"
#include "ui/path_opener.h"
#include "ui_test_support.h"

namespace mp3skelno {
namespace {

using test::DemoPath;
using test::ErrorBoxRecorder;
using test::ScratchDir;

constexpr const char* kDemoFiles[] = {"01 Sine 440.mp3", "02 Kino.mp3", "03 Low rate.mp3",
                                      "04 Layer II.mp3"};

// The two windows as main wires them, with a silent player and no beep.
class OpenPathsTest : public ::testing::Test {
  protected:
    OpenPathsTest() { add_file_form.SetBeep({}); }

    void OpenAndWait(std::vector<std::string> paths) {
        opener.Open(std::move(paths));
        ASSERT_TRUE(QTest::qWaitFor([&] { return opener.Idle(); }));
        test::WaitForOpen(form);  // of the file shown last, when it plays
    }

    // A library laid out as people keep one: performer/album/track.
    std::string MakeLibrary() {
        const std::string root = scratch.MakeDir("Музыка");
        scratch.MakeDir("Музыка/Skelno Test Tones/Demo Tones");
        scratch.MakeDir("Музыка/Группа/Демо");
        test::CopyFile(DemoPath(kDemoFiles[0]), root + "/Skelno Test Tones/Demo Tones/01.mp3");
        test::CopyFile(DemoPath(kDemoFiles[2]), root + "/Skelno Test Tones/Demo Tones/03.mp3");
        test::CopyFile(DemoPath(kDemoFiles[1]), root + "/Группа/Демо/02 Kino.mp3");
        return root;
    }

    QString Shown(const char* label) { return form.findChild<QLabel*>(label)->text(); }

    ScratchDir scratch;
    TCollection collection;
    TMediaPlayer player{"fakesink sync=true"};
    TMainForm form{collection, player};
    TAddFileForm add_file_form{collection};
    TPathOpener opener{form, add_file_form};
};

TEST_F(OpenPathsTest, AFolderIsSearchedAndAddedAsTheDialogsTwoButtonsWould) {
    const std::string library = MakeLibrary();
    OpenAndWait({library});
    EXPECT_EQ(add_file_form.CurrentDirectory(), library);
    EXPECT_EQ(add_file_form.FoundList().size(), 3u);
    EXPECT_EQ(form.Collection().Count(), 3u);
    EXPECT_EQ(add_file_form.findChild<QLabel*>("Label5")->text(), "3");
    EXPECT_EQ(add_file_form.findChild<QLabel*>("Label2")->text(), "3");
    // Performers "Неизвестные", "Skelno Test Tones", "Группа": the tags put each track in place.
    EXPECT_EQ(form.Tree().PerformersNode().Children().size(), 3u);
    // Handed the same folder again (a second "Open with"), nothing is hung twice.
    OpenAndWait({library});
    EXPECT_EQ(form.Collection().Count(), 3u);
    EXPECT_EQ(form.Tree().PerformersNode().Children().size(), 3u);
}

TEST_F(OpenPathsTest, FilesShowInTurnTheLastStaysAndNoneJoinsTheCollection) {
    OpenAndWait({DemoPath(kDemoFiles[0]), DemoPath(kDemoFiles[2])});
    EXPECT_EQ(form.ShownFileName(), DemoPath(kDemoFiles[2]));
    EXPECT_EQ(Shown("Title"), "Low rate");
    EXPECT_EQ(form.Collection().Count(), 0u);
    // "При нажатие": shown, not played, as after "Открыть ...".
    EXPECT_EQ(form.MediaPlayer1().GetMode(), TMediaPlayer::TMPModes::NotOpen);
}

TEST_F(OpenPathsTest, InPlayOnSelectionModeTheLastFileShownPlaysAfterTheFoldersAreIn) {
    form.findChild<QRadioButton*>("RadioButton2")->click();
    const std::string library = MakeLibrary();
    OpenAndWait({DemoPath(kDemoFiles[0]), DemoPath(kDemoFiles[1]), library});
    EXPECT_EQ(form.Collection().Count(), 3u);
    EXPECT_EQ(form.MediaPlayer1().GetFileName(), DemoPath(kDemoFiles[1]));
    EXPECT_EQ(form.MediaPlayer1().GetMode(), TMediaPlayer::TMPModes::Playing);
}

// Nobody pressed anything for paths handed over: what cannot be opened is said once in the status
// line, with no box, and the rest still open.
TEST_F(OpenPathsTest, PathsThatCannotBeReadGoToTheStatusLineAndTheRestStillOpen) {
    const std::string library = MakeLibrary();
    const std::string gone = scratch / "gone.mp3";
    const std::string too_long = "/" + std::string(8000, 'a') + ".mp3";
    ErrorBoxRecorder boxes;
    OpenAndWait({gone, library, too_long, DemoPath(kDemoFiles[0])});
    EXPECT_TRUE(boxes.Boxes().empty());
    const QString status = Shown("StatusPanel");
    EXPECT_TRUE(status.contains("gone.mp3")) << status.toStdString();
    EXPECT_TRUE(status.endsWith("(и ещё 1)")) << status.toStdString();
    EXPECT_LT(status.size(), 1000);
    EXPECT_EQ(form.Collection().Count(), 3u);
    EXPECT_EQ(form.ShownFileName(), DemoPath(kDemoFiles[0]));
}

// A playlist file handed over is imported, its playlist shown; one refused is said in the status
// line, in the window's words, and nothing is imported of it.
TEST_F(OpenPathsTest, PlaylistFilesAreImportedAndARefusedOneIsSaid) {
    const std::string good = scratch / "Дорога.pls";
    test::WriteBytes(good, "[playlist]\nFile1=" + DemoPath(kDemoFiles[0]) +
                               "\nTitle1=Sine\nNumberOfEntries=1\n");
    const std::string binary = scratch / "noise.xspf";
    test::WriteBytes(binary, std::string("<?xml\0\x01", 7));
    ErrorBoxRecorder boxes;
    OpenAndWait({binary, good});
    EXPECT_TRUE(boxes.Boxes().empty());
    ASSERT_EQ(collection.Playlists().size(), 1u);
    EXPECT_EQ(collection.Playlists()[0].Name, "Дорога");
    EXPECT_EQ(collection.Count(), 0u) << "its files are not added to the collection";
    const QString status = Shown("StatusPanel");
    EXPECT_TRUE(status.contains("noise.xspf") && status.contains("не текстовый файл"))
        << status.toStdString();
}

// Requests wait in a bounded queue: one asked again before it is opened is merged, and past the
// bounds paths are left out with a word in the status line.
TEST_F(OpenPathsTest, WaitingRequestsAreMergedAndBounded) {
    const std::string sine = DemoPath(kDemoFiles[0]);
    for (int i = 0; i < 100; ++i) {
        opener.Open({sine, DemoPath(kDemoFiles[1])});
    }
    EXPECT_EQ(opener.WaitingPaths(), 2u);
    std::vector<std::string> many;
    for (std::size_t i = 0; i < TPathOpener::kMaxWaitingPaths + 5; ++i) {
        many.push_back(scratch / ("f" + std::to_string(i) + ".mp3"));
    }
    opener.Open(many);
    EXPECT_EQ(opener.WaitingPaths(), TPathOpener::kMaxWaitingPaths);
    EXPECT_TRUE(Shown("StatusPanel").contains("7")) << Shown("StatusPanel").toStdString();
}

TEST_F(OpenPathsTest, ARequestDuringTheUsersSearchWaitsUntilTheSearchIsDone) {
    // The search repaints after every file, so the request's timer fires inside the walk.
    const std::string mine = scratch.MakeDir("mine");
    for (int i = 0; i < 40; ++i) {
        test::CopyFile(DemoPath(kDemoFiles[0]), mine + "/" + std::to_string(i) + ".mp3");
    }
    const std::string library = MakeLibrary();
    add_file_form.SetProgressInterval(std::chrono::milliseconds(0));
    add_file_form.SetCurrentDirectory(mine);
    opener.Open({library});
    add_file_form.Button1Click();
    ASSERT_TRUE(test::WaitUntilDone(add_file_form));
    EXPECT_EQ(add_file_form.FoundList().size(), 40u);  // the walk kept its folder
    EXPECT_EQ(form.Collection().Count(), 0u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opener.Idle(); }));
    EXPECT_EQ(form.Collection().Count(), 3u);
}

std::string Uri(const std::string& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path)).toEncoded().toStdString();
}

std::unique_ptr<QMimeData> UriList(const std::vector<std::string>& uris) {
    std::string list;
    for (const std::string& uri : uris) {
        list += uri + "\r\n";
    }
    auto data = std::make_unique<QMimeData>();
    data->setData("text/uri-list", QByteArray::fromStdString(list));
    return data;
}

TEST_F(OpenPathsTest, DropsOfMp3FilesAndFoldersAreTakenAndAnythingElseRefused) {
    const std::string library = MakeLibrary();
    const std::string notes = scratch / "notes.txt";
    test::CopyFile(DemoPath(kDemoFiles[0]), notes);
    // A name in Windows-1251 bytes, as old collections have them.
    const std::string cp1251 = scratch / "\xca\xe8\xed\xee.MP3";
    test::CopyFile(DemoPath(kDemoFiles[1]), cp1251);
    const std::string cp1251_uri =
        "file://localhost" + QByteArray::fromStdString(cp1251).toPercentEncoding("/").toStdString();
    const std::string playlist = scratch / "list.M3U8";
    test::WriteBytes(playlist, "#EXTM3U\n");
    const struct {
        const char* name;
        std::vector<std::string> uris;
        bool accepted;
    } cases[] = {
        {"an MP3 file", {Uri(DemoPath(kDemoFiles[0]))}, true},
        {"a playlist file", {Uri(playlist)}, true},
        {"a folder and a file", {Uri(library), Uri(DemoPath(kDemoFiles[1]))}, true},
        {"a name not UTF-8, upper-case extension", {cp1251_uri}, true},
        {"a text file", {Uri(notes)}, false},
        {"an MP3 file with a text file", {Uri(DemoPath(kDemoFiles[0])), Uri(notes)}, false},
        {"a file that is gone", {Uri(scratch / "gone.mp3")}, false},
        {"a web address", {"https://example.org/a.mp3"}, false},
        {"another machine's file", {"file://elsewhere/music/a.mp3"}, false},
        {"nothing but comments", {"# a comment"}, false},
    };
    TDropTarget target(form);
    form.show();
    for (const auto& c : cases) {
        const std::unique_ptr<QMimeData> data = UriList(c.uris);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(&form, &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted) << c.name;
    }
    // Plain text is no file at all.
    QMimeData text;
    text.setText(QString::fromStdString(DemoPath(kDemoFiles[0])));
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(&form, &enter);
    EXPECT_FALSE(enter.isAccepted());

    // A drop goes where main sends it: to the opener, as the command line does.
    QObject::connect(&target, &TDropTarget::Dropped, &opener, &TPathOpener::Open);
    QSignalSpy dropped(&target, &TDropTarget::Dropped);
    const std::unique_ptr<QMimeData> data = UriList({Uri(library), cp1251_uri});
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(&form, &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_EQ(dropped.count(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opener.Idle(); }));
    EXPECT_EQ(form.Collection().Count(), 3u);
    EXPECT_EQ(form.ShownFileName(), cp1251);  // byte for byte
    EXPECT_EQ(Shown("Title"), "Кино");

    // A refused drop opens nothing.
    const std::unique_ptr<QMimeData> refused = UriList({Uri(notes)});
    QDropEvent refused_drop(QPointF(10, 10), Qt::CopyAction, refused.get(), Qt::LeftButton, {});
    QApplication::sendEvent(&form, &refused_drop);
    EXPECT_FALSE(refused_drop.isAccepted());
    EXPECT_EQ(dropped.count(), 1);
}

}  // namespace
}  // namespace mp3skelno
