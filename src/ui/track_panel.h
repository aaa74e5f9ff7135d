#pragma once

#include <QObject>
#include <cstdint>

#include "library/model/track_entry.h"
#include "ui/accessible_names.h"

namespace Ui {
class TMainForm;
}

namespace mp3skelno {

class TCoverLoader;

// The main window's track information panel: the five texts, the path, the length and the
// album's cover of the track shown, and what a screen reader reads of them.
class TTrackPanel : public QObject {
  public:
    // `ui` is the window's, and outlives the panel.
    TTrackPanel(Ui::TMainForm& ui, QObject* parent);

    // Fills the panel from `track` in the fixed order: the five texts, the path, the length.
    // Throws EFOpenError when the length cannot be read; the labels set before stay set. A track
    // out of reach is not opened: the length says it is out of reach.
    void Show(const TTrackEntry& track);
    // The track shown; no track before the first.
    const TTrackEntry& Track() const { return track_; }
    // The shown track went out of reach or came back: the length label follows.
    void FollowState();
    // The player's length of the shown track, once it has one.
    void TakePlayerLength(std::int64_t duration_ms);

  private:
    Ui::TMainForm& ui_;
    TCoverLoader* covers_ = nullptr;  // a QObject child
    TTrackEntry track_;               // shares its state with the collection's entry
    bool out_of_reach_ = false;       // what the length label says of it
    std::int32_t length_ms_ = 0;      // what the length label says, in milliseconds
    TPanelValues values_;
};

}  // namespace mp3skelno
