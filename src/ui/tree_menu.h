#pragma once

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

// The collection tree's context menu for the node at `index` of `view`'s model (`model`):
// "Кодировка тегов", "Вернуть название из тегов" on a track, "Удалить папку из коллекции" on an
// added folder of the folder branch (it calls `remove_folder` once the menu has closed) and
// "Переименовать" on what can be renamed; none for the branch roots, which stand for no files of
// their own. The menu's actions act for `window`, so they outlive the menu.
std::unique_ptr<QMenu> MakeTreeMenu(TCollection& collection, const TCollectionSortModel& model,
                                    QTreeView& view, const QModelIndex& index,
                                    std::function<void(const std::string&)> remove_folder,
                                    QWidget& window);

// Shift+F10 on `view` asks for the current row's context menu, as the menu key does; Qt gives only
// the latter.
void AddRowMenuKey(QTreeView& view);

// Fills `menu` anew with the added folders `roots`, each by its whole path, calling
// `remove_folder` with the one chosen; disabled while there are none.
void FillFolderMenu(QMenu& menu, const std::vector<std::string>& roots,
                    const std::function<void(const std::string&)>& remove_folder);

}  // namespace mp3skelno
