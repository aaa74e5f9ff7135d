#include "ui/add_file_form.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QScopeGuard>
#include <QShortcut>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <system_error>

#include "library/scan/directory_lines.h"
#include "library/scan/find_files.h"
#include "metadata/file_path.h"
#include "ui/application.h"
#include "ui/screen_fit.h"
#include "ui_add_file_form.h"

namespace mp3skelno {
namespace {

const QColor kNavy(0x00, 0x00, 0x80);
constexpr int kCounterPixelSize = 13;
// A copy into the opened directory changes it many times a second; the list is read again once
// the changes pause this long.
constexpr std::chrono::milliseconds kDirectorySettle{150};

// Marks a command as running for its whole length, however it ends.
[[nodiscard]] auto MarkBusy(bool& busy) {
    busy = true;
    return qScopeGuard([&busy] { busy = false; });
}

QByteArray Bytes(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::string StdBytes(const QByteArray& bytes) {
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void MakeCounter(QLabel* label) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, kNavy);
    label->setPalette(palette);
    QFont font = label->font();
    font.setPixelSize(kCounterPixelSize);
    label->setFont(font);
}

}  // namespace

TAddFileForm::TAddFileForm(TCollection& collection, QWidget* parent)
    // A fixed-size tool window: title and close button, nothing to minimise or maximise.
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui_(std::make_unique<Ui::TAddFileForm>()),
      collection_(collection),
      beep_(&QApplication::beep) {
    ui_->setupUi(this);
    MakeCounter(ui_->Label2);
    MakeCounter(ui_->Label5);
    // A screen reader reads each counter by its caption, and a nested group box by its own title
    // rather than the outer one's.
    counters_.Tie(*ui_->Label1, *ui_->Label2);
    counters_.Tie(*ui_->Label4, *ui_->Label5);
    ui_->GroupBox2->setAccessibleName(ui_->GroupBox2->title());
    // The folder a search walks, in full: a click only highlights a line, and the opened one may
    // be scrolled out of the list. A path's both ends matter.
    ui_->OpenedFolder->SetElideMode(Qt::ElideMiddle);

    // The bar shows one panel across its whole width. Its texts are longer than the window is
    // wide; they are cut at the edge rather than widening the window.
    status_panel_ = new QLabel(ui_->StatusBar1);
    status_panel_->setObjectName(QStringLiteral("StatusPanel"));
    status_panel_->setTextFormat(Qt::PlainText);
    status_panel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ui_->StatusBar1->addPermanentWidget(status_panel_, 1);

    auto* list = ui_->DirectoryListBox1;
    // A list with indents, not a tree to fold: the path down to the opened directory is always
    // shown open, so no fold marks are drawn.
    list->setStyleSheet(QStringLiteral("QTreeView::branch { image: none; }"));
    list->installEventFilter(this);
    connect(list, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { RunAction([&] { OpenLine(item); }); });
    connect(list, &QWidget::customContextMenuRequested, this,
            [this] { RunAction([&] { DirectoryListBox1ContextPopup(); }); });
    // Only the user's choice opens a drive; selecting the drive of a directory opened in the
    // list must not.
    connect(ui_->DriveComboBox1, &QComboBox::activated, this,
            [this] { RunAction([&] { DriveComboBox1Change(); }); });
    connect(ui_->Button1, &QPushButton::clicked, this,
            [this] { RunAction([&] { Button1Click(); }); });
    connect(ui_->Button2, &QPushButton::clicked, this,
            [this] { RunAction([&] { Button2Click(); }); });
    // Escape only hides the window, as its close button does: a search or an add under way goes
    // on to its end (and a key pressed meanwhile waits for it, see ProcessPaintEvents).
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    // The opened directory alone is watched, not the tree below it: it may be "/".
    directory_watcher_ = new TFolderWatchNotifier(TFolderWatcher::Reach::kFolderItself,
                                                  TFolderWatcher::kSystemLimit, this);
    directory_settle_ = new QTimer(this);
    directory_settle_->setSingleShot(true);
    directory_settle_->setInterval(kDirectorySettle);
    // Any event in it, not only the folders the watcher names: a link to a directory removed
    // names none (its target was never watched), yet its line must go.
    connect(directory_watcher_, &TFolderWatchNotifier::Changed, directory_settle_,
            qOverload<>(&QTimer::start));
    connect(directory_settle_, &QTimer::timeout, this,
            [this] { RunAction([&] { FollowDirectoryChange(); }); });

    FillDriveList();
    OpenStartDirectory({});

    ShowCollectionCount();
    layout()->activate();
    setFixedSize(sizeHint());
}

TAddFileForm::~TAddFileForm() = default;

std::string TAddFileForm::StartDirectory(const std::string& last_used) {
    if (IsDirectory(last_used)) {
        return last_used;
    }
    const std::string music =
        QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::MusicLocation))
            .toStdString();
    if (IsDirectory(music)) {
        return music;
    }
    return QFile::encodeName(QDir::homePath()).toStdString();
}

void TAddFileForm::OpenStartDirectory(const std::string& last_used) {
    const std::string start = StartDirectory(last_used);
    try {
        SetCurrentDirectory(start);
    } catch (const std::system_error&) {
        // The folder may be search-only: show where it is all the same, so that a search still
        // walks it and the user can go up from there.
        const std::string path = NormalizeDirectory(start, "/");
        ShowDirectory(path, PathLines(path));
    }
}

void TAddFileForm::SetCurrentDirectory(const std::string& directory) {
    std::string path = NormalizeDirectory(directory, WorkingDirectory());
    std::vector<TDirectoryLine> lines;
    try {
        lines = ReadDirectoryLines(path);  // throws before any change
    } catch (const std::system_error& error) {
        // The collection layer says it in Russian; the window says it in its own language.
        throw std::system_error(error.code(), tr("Не удаётся открыть каталог \"%1\"")
                                                  .arg(QFile::decodeName(Bytes(path)))
                                                  .toStdString());
    }
    ShowDirectory(std::move(path), lines);
}

void TAddFileForm::ShowDirectory(std::string directory, const std::vector<TDirectoryLine>& lines) {
    const bool same = directory == directory_;
    if (!same) {
        ForgetFound();
    }
    directory_ = std::move(directory);
    ui_->OpenedFolder->setText(QFile::decodeName(Bytes(directory_)));
    ShowDirectoryLines(lines, same);
    SelectDriveHolding(directory_);
    WatchDirectory();
}

void TAddFileForm::WatchDirectory() {
    directory_settle_->stop();
    // The same directory costs nothing; one removed and made again gets a new watch.
    directory_watcher_->Watcher().SetRoots({directory_});
}

void TAddFileForm::FollowDirectoryChange() {
    if (busy_) {
        // The command's own walk is not disturbed; the list is read once it is over.
        directory_settle_->start();
        return;
    }
    std::string directory = directory_;
    while (true) {
        try {
            const std::vector<TDirectoryLine> lines = ReadDirectoryLines(directory);
            if (directory == directory_ && lines == lines_) {
                WatchDirectory();  // a directory removed and made again needs a new watch
                return;
            }
            ShowDirectory(std::move(directory), lines);
            return;
        } catch (const std::system_error&) {
            if (directory == "/") {
                return;
            }
            directory = NormalizeDirectory("..", directory);
        }
    }
}

void TAddFileForm::ForgetFound() {
    found_.clear();
    searched_directory_.clear();
    ShowCount(ui_->Label5, 0);
    ui_->Button2->setEnabled(false);
}

void TAddFileForm::ShowCount(QLabel* label, std::size_t count) {
    label->setText(QString::number(count));
    counters_.Describe();
}

void TAddFileForm::SetBeep(std::function<void()> beep) {
    beep_ = std::move(beep);
}

void TAddFileForm::SetProgressInterval(std::chrono::milliseconds interval) {
    progress_interval_ = interval;
}

void TAddFileForm::Button1Click() {
    if (busy_) {
        return;
    }
    const auto busy = MarkBusy(busy_);
    ui_->Button2->setEnabled(false);
    found_.clear();
    SetStatus(tr("Идёт поиск файлов..."));
    ProcessPaintEvents();

    QElapsedTimer since_paint;
    since_paint.start();
    searched_directory_ = directory_;
    SearchMusic(directory_, found_, [&](std::size_t count) {
        if (since_paint.elapsed() >= progress_interval_.count()) {
            ShowCount(ui_->Label5, count);
            ProcessPaintEvents();
            since_paint.restart();
        }
    });

    SetStatus(tr("Готово"));
    ShowCount(ui_->Label5, found_.size());
    if (!found_.empty()) {
        ui_->Button2->setEnabled(true);
    }
    if (beep_) {
        beep_();
    }
}

void TAddFileForm::Button2Click() {
    if (busy_) {
        return;
    }
    // Before the busy mark, so that it is told once the mark is gone (guards end in reverse
    // order): a listener sees the dialog free.
    const auto added = qScopeGuard([this] { emit FoundAdded(); });
    const auto busy = MarkBusy(busy_);
    SetStatus(tr("Подождите продолжаеться процесс добаления и сортировки песен..."));
    ProcessPaintEvents();

    QElapsedTimer since_paint;
    since_paint.start();
    TCollectionProgress progress;
    progress.Count = [&](std::size_t count) {
        if (since_paint.elapsed() >= progress_interval_.count()) {
            ShowCount(ui_->Label2, count);
            ProcessPaintEvents();
            since_paint.restart();
        }
    };
    try {
        collection_.AddFound(found_, searched_directory_, progress);
    } catch (...) {
        // Storing failed; the collection in memory is whole, and the counter says so.
        ShowCollectionCount();
        SetStatus(tr("Готово"));
        throw;
    }
    ShowCollectionCount();
    SetStatus(tr("Готово"));
}

std::optional<TRefreshSummary> TAddFileForm::RefreshCollection(const TRefreshOptions& options) {
    if (busy_) {
        return std::nullopt;
    }
    const auto busy = MarkBusy(busy_);
    SetStatus(tr("Подождите, идёт обновление коллекции..."));
    ProcessPaintEvents();

    QElapsedTimer since_paint;
    since_paint.start();
    auto show = [&](QLabel* label, std::size_t count) {
        if (since_paint.elapsed() >= progress_interval_.count()) {
            ShowCount(label, count);
            ProcessPaintEvents();
            since_paint.restart();
        }
    };
    TCollectionProgress progress;
    progress.Found = [&](std::size_t found) { show(ui_->Label5, found); };
    progress.Count = [&](std::size_t count) { show(ui_->Label2, count); };
    auto finish = [this] {
        // The found counter goes back to the found list, which "Добавить найденое " would add.
        ShowCount(ui_->Label5, found_.size());
        ShowCollectionCount();
        SetStatus(tr("Готово"));
    };
    TRefreshSummary summary;
    try {
        summary = collection_.Refresh(progress, options);
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return summary;
}

void TAddFileForm::ShowCollectionCount() {
    ShowCount(ui_->Label2, collection_.Count());
}

void TAddFileForm::DriveComboBox1Change() {
    const int index = ui_->DriveComboBox1->currentIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= drives_.size()) {
        return;
    }
    SetCurrentDirectory(drives_[static_cast<std::size_t>(index)].MountPoint);
}

void TAddFileForm::DirectoryListBox1ContextPopup() {
    if (beep_) {
        beep_();
    }
}

void TAddFileForm::showEvent(QShowEvent* event) {
    // Drives come and go while the window is hidden (a memory card, a network share).
    FillDriveList();
    ShowCollectionCount();
    QWidget::showEvent(event);
    FitToScreen(*this);
}

bool TAddFileForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->DirectoryListBox1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            RunAction([&] { OpenLine(ui_->DirectoryListBox1->currentItem()); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TAddFileForm::OpenLine(const QTreeWidgetItem* item) {
    if (item == nullptr) {
        return;
    }
    // Copied first: opening the directory rebuilds the list, and `item` with it.
    const std::string path = StdBytes(item->data(0, Qt::UserRole).toByteArray());
    SetCurrentDirectory(path);
}

void TAddFileForm::ShowDirectoryLines(const std::vector<TDirectoryLine>& lines,
                                      bool keep_highlight) {
    auto* list = ui_->DirectoryListBox1;
    const QIcon opened_icon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed_icon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    // The line the user had highlighted stays so when the same directory is listed again.
    QByteArray highlighted;
    if (const QTreeWidgetItem* current = list->currentItem();
        keep_highlight && current != nullptr) {
        highlighted = current->data(0, Qt::UserRole).toByteArray();
    }
    lines_ = lines;
    list->clear();

    QTreeWidgetItem* opened = nullptr;
    QTreeWidgetItem* keep = nullptr;
    QList<QTreeWidgetItem*> children;
    for (const TDirectoryLine& line : lines) {
        QTreeWidgetItem* item = nullptr;
        if (line.Opened) {
            // Each opened line hangs under the one before it: the path from the root down.
            item = opened != nullptr ? new QTreeWidgetItem(opened) : new QTreeWidgetItem(list);
            opened = item;
        } else {
            item = new QTreeWidgetItem;  // handed to the list by addChildren below
            children.append(item);
        }
        item->setText(0, QFile::decodeName(Bytes(line.Name)));
        item->setData(0, Qt::UserRole, Bytes(line.Path));
        item->setIcon(0, line.Opened ? opened_icon : closed_icon);
        if (!line.Opened && item->data(0, Qt::UserRole).toByteArray() == highlighted) {
            keep = item;
        }
    }
    if (opened == nullptr) {
        qDeleteAll(children);
        return;
    }
    // The opened directory stands out from a line merely highlighted, which a search ignores.
    QFont opened_font = opened->font(0);
    opened_font.setBold(true);
    opened->setFont(0, opened_font);
    opened->addChildren(children);
    list->expandAll();
    list->setCurrentItem(keep != nullptr ? keep : opened);
    list->scrollToItem(list->currentItem());
}

void TAddFileForm::FillDriveList() {
    drives_ = ReadMountedDrives();
    auto* combo = ui_->DriveComboBox1;
    combo->clear();
    for (const TMountedDrive& drive : drives_) {
        combo->addItem(QFile::decodeName(Bytes(drive.MountPoint)), Bytes(drive.MountPoint));
        combo->setItemData(combo->count() - 1,
                           QFile::decodeName(Bytes(drive.Device + " (" + drive.Type + ")")),
                           Qt::ToolTipRole);
    }
    SelectDriveHolding(directory_);
}

void TAddFileForm::SelectDriveHolding(const std::string& path) {
    ui_->DriveComboBox1->setCurrentIndex(DriveHolding(drives_, path));
}

void TAddFileForm::SetStatus(const QString& text) {
    status_panel_->setText(text);
}

void TAddFileForm::ProcessPaintEvents() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace mp3skelno
