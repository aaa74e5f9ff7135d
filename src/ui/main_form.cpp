#include "ui/main_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

#include "metadata/audio_info.h"
#include "metadata/track_record.h"
#include "ui/about_box.h"
#include "ui/application.h"
#include "ui/collection_tree_model.h"
#include "ui_main_form.h"

namespace mp3skelno {
namespace {

constexpr int kPollIntervalMs = 200;    // how soon a bus error or the end of a track is noticed
constexpr int kSaveTreeDelayMs = 1000;  // folding nodes open and shut is stored once, after

bool AskYesNo(QWidget* parent, const QString& question) {
    QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), question,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    if (auto* app = qobject_cast<TApplication*>(QCoreApplication::instance())) {
        box.setWindowTitle(app->Title());
    }
    return box.exec() == QMessageBox::Yes;
}

std::optional<QString> RunOpenDialog1(QWidget* parent) {
    // getOpenFileName accepts existing files only.
    const QString path =
        QFileDialog::getOpenFileName(parent, QString(), QString(), QStringLiteral("MP3 (*.mp3)"));
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path;
}

void ShowWindow(QWidget* window) {
    if (window == nullptr) {
        return;
    }
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace

TMainForm::TMainForm(TCollection& collection, std::string audio_sink, QWidget* parent)
    : QMainWindow(parent),
      ui_(std::make_unique<Ui::TMainForm>()),
      collection_(collection),
      model_(std::make_unique<TCollectionTreeModel>(collection.Tree())),
      player_(std::move(audio_sink)),
      open_dialog_(RunOpenDialog1),
      confirm_(AskYesNo) {
    ui_->setupUi(this);
    // The menu bar keeps the desktop's colours rather than the window's aqua.
    QPalette menu_palette = ui_->MainMenu1->palette();
    menu_palette.setBrush(QPalette::Window, QApplication::palette().window());
    ui_->MainMenu1->setPalette(menu_palette);
    ui_->TV1->setModel(model_.get());

    connect(ui_->TV1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TMainForm::TV1Change);
    connect(ui_->N2, &QAction::triggered, this, &TMainForm::N2Click);
    connect(ui_->N3, &QAction::triggered, this, &TMainForm::N3Click);
    connect(ui_->N4, &QAction::triggered, this, &TMainForm::N4Click);
    connect(ui_->N5, &QAction::triggered, this, &TMainForm::N5Click);
    connect(ui_->N6, &QAction::triggered, this, &TMainForm::N6Click);
    connect(ui_->N7, &QAction::triggered, this, &TMainForm::N7Click);
    connect(model_.get(), &TCollectionTreeModel::RowsLeaving, this,
            [this] { rows_leaving_ = true; });
    connect(model_.get(), &TCollectionTreeModel::RowsLeft, this, [this] { rows_leaving_ = false; });
    connect(ui_->TV1, &QTreeView::expanded, this,
            [this](const QModelIndex& index) { NodeExpanded(index, true); });
    connect(ui_->TV1, &QTreeView::collapsed, this,
            [this](const QModelIndex& index) { NodeExpanded(index, false); });
    save_tree_timer_.setSingleShot(true);
    save_tree_timer_.setInterval(kSaveTreeDelayMs);
    connect(&save_tree_timer_, &QTimer::timeout, this,
            [this] { RunAction([this] { collection_.SaveTree(); }); });
    ExpandStoredNodes(collection_.Tree().Top());
    connect(ui_->BitBtn1, &QPushButton::clicked, this, &TMainForm::BitBtn1Click);
    connect(ui_->Pause, &QPushButton::clicked, this, &TMainForm::PauseClick);
    connect(ui_->Stop, &QPushButton::clicked, this, &TMainForm::StopClick);
    connect(ui_->RadioButton1, &QRadioButton::toggled, this, &TMainForm::RadioButton1Click);
    connect(ui_->RadioButton2, &QRadioButton::toggled, this, &TMainForm::RadioButton2Click);

    connect(&poll_timer_, &QTimer::timeout, this,
            [this] { RunAction([this] { player_.PollMessages(); }); });
    poll_timer_.start(kPollIntervalMs);
}

TMainForm::~TMainForm() {
    if (save_tree_timer_.isActive()) {
        RunAction([this] { collection_.SaveTree(); });
    }
    // The view lets go of the model before the model and the tree go.
    ui_->TV1->setModel(nullptr);
}

void TMainForm::ShowTrack(const TTrackRecord& track) {
    ui_->Title->setText(QString::fromStdString(track.Title));
    ui_->Artist->setText(QString::fromStdString(track.Artist));
    ui_->Album->setText(QString::fromStdString(track.Album));
    ui_->Year->setText(QString::fromStdString(track.Year));
    ui_->Comment->setText(QString::fromStdString(track.Comment));
    ui_->FileName->setText(QFile::decodeName(QByteArray::fromStdString(track.FileName())));
    shown_file_name_ = track.FileName();
    ui_->Track->setText(QString::fromStdString(TrackLengthText(track.FileName())));
}

void TMainForm::TV1Change(const QModelIndex& current) {
    RunAction([&] {
        if (!current.isValid() || rows_leaving_) {
            return;  // a node that went away leaves the panel as it was
        }
        const TTreeNode& node = model_->NodeAt(current);
        if (!node.Data) {
            return;  // a fixed or group node: the panel keeps the last track
        }
        const TTrackRecord track = *node.Data;
        ShowTrack(track);
        if (!ui_->BitBtn1->isEnabled()) {  // play on selection
            PlayShownTrack();
        }
    });
}

void TMainForm::N2Click() {
    RunAction([&] {
        const std::optional<QString> chosen = open_dialog_ ? open_dialog_(this) : std::nullopt;
        if (!chosen || chosen->isEmpty()) {
            return;
        }
        const std::string path = QFile::encodeName(*chosen).toStdString();
        TTrackRecord track;  // fresh for every open
        if (!ReadTrackRecord(track, path)) {
            // The file went away after it was chosen: show its name, and let the length step
            // report why it cannot be read instead of showing an empty track as if all was well.
            track.Tag.FileName = path;
        }
        ShowTrack(track);
    });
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
    emit RefreshRequested();
}

void TMainForm::N7Click() {
    RunAction([this] {
        if (confirm_ &&
            !confirm_(this, QStringLiteral("Удалить из коллекции все файлы и папки?"))) {
            return;
        }
        save_tree_timer_.stop();
        collection_.Clear();
        ui_->TV1->collapseAll();
        emit CollectionCleared();
    });
}

bool TMainForm::PlaysOnSelection() const {
    return ui_->RadioButton2->isChecked();
}

void TMainForm::SetPlaysOnSelection(bool on_selection) {
    (on_selection ? ui_->RadioButton2 : ui_->RadioButton1)->setChecked(true);
}

void TMainForm::ExpandStoredNodes(const TTreeNode& node) {
    for (const auto& child : node.Children()) {
        if (child->Expanded()) {
            ui_->TV1->expand(model_->IndexOf(*child));
            ExpandStoredNodes(*child);
        }
    }
}

void TMainForm::NodeExpanded(const QModelIndex& index, bool expanded) {
    if (!index.isValid()) {
        return;
    }
    collection_.Tree().SetExpanded(model_->NodeAt(index), expanded);
    if (collection_.Remembered()) {
        save_tree_timer_.start();
    }
}

void TMainForm::BitBtn1Click() {
    RunAction([this] { PlayShownTrack(); });
}

void TMainForm::PauseClick() {
    RunAction([this] { player_.Pause(); });
}

void TMainForm::StopClick() {
    RunAction([this] { player_.Stop(); });
}

void TMainForm::RadioButton1Click() {
    if (ui_->RadioButton1->isChecked()) {
        ui_->BitBtn1->setEnabled(true);
        ui_->Stop->setEnabled(true);
        ui_->Pause->setEnabled(true);
    }
}

void TMainForm::RadioButton2Click() {
    if (ui_->RadioButton2->isChecked()) {
        ui_->BitBtn1->setEnabled(false);
        ui_->Stop->setEnabled(false);
        ui_->Pause->setEnabled(false);
    }
}

void TMainForm::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) {
        emit Closed();
    }
}

void TMainForm::PlayShownTrack() {
    player_.SetFileName(shown_file_name_);
    player_.Open();
    player_.Play();
}

}  // namespace mp3skelno
