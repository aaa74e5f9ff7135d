#pragma once

#include <QObject>

#include "playback/media_player.h"

class QAction;

namespace mp3skelno {

// "Выравнивание громкости": the three checkable choices "Выкл", "По трекам" and "По альбомам",
// one of them checked, and the player's loudness mode they stand for.
class TLoudnessChoice : public QObject {
  public:
    // The actions and the player outlive the choice.
    TLoudnessChoice(QAction& off, QAction& track, QAction& album, TMediaPlayer& player,
                    QObject* parent);

    TLoudnessMode Mode() const { return player_.GetLoudnessMode(); }
    // Checks the choice of `mode` and hands it to the player.
    void Set(TLoudnessMode mode);
    // The user chose `chosen`.
    void Choose(const QAction* chosen);

  private:
    QAction* const actions_[3];  // in the order the modes stand in the menu
    TMediaPlayer& player_;
};

}  // namespace mp3skelno
