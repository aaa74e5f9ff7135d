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
    : main_form_(main_form), add_file_form_(add_file_form) {
    connect(&add_file_form_, &TAddFileForm::CommandFinished, this, &TPathOpener::CommandFinished);
}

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
    // A request arriving while a search or add runs waits for it rather than changing the
    // dialog's directory under a running walk.
    if (stage_ != Stage::kNone) {
        return;  // the folder's command goes on to the next path when it is done
    }
    if (add_file_form_.Busy()) {
        QTimer::singleShot(kBusyRetryMs, this, &TPathOpener::OpenPending);
        return;
    }
    while (true) {
        if (!request_) {
            if (pending_.empty()) {
                return;
            }
            request_.emplace();
            request_->Paths = std::move(pending_.front());
            pending_.pop_front();
        }
        if (request_->Next == request_->Paths.size()) {
            FinishRequest();
            continue;
        }
        const std::string& path = request_->Paths[request_->Next++];
        waiting_.erase(path);
        if (OpenPath(path)) {
            return;
        }
    }
}

bool TPathOpener::OpenPath(const std::string& path) {
    // Each path on its own: one that cannot be read is said in the status line, the rest still
    // open.
    try {
        if (PathTooLong(path)) {
            throw std::runtime_error(std::strerror(ENAMETOOLONG));
        }
        if (IsDirectory(path)) {
            add_file_form_.SetCurrentDirectory(path);
            add_file_form_.Button1Click();
            stage_ = Stage::kSearching;
            return true;
        }
        request_->Shown = false;
        main_form_.ShowHandedFile(path);
        request_->Shown = true;
    } catch (const std::exception& error) {
        Failed(path, error);
    }
    return false;
}

void TPathOpener::Failed(const std::string& path, const std::exception& error) {
    if (request_->Failures++ == 0) {
        request_->FirstFailure = FailureText(path, error);
    }
}

void TPathOpener::CommandFinished() {
    if (stage_ == Stage::kSearching && !add_file_form_.Stopped() &&
        !add_file_form_.FoundList().empty()) {  // else its button stays disabled
        stage_ = Stage::kAdding;
        try {
            add_file_form_.Button2Click();
            return;
        } catch (const std::exception& error) {
            Failed(request_->Paths[request_->Next - 1], error);
        }
    }
    if (stage_ == Stage::kNone) {
        return;  // the user's own command
    }
    stage_ = Stage::kNone;
    // From the event loop: the dialog is still telling its end.
    QTimer::singleShot(0, this, &TPathOpener::OpenPending);
}

void TPathOpener::FinishRequest() {
    const TRequest request = std::move(*request_);
    request_.reset();
    if (request.Shown) {
        RunAction([&] { main_form_.PlayIfOnSelection(); });
    }
    QString failure = request.FirstFailure;
    if (request.Failures > 1) {
        failure += tr(" (и ещё %1)").arg(request.Failures - 1);
    }
    if (request.Failures > 0) {
        main_form_.ShowStatus(failure);
    }
}

}  // namespace mp3skelno
