#pragma once

#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <optional>
#include <vector>

#include "library/collection.h"
#include "metadata/code_page.h"

class QAbstractItemView;
class QTreeWidget;

namespace mp3skelno {

// The plain Russian name of a code page, as the menu offers it.
QString CodePageTitle(TCodePage page);

// The files a node of the tree stands for, out of reach ones left aside: a track node's own, or
// those of the tracks below a group.
TStringList TrackPathsBelow(const TTreeNode& node);

// What the texts of some files would read like in a code page, before the user applies it:
// title, performer and album of each, as the collection would show them.
class TCodePagePreview : public QDialog {
    Q_OBJECT

  public:
    TCodePagePreview(const TCollection& collection, const TStringList& paths,
                     std::optional<TCodePage> page, QWidget* parent = nullptr);

    // The rows shown, for tests: one per file read, each its three texts.
    QTreeWidget& Rows() { return *rows_; }

  private:
    QTreeWidget* rows_;
};

// "Кодировка тегов": "Автоматически" and each code page, the folders' present choice checked.
// Choosing one shows a preview of the node's texts and, when the user applies it, keeps the
// choice for the folders of the node's files; the tree regroups at once. Takes the paths when it
// is made, so that a refresh while it is open leaves it nothing dangling.
class TCodePageMenu : public QMenu {
    Q_OBJECT

  public:
    // `view`, when given, shows the tree: the row chosen in it stays chosen through the regroup
    // (TKeptRow).
    TCodePageMenu(TCollection& collection, const TTreeNode& node, QWidget* parent = nullptr,
                  QAbstractItemView* view = nullptr);

    // Shows the preview of `page` (none: automatic) and applies it when the user agrees.
    void Choose(std::optional<TCodePage> page);

  private:
    TCollection& collection_;
    QPointer<QAbstractItemView> view_;
    TStringList paths_;
    TStringList folders_;
};

}  // namespace mp3skelno
