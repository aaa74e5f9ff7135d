#pragma once

#include <QObject>
#include <QTimer>

#include "playback/media_player.h"

class QLabel;
class QSlider;

namespace mp3skelno {

// A click on `slider`'s groove jumps there, as in every player, instead of paging.
void JumpOnClick(QSlider& slider);

// Where the player is in the track, on the main window's position slider and its label "m:ss /
// m:ss": it moves on while playing, and moving the slider seeks.
class TPositionDisplay : public QObject {
  public:
    // The widgets and the player outlive the display.
    TPositionDisplay(QSlider& slider, QLabel& text, TMediaPlayer& player, QObject* parent);

    // Shows where the player is now.
    void Update();
    // Moves on while the player plays.
    void FollowMode(TMediaPlayer::TMPModes mode);

  private:
    void SeekFromSlider(int action);

    QSlider& slider_;
    QLabel& text_;
    TMediaPlayer& player_;
    QTimer timer_;
};

}  // namespace mp3skelno
