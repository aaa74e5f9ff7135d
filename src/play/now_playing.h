#pragma once

#include <string>

#include "play/play_modes.h"

namespace mp3skelno {

// The track a listener outside the window is shown: the one that is open, or else the one the
// window shows and would play next.
struct TTrackInfo {
    std::string path;   // as the file system's bytes; empty when there is no track
    std::string title;  // the display texts, UTF-8
    std::string artist;
    std::string album;

    bool operator==(const TTrackInfo&) const = default;
};

class TNowPlayingObserver {
  public:
    // The current track, or where Next and Previous lead, may have changed.
    virtual void NowPlayingChanged() = 0;

  protected:
    ~TNowPlayingObserver() = default;
};

// What the program offers to remote controls (the desktop's media keys and panels): the current
// track, and the requests that go through the main window's selection. The requests throw an
// exception carrying the user's message when they fail.
class TNowPlaying {
  public:
    virtual TTrackInfo CurrentTrack() const = 0;
    virtual bool CanGoNext() const = 0;
    virtual bool CanGoPrevious() const = 0;

    // Resumes a paused or stopped track; with nothing open, opens the shown track and plays it.
    virtual void PlayCurrent() = 0;
    // The neighbouring track node of the same group is selected and shown; it plays when a track
    // was playing, and a paused or stopped player stays so, on the new track.
    virtual void Next() = 0;
    virtual void Previous() = 0;
    // Shows the file (its track node when the collection holds it, else as the menu's open
    // command does), then plays it.
    virtual void OpenAndPlay(const std::string& path) = 0;

    // The modes playing on goes by, as the window's menu sets them; a change from outside is
    // announced to every observer, the window included, as any other change.
    virtual TPlayModes Modes() const = 0;
    virtual void SetShuffle(TShuffle shuffle) = 0;
    virtual void SetRepeat(TRepeat repeat) = 0;

    virtual void AddObserver(TNowPlayingObserver* observer) = 0;
    virtual void RemoveObserver(TNowPlayingObserver* observer) = 0;

  protected:
    ~TNowPlaying() = default;
};

}  // namespace mp3skelno
