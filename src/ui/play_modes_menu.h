#pragma once

#include <QObject>

#include "play/play_control.h"

class QAction;
class QMenu;

namespace mp3skelno {

// "Перемешать" (Выкл, Треки, Альбомы), "Повтор" (Выкл, Трек, Группа) and "Остановить после
// текущего" in a menu: they set the play control's modes, and their checks follow the modes as
// the control announces them, also when the desktop's media controls changed them or stop after
// reset itself once it fired.
class TPlayModesMenu : public QObject, private TNowPlayingObserver {
    Q_OBJECT

  public:
    // Adds the items to `menu`; `control` and `menu` outlive this.
    TPlayModesMenu(QMenu& menu, TPlayControl& control);
    ~TPlayModesMenu() override;
    TPlayModesMenu(const TPlayModesMenu&) = delete;
    TPlayModesMenu& operator=(const TPlayModesMenu&) = delete;

  private:
    void NowPlayingChanged() override;
    void Follow();

    TPlayControl& control_;
    QAction* shuffle_[3] = {};  // by TShuffle
    QAction* repeat_[3] = {};   // by TRepeat
    QAction* stop_after_ = nullptr;
};

}  // namespace mp3skelno
