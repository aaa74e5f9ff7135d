/*
 * Runs the window tests in one process and gives them their shared tools. RunWindowTests builds
 * the application object that App() hands out, so nearly everything here needs to be called from
 * inside a running test. Two process-wide hooks are borrowed for a scope: the application's error
 * box by ErrorBoxRecorder, Qt's message handler by ModelTesterWarnings. The waiting helpers turn
 * the event loop until a state is reached or time runs out, and the file helpers append ID3v1 tags
 * to audio or filler bytes.
 */
#include "ui_test_support.h"

#include <gtest/gtest.h>

#include <QAbstractProxyModel>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QtGlobal>
#include <fstream>
#include <iterator>

#include "hostile_files.h"
#include "scratch_dir.h"
#include "tag_builder.h"
#include "test_home.h"
#include "ui/add_file_form.h"
#include "ui/main_form.h"
#include "ui/track_panel.h"

namespace mp3skelno::test {

int RunWindowTests(int argc, char** argv, const PrivateSessionBus* bus) {
    // Declared before the application, so it is destroyed after it.
    const TestHome home;  // the collection and the settings of every window live in it
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Nothing a test does reaches the desktop session: the bus is the caller's private one or
    // none.
    if (bus == nullptr) {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    ::testing::InitGoogleTest(&argc, argv);
    // GoogleTest has already taken its own flags out of argv, so the application sees only what is
    // left.
    TApplication app(argc, argv);
    app.SetTitle(QStringLiteral("MP3 Daduviz"));
    // A modal box would wait forever for a click: an error nobody expected fails the test.
    app.SetErrorBox(FailOnErrorBox);
    return RUN_ALL_TESTS();
}

void FailOnErrorBox(const QString& caption, const QString& text) {
    // The failure is not fatal: the call returns and the code that raised the box goes on as if it
    // had been closed.
    ADD_FAILURE() << "unexpected error box \"" << caption.toStdString()
                  << "\": " << text.toStdString();
}

ErrorBoxRecorder::ErrorBoxRecorder() {
    // The handler holds this object's address, so the recorder cannot be copied and has to unhook
    // itself before boxes_ goes.
    App().SetErrorBox([this](const QString& caption, const QString& text) {
        boxes_.push_back({caption, text});
    });
}

ErrorBoxRecorder::~ErrorBoxRecorder() {
    // Puts back the failing box, not the handler set before, so recorders are not to be nested.
    App().SetErrorBox(FailOnErrorBox);
}

ModelTesterWarnings::ModelTesterWarnings() {
    // Set before the handler is installed, because Handle uses current_ unchecked; the destructor
    // goes the other way round. One instance at a time.
    current_ = this;
    previous_ = qInstallMessageHandler(&Handle);
}

ModelTesterWarnings::~ModelTesterWarnings() {
    qInstallMessageHandler(previous_);
    current_ = nullptr;
}

void ModelTesterWarnings::Handle(QtMsgType type, const QMessageLogContext& context,
                                 const QString& text) {
    // Messages that do not match are dropped, not passed on to previous_.
    if (type != QtDebugMsg && QString::fromUtf8(context.category) == "qt.modeltest") {
        current_->failures_.push_back(text.toStdString());
    }
}

TApplication& App() {
    return *qobject_cast<TApplication*>(QCoreApplication::instance());
}

std::string DemoPath(std::string_view name) {
    return std::string(MP3SKELNO_DEMO_DIR) + "/" + std::string(name);
}

QString ShownLength(TMainForm& form) {
    QLabel* track = form.findChild<QLabel*>("Track");
    // On a timeout the test is marked failed but goes on, and the caller gets the "…" still shown.
    const bool came = QTest::qWaitFor([&] { return track->text() != QStringLiteral("\u2026"); },
                                      TTrackPanel::kLengthWaitMs * 2);
    EXPECT_TRUE(came) << "the length did not come";
    return track->text();
}

bool WaitForOpen(TMainForm& form) {
    const TMediaPlayer& player = form.MediaPlayer1();
    if (!player.Opening()) {
        return true;
    }
    const bool ended = QTest::qWaitFor([&] { return !player.Opening(); }, kOpenWaitMs);
    EXPECT_TRUE(ended) << "the open of " << player.GetFileName() << " did not end";
    // What the end reports (the error box of a failure) goes through the event loop once more.
    QCoreApplication::processEvents();
    return ended;
}

QString DemoQPath(std::string_view name) {
    return QFile::decodeName(QByteArray::fromStdString(DemoPath(name)));
}

void WriteTaggedFile(const std::string& path, const TagFields& fields, std::string_view body) {
    // An ID3v1 tag is found at the very end of a file, so it is written after the body.
    const Bytes tag = Id3v1Block(fields.title, fields.artist, fields.album, fields.year,
                                 fields.comment, 1);  // track 1, no genre
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << body;
    out.write(reinterpret_cast<const char*>(tag.data()), static_cast<std::streamsize>(tag.size()));
    ASSERT_TRUE(out.good()) << path;
}

void CopyFile(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    ASSERT_TRUE(in.good()) << from;
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    // Streaming an empty buffer sets the fail bit, so an empty source fails the check below.
    out << in.rdbuf();
    ASSERT_TRUE(out.good()) << to;
}

std::string PathIn(const QTemporaryDir& dir, std::string_view name) {
    return QFile::encodeName(dir.path()).toStdString() + "/" + std::string(name);
}

bool WaitUntilDone(const TAddFileForm& dialog, int timeout_ms) {
    // A loop of its own rather than qWaitFor, which sleeps between its passes: the window's
    // loop runs on without pause, and a timer of the test fires as often as it would there.
    QEventLoop loop;
    QTimer::singleShot(timeout_ms, &loop, &QEventLoop::quit);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!dialog.Busy()) {
            loop.quit();
        }
    });
    poll.start(1);
    // A dialog already idle never enters the loop, and so handles no events here.
    if (dialog.Busy()) {
        loop.exec();
    }
    // Asks the dialog again instead of noting which timer quit the loop, so work that ends right
    // at the deadline counts as done.
    return !dialog.Busy();
}

bool HasCyrillic(const QString& text) {
    for (const QChar c : text) {
        // The whole Cyrillic block, so Ё (U+0401), which lies outside А to я (U+0410 to U+044F),
        // counts too.
        if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF) {
            return true;
        }
    }
    return false;
}

std::string SineFrames() {
    const std::string sine = ReadBytes(DemoPath("01 Sine 440.mp3"));
    // The tag is the last 128 bytes of the file.
    return sine.substr(0, sine.size() - 128);
}

std::vector<std::string> WriteStepsAndAnother(const std::string& folder) {
    const std::string frames = SineFrames();
    std::vector<std::string> paths;
    for (const char* title : {"One", "Two", "Three"}) {
        paths.push_back(folder + "/" + title + ".mp3");
        WriteBytes(paths.back(), frames + Id3v1String(title, "Band", "Steps"));
    }
    paths.push_back(folder + "/Other.mp3");
    WriteBytes(paths.back(), frames + Id3v1String("Other", "Band", "Another"));
    return paths;
}

std::vector<std::unique_ptr<QAbstractItemModelTester>> TestViewModels(QAbstractItemView& view) {
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
    // The view's model has to be a proxy: the cast gives null for any other, and its result is
    // used unchecked.
    for (QAbstractItemModel* model :
         {view.model(), qobject_cast<QAbstractProxyModel*>(view.model())->sourceModel()}) {
        // A tester checks its model on construction, so the ModelTesterWarnings must exist before
        // this call; later changes are checked only while the caller keeps the returned testers.
        testers.push_back(std::make_unique<QAbstractItemModelTester>(
            model, QAbstractItemModelTester::FailureReportingMode::Warning));
    }
    return testers;
}

}  // namespace mp3skelno::test
