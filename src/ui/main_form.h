#pragma once

#include <QMainWindow>
#include <QModelIndex>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "collection/collection.h"
#include "metadata/mp3_tag.h"
#include "playback/media_player.h"

namespace Ui {
class TMainForm;
}

namespace mp3skelno {

class TAboutBox;
class TCollectionTreeModel;

// The main window: the collection tree TV1, the track information panel and the playback
// controls over the invisible MediaPlayer1. main hands in the collection, which the window shows
// and clears, and the add-music dialog and the About box, which it only shows.
class TMainForm : public QMainWindow {
    Q_OBJECT

  public:
    // Asks for one existing MP3 file; nothing when the user cancels.
    using OpenFileDialog = std::function<std::optional<QString>(QWidget* parent)>;
    // Asks the user to confirm `question`; true for yes.
    using Confirm = std::function<bool(QWidget* parent, const QString& question)>;

    // `audio_sink` is the player's sink description; empty picks GStreamer's automatic sink.
    explicit TMainForm(TCollection& collection, std::string audio_sink = {},
                       QWidget* parent = nullptr);
    ~TMainForm() override;

    TCollection& Collection() { return collection_; }
    TCollectionTree& Tree() { return collection_.Tree(); }
    const TMediaPlayer& MediaPlayer1() const { return player_; }
    // The exact path of the shown track, as the file system's bytes: what playback opens. The
    // FileName label only shows it, and cannot give back names that are not valid UTF-8.
    const std::string& ShownFileName() const { return shown_file_name_; }

    void SetAddFileForm(QWidget* form) { add_file_form_ = form; }
    void SetAboutBox(TAboutBox* box) { about_box_ = box; }
    void SetOpenDialog(OpenFileDialog dialog) { open_dialog_ = std::move(dialog); }
    void SetConfirm(Confirm confirm) { confirm_ = std::move(confirm); }

    // The play mode: true when a track plays as soon as it is selected ("При выделении").
    bool PlaysOnSelection() const;
    void SetPlaysOnSelection(bool on_selection);

    // Fills the panel from `track` in the fixed order: the five texts, the path, the length.
    // Throws EFOpenError when the length cannot be read; the labels set before stay set.
    void ShowTrack(const TTrackRecord& track);

  signals:
    // The window was closed (menu, F4 or its own close button): the program ends.
    void Closed();
    // "Обновить коллекцию" (F5): the add-music dialog refreshes, counting as it goes.
    void RefreshRequested();
    // The collection was emptied by "Очистить коллекцию".
    void CollectionCleared();

  public slots:
    // Each handler reports its errors through the application's error box and returns.
    void TV1Change(const QModelIndex& current);
    void N2Click();
    void N3Click();
    void N4Click();
    void N5Click();
    void N6Click();
    void N7Click();
    void BitBtn1Click();
    void PauseClick();
    void StopClick();
    void RadioButton1Click();
    void RadioButton2Click();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void PlayShownTrack();
    void ExpandStoredNodes(const TTreeNode& node);
    void NodeExpanded(const QModelIndex& index, bool expanded);

    std::unique_ptr<Ui::TMainForm> ui_;
    TCollection& collection_;
    std::unique_ptr<TCollectionTreeModel> model_;
    TMediaPlayer player_;
    QTimer poll_timer_;  // after the player: stops before the player goes
    std::string shown_file_name_;
    QWidget* add_file_form_ = nullptr;
    TAboutBox* about_box_ = nullptr;
    OpenFileDialog open_dialog_;
    Confirm confirm_;
    QTimer save_tree_timer_;     // the open nodes are stored a moment after the user stops
    bool rows_leaving_ = false;  // the tree is taking rows away: the current row is not chosen
};

}  // namespace mp3skelno
