#include "ui/path_opener.h"

#include <QFile>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <utility>

#include "metadata/file_path.h"
#include "metadata/file_uri.h"
#include "ui/add_file_form.h"
#include "ui/application.h"
#include "ui/error_texts.h"
#include "ui/main_form.h"

namespace mp3skelno {
namespace {

// How soon a request waiting for a running search or add looks again.
constexpr int kBusyRetryMs = 100;

// The file's name, not its whole path, keeps the line short whatever the folders above it; a
// reason that names the file already is said as it is.
QString FailureText(const std::string& path, const std::exception& error) {
    const QString reason = ErrorText(error);
    if (reason.contains(QFile::decodeName(QByteArray::fromStdString(path)))) {
        return reason;
    }
    const std::string_view name = std::string_view(path).substr(path.rfind('/') + 1);
    return TPathOpener::tr("Не удаётся открыть \"%1\": %2")
        .arg(QFile::decodeName(QByteArray(name.data(), static_cast<qsizetype>(name.size()))),
             reason);
}

}  // namespace

TPathOpener::TPathOpener(TMainForm& main_form, TAddFileForm& add_file_form)
    : main_form_(main_form), add_file_form_(add_file_form) {}

void TPathOpener::Open(std::vector<std::string> paths) {
    std::vector<std::string> fresh;
    std::size_t left_out = 0;
    for (std::string& path : paths) {
        if (waiting_.contains(path)) {
            continue;  // asked again before it was opened: once is enough
        }
        if (waiting_.size() >= kMaxWaitingPaths) {
            ++left_out;
            continue;
        }
        waiting_.insert(path);
        fresh.push_back(std::move(path));
    }
    if (left_out > 0) {
        main_form_.ShowStatus(tr("Слишком много путей сразу: %1 не открыто").arg(left_out));
    }
    if (fresh.empty()) {
        return;
    }
    if (pending_.size() >= kMaxWaitingRequests) {
        std::vector<std::string>& last = pending_.back();
        last.insert(last.end(), std::make_move_iterator(fresh.begin()),
                    std::make_move_iterator(fresh.end()));
    } else {
        pending_.push_back(std::move(fresh));
    }
    QTimer::singleShot(0, this, &TPathOpener::OpenPending);
}

void TPathOpener::OpenPending() {
    // A search or add lets the event loop run to draw its progress; a request arriving then
    // waits for it rather than changing the dialog's directory under a running walk.
    if (opening_) {
        return;  // the running call takes the new request when it is done with its own
    }
    if (add_file_form_.Busy()) {
        QTimer::singleShot(kBusyRetryMs, this, &TPathOpener::OpenPending);
        return;
    }
    opening_ = true;
    while (!pending_.empty()) {
        const std::vector<std::string> paths = std::move(pending_.front());
        pending_.pop_front();
        OpenRequest(paths);
    }
    opening_ = false;
}

void TPathOpener::OpenRequest(const std::vector<std::string>& paths) {
    bool shown = false;
    QString first_failure;
    std::size_t failures = 0;
    for (const std::string& path : paths) {
        waiting_.erase(path);
        // Each path on its own: one that cannot be read is said in the status line, the rest
        // still open.
        try {
            if (PathTooLong(path)) {
                throw std::runtime_error(std::strerror(ENAMETOOLONG));
            }
            if (IsDirectory(path)) {
                add_file_form_.SetCurrentDirectory(path);
                add_file_form_.Button1Click();
                if (!add_file_form_.FoundList().empty()) {  // else its button stays disabled
                    add_file_form_.Button2Click();
                }
            } else {
                shown = false;
                main_form_.ShowHandedFile(path);
                shown = true;
            }
        } catch (const std::exception& error) {
            if (failures++ == 0) {
                first_failure = FailureText(path, error);
            }
        }
    }
    if (shown) {
        RunAction([&] { main_form_.PlayIfOnSelection(); });
    }
    if (failures > 1) {
        first_failure += tr(" (и ещё %1)").arg(failures - 1);
    }
    if (failures > 0) {
        main_form_.ShowStatus(first_failure);
    }
}

}  // namespace mp3skelno
