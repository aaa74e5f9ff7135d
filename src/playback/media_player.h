#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "play/player.h"
#include "playback/loudness_mode.h"

namespace mp3skelno {

// An error of the media system, carrying its own message (in the user's language).
class EMCIDeviceError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class TMediaPlayerObserver;

// The window's invisible media player: one file open at a time, played through GStreamer's
// playbin. No GStreamer type shows through this header. It reports what happens to its
// observers (the window, the desktop's media controls) instead of being asked.
class TMediaPlayer final : public TPlayer {
  public:
    using TMPModes = TPlayMode;
    static constexpr int kMaxVolume = 100;

    // `audio_sink` is a gst-launch description of the sink ("fakesink sync=true" in tests);
    // empty chooses GStreamer's automatic sink.
    explicit TMediaPlayer(std::string audio_sink = {});
    ~TMediaPlayer();
    TMediaPlayer(const TMediaPlayer&) = delete;
    TMediaPlayer& operator=(const TMediaPlayer&) = delete;

    // The path to open next, as the file system's bytes. After the player went on to the next
    // file by itself (TrackChanged), it names that one.
    void SetFileName(std::string path) override;
    const std::string& GetFileName() const override;
    // The file to go on to, without a gap and without stopping, when the open one runs to its
    // end; empty: nothing follows, and the player stops at the end. Once gone on to, it is
    // spent: the owner names the file after it anew. Set it before the end nears (GStreamer asks
    // for it a little ahead, from a thread of its own); a file gone by then is not played.
    void SetNextFileName(std::string path) override;

    // Closes what was open and opens the named file on a thread of the player's own, returning
    // at once: the file, or the share it lies on, may take long to answer. Once it is ready to
    // play, the mode turns Stopped (ModeChanged), then follows what Play, Pause, Stop, Hold and
    // Seek asked meanwhile; when it fails, OpenFailed carries the media system's message and
    // nothing is open. A name that cannot be a file throws EMCIDeviceError here. A later Open or
    // Close drops an open still under way.
    void Open() override;
    // As Open, waiting on this thread until it ends; throws EMCIDeviceError with the media
    // system's message, leaving nothing open, when it fails. For callers without an event loop.
    void OpenAndWait();
    // An open is under way: the mode is still NotOpen.
    bool Opening() const override;
    TMPModes ModeOnceOpen() const override;
    // From the current position, rewinding first when at the end; returns at once. While
    // opening: plays once open.
    void Play() override;
    // Pauses when playing, resumes when paused, nothing otherwise. While opening: the play asked
    // for waits paused, or goes on.
    void Pause() override;
    // Stops; the file stays open and the position stays where it was. While opening: the file
    // stays stopped once open.
    void Stop() override;
    // Stopped becomes Paused where it stands, playing nothing: a track stepped to while paused
    // waits paused. Nothing in any other mode.
    void Hold() override;
    void Close();
    // Play, Pause and Stop throw EMCIDeviceError("No MCI device open") when nothing is open or
    // being opened.

    // Runs at the start of every open, on the opener's thread, with the path; for tests, which
    // make an open slow as a share that stopped answering does.
    using TOpenStep = std::function<void(const std::string& path)>;
    void SetOpenStep(TOpenStep step);

    TMPModes GetMode() const override;
    std::int64_t GetPositionMs() const;
    // The length as GStreamer knows it; 0 with nothing open or while it is not known yet.
    std::int64_t GetDurationMs() const;
    // Jumps to `ms` (clamped to the track), keeping the mode; nothing when nothing is open. While
    // opening: the file starts there once open.
    void Seek(std::int64_t ms) override;
    // 0-100 %, kept across opens; values outside are clamped.
    void SetVolume(int percent);
    int GetVolume() const;
    // Loudness evened out by the files' ReplayGain values, under the volume; Off unless set, kept
    // across opens, and taking effect at once, in the middle of a track too.
    void SetLoudnessMode(TLoudnessMode mode);
    TLoudnessMode GetLoudnessMode() const;

    // Handles what the media system reported meanwhile: an error stops playback quietly (mode
    // Stopped, the file still open, the message kept in LastError; Play tries again from the
    // start), the end of the stream stops at the end. Never throws. The owner calls it when
    // MessageDescriptor turns readable; Play, Pause and Stop call it first.
    void PollMessages();
    // A descriptor that is readable while reports wait; only to be watched (poll, a socket
    // notifier), never read.
    int MessageDescriptor() const;
    // The last error reported while playing; a new Open clears it.
    const std::string& LastError() const;

    // Observers are told after the player changed; they must not throw, and they must not call
    // back into Open, Play, Pause, Stop or Close from inside a report (defer that instead).
    void AddObserver(TMediaPlayerObserver* observer);
    void RemoveObserver(TMediaPlayerObserver* observer);

  private:
    void WaitForOpen();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// What a TMediaPlayer reports. Every function has an empty default, so an observer names only
// what it follows.
class TMediaPlayerObserver {
  public:
    // The mode changed (also NotOpen -> Stopped as an open ends, and a new file may be open then).
    virtual void ModeChanged(TMediaPlayer::TMPModes /*mode*/) {}
    // Open began opening GetFileName(); its end is ModeChanged(Stopped), or OpenFailed.
    virtual void OpenStarted() {}
    // While opening, a command changed the mode the file takes once open (ModeOnceOpen).
    virtual void ModeOnceOpenChanged() {}
    // The open failed, for `message`; nothing is open.
    virtual void OpenFailed(const std::string& /*message*/) {}
    // The track ran to its end; ModeChanged(Stopped) came before.
    virtual void TrackEnded() {}
    // The track ran to its end and the next file (SetNextFileName) plays on from there, in the
    // same mode: GetFileName and GetDurationMs name the new one, and the position starts again.
    virtual void TrackChanged(const std::string& /*path*/) {}
    // An error stopped playback; ModeChanged(Stopped) came before.
    virtual void PlaybackFailed(const std::string& /*message*/) {}
    // The position jumped (a seek, or the rewind of Play after the end).
    virtual void Seeked(std::int64_t /*position_ms*/) {}
    virtual void DurationChanged(std::int64_t /*duration_ms*/) {}
    virtual void VolumeChanged(int /*percent*/) {}

  protected:
    ~TMediaPlayerObserver() = default;
};

}  // namespace mp3skelno
