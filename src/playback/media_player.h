#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace mp3skelno {

// An error of the media system, carrying its own message (in the user's language).
class EMCIDeviceError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The window's invisible media player: one file open at a time, played through GStreamer's
// playbin. No GStreamer type shows through this header.
class TMediaPlayer {
  public:
    enum class TMPModes { NotOpen, Stopped, Playing, Paused };

    // `audio_sink` is a gst-launch description of the sink ("fakesink sync=true" in tests);
    // empty chooses GStreamer's automatic sink.
    explicit TMediaPlayer(std::string audio_sink = {});
    ~TMediaPlayer();
    TMediaPlayer(const TMediaPlayer&) = delete;
    TMediaPlayer& operator=(const TMediaPlayer&) = delete;

    // The path to open next, as the file system's bytes.
    void SetFileName(std::string path);
    const std::string& GetFileName() const;

    // Closes what was open, opens the named file and waits until it is ready to play; throws
    // EMCIDeviceError with the media system's message, leaving nothing open, when that fails.
    void Open();
    // From the current position, rewinding first when at the end; returns at once.
    void Play();
    // Pauses when playing, resumes when paused, nothing otherwise.
    void Pause();
    // Stops; the file stays open and the position stays where it was.
    void Stop();
    void Close();
    // Play, Pause and Stop throw EMCIDeviceError("No MCI device open") when nothing is open.

    TMPModes GetMode() const;
    std::int64_t GetPositionMs() const;

    // Handles what the media system reported meanwhile: an error stops playback quietly (mode
    // Stopped, the file still open, the message kept in LastError; Play tries again from the
    // start), the end of the stream stops at the end. Never throws. Nothing else reads these
    // reports, so the owner calls it from a timer; Play, Pause and Stop call it first.
    void PollMessages();
    // The last error reported while playing; a new Open clears it.
    const std::string& LastError() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace mp3skelno
