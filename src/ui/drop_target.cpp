#include "ui/drop_target.h"

#include <sys/stat.h>

#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include "collection/find_files.h"

namespace mp3skelno {
namespace {

constexpr std::string_view kUriListType = "text/uri-list";
constexpr std::string_view kMusicMask = "*.mp3";  // as a folder search finds them

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(text[i]) != lower(prefix[i])) {
            return false;
        }
    }
    return true;
}

bool IsMusicFileOrFolder(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        return true;
    }
    const std::size_t slash = path.rfind('/');
    const std::string_view name = std::string_view(path).substr(slash + 1);
    return S_ISREG(st.st_mode) && MatchesMask(name, kMusicMask);
}

}  // namespace

TDropTarget::TDropTarget(QWidget& window) {
    window.setAcceptDrops(true);
    window.installEventFilter(this);
}

std::optional<std::vector<std::string>> TDropTarget::AcceptablePaths(const QMimeData& data) {
    const QString type = QString::fromLatin1(kUriListType.data(), kUriListType.size());
    if (!data.hasFormat(type)) {
        return std::nullopt;
    }
    const QByteArray list = data.data(type);
    std::vector<std::string> paths;
    for (const std::string& uri : UrisOfList(std::string_view(list.constData(), list.size()))) {
        std::optional<std::string> path = LocalPathOfUri(uri);
        if (!path || !IsMusicFileOrFolder(*path)) {
            return std::nullopt;
        }
        paths.push_back(std::move(*path));
    }
    if (paths.empty()) {
        return std::nullopt;
    }
    return paths;
}

bool TDropTarget::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (drag->mimeData() != nullptr && AcceptablePaths(*drag->mimeData())) {
                drag->acceptProposedAction();
            } else {
                drag->ignore();  // the no-drop cursor
            }
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            std::optional<std::vector<std::string>> paths;
            if (drop->mimeData() != nullptr) {
                paths = AcceptablePaths(*drop->mimeData());
            }
            if (!paths) {
                drop->ignore();
                return true;
            }
            drop->acceptProposedAction();
            emit Dropped(*paths);
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
    }
}

std::optional<std::string> LocalPathOfUri(std::string_view uri) {
    constexpr std::string_view kScheme = "file://";
    if (!StartsWithNoCase(uri, kScheme)) {
        return std::nullopt;
    }
    std::string_view rest = uri.substr(kScheme.size());
    // "file:///p" and "file://localhost/p" are this machine; any other host is not.
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") {
        return std::nullopt;
    }
    rest = rest.substr(slash);
    std::string path;
    path.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '?' || rest[i] == '#') {
            return std::nullopt;  // a query or fragment names no file
        }
        if (rest[i] != '%') {
            path.push_back(rest[i]);
            continue;
        }
        const int high = i + 2 < rest.size() ? HexValue(rest[i + 1]) : -1;
        const int low = i + 2 < rest.size() ? HexValue(rest[i + 2]) : -1;
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        const char byte = static_cast<char>(high * 16 + low);
        if (byte == '\0') {
            return std::nullopt;  // no file name holds a NUL
        }
        path.push_back(byte);
        i += 2;
    }
    return path;
}

std::vector<std::string> UrisOfList(std::string_view list) {
    std::vector<std::string> uris;
    while (!list.empty()) {
        const std::size_t end = list.find('\n');
        std::string_view line = list.substr(0, end);
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (!line.empty() && line.front() != '#') {
            uris.emplace_back(line);
        }
    }
    return uris;
}

}  // namespace mp3skelno
