#include "ui/main_form.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QStatusBar>
#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include "metadata/file_path.h"
#include "metadata/track_record.h"
#include "ui/about_box.h"
#include "ui/add_file_form.h"
#include "ui/application.h"
#include "ui/code_page_menu.h"
#include "ui/collection_sort_model.h"
#include "ui/collection_tree_model.h"
#include "ui/collection_watcher.h"
#include "ui/empty_tree_hint.h"
#include "ui/error_texts.h"
#include "ui/focus_ring.h"
#include "ui/kept_row.h"
#include "ui/loudness_choice.h"
#include "ui/play_counter.h"
#include "ui/play_modes_menu.h"
#include "ui/playback_buttons.h"
#include "ui/playlist_branch.h"
#include "ui/position_display.h"
#include "ui/queue_branch.h"
#include "ui/refresh_queue.h"
#include "ui/refresh_texts.h"
#include "ui/rename_delegate.h"
#include "ui/screen_fit.h"
#include "ui/tag_editor.h"
#include "ui/tag_saving.h"
#include "ui/track_panel.h"
#include "ui/tree_menu.h"
#include "ui/tree_search.h"
#include "ui/unicode_preview.h"
#include "ui_main_form.h"

namespace mp3skelno {
namespace {

constexpr int kSaveTreeDelayMs = 1000;  // folding nodes open and shut is stored once, after

// What the play line says of a track whose file was out of reach at the last refresh.
QString OutOfReachPlay() {
    return TMainForm::tr(
        "Файл недоступен: его диск отключён или папка не читается. Обновите коллекцию "
        "(F5), когда он снова будет на месте.");
}

std::optional<QString> RunOpenDialog1(QWidget* parent) {
    // getOpenFileName accepts existing files only.
    const QString path = QFileDialog::getOpenFileName(
        parent, QString(), QString(),
        QStringLiteral("MP3 (*.mp3);;") + TMainForm::tr("Плейлисты") +
            QStringLiteral(" (*.m3u *.m3u8 *.pls *.xspf);;") + TMainForm::tr("MP3 и плейлисты") +
            QStringLiteral(" (*.mp3 *.m3u *.m3u8 *.pls *.xspf)"));
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path;
}

}  // namespace

TMainForm::TMainForm(TCollection& collection, TMediaPlayer& player, QWidget* parent)
    : QMainWindow(parent),
      ui_(std::make_unique<Ui::TMainForm>()),
      collection_(collection),
      model_(std::make_unique<TCollectionTreeModel>(collection.Tree())),
      sort_model_(std::make_unique<TCollectionSortModel>(*model_, collection.Tree())),
      player_(player),
      player_messages_(player_.MessageDescriptor(), QSocketNotifier::Read),
      open_dialog_(RunOpenDialog1),
      save_dialog_(TPlaylistBranch::AskSaveFile),
      confirm_(AskYesNo) {
    ui_->setupUi(this);
    panel_ = new TTrackPanel(*ui_, this);
    for (QPushButton* button :
         {ui_->BitBtn1, ui_->Pause, ui_->Stop, ui_->PreviousTrack, ui_->NextTrack}) {
        ShrinkToText(*button);
    }
    // The menu bar keeps the desktop's colours rather than the window's aqua.
    QPalette menu_palette = ui_->MainMenu1->palette();
    menu_palette.setBrush(QPalette::Window, QApplication::palette().window());
    ui_->MainMenu1->setPalette(menu_palette);
    ui_->TV1->setModel(sort_model_.get());
    new TEmptyTreeHint(*ui_->TV1, collection_.Tree());
    order_ = std::make_unique<TViewOrder>(*sort_model_, *model_, collection_.Tree(),
                                          [this] { ui_->SearchEdit->clear(); });
    // The window is the control's TPlayView through a private base, which only the control is
    // meant to see.
    play_ = std::make_unique<TPlayControl>(player_, *order_, static_cast<TPlayView&>(*this));
    connect(order_.get(), &TViewOrder::Changed, this, [this] { play_->AnnounceChanges(); });
    queue_ = std::make_unique<TQueueBranch>(*ui_->TV1, *model_, *order_, *play_,
                                            [this](const TPlace& place) { Select(place); });
    // The queue as the collection kept it, kept again at each change: a handful of paths.
    RunAction([this] { queue_->Restore(collection_.KeptQueue()); });
    queue_->SetChanged([this] { RunAction([this] { collection_.KeepQueue(queue_->Paths()); }); });
    playlists_ = std::make_unique<TPlaylistBranch>(*ui_->TV1, *model_, *order_, *play_, collection_,
                                                   [this](const TPlace& place) { Select(place); });
    playlists_->SetConfirm(
        [this](const QString& question) { return confirm_ && confirm_(this, question); });
    playlists_->SetSaveDialog([this](const QString& name) {
        return save_dialog_ ? save_dialog_(this, name) : std::nullopt;
    });
    playlists_->SetStatus([this](const QString& text) { ShowStatus(text); });
    // Delete, Alt+Up and Alt+Down order a playlist's entries as they do the queue's.
    queue_->SetOtherRows(
        [this](const QModelIndex& index) { return playlists_->Remove(index); },
        [this](const QModelIndex& index, int step) { return playlists_->Move(index, step); });
    play_->SetPlaysOnSelection(ui_->RadioButton2->isChecked());
    play_->SetPlaysOn(ui_->PlayOn->isChecked());

    // One panel across the bar, as in the add-music dialog; it quotes paths, so plain text.
    status_panel_ = new QLabel(ui_->StatusBar1);
    status_panel_->setObjectName(QStringLiteral("StatusPanel"));
    status_panel_->setTextFormat(Qt::PlainText);
    status_panel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ui_->StatusBar1->addPermanentWidget(status_panel_, 1);
    refreshes_ = new TRefreshQueue(
        [this] { return saving_tags_ || (add_file_form_ != nullptr && add_file_form_->Busy()); },
        [this](std::vector<TRefreshScope> scopes) { RunRefresh(std::move(scopes)); }, this);

    watcher_ = new TCollectionWatcher(this);
    connect(watcher_, &TCollectionWatcher::ChangesReady, this,
            [this](const std::vector<TRefreshScope>& scopes) { RefreshCollection(scopes); });
    connect(watcher_, &TCollectionWatcher::WatchTrouble, this, &TMainForm::ShowStatus);
    connect(ui_->N8, &QAction::toggled, this, &TMainForm::N8Click);
    connect(ui_->N9, &QAction::toggled, this, &TMainForm::N9Click);
    ui_->N10->setChecked(collection_.Tree().ShowsFolders());
    connect(ui_->N10, &QAction::toggled, this, &TMainForm::N10Click);
    auto* album_grouping = new QActionGroup(this);
    album_grouping->addAction(ui_->AlbumsByPerformer);
    album_grouping->addAction(ui_->AlbumsByTitle);
    SetGrouping(collection_.Grouping());
    connect(ui_->PerformerAlbums, &QAction::toggled, this, &TMainForm::PerformerAlbumsClick);
    // Of the exclusive pair only the first is followed: its check says the choice, whichever of
    // the two the group changes first.
    connect(ui_->AlbumsByPerformer, &QAction::toggled, this, &TMainForm::AlbumsByPerformerClick);
    loudness_ = new TLoudnessChoice(*ui_->LoudnessOff, *ui_->LoudnessTrack, *ui_->LoudnessAlbum,
                                    player_, this);
    // From the event loop, once main has set the window up: a user who turned watching off has
    // no folders walked at all. Aside: a collection's thousands of folders take a quarter of a
    // second and more to walk, which the window's first paint would wait for.
    QTimer::singleShot(
        0, this, [this] { RunAction([this] { watcher_->SetRootsAside(collection_.Roots()); }); });

    connect(ui_->TV1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TMainForm::TV1Change);
    ui_->TV1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui_->TV1, &QWidget::customContextMenuRequested, this, &TMainForm::TV1ContextMenu);
    connect(ui_->N2, &QAction::triggered, this, &TMainForm::N2Click);
    connect(ui_->N3, &QAction::triggered, this, &TMainForm::N3Click);
    connect(ui_->N4, &QAction::triggered, this, &TMainForm::N4Click);
    connect(ui_->N5, &QAction::triggered, this, &TMainForm::N5Click);
    connect(ui_->N6, &QAction::triggered, this, &TMainForm::N6Click);
    connect(ui_->N7, &QAction::triggered, this, &TMainForm::N7Click);
    connect(ui_->N1, &QMenu::aboutToShow, this, &TMainForm::FillRemoveFolderMenu);
    FillRemoveFolderMenu();
    connect(ui_->EditTags, &QAction::triggered, this, &TMainForm::EditTagsClick);
    connect(ui_->ForgetOriginals, &QAction::triggered, this, &TMainForm::ForgetOriginalsClick);
    connect(ui_->N1, &QMenu::aboutToShow, this, &TMainForm::ShowOriginalsSize);
    ShowOriginalsSize();
    search_ = std::make_unique<TTreeSearch>(*ui_->SearchEdit, *ui_->TV1, *sort_model_, *this);
    // The window opens in the tree, as before the search field stood above it; Ctrl+F is there.
    ui_->TV1->setFocus();
    connect(ui_->TV1, &QTreeView::expanded, this,
            [this](const QModelIndex& index) { NodeExpanded(index, true); });
    connect(ui_->TV1, &QTreeView::collapsed, this,
            [this](const QModelIndex& index) { NodeExpanded(index, false); });
    save_tree_timer_.setSingleShot(true);
    save_tree_timer_.setInterval(kSaveTreeDelayMs);
    connect(&save_tree_timer_, &QTimer::timeout, this, [this] {
        if (refreshes_->Running()) {
            save_tree_timer_.start();  // a refresh waiting for an answer is changing the tree
            return;
        }
        RunAction([this] { collection_.SaveTree(); });
    });
    search_->ExpandStoredNodes();
    connect(ui_->BitBtn1, &QPushButton::clicked, this, &TMainForm::BitBtn1Click);
    connect(ui_->Pause, &QPushButton::clicked, this, &TMainForm::PauseClick);
    connect(ui_->Stop, &QPushButton::clicked, this, &TMainForm::StopClick);
    connect(ui_->RadioButton1, &QRadioButton::toggled, this, &TMainForm::RadioButton1Click);
    connect(ui_->RadioButton2, &QRadioButton::toggled, this, &TMainForm::RadioButton2Click);
    connect(ui_->NextTrack, &QPushButton::clicked, this, &TMainForm::NextTrackClick);
    connect(ui_->PreviousTrack, &QPushButton::clicked, this, &TMainForm::PreviousTrackClick);
    connect(ui_->PlayOn, &QCheckBox::toggled, this, [this](bool on) { play_->SetPlaysOn(on); });

    position_ = new TPositionDisplay(*ui_->PositionSlider, *ui_->PositionText, player_, this);
    auto* counter = new TPlayCounter(
        player_, collection_, [this] { return CollectionBusy(); }, this);
    counter->SetOnKept([this] { sort_model_->PlaysCounted(); });
    JumpOnClick(*ui_->VolumeSlider);
    ui_->VolumeSlider->setValue(player_.GetVolume());
    connect(ui_->VolumeSlider, &QSlider::valueChanged, this,
            [this](int percent) { player_.SetVolume(percent); });

    AddPlaybackMenu();
    SetTabOrder();
    new TFocusRing(*ui_->GroupBox2);
    // The tree's side and the panel's share the width as they did before the splitter; the
    // user's own division comes back through RestorePanes.
    ui_->PanesSplitter->setStretchFactor(0, 228);
    ui_->PanesSplitter->setStretchFactor(1, 507);
    ui_->PanesSplitter->setSizes({228, 507});

    connect(ui_->TV1, &QAbstractItemView::activated, this, &TMainForm::PlaySelectedKey);
    ui_->TV1->setItemDelegate(new TRenameDelegate(ui_->TV1));

    // A screen reader names each control by itself, not by the group box around it.
    ui_->TV1->setAccessibleName(tr("Дерево коллекции"));
    // A group box inside another is otherwise read by the outer one's title.
    ui_->RadioGroup1->setAccessibleName(ui_->RadioGroup1->title());
    ui_->SearchEdit->setAccessibleName(tr("Поиск"));
    ui_->PositionSlider->setAccessibleName(tr("Позиция в треке"));
    ui_->VolumeSlider->setAccessibleName(ui_->VolumeLabel->text());
    ui_->PositionText->setAccessibleName(tr("Прошло и всего"));
    ui_->NowPlayingText->setAccessibleName(tr("Сейчас играет"));
    ui_->PlayStatus->setAccessibleName(tr("Ошибки проигрывания"));
    status_panel_->setAccessibleName(tr("Строка состояния"));

    connect(model_.get(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                if (roles.contains(Qt::ForegroundRole)) {
                    panel_->FollowState();
                }
            });
    player_.AddObserver(this);
    connect(&player_messages_, &QSocketNotifier::activated, this,
            [this] { RunAction([this] { player_.PollMessages(); }); });
    buttons_ = std::make_unique<TPlaybackButtons>(*ui_, *model_, *play_);
    position_->Update();
}

void TMainForm::AddPlaybackMenu() {
    // Every command the keyboard reaches without a button has its menu item, which shows the
    // key. The media keys reach the program only while its window has the focus; the desktop's
    // own media controls go through the D-Bus service instead. The Ctrl keys are for keyboards
    // without them. (The search field keeps Ctrl+Left and Ctrl+Right for its words.)
    auto* menu = new QMenu(tr("&Проигрывание"), ui_->MainMenu1);
    menu->setObjectName(QStringLiteral("PlaybackMenu"));
    const struct {
        const char* name;
        QString text;
        QList<QKeySequence> keys;
        void (TMainForm::*handler)();
    } commands[] = {
        {"PlayPauseItem",
         tr("&Играть / пауза"),
         {QKeySequence(Qt::CTRL | Qt::Key_Space), QKeySequence(Qt::Key_MediaTogglePlayPause),
          QKeySequence(Qt::Key_MediaPlay)},
         &TMainForm::PlayPauseKey},
        {"PauseItem", tr("П&ауза"), {QKeySequence(Qt::Key_MediaPause)}, &TMainForm::PauseKey},
        {"StopItem", tr("&Стоп"), {QKeySequence(Qt::Key_MediaStop)}, &TMainForm::StopKey},
        {"NextItem",
         tr("С&ледующая"),
         {QKeySequence(Qt::CTRL | Qt::Key_Right), QKeySequence(Qt::Key_MediaNext)},
         &TMainForm::NextTrackClick},
        {"PreviousItem",
         tr("&Предыдущая"),
         {QKeySequence(Qt::CTRL | Qt::Key_Left), QKeySequence(Qt::Key_MediaPrevious)},
         &TMainForm::PreviousTrackClick},
        {"VolumeUpItem",
         tr("&Громче"),
         {QKeySequence(Qt::CTRL | Qt::Key_Up)},
         &TMainForm::VolumeUpKey},
        {"VolumeDownItem",
         tr("&Тише"),
         {QKeySequence(Qt::CTRL | Qt::Key_Down)},
         &TMainForm::VolumeDownKey},
    };
    for (const auto& command : commands) {
        QAction* action = menu->addAction(command.text);
        action->setObjectName(QLatin1String(command.name));
        action->setShortcuts(command.keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, command.handler);
    }
    menu->addSeparator();
    // On TV1's current row, wherever the focus is in the window.
    const auto enqueue = [this](bool first) {
        RunAction([&] { queue_->Enqueue(ui_->TV1->currentIndex(), first); });
    };
    QAction* play_next = menu->addAction(tr("Играть сле&дующим"), this, [=] { enqueue(true); });
    play_next->setObjectName(QStringLiteral("PlayNextItem"));
    play_next->setShortcuts(PlayNextKeys());
    QAction* add_to_queue =
        menu->addAction(tr("Добавить в &очередь"), this, [=] { enqueue(false); });
    add_to_queue->setObjectName(QStringLiteral("AddToQueueItem"));
    add_to_queue->setShortcuts(AddToQueueKeys());
    for (QAction* action : {play_next, add_to_queue}) {
        action->setShortcutContext(Qt::WindowShortcut);
    }
    modes_menu_ = std::make_unique<TPlayModesMenu>(*menu, *play_);
    QAction* clear_queue = menu->addAction(tr("О&чистить очередь"), this,
                                           [this] { RunAction([this] { queue_->Clear(); }); });
    clear_queue->setObjectName(QStringLiteral("ClearQueueItem"));
    connect(menu, &QMenu::aboutToShow, this,
            [this, clear_queue] { clear_queue->setEnabled(!play_->Sequence().Queue().empty()); });
    menu->addSeparator();
    QAction* new_playlist = menu->addAction(
        tr("Нов&ый плейлист"), this, [this] { RunAction([this] { playlists_->NewPlaylist(); }); });
    new_playlist->setObjectName(QStringLiteral("NewPlaylistItem"));
    new_playlist->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    auto* add_to_playlist = new QMenu(tr("Добавить в пл&ейлист"), menu);
    add_to_playlist->setObjectName(QStringLiteral("AddToPlaylistItem"));
    menu->addMenu(add_to_playlist);
    connect(add_to_playlist, &QMenu::aboutToShow, this, [this, add_to_playlist] {
        playlists_->FillAddMenu(*add_to_playlist, [this] { return ui_->TV1->currentIndex(); });
    });
    // On the playlist of TV1's current row.
    const auto on_playlist = [this](void (TPlaylistBranch::*command)(std::int64_t)) {
        RunAction([&] {
            if (const std::optional<std::int64_t> id =
                    playlists_->PlaylistOf(ui_->TV1->currentIndex())) {
                ((*playlists_).*command)(*id);
            }
        });
    };
    QAction* save_playlist = menu->addAction(tr("Со&хранить плейлист как..."), this,
                                             [=] { on_playlist(&TPlaylistBranch::SaveAs); });
    save_playlist->setObjectName(QStringLiteral("SavePlaylistItem"));
    save_playlist->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    for (QAction* action : {new_playlist, save_playlist}) {
        action->setShortcutContext(Qt::WindowShortcut);
    }
    QAction* delete_playlist = menu->addAction(tr("Удалить пле&йлист"), this,
                                               [=] { on_playlist(&TPlaylistBranch::Delete); });
    delete_playlist->setObjectName(QStringLiteral("DeletePlaylistItem"));
    connect(menu, &QMenu::aboutToShow, this, [this, save_playlist, delete_playlist] {
        const bool on_playlist = playlists_->PlaylistOf(ui_->TV1->currentIndex()).has_value();
        save_playlist->setEnabled(on_playlist);
        delete_playlist->setEnabled(on_playlist);
    });
    menu->addSeparator();
    QAction& find = search_->FindAction();
    find.setText(tr("&Найти"));
    menu->addAction(&find);
    ui_->MainMenu1->insertMenu(ui_->N5, menu);

    // F10 opens the menu bar, as everywhere else on the desktop; Qt only gives Alt for it.
    auto* open_menus = new QAction(this);
    open_menus->setShortcut(Qt::Key_F10);
    open_menus->setShortcutContext(Qt::WindowShortcut);
    connect(open_menus, &QAction::triggered, this,
            [this] { ui_->MainMenu1->setActiveAction(ui_->N1->menuAction()); });
    addAction(open_menus);

    AddRowMenuKey(*ui_->TV1);
}

void TMainForm::SetTabOrder() {
    // Tree, panel, buttons, sliders, play mode; the search field closes the round, just before
    // the tree it filters. The panel's values take the focus so that a screen reader user can
    // read them one by one (TTrackPanel).
    QWidget* const order[] = {
        ui_->TV1,          ui_->Title,          ui_->Artist,       ui_->Album,
        ui_->Year,         ui_->Comment,        ui_->FileName,     ui_->Track,
        ui_->BitBtn1,      ui_->Pause,          ui_->Stop,         ui_->PreviousTrack,
        ui_->NextTrack,    ui_->PositionSlider, ui_->VolumeSlider, ui_->RadioButton2,
        ui_->RadioButton1, ui_->PlayOn,         ui_->SearchEdit,
    };
    for (std::size_t i = 1; i < std::size(order); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
}

QByteArray TMainForm::PanesState() const {
    return ui_->PanesSplitter->saveState();
}

void TMainForm::RestorePanes(const QByteArray& state) {
    // A value that is not a splitter's state leaves the panes as they are.
    ui_->PanesSplitter->restoreState(state);
}

TMainForm::~TMainForm() {
    player_.RemoveObserver(this);
    if (save_tree_timer_.isActive()) {
        RunAction([this] { collection_.SaveTree(); });
    }
    // The view lets go of the model before the model and the tree go.
    ui_->TV1->setModel(nullptr);
}

std::string TMainForm::ShownFileName() const {
    return panel_->Track().Path();
}

void TMainForm::ShowTrack(const TTrackEntry& track, TShowFor purpose) {
    panel_->Show(track, purpose);
    if (track.HasPath(player_.GetFileName())) {
        DurationChanged(player_.GetDurationMs());  // the player may know better already
    }
}

void TMainForm::TV1Change(const QModelIndex& current) {
    if (stepping_) {
        return;
    }
    RunAction([&] {
        if (!current.isValid() || sort_model_->Leaving() || search_->Changing()) {
            // A node that went away, or hidden by the search, leaves the panel as it was; the
            // search moving back to the row chosen is no new choice.
            return;
        }
        // A queue row shows its entry, which leaves the queue as it plays.
        if (TPlace place =
                queue_->Holds(current) ? queue_->PlaceAt(current) : order_->PlaceAt(current)) {
            play_->Select(place);
        }
        // else a fixed or group node: the panel keeps the last track
    });
}

void TMainForm::Show(const TPlace& place, TShowFor purpose) {
    // Shared: the node may go while it is shown.
    const TTrackEntry track = TViewOrder::TrackOf(place);
    ShowTrack(track, purpose);
}

void TMainForm::Select(const TPlace& place) {
    const QModelIndex index = order_->IndexOf(place);
    stepping_ = true;
    const auto done = qScopeGuard([this] { stepping_ = false; });
    ui_->TV1->setCurrentIndex(index);
    ui_->TV1->scrollTo(index);  // opens the groups above it, too
}

void TMainForm::SayPlayStatus(TPlayStatus status, const std::exception* error) {
    switch (status) {
        case TPlayStatus::None:
            ui_->PlayStatus->clear();
            break;
        case TPlayStatus::OutOfReach:
            ui_->PlayStatus->setText(OutOfReachPlay());
            break;
        case TPlayStatus::Failed:
            ui_->PlayStatus->setText(error != nullptr ? ErrorText(*error) : QString());
            break;
        case TPlayStatus::Skipped:
            ui_->PlayStatus->setText(
                tr("Недоступные файлы пропущены: их диск отключён или "
                   "папка не читается."));
            break;
    }
}

void TMainForm::N2Click() {
    RunAction([&] {
        const std::optional<QString> chosen = open_dialog_ ? open_dialog_(this) : std::nullopt;
        if (!chosen || chosen->isEmpty()) {
            return;
        }
        const std::string path = QFile::encodeName(*chosen).toStdString();
        if (!playlists_->ImportPlaylistFile(path)) {
            ShowFile(path);
        }
    });
}

void TMainForm::ShowHandedFile(const std::string& path) {
    if (!playlists_->ImportPlaylistFile(path)) {
        play_->ShowHandedFile(path);
    }
}

void TMainForm::ShowFile(const std::string& path) {
    play_->ShowFile(path);
}

TPlace TMainForm::LooseFile(const std::string& path) {
    TTrackRecord track;  // fresh for every open
    // A file of a folder the user chose a code page for reads in it, in the collection or not.
    if (!ReadTrackRecord(track, path, nullptr, collection_.FolderPage(FolderOfFile(path)))) {
        // The file went away after it was chosen: show its name, and let the length step
        // report why it cannot be read instead of showing an empty track as if all was well.
        track.Tag.FileName = path;
    }
    return TViewOrder::LoosePlace(TTrackEntry(track));
}

std::unique_ptr<QMenu> TMainForm::TreeMenuFor(const QModelIndex& index) {
    if (std::unique_ptr<QMenu> menu = queue_->MenuFor(index, *this)) {
        return menu;
    }
    if (std::unique_ptr<QMenu> menu = playlists_->MenuFor(index, *this)) {
        return menu;
    }
    TTreeMenuCommands commands;
    commands.Enqueue = [this](const QModelIndex& at, bool first) {
        RunAction([&] { queue_->Enqueue(at, first); });
    };
    commands.RemoveFolder = [this](const std::string& folder) { RemoveFolderClick(folder); };
    commands.EditTags = [this](const TStringList& paths) { EditTags(paths); };
    commands.WriteUnicode = [this](const TStringList& paths) { WriteUnicode(paths); };
    commands.UndoTagChanges = [this](const TStringList& paths) { UndoTagChanges(paths); };
    std::unique_ptr<QMenu> menu =
        MakeTreeMenu(collection_, *sort_model_, *ui_->TV1, index, std::move(commands), *this);
    if (menu && CollectionBusy()) {
        // A code page chosen reads the folder's files again, which an add may be hanging.
        for (TCodePageMenu* pages : menu->findChildren<TCodePageMenu*>()) {
            pages->setEnabled(false);
        }
    }
    if (menu) {
        // After the queue's two commands, which stand first.
        QMenu* add = new QMenu(tr("Добавить в плейлист"), menu.get());
        add->setObjectName(QStringLiteral("AddToPlaylistRows"));
        const QPersistentModelIndex at(index);
        playlists_->FillAddMenu(*add, [at] { return QModelIndex(at); });
        const QList<QAction*> actions = menu->actions();
        menu->insertMenu(actions.size() > 2 ? actions[2] : nullptr, add);
    }
    return menu;
}

void TMainForm::TV1ContextMenu(const QPoint& pos) {
    RunAction([&] {
        if (const std::unique_ptr<QMenu> menu = TreeMenuFor(ui_->TV1->indexAt(pos))) {
            menu->exec(ui_->TV1->viewport()->mapToGlobal(pos));
        }
    });
}

void TMainForm::PlayIfOnSelection() {
    play_->PlayIfOnSelection();
}

void TMainForm::N3Click() {
    ShowWindow(add_file_form_);
}

void TMainForm::N4Click() {
    close();
}

void TMainForm::N5Click() {
    ShowWindow(about_box_);
}

void TMainForm::N6Click() {
    RefreshCollection();
}

void TMainForm::RefreshCollection(std::vector<TRefreshScope> scopes) {
    refreshes_->Request(std::move(scopes));
}

void TMainForm::RunRefresh(std::vector<TRefreshScope> scopes) {
    TRefreshOptions options;
    options.Scopes = std::move(scopes);
    options.ConfirmRemoval = [this](const std::string& folder, std::size_t count) {
        return confirm_ && confirm_(this, LargeRemovalQuestion(folder, count));
    };
    ShowStatus(tr("Подождите, идёт обновление коллекции..."));
    if (add_file_form_ == nullptr) {
        std::optional<TRefreshSummary> done;  // none when the refresh fails: the box says why
        RunAction([&] { done = collection_.Refresh({}, options); });
        EndRefresh(done, false);
        return;
    }
    // The queue runs it only while the dialog is free. It counts there, off this thread.
    const bool started = add_file_form_->RefreshCollection(
        std::move(options), [this](const std::optional<TRefreshSummary>& done) {
            EndRefresh(done, add_file_form_->Stopped());
        });
    if (!started) {
        refreshes_->Done();
    }
}

void TMainForm::EndRefresh(const std::optional<TRefreshSummary>& done, bool stopped) {
    QString summary;  // stays empty when the refresh failed: the error box says why
    if (done) {
        RunAction([&] {
            summary = stopped ? tr("Остановлено") : RefreshSummaryText(*done);
            FollowMoves(*done);
            // A moved file's entries moved with it.
            playlists_->Reload();
        });
    }
    ShowStatus(summary);
    // A folder that was away may be back, to be watched again.
    WatchRoots();
    refreshes_->Done();
}

void TMainForm::FollowMoves(const TRefreshSummary& summary) {
    if (summary.MovedPaths.empty()) {
        return;
    }
    // The panel shows the file where it is now; its node, and so the selection, stayed.
    const std::string shown = panel_->Track().Path();
    for (const auto& [from, to] : summary.MovedPaths) {
        if (from == shown) {
            if (const std::ptrdiff_t i = collection_.List().IndexOf(to); i >= 0) {
                ShowTrack(collection_.List().At(static_cast<std::size_t>(i)));
            }
            break;
        }
    }
    play_->TracksMoved();
}

void TMainForm::ShowStatus(const QString& text) {
    status_panel_->setText(text);
}

void TMainForm::N7Click() {
    RunAction([this] {
        if (CollectionBusy()) {
            return;  // an add under way hangs its files into the list and the tree
        }
        if (confirm_ && !confirm_(this, tr("Удалить из коллекции все файлы и папки?"))) {
            return;
        }
        save_tree_timer_.stop();
        collection_.Clear();
        WatchRoots();
        ui_->TV1->collapseAll();
        emit CollectionCleared();
    });
}

bool TMainForm::CollectionBusy() const {
    return saving_tags_ || refreshes_->Running() ||
           (add_file_form_ != nullptr && add_file_form_->Busy());
}

void TMainForm::EditTagsClick() {
    const QModelIndex current = ui_->TV1->currentIndex();
    if (!current.isValid() || queue_->Holds(current) || playlists_->Holds(current)) {
        return;
    }
    const TTreeNode& node = sort_model_->NodeAt(current);
    if (node.Parent() != &collection_.Tree().Top()) {  // a branch root stands for no files
        EditTags(TrackPathsBelow(node));
    }
}

void TMainForm::EditTags(const TStringList& paths) {
    RunAction([&] {
        if (CollectionBusy()) {
            return;
        }
        std::vector<TTagFormTrack> tracks;
        tracks.reserve(paths.size());
        for (const std::string& path : paths) {
            if (const std::ptrdiff_t i = collection_.List().IndexOf(path); i >= 0) {
                tracks.push_back(
                    TagFormTrackOf(collection_.List().At(static_cast<std::size_t>(i))));
            }
        }
        if (tracks.empty()) {
            return;
        }
        TTagEditor editor(std::move(tracks), this);
        if (editor.exec() != QDialog::Accepted) {
            return;
        }
        TTagEditBatch batch = collection_.PrepareTagEdits(editor.Form().Edits());
        SaveTags(batch);
    });
}

void TMainForm::WriteUnicode(const TStringList& paths) {
    RunAction([&] {
        if (CollectionBusy()) {
            return;
        }
        std::vector<std::optional<TCodePage>> pages;
        pages.reserve(paths.size());
        for (const std::string& path : paths) {
            pages.push_back(collection_.FolderPage(FolderOfFile(path)));
        }
        std::vector<TUnicodeFile> files;
        {
            // Reading thousands of files takes a while: off the window's thread, as the save.
            const QScopedValueRollback busy(saving_tags_, true);
            RunWithProgress(*this, tr("Чтение тегов..."), paths.size(),
                            [&](const TTagEditProgress& progress) {
                                files = UnicodeFiles(paths, pages, progress);
                            });
        }
        TUnicodePreview preview(std::move(files), this);
        if (preview.exec() != QDialog::Accepted) {
            return;
        }
        TTagEditSettings settings;
        settings.LeaveId3v1 = true;  // players that read only ID3v1 keep what they showed
        TTagEditBatch batch = collection_.PrepareTagEdits(preview.Chosen(), settings);
        SaveTags(batch);
    });
}

void TMainForm::UndoTagChanges(const TStringList& paths) {
    RunAction([&] {
        if (CollectionBusy()) {
            return;
        }
        TTagEditBatch batch = collection_.PrepareUndo(paths);
        SaveTags(batch);
    });
}

void TMainForm::SaveTags(TTagEditBatch& batch) {
    if (batch.Count() == 0) {
        return;
    }
    const QScopedValueRollback busy(saving_tags_, true);
    // The files' nodes move as they regroup: the row the user chose stays chosen.
    TKeptRow kept(*ui_->TV1, collection_.Tree());
    const auto restore = qScopeGuard([&] { kept.Restore(); });
    const std::vector<TTagWriteResult> results =
        SaveTagBatch(collection_, batch, *this, tag_progress_watch_);
    ShowStatus(TagSaveSummaryText(results, batch.Count()));
    if (const QString refusals = TagRefusalsText(results); !refusals.isEmpty()) {
        throw std::runtime_error(refusals.toStdString());
    }
}

void TMainForm::ShowOriginalsSize() {
    const std::int64_t size = collection_.OriginalsSize();
    ui_->ForgetOriginals->setEnabled(size > 0);
    ui_->ForgetOriginals->setText(
        size > 0 ? tr("&Забыть исходные теги (%1)").arg(QLocale().formattedDataSize(size))
                 : tr("&Забыть исходные теги"));
}

void TMainForm::ForgetOriginalsClick() {
    RunAction([this] {
        if (CollectionBusy() || collection_.OriginalsSize() == 0) {
            return;
        }
        const QString question =
            tr("Забыть исходные теги изменённых файлов (%1)? Отменить изменение тегов будет "
               "уже нельзя.")
                .arg(QLocale().formattedDataSize(collection_.OriginalsSize()));
        if (confirm_ && !confirm_(this, question)) {
            return;
        }
        collection_.ClearOriginals();
        ShowOriginalsSize();
    });
}

void TMainForm::FillRemoveFolderMenu() {
    FillFolderMenu(*ui_->N11, collection_.Roots(),
                   [this](const std::string& folder) { RemoveFolderClick(folder); });
}

void TMainForm::RemoveFolderClick(const std::string& folder) {
    RunAction([&] {
        if (CollectionBusy()) {
            return;  // the collection is changing under a command that lets the window draw
        }
        if (confirm_ &&
            !confirm_(this, RemoveFolderQuestion(folder, collection_.TracksOfFolder(folder)))) {
            return;
        }
        // The counter and the watch follow also when storing fails: the folder is gone from
        // the collection in memory all the same.
        const auto follow = qScopeGuard([this] {
            WatchRoots();
            if (add_file_form_ != nullptr) {
                add_file_form_->ShowCollectionCount();
            }
        });
        collection_.RemoveFolder(folder);
    });
}

void TMainForm::N8Click(bool watch) {
    RunAction([&] { watcher_->SetEnabled(watch); });
}

void TMainForm::N9Click(bool sorted) {
    sort_model_->SetSorted(sorted);
    // The shown track stays current; keep it in sight where the new order put it.
    if (ui_->TV1->currentIndex().isValid()) {
        ui_->TV1->scrollTo(ui_->TV1->currentIndex());
    }
}

bool TMainForm::SortsTree() const {
    return ui_->N9->isChecked();
}

void TMainForm::SetSortsTree(bool sorted) {
    ui_->N9->setChecked(sorted);
}

void TMainForm::N10Click(bool shows) {
    // A store that fails is reported; the branch is shown or gone all the same.
    RunAction([&] { collection_.SetShowsFolders(shows); });
}

bool TMainForm::ShowsFolders() const {
    return ui_->N10->isChecked();
}

void TMainForm::SetShowsFolders(bool shows) {
    ui_->N10->setChecked(shows);
}

void TMainForm::PerformerAlbumsClick(bool on) {
    TGroupingChoice choice = collection_.Grouping();
    choice.PerformerAlbums = on;
    Regroup(choice);
}

void TMainForm::AlbumsByPerformerClick(bool by_performer) {
    TGroupingChoice choice = collection_.Grouping();
    choice.Albums = by_performer ? TAlbumIdentity::kTitleAndPerformer : TAlbumIdentity::kTitle;
    Regroup(choice);
}

TGroupingChoice TMainForm::Grouping() const {
    return {ui_->AlbumsByPerformer->isChecked() ? TAlbumIdentity::kTitleAndPerformer
                                                : TAlbumIdentity::kTitle,
            ui_->PerformerAlbums->isChecked()};
}

void TMainForm::SetGrouping(TGroupingChoice choice) {
    {
        // Both choices in one regroup. Not by blocking the actions' signals: the exclusive group
        // learns from them which of its actions is checked.
        const QScopedValueRollback setting(setting_grouping_, true);
        ui_->PerformerAlbums->setChecked(choice.PerformerAlbums);
        const bool by_album_performer = choice.Albums == TAlbumIdentity::kTitleAndPerformer;
        ui_->AlbumsByPerformer->setChecked(by_album_performer);
        ui_->AlbumsByTitle->setChecked(!by_album_performer);
    }
    Regroup(choice);
}

void TMainForm::Regroup(TGroupingChoice choice) {
    if (setting_grouping_ || choice == collection_.Grouping()) {
        return;
    }
    RunAction([&] {
        TKeptRow kept(*ui_->TV1, collection_.Tree());
        // Also when storing the choice fails: the tree has regrouped as far as it got.
        const auto follow = qScopeGuard([&] {
            order_->Regrouped();
            if (!search_->Active()) {
                search_->ExpandStoredNodes();  // the user's open groups that are there still
            }
            // The row chosen again is the one shown already: nothing new to show or play.
            stepping_ = true;
            const auto done = qScopeGuard([this] { stepping_ = false; });
            kept.Restore();
        });
        collection_.SetGrouping(choice);
    });
}

TShuffle TMainForm::Shuffle() const {
    return play_->Modes().shuffle;
}

void TMainForm::SetShuffle(TShuffle shuffle) {
    play_->SetShuffle(shuffle);  // announced: the menu's checks follow
}

TRepeat TMainForm::Repeat() const {
    return play_->Modes().repeat;
}

void TMainForm::SetRepeat(TRepeat repeat) {
    play_->SetRepeat(repeat);
}

TLoudnessMode TMainForm::LoudnessMode() const {
    return loudness_->Mode();
}

void TMainForm::SetLoudnessMode(TLoudnessMode mode) {
    loudness_->Set(mode);
}

bool TMainForm::WatchesFolders() const {
    return ui_->N8->isChecked();
}

void TMainForm::SetWatchesFolders(bool watch) {
    ui_->N8->setChecked(watch);
}

void TMainForm::SetAddFileForm(TAddFileForm* form) {
    if (add_file_form_ != nullptr) {
        disconnect(add_file_form_, &TAddFileForm::FoundAdded, this, nullptr);
    }
    add_file_form_ = form;
    if (add_file_form_ != nullptr) {
        connect(add_file_form_, &TAddFileForm::FoundAdded, this, &TMainForm::WatchRoots);
    }
}

void TMainForm::WatchRoots() {
    RunAction([this] { watcher_->SetRoots(collection_.Roots()); });
}

bool TMainForm::PlaysOnSelection() const {
    return play_->PlaysOnSelection();
}

void TMainForm::SetPlaysOnSelection(bool on_selection) {
    (on_selection ? ui_->RadioButton2 : ui_->RadioButton1)->setChecked(true);
}

bool TMainForm::PlaysOn() const {
    return ui_->PlayOn->isChecked();
}

void TMainForm::SetPlaysOn(bool play_on) {
    ui_->PlayOn->setChecked(play_on);
}

void TMainForm::NodeExpanded(const QModelIndex& index, bool expanded) {
    if (!index.isValid() || queue_->Holds(index) || playlists_->Holds(index) ||
        !search_->UsersFolding()) {
        return;  // what is open while searching is the search's, and goes with it
    }
    collection_.Tree().SetExpanded(sort_model_->NodeAt(index), expanded);
    if (collection_.Remembered()) {
        save_tree_timer_.start();
    }
}

void TMainForm::BitBtn1Click() {
    RunAction([this] { play_->PlayShown(); });
}

void TMainForm::PauseClick() {
    RunAction([this] { play_->Pause(); });
}

void TMainForm::StopClick() {
    RunAction([this] { play_->Stop(); });
}

void TMainForm::RadioButton1Click() {
    if (ui_->RadioButton1->isChecked()) {
        play_->SetPlaysOnSelection(false);
    }
}

void TMainForm::RadioButton2Click() {
    if (ui_->RadioButton2->isChecked()) {
        play_->SetPlaysOnSelection(true);
    }
}

void TMainForm::NextTrackClick() {
    RunAction([this] { play_->PlayNext(); });
}

void TMainForm::PreviousTrackClick() {
    RunAction([this] { play_->PlayPrevious(); });
}

void TMainForm::PauseKey() {
    RunAction([this] { play_->PauseKey(); });
}

void TMainForm::StopKey() {
    RunAction([this] { play_->StopKey(); });
}

void TMainForm::PlayPauseKey() {
    RunAction([this] { play_->PlayPause(); });
}

void TMainForm::PlaySelectedKey(const QModelIndex& index) {
    if (!order_->PlaceAt(index) && !queue_->PlaceAt(index)) {
        return;  // Enter on a group opens or folds it, as the view does
    }
    RunAction([this] { play_->PlaySelected(); });
}

void TMainForm::VolumeUpKey() {
    QSlider* slider = ui_->VolumeSlider;
    slider->setValue(slider->value() + slider->singleStep());
}

void TMainForm::VolumeDownKey() {
    QSlider* slider = ui_->VolumeSlider;
    slider->setValue(slider->value() - slider->singleStep());
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    FitToScreen(*this);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) {
        emit Closed();
    }
}

void TMainForm::ModeChanged(TMediaPlayer::TMPModes mode) {
    if (!player_.Opening()) {
        panel_->OpenEnded();
    }
    play_->ModeChanged();
    position_->FollowMode(mode);
}

void TMainForm::ModeOnceOpenChanged() {
    play_->ModeChanged();
}

void TMainForm::OpenStarted() {
    panel_->OpenStarted(player_.GetFileName());
}

void TMainForm::OpenFailed(const std::string& message) {
    panel_->OpenEnded();
    // From the event loop, not inside the report: the failure may raise the error box.
    QMetaObject::invokeMethod(
        this, [this, message] { RunAction([&] { play_->OpenFailed(message); }); },
        Qt::QueuedConnection);
}

void TMainForm::TrackEnded() {
    // From the event loop, not inside the report: playing on opens another file.
    QMetaObject::invokeMethod(
        this, [this] { RunAction([this] { play_->AfterTrackEnded(); }); }, Qt::QueuedConnection);
}

void TMainForm::TrackChanged(const std::string& path) {
    // The panel moves to the new track first; the position starts again.
    play_->TrackChanged(path);
    position_->Update();
}

void TMainForm::PlaybackFailed(const std::string& message) {
    // The player's own words name no file; the file's name, not its whole path, keeps the line
    // short whatever the folders above it.
    const std::string& path = player_.GetFileName();
    const QString name =
        QFile::decodeName(QByteArray::fromStdString(path.substr(path.rfind('/') + 1)));
    ui_->PlayStatus->setText(
        tr("Не удаётся проиграть файл \"%1\". %2").arg(name, QString::fromStdString(message)));
}

void TMainForm::Seeked(std::int64_t) {
    position_->Update();
}

void TMainForm::DurationChanged(std::int64_t duration_ms) {
    position_->Update();
    if (panel_->Track().HasPath(player_.GetFileName())) {
        panel_->TakePlayerLength(duration_ms);
    }
}

void TMainForm::VolumeChanged(int percent) {
    ui_->VolumeSlider->setValue(percent);
}

void TMainForm::Raise() {
    if (isMinimized()) {
        showNormal();
    }
    ShowWindow(this);
}

}  // namespace mp3skelno
