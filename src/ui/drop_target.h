#pragma once

#include <QObject>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QMimeData;
class QWidget;

namespace mp3skelno {

// Lets a window take MP3 files and folders dragged from a file manager: it accepts a drag only
// when every item is a local folder or a file named "*.mp3" (anything else gets the no-drop
// cursor and no message) and hands the dropped paths on. main puts one on the main window.
class TDropTarget : public QObject {
    Q_OBJECT

  public:
    // Watches `window`, which must outlive it, and makes it accept drops.
    explicit TDropTarget(QWidget& window);

    // The paths a drag carries, as the file system's bytes, or nothing when any item is not an
    // MP3 file or a folder on this machine.
    static std::optional<std::vector<std::string>> AcceptablePaths(const QMimeData& data);

  signals:
    void Dropped(const std::vector<std::string>& paths);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The local path of a "file:" URI as bytes (percent escapes decoded, so names that are not UTF-8
// survive, which QUrl::toLocalFile does not), or nothing for other schemes and remote hosts.
std::optional<std::string> LocalPathOfUri(std::string_view uri);

// The URIs of a "text/uri-list" body (RFC 2483): one a line, comment lines left out.
std::vector<std::string> UrisOfList(std::string_view list);

}  // namespace mp3skelno
