#pragma once

#include <mutex>
#include <string>

namespace mp3skelno {

// The file TMediaPlayer goes on to when the open one runs out: set on the owner's thread, handed
// to GStreamer from the streaming thread that asks for it (playbin's about-to-finish), and
// claimed back on the owner's thread once the new stream has started.
class TNextTrack {
  public:
    // The owner's thread; an empty path: nothing follows.
    void Set(std::string path);
    // The streaming thread: the URI to go on to, empty when nothing follows or the file is no
    // longer a regular file. A path handed over is gone from here, so that the track after it
    // is never the same one by mistake.
    std::string HandOver();
    // The owner's thread, once the new stream plays: the path handed over, if any, and forgotten.
    std::string TakeHandedOver();

  private:
    std::mutex mutex_;
    std::string path_;         // guarded by mutex_
    std::string handed_over_;  // the same
};

}  // namespace mp3skelno
