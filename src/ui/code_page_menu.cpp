/*
 * Lets the user choose the code page in which the tags below a tree node are read. The menu turns
 * the node into track paths, and those into a sorted list of distinct folders, whose present
 * choice decides which entry is checked. Picking an entry first shows a preview of the tracks
 * under that page; only when it is accepted does the collection get the new page for the folders.
 * The preview reads through a const collection, so cancelling it changes nothing there.
 */
#include "ui/code_page_menu.h"

#include <QActionGroup>
#include <QLabel>
#include <QScopeGuard>
#include <QTreeWidget>
#include <algorithm>

#include "library/scan/folder_pages.h"
#include "ui/application.h"
#include "ui/kept_row.h"
#include "ui/preview_dialog.h"

namespace mp3skelno {
namespace {

// A preview needs only enough rows to tell a right reading from a wrong one.
constexpr std::size_t kPreviewFiles = 200;

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Walks depth first, so the paths keep the order of the tree. Unavailable tracks are left out, so
// neither the preview nor the folder list is built from them.
void CollectPaths(const TTreeNode& node, TStringList& paths) {
    if (const TTrackEntry* track = node.Track()) {
        if (!track->Unavailable()) {
            paths.push_back(track->Path());
        }
        return;
    }
    for (const auto& child : node.Children()) {
        CollectPaths(*child, paths);
    }
}

}  // namespace

QString CodePageTitle(TCodePage page) {
    switch (page) {
        case TCodePage::kUtf8:
            return TCodePageMenu::tr("Юникод (UTF-8)");
        case TCodePage::kWindows1251:
            return TCodePageMenu::tr("Кириллица Windows (Windows-1251)");
        case TCodePage::kKoi8R:
            return TCodePageMenu::tr("Кириллица КОИ-8 (KOI8-R)");
        case TCodePage::kKoi8U:
            return TCodePageMenu::tr("Украинская КОИ-8 (KOI8-U)");
        case TCodePage::kCp866:
            return TCodePageMenu::tr("Кириллица DOS (CP866)");
        case TCodePage::kIso88595:
            return TCodePageMenu::tr("Кириллица ISO (ISO-8859-5)");
        case TCodePage::kMacCyrillic:
            return TCodePageMenu::tr("Кириллица Mac (Mac Cyrillic)");
        case TCodePage::kWindows1252:
            return TCodePageMenu::tr("Западноевропейская (Windows-1252)");
    }
    // Reached only by a value that no case names; the title is then empty.
    return {};
}

// A node that is itself a track gives just its own path, or nothing when it is unavailable.
TStringList TrackPathsBelow(const TTreeNode& node) {
    TStringList paths;
    CollectPaths(node, paths);
    return paths;
}

TCodePagePreview::TCodePagePreview(const TCollection& collection, const TStringList& paths,
                                   std::optional<TCodePage> page, QWidget* parent)
    : QDialog(parent), rows_(new QTreeWidget(this)) {
    setObjectName(QStringLiteral("CodePagePreview"));
    setWindowTitle(tr("Кодировка тегов"));
    auto* caption = new QLabel(tr("Так будут выглядеть теги в кодировке \"%1\":")
                                   .arg(page ? CodePageTitle(*page) : tr("Автоматически")),
                               this);
    LayOutPreview(*this, *caption, *rows_,
                  {QStringLiteral("PreviewRows"),
                   QStringLiteral("ApplyCodePage"),
                   QStringLiteral("CancelCodePage"),
                   {tr("Название"), tr("Исполнитель"), tr("Альбом")},
                   tr("Теги в выбранной кодировке"),
                   tr("Применить"),
                   tr("Отмена"),
                   {640, 360}});
    // The smaller of the two sizes keeps the end iterator inside `paths`: 1000 paths give the
    // first 200, 50 give all 50.
    const TStringList shown(paths.begin(), paths.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                               paths.size(), kPreviewFiles)));
    for (const TTrackRecord& record : collection.PreviewCodePage(shown, page)) {
        // Items show plain text: a tag's markup stays text.
        new QTreeWidgetItem(
            rows_, {FromUtf8(record.Title), FromUtf8(record.Artist), FromUtf8(record.Album)});
    }
}

// The node is read only here, into paths and folders, so a later choice does not need it to exist
// still.
TCodePageMenu::TCodePageMenu(TCollection& collection, const TTreeNode& node, QWidget* parent,
                             QAbstractItemView* view)
    : QMenu(tr("Кодировка тегов"), parent),
      collection_(collection),
      view_(view),
      paths_(TrackPathsBelow(node)) {
    setObjectName(QStringLiteral("CodePageMenu"));
    for (const std::string& path : paths_) {
        folders_.emplace_back(FolderOfFile(path));
    }
    // std::unique drops only equal neighbours, so the sort must come first: a, b, a becomes a, a,
    // b and then a, b.
    std::sort(folders_.begin(), folders_.end());
    folders_.erase(std::unique(folders_.begin(), folders_.end()), folders_.end());
    // With no available track below the node there is no folder to set, and the menu is disabled.
    setEnabled(!paths_.empty());

    // The folders' present choice, checked when they agree on one (-1: automatic, -2: they
    // differ). As numbers: g++ 12 takes compared optionals for uninitialised.
    const auto choice = [](std::optional<TCodePage> page) {
        return page ? static_cast<int>(*page) : -1;
    };
    int present = -2;
    for (std::size_t i = 0; i < folders_.size(); ++i) {
        const int page = choice(collection_.FolderPage(folders_[i]));
        // The first folder sets the value and each later one must match it: 3, 3, -1 gives 3, 3,
        // then -2, which ends the loop. No code page may itself have the number -1 or -2.
        present = i == 0 || page == present ? page : -2;
        if (present == -2) {
            break;
        }
    }
    auto* group = new QActionGroup(this);
    const auto add = [&](const QString& title, std::optional<TCodePage> page) {
        QAction* action = addAction(title);
        action->setCheckable(true);
        // When the folders differ, `present` is -2, which equals no entry's number, so nothing is
        // checked.
        action->setChecked(present == choice(page));
        group->addAction(action);
        // `page` is captured by value because the parameter is gone by the time the entry is
        // triggered.
        connect(action, &QAction::triggered, this,
                [this, page] { RunAction([&] { Choose(page); }); });
    };
    add(tr("Автоматически"), std::nullopt);
    addSeparator();
    for (const TCodePage page : kAllCodePages) {
        add(CodePageTitle(page), page);
    }
}

void TCodePageMenu::Choose(std::optional<TCodePage> page) {
    TCodePagePreview preview(collection_, paths_, page, parentWidget());
    if (preview.exec() != QDialog::Accepted) {
        return;
    }
    std::optional<TKeptRow> kept;
    if (view_ != nullptr) {
        // Must be taken before SetFolderPage regroups the tree; without a view there is no row to
        // keep.
        kept.emplace(*view_, collection_.Tree());
    }
    // Also when storing the choice fails: the tree has regrouped as far as it got.
    const auto restore = qScopeGuard([&] {
        if (kept) {
            kept->Restore();
        }
    });
    // The page goes to whole folders, though the preview listed only tracks below the node.
    collection_.SetFolderPage(folders_, page);
}

}  // namespace mp3skelno
