#pragma once

namespace mp3skelno {

// What the desktop's media controls may ask of the program as a whole, beside playback: to bring
// its window up and to end. main gives the MPRIS service one over the main window, whose closing
// ends the program as from its menu.
class TApplicationControl {
  public:
    virtual void Raise() = 0;
    virtual void Quit() = 0;

  protected:
    ~TApplicationControl() = default;
};

}  // namespace mp3skelno
