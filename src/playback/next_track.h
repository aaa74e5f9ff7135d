#pragma once

#include <condition_variable>
#include <mutex>
#include <string>

namespace mp3skelno {

// The file TMediaPlayer goes on to when the open one runs out: set on the owner's thread, handed
// to GStreamer from the streaming thread that asks for it (playbin's about-to-finish), and
// claimed back on the owner's thread once the new stream has started.
//
// It also keeps the pipeline from being taken down in the middle of a hand-over. Right after
// about-to-finish returns, playbin sets up the next stream on that same streaming thread,
// changing the state of its own elements while the thread holds its pad's stream lock; a switch
// to NULL running meanwhile holds those elements' state locks and waits for the stream lock,
// and neither ever lets go. So whoever takes the pipeline down waits for a hand-over under way
// to end first, and one beginning meanwhile hands over nothing.
class TNextTrack {
  public:
    // The owner's thread; an empty path: nothing follows.
    void Set(std::string path);
    // The streaming thread, in about-to-finish: the URI to go on to, empty when nothing follows,
    // the file is no longer a regular file, or the pipeline is being taken down. A path handed
    // over is gone from here, so that the track after it is never the same one by mistake. A
    // hand-over is under way on this thread from here until HandOverDone.
    std::string HandOver();
    // The streaming thread, once playbin has set up what follows the hand-over begun on it; on a
    // thread that began none, nothing.
    void HandOverDone();
    // The owner's thread, once the new stream plays: the path handed over, if any, and forgotten.
    std::string TakeHandedOver();

    // Around every switch of the pipeline to NULL, on any thread but a streaming one.
    void BeginTeardown();
    void EndTeardown();

  private:
    std::mutex mutex_;
    std::condition_variable done_;
    std::string path_;         // guarded by mutex_
    std::string handed_over_;  // the same
    int handing_over_ = 0;     // the same: hand-overs begun and not done
    int teardowns_ = 0;        // the same
};

// A switch of the pipeline to NULL, as long as the object lives.
class TTeardown {
  public:
    explicit TTeardown(TNextTrack& next) : next_(next) { next_.BeginTeardown(); }
    ~TTeardown() { next_.EndTeardown(); }
    TTeardown(const TTeardown&) = delete;
    TTeardown& operator=(const TTeardown&) = delete;

  private:
    TNextTrack& next_;
};

}  // namespace mp3skelno
