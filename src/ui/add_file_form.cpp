#include "ui/add_file_form.h"

#include <QApplication>
#include <QDir>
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
#include <exception>
#include <system_error>
#include <thread>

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

// The files an add hangs in the tree in one step's transaction: with the step's time (8 ms unless
// SetStepTime says otherwise) a step stays far below what a user notices, also with a big tree to
// hang them in.
constexpr std::size_t kHungPerSlice = 250;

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

// A search running on a thread of its own into a list of its own, which the dialog takes at
// its end.
struct TAddFileForm::TSearch {
    ~TSearch() {
        Stop = true;
        if (Thread.joinable()) {
            Thread.join();
        }
    }
    TStringList Found;  // the thread's until it ends
    std::exception_ptr Failure;
    std::atomic<std::size_t> Count{0};
    std::atomic<bool> Stop{false};
    std::thread Thread;  // last
};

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
    connect(ui_->StopButton, &QPushButton::clicked, this,
            [this] { RunAction([&] { StopClick(); }); });
    progress_timer_ = new QTimer(this);
    connect(progress_timer_, &QTimer::timeout, this, &TAddFileForm::ShowProgress);
    // Escape only hides the window, as its close button does: a search or an add under way goes
    // on to its end.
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

TAddFileForm::~TAddFileForm() {
    add_.reset();  // stopped: the files hung stay
    search_.reset();
}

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
    if (Busy()) {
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

void TAddFileForm::Begin(Command command) {
    command_ = command;
    stopped_ = false;
    ui_->StopButton->setEnabled(true);
    // A command started from the keyboard leaves the focus on "Остановить", and gets it back
    // at its end: the next Tab goes on from where the user was.
    started_from_ = nullptr;
    for (QPushButton* button : {ui_->Button1, ui_->Button2}) {
        if (button->hasFocus()) {
            started_from_ = button;
            if (ui_->StopButton->isEnabled()) {
                ui_->StopButton->setFocus();
            }
        }
    }
    ui_->Button1->setEnabled(false);
    ui_->Button2->setEnabled(false);
    progress_timer_->start(progress_interval_);
}

void TAddFileForm::End() {
    command_ = Command::kNone;
    progress_timer_->stop();
    ui_->Button1->setEnabled(true);
    ui_->Button2->setEnabled(!found_.empty());
    QWidget* focus = QApplication::focusWidget();
    if (started_from_ != nullptr && started_from_->isEnabled() &&
        (focus == ui_->StopButton || focus == nullptr || !isAncestorOf(focus))) {
        started_from_->setFocus();
    } else if (ui_->StopButton->hasFocus()) {
        ui_->Button1->setFocus();
    }
    started_from_ = nullptr;
    ui_->StopButton->setEnabled(false);
}

void TAddFileForm::ShowProgress() {
    if (search_) {
        ShowCount(ui_->Label5, search_->Count.load(std::memory_order_relaxed));
    } else if (add_) {
        ShowCount(ui_->Label2, add_->Count());
    } else if (refresh_) {
        ShowCount(ui_->Label5, refresh_->Found());
        ShowCount(ui_->Label2, refresh_->Count());
    }
}

void TAddFileForm::Button1Click() {
    if (Busy()) {
        return;
    }
    found_.clear();
    searched_directory_ = directory_;
    SetStatus(tr("Идёт поиск файлов..."));
    ShowCount(ui_->Label5, 0);
    Begin(Command::kSearch);
    search_ = std::make_unique<TSearch>();
    search_->Thread = std::thread([this, search = search_.get(), directory = directory_] {
        try {
            SearchMusic(
                directory, search->Found,
                [search](std::size_t count) {
                    search->Count.store(count, std::memory_order_relaxed);
                },
                &search->Stop);
        } catch (...) {  // out of memory
            search->Failure = std::current_exception();
        }
        QMetaObject::invokeMethod(
            this, [this] { RunAction([this] { EndSearch(); }); }, Qt::QueuedConnection);
    });
}

void TAddFileForm::EndSearch() {
    if (!search_) {
        return;
    }
    search_->Thread.join();
    const std::unique_ptr<TSearch> search = std::move(search_);
    found_ = std::move(search->Found);
    End();
    SetStatus(stopped_ ? tr("Остановлено") : tr("Готово"));
    ShowCount(ui_->Label5, found_.size());
    if (beep_ && !stopped_) {
        beep_();
    }
    emit CommandFinished();
    if (search->Failure) {
        RunAction([&] { std::rethrow_exception(search->Failure); });
    }
}

void TAddFileForm::Button2Click() {
    if (Busy()) {
        return;
    }
    SetStatus(tr("Подождите продолжаеться процесс добаления и сортировки песен..."));
    TAddSteps steps;
    steps.Slice = kHungPerSlice;
    steps.Ready = [this] { PostStep(); };
    add_ = collection_.StartAdd(found_, searched_directory_, std::move(steps));
    Begin(Command::kAdd);
    PostStep();
}

void TAddFileForm::PostStep() {
    // Called from the walk's and the readers' threads too: one step waits at a time.
    if (!step_posted_.exchange(true)) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                RunAction([this] {
                    if (refresh_) {
                        StepRefresh();
                    } else {
                        StepAdd();
                    }
                });
            },
            Qt::QueuedConnection);
    }
}

void TAddFileForm::StepAdd() {
    step_posted_ = false;
    if (!add_) {
        return;
    }
    TCollection::TAddRun::TState state = TCollection::TAddRun::TState::kOver;
    try {
        state = add_->Step(step_time_);
    } catch (...) {
        // The tree or memory failed: what was hung stays, as after a stop.
        add_.reset();
        End();
        ShowCollectionCount();
        SetStatus(tr("Готово"));
        emit FoundAdded();
        emit CommandFinished();
        throw;
    }
    if (state == TCollection::TAddRun::TState::kMore) {
        PostStep();
    } else if (state == TCollection::TAddRun::TState::kOver) {
        EndAdd();
    }
}

void TAddFileForm::EndAdd() {
    const std::unique_ptr<TCollection::TAddRun> run = std::move(add_);
    End();
    // Told once the dialog is free, also when storing failed: a listener sees it so.
    const auto told = qScopeGuard([this] {
        emit FoundAdded();
        emit CommandFinished();
    });
    const auto shown = qScopeGuard([this] {
        // The collection in memory is whole when storing failed, and the counter says so.
        ShowCollectionCount();
        SetStatus(stopped_ ? tr("Остановлено") : tr("Готово"));
    });
    run->Finish();
}

void TAddFileForm::StopClick() {
    if (search_) {
        stopped_ = true;
        search_->Stop = true;  // its end comes as a search's end does
    } else if (add_) {
        stopped_ = true;
        add_->Cancel();
        EndAdd();
    } else if (refresh_) {
        stopped_ = true;
        // A removal question open ends the run once answered; else the next step does.
        refresh_->Cancel();
        PostStep();
    }
}

bool TAddFileForm::RefreshCollection(TRefreshOptions options, RefreshDone done) {
    if (Busy()) {
        return false;
    }
    SetStatus(tr("Подождите, идёт обновление коллекции..."));
    TAddSteps steps;
    steps.Slice = kHungPerSlice;
    steps.Ready = [this] { PostStep(); };
    refresh_ = collection_.StartRefresh(std::move(options), std::move(steps));
    refresh_done_ = std::move(done);
    Begin(Command::kRefresh);
    PostStep();
    return true;
}

void TAddFileForm::StepRefresh() {
    step_posted_ = false;
    if (!refresh_) {
        return;
    }
    TCollection::TRefreshRun::TState state = TCollection::TRefreshRun::TState::kOver;
    try {
        state = refresh_->Step(step_time_);
    } catch (...) {
        // The walk, the tree or memory failed: what was applied stays, as after a stop.
        refresh_.reset();
        EndRefresh(std::nullopt);
        throw;
    }
    if (state == TCollection::TRefreshRun::TState::kMore) {
        PostStep();
    } else if (state == TCollection::TRefreshRun::TState::kOver) {
        const std::unique_ptr<TCollection::TRefreshRun> run = std::move(refresh_);
        std::optional<TRefreshSummary> summary;
        const auto ended = qScopeGuard([&] { EndRefresh(std::move(summary)); });
        summary = run->Finish();
    }
}

void TAddFileForm::EndRefresh(std::optional<TRefreshSummary> summary) {
    End();
    // The found counter goes back to the found list, which "Добавить найденое " would add.
    ShowCount(ui_->Label5, found_.size());
    ShowCollectionCount();
    SetStatus(stopped_ ? tr("Остановлено") : tr("Готово"));
    const RefreshDone done = std::move(refresh_done_);
    refresh_done_ = nullptr;
    emit CommandFinished();
    if (done) {
        done(summary);
    }
}

void TAddFileForm::ShowCollectionCount() {
    ShowCount(ui_->Label2, collection_.Count());
}

void TAddFileForm::DriveComboBox1Change() {
    const int index = ui_->DriveComboBox1->currentIndex();
    if (Busy()) {
        SelectDriveHolding(directory_);
        return;
    }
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
    // The running command's directory stays the opened one until it is over.
    if (item == nullptr || Busy()) {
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

}  // namespace mp3skelno
