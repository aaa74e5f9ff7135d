#pragma once

#include "play/play_control.h"

namespace Ui {
class TMainForm;
}

namespace mp3skelno {

class TCollectionTreeModel;

// The main window's playback controls as the play control's state has them: which buttons have
// something to do, the play symbol on the playing file's rows of the tree, and "Сейчас играет".
class TPlaybackButtons : private TNowPlayingObserver {
  public:
    // `ui`, `model` and `control` outlive the buttons.
    TPlaybackButtons(Ui::TMainForm& ui, TCollectionTreeModel& model, TPlayControl& control);
    ~TPlaybackButtons();
    TPlaybackButtons(const TPlaybackButtons&) = delete;
    TPlaybackButtons& operator=(const TPlaybackButtons&) = delete;

  private:
    void NowPlayingChanged() override;
    void UpdateButtons();

    Ui::TMainForm& ui_;
    TCollectionTreeModel& model_;
    TPlayControl& control_;
};

}  // namespace mp3skelno
