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

}  // namespace mp3skelno
