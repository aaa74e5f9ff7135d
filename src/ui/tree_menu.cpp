#include "ui/tree_menu.h"

#include <QCoreApplication>
#include <QFile>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QTreeView>
#include <algorithm>

#include "library/collection.h"
#include "ui/code_page_menu.h"
#include "ui/collection_sort_model.h"

namespace mp3skelno {
// The texts are the main window's, where the menu opens.
std::unique_ptr<QMenu> MakeTreeMenu(TCollection& collection, const TCollectionSortModel& model,
                                    QTreeView& view, const QModelIndex& index,
                                    TTreeMenuCommands commands, QWidget& window) {
    const TTreeNode& node = model.NodeAt(index);
    if (!index.isValid() || node.Parent() == &collection.Tree().Top()) {
        return nullptr;
    }
    auto menu = std::make_unique<QMenu>(&window);
    const auto add_queue_command = [&](const char* text, const char* name,
                                       const QList<QKeySequence>& keys, bool first) {
        QAction* action =
            menu->addAction(QCoreApplication::translate("mp3skelno::TMainForm", text));
        action->setObjectName(QLatin1String(name));
        // Shown for the window's own keys, which act on the current row.
        action->setShortcut(keys.front());
        action->setShortcutContext(Qt::WidgetShortcut);
        action->setEnabled(commands.Enqueue != nullptr);
        const QPersistentModelIndex at(index);
        QObject::connect(
            action, &QAction::triggered, &window,
            [enqueue = commands.Enqueue, at, first] {
                if (at.isValid()) {
                    enqueue(at, first);
                }
            },
            Qt::QueuedConnection);
    };
    add_queue_command(QT_TRANSLATE_NOOP("mp3skelno::TMainForm", "Играть следующим"), "PlayNextNode",
                      PlayNextKeys(), true);
    add_queue_command(QT_TRANSLATE_NOOP("mp3skelno::TMainForm", "Добавить в очередь"),
                      "AddNodeToQueue", AddToQueueKeys(), false);
    menu->addSeparator();
    menu->addMenu(new TCodePageMenu(collection, node, menu.get(), &view));
    const TStringList paths = TrackPathsBelow(node);
    const auto add_tag_command = [&](const char* text, const char* name,
                                     const std::function<void(const TStringList&)>& command) {
        QAction* action =
            menu->addAction(QCoreApplication::translate("mp3skelno::TMainForm", text));
        action->setObjectName(QLatin1String(name));
        action->setEnabled(!paths.empty() && command != nullptr);
        // Once the menu has closed: the dialogs it opens are modal.
        QObject::connect(
            action, &QAction::triggered, &window, [command, paths] { command(paths); },
            Qt::QueuedConnection);
        return action;
    };
    add_tag_command(QT_TRANSLATE_NOOP("mp3skelno::TMainForm", "Изменить теги..."), "EditNodeTags",
                    commands.EditTags);
    add_tag_command(QT_TRANSLATE_NOOP("mp3skelno::TMainForm", "Записать теги в Юникоде"),
                    "WriteUnicodeTags", commands.WriteUnicode);
    QAction* undo =
        add_tag_command(QT_TRANSLATE_NOOP("mp3skelno::TMainForm", "Отменить изменение тегов"),
                        "UndoTagChanges", commands.UndoTagChanges);
    undo->setEnabled(undo->isEnabled() && std::any_of(paths.begin(), paths.end(),
                                                      [&collection](const std::string& path) {
                                                          return collection.HasOriginalTags(path);
                                                      }));
    if (const TTrackEntry* track = node.Track();
        track != nullptr && !TCollectionTree::InFolderBranch(node)) {
        QAction* restore = menu->addAction(
            QCoreApplication::translate("mp3skelno::TMainForm", "Вернуть название из тегов"));
        restore->setObjectName(QStringLiteral("RestoreTitle"));
        restore->setEnabled(node.Text() != track->Title());
        // By the node's place, which outlives the menu's short life only if nothing changes.
        const QPersistentModelIndex at(index);
        QObject::connect(restore, &QAction::triggered, &window, [&collection, &model, at] {
            if (at.isValid()) {
                const TTreeNode& renamed = model.NodeAt(at);
                collection.Tree().RenameNode(renamed, std::string(renamed.Track()->Title()));
            }
        });
    }
    if (const TTreeNode* folders = collection.Tree().FoldersNode();
        folders != nullptr && node.Parent() == folders) {
        // The branch's first level holds the added folders, each by its full path; a folder
        // of loose files below none of them is no folder to remove.
        const std::string path(node.Text());
        const TStringList roots = collection.Roots();
        if (std::find(roots.begin(), roots.end(), path) != roots.end()) {
            QAction* remove = menu->addAction(
                QCoreApplication::translate("mp3skelno::TMainForm", "Удалить папку из коллекции"));
            remove->setObjectName(QStringLiteral("RemoveFolder"));
            QObject::connect(
                remove, &QAction::triggered, &window,
                [remove_folder = std::move(commands.RemoveFolder), path] { remove_folder(path); },
                Qt::QueuedConnection);
        }
    }
    if (model.flags(index).testFlag(Qt::ItemIsEditable)) {
        // Renaming without the mouse: the menu key (or Shift+F10) and this item; F2 opens files.
        QAction* rename =
            menu->addAction(QCoreApplication::translate("mp3skelno::TMainForm", "Переименовать"));
        rename->setObjectName(QStringLiteral("RenameNode"));
        const QPersistentModelIndex at(index);
        // Once the menu has closed and given the focus back: an editor opened under the menu
        // loses the focus at once, and a focus loss ends the edit.
        QObject::connect(
            rename, &QAction::triggered, &window,
            [&view, at] {
                if (at.isValid()) {
                    view.setFocus();
                    view.setCurrentIndex(at);
                    view.edit(at);
                }
            },
            Qt::QueuedConnection);
    }
    return menu;
}

QList<QKeySequence> PlayNextKeys() {
    // The keypad's Enter first: the menus say "Ctrl+Enter", the key's name on most keyboards.
    return {QKeySequence(Qt::CTRL | Qt::Key_Enter), QKeySequence(Qt::CTRL | Qt::Key_Return)};
}

QList<QKeySequence> AddToQueueKeys() {
    return {QKeySequence(Qt::SHIFT | Qt::Key_Enter), QKeySequence(Qt::SHIFT | Qt::Key_Return)};
}

void AddRowMenuKey(QTreeView& view) {
    auto* row_menu = new QAction(&view);
    row_menu->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10));
    row_menu->setShortcutContext(Qt::WidgetShortcut);
    QObject::connect(row_menu, &QAction::triggered, &view, [&view] {
        if (const QModelIndex current = view.currentIndex(); current.isValid()) {
            emit view.customContextMenuRequested(view.visualRect(current).center());
        }
    });
    view.addAction(row_menu);
}

void FillFolderMenu(QMenu& menu, const std::vector<std::string>& roots,
                    const std::function<void(const std::string&)>& remove_folder) {
    menu.clear();
    for (const std::string& folder : roots) {
        // Shown whole, with no letter of it taken for the item's key; a tab would start a
        // shortcut's column.
        QString text = QFile::decodeName(QByteArray::fromStdString(folder));
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        text.replace(QLatin1Char('\t'), QLatin1Char(' '));
        QObject::connect(menu.addAction(text), &QAction::triggered, &menu,
                         [remove_folder, folder] { remove_folder(folder); });
    }
    menu.setEnabled(!menu.isEmpty());
}

}  // namespace mp3skelno
