/*
 * Handles Tab and Shift+Tab itself while a node is being edited and leaves other events to the
 * base delegate.
 */
#include "ui/rename_delegate.h"

#include <QKeyEvent>

namespace mp3skelno {

bool TRenameDelegate::eventFilter(QObject* editor, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            auto* widget = qobject_cast<QWidget*>(editor);
            // The text is committed first, while the editor still exists; NoHint keeps the view
            // from opening another.
            emit commitData(widget);
            emit closeEditor(widget, NoHint);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(editor, event);
}

}  // namespace mp3skelno
