#include "ui/path_opener.h"

#include <sys/stat.h>

#include <QTimer>
#include <utility>

#include "ui/add_file_form.h"
#include "ui/application.h"
#include "ui/main_form.h"

namespace mp3skelno {
namespace {

// How soon a request waiting for a running search or add looks again.
constexpr int kBusyRetryMs = 100;

bool IsDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

TPathOpener::TPathOpener(TMainForm& main_form, TAddFileForm& add_file_form)
    : main_form_(main_form), add_file_form_(add_file_form) {}

void TPathOpener::Open(std::vector<std::string> paths) {
    pending_.push_back(std::move(paths));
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
    for (const std::string& path : paths) {
        // Each path on its own: one that cannot be read shows the error box, the rest still open.
        RunAction([&] {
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
        });
    }
    if (shown) {
        RunAction([&] { main_form_.PlayIfOnSelection(); });
    }
}

}  // namespace mp3skelno
