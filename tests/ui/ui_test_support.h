#pragma once

// Helpers shared by the window tests: error box recording, demo paths, files with made-up tags.

#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "ui/application.h"

namespace mp3skelno {
class TAddFileForm;
class TMainForm;
}  // namespace mp3skelno

namespace mp3skelno::test {

class PrivateSessionBus;

// The error box of the test run: reports the message as a test failure.
void FailOnErrorBox(const QString& caption, const QString& text);

// The body of every window-test main: the offscreen platform unless the caller chose another
// (e.g. xcb under xvfb-run to watch), one application object for the whole run, and an error box
// that fails the test unless a test records it. Environment a program needs (the locale, plugin
// ranks) is set before the call, since GStreamer and Qt read it once.
int RunWindowTests(int argc, char** argv, const PrivateSessionBus* bus = nullptr);

// Replaces the error box while alive and keeps what it would have shown.
class ErrorBoxRecorder {
  public:
    struct Box {
        QString caption;
        QString text;
    };

    ErrorBoxRecorder();
    ~ErrorBoxRecorder();
    ErrorBoxRecorder(const ErrorBoxRecorder&) = delete;
    ErrorBoxRecorder& operator=(const ErrorBoxRecorder&) = delete;

    const std::vector<Box>& Boxes() const { return boxes_; }

  private:
    std::vector<Box> boxes_;
};

TApplication& App();

// A file of the demo folder, as the file system's bytes and as a QString.
std::string DemoPath(std::string_view name);
QString DemoQPath(std::string_view name);

// The panel's length label once its read has answered (it shows "…" until then); the
// event loop runs meanwhile, so a box the read raises has been shown by the return.
QString ShownLength(TMainForm& form);

// Runs the event loop until the dialog's search, add or refresh is over; false when it still runs
// after `timeout_ms`.
bool WaitUntilDone(const TAddFileForm& dialog, int timeout_ms = 60000);

// Runs the event loop until the window's player has ended its open (the mode says how it went,
// and a failure's box has been shown), within kOpenWaitMs; false, and a test failure, otherwise.
// Nothing to wait for: returns at once.
constexpr int kOpenWaitMs = 5000;
bool WaitForOpen(TMainForm& form);

// Whether `text` holds a Russian letter: an English window must show none.
bool HasCyrillic(const QString& text);

// The text fields of an ID3v1 tag, as raw bytes.
struct TagFields {
    std::string title{}, artist{}, album{}, year{}, comment{};
};

// Writes `body` followed by an ID3v1.1 tag holding `fields` (each cut or NUL-padded to its width).
void WriteTaggedFile(const std::string& path, const TagFields& fields,
                     std::string_view body = std::string_view("no audio frames here", 20));

// Copies a file byte for byte (paths as bytes, so any name works).
void CopyFile(const std::string& from, const std::string& to);

// Collects what QAbstractItemModelTester finds while alive: it reports its findings as warnings
// of its own category, which would otherwise only be printed.
class ModelTesterWarnings {
  public:
    ModelTesterWarnings();
    ~ModelTesterWarnings();
    ModelTesterWarnings(const ModelTesterWarnings&) = delete;
    ModelTesterWarnings& operator=(const ModelTesterWarnings&) = delete;

    const std::vector<std::string>& Failures() const { return failures_; }

  private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text);
    static inline ModelTesterWarnings* current_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    std::vector<std::string> failures_;
};

// The demo sine's second of audio without its ID3v1 tag, for tracks of the tests' own texts.
std::string SineFrames();

// The queue's and the playlists' window tests' tracks, written into `folder`: the album "Steps"
// (One, Two, Three) and "Another" (Other), all by "Band". Their paths, in that order.
std::vector<std::string> WriteStepsAndAnother(const std::string& folder);

// Qt's model tester over a view's model and the model below its proxy, which could hide a wrong
// row; its findings reach a ModelTesterWarnings.
std::vector<std::unique_ptr<QAbstractItemModelTester>> TestViewModels(QAbstractItemView& view);

// `dir`'s path as the file system's bytes, with `name` appended.
std::string PathIn(const QTemporaryDir& dir, std::string_view name);

}  // namespace mp3skelno::test

// Lets GoogleTest print a QString that fails an expectation as text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
