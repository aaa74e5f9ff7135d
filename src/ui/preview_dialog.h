#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

class QDialog;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace mp3skelno {

// How a preview of a change to many files is laid out: a caption above a list of rows, a button
// that makes the change and a cancel button below. The texts come translated by the dialog.
struct TPreviewLayout {
    QString RowsName;  // the object names, by which tests and accessibility tools find them
    QString AcceptName;
    QString CancelName;
    QStringList Columns;
    QString RowsAccessibleName;
    QString AcceptText;
    QString CancelText;
    QSize Size;
};

// Lays `dialog` out so, before its rows are filled: `caption` in plain text, naming the rows for
// the keyboard, and the rows sized to their contents. Returns the button that makes the change
// (the default), which accepts the dialog as the other rejects it.
QPushButton* LayOutPreview(QDialog& dialog, QLabel& caption, QTreeWidget& rows,
                           const TPreviewLayout& layout);

}  // namespace mp3skelno
