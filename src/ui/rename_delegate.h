#pragma once

#include <QStyledItemDelegate>

namespace mp3skelno {

// TV1's editor for renaming a node in place. Tab and Shift+Tab end the edit, as Enter does, and
// go no further: Qt's own delegate would open the next row's editor, so that Tab, Space, Tab
// renamed a second node by accident.
class TRenameDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    bool eventFilter(QObject* editor, QEvent* event) override;
};

}  // namespace mp3skelno
