/*
 * Builds the shared frame of a preview dialog around a caption and a row list that the caller
 * owns, adding the button box and the column that holds them.
 */
#include "ui/preview_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace mp3skelno {

QPushButton* LayOutPreview(QDialog& dialog, QLabel& caption, QTreeWidget& rows,
                           const TPreviewLayout& layout) {
    caption.setTextFormat(Qt::PlainText);
    // With a buddy set, a single & in the plain caption marks a shortcut key, so a literal one
    // must be doubled.
    caption.setBuddy(&rows);
    rows.setObjectName(layout.RowsName);
    rows.setRootIsDecorated(false);
    rows.setHeaderLabels(layout.Columns);
    rows.setAccessibleName(layout.RowsAccessibleName);
    rows.header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* accept = buttons->addButton(layout.AcceptText, QDialogButtonBox::AcceptRole);
    accept->setObjectName(layout.AcceptName);
    accept->setDefault(true);
    buttons->addButton(layout.CancelText, QDialogButtonBox::RejectRole)
        ->setObjectName(layout.CancelName);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Adding the caption and the rows makes them children of the dialog, so either one not
    // allocated with new must be destroyed before it.
    auto* column = new QVBoxLayout(&dialog);
    column->addWidget(&caption);
    column->addWidget(&rows);
    column->addWidget(buttons);
    dialog.resize(layout.Size);
    return accept;
}

}  // namespace mp3skelno
