#pragma once

#include <cstdint>
#include <string>

namespace mp3skelno {

enum class TPlayMode { NotOpen, Stopped, Playing, Paused };

// What the play logic asks of a player: one file open at a time, and the file it goes on to
// without a gap. The player's reports reach the logic through its owner (TPlayControl's
// ModeChanged, TrackChanged, AfterTrackEnded and OpenFailed). The commands throw an exception
// carrying the user's message when they fail.
class TPlayer {
  public:
    virtual TPlayMode GetMode() const = 0;
    // The path to open next, as the file system's bytes; after the player went on to the next
    // file by itself, that one.
    virtual void SetFileName(std::string path) = 0;
    virtual const std::string& GetFileName() const = 0;
    // The file to go on to when the open one ends; empty: nothing follows. Spent once gone on to.
    virtual void SetNextFileName(std::string path) = 0;
    // Opens the named file, stopped at its start. The open may end later, off the caller's thread:
    // meanwhile the mode stays NotOpen and Opening says so, the other commands say what is to
    // happen once it is open, and a failure reaches the logic as its owner's report
    // (TPlayControl::OpenFailed). A name that cannot be opened at all may throw at once.
    virtual void Open() = 0;
    virtual bool Opening() const { return false; }
    // The mode the player is heading for: while opening, the one it takes once open, as the
    // commands given meanwhile said (unless the open fails); GetMode otherwise. What a command
    // does depends on it, so that one given while a slow file opens acts as it would once open.
    virtual TPlayMode ModeOnceOpen() const { return GetMode(); }
    virtual void Play() = 0;
    // Pauses when playing, resumes when paused.
    virtual void Pause() = 0;
    // Stops where it stands; the file stays open.
    virtual void Stop() = 0;
    // Stopped becomes paused where it stands.
    virtual void Hold() = 0;
    virtual void Seek(std::int64_t ms) = 0;

  protected:
    ~TPlayer() = default;
};

}  // namespace mp3skelno
