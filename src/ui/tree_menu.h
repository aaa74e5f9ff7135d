#pragma once

#include <QKeySequence>
#include <QList>
#include <QModelIndex>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMenu;
class QTreeView;
class QWidget;

namespace mp3skelno {

class TCollection;
class TCollectionSortModel;

// What the window does for the menu's commands, called once the menu has closed; the tag
// commands get the node's files as they were when the menu opened.
struct TTreeMenuCommands {
    std::function<void(const std::string& folder)> RemoveFolder;
    std::function<void(const std::vector<std::string>& paths)> EditTags;
    std::function<void(const std::vector<std::string>& paths)> WriteUnicode;
    std::function<void(const std::vector<std::string>& paths)> UndoTagChanges;
    // "Играть следующим" (`first`) and "Добавить в очередь" on the node at the view's `index`.
    std::function<void(const QModelIndex& index, bool first)> Enqueue;
};

// The keys of "Играть следующим" and "Добавить в очередь", the first of each shown in menus.
QList<QKeySequence> PlayNextKeys();
QList<QKeySequence> AddToQueueKeys();

// The collection tree's context menu for the node at `index` of `view`'s model (`model`):
// "Играть следующим" and "Добавить в очередь", "Изменить теги...", "Записать теги в Юникоде" and
// "Отменить изменение тегов" (while some of the node's files have their tags as they were kept),
// "Кодировка тегов", "Вернуть название из тегов" on a track, "Удалить папку из коллекции" on an
// added folder of the folder branch and "Переименовать" on what can be renamed; none for the branch
// roots, which stand for no files of their own. The menu's actions act for `window`, so they
// outlive the menu.
std::unique_ptr<QMenu> MakeTreeMenu(TCollection& collection, const TCollectionSortModel& model,
                                    QTreeView& view, const QModelIndex& index,
                                    TTreeMenuCommands commands, QWidget& window);

// Shift+F10 on `view` asks for the current row's context menu, as the menu key does; Qt gives only
// the latter.
void AddRowMenuKey(QTreeView& view);

// Fills `menu` anew with the added folders `roots`, each by its whole path, calling
// `remove_folder` with the one chosen; disabled while there are none.
void FillFolderMenu(QMenu& menu, const std::vector<std::string>& roots,
                    const std::function<void(const std::string&)>& remove_folder);

}  // namespace mp3skelno
