/*
 * Decides whether dragged items can be taken by a window and passes on their paths. As an event
 * filter on the window it sees the drag events first; enter, move and drop all ask
 * AcceptablePaths, which turns the URI list into local paths and refuses the whole drag if one
 * item does not fit. No result is kept between events, so the drop is judged afresh before Dropped
 * is emitted.
 */
#include "ui/drop_target.h"

#include <sys/stat.h>

#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include "library/playlist/playlist_file.h"
#include "library/scan/find_files.h"
#include "metadata/file_uri.h"

namespace mp3skelno {
namespace {

constexpr std::string_view kUriListType = "text/uri-list";
constexpr std::string_view kMusicMask = "*.mp3";  // as a folder search finds them

bool IsMusicFileOrFolder(const std::string& path) {
    struct stat st;
    // stat follows symbolic links, so a link to a folder counts as a folder; a path that cannot be
    // examined is refused.
    if (stat(path.c_str(), &st) != 0) {
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        return true;
    }
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is taken as the
    // name.
    const std::size_t slash = path.rfind('/');
    const std::string_view name = std::string_view(path).substr(slash + 1);
    // Playlists pass as well as "*.mp3" names, but both must be regular files: a pipe with such a
    // name is refused.
    return S_ISREG(st.st_mode) && (MatchesMask(name, kMusicMask) || PlaylistFormatOfName(name));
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
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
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
            // True ends the handling here: the window's own drop handlers do not see the event.
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
    }
}

}  // namespace mp3skelno
