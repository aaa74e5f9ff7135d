#include "playback/next_track.h"

#include <gst/gst.h>
#include <sys/stat.h>

#include <chrono>
#include <utility>

namespace mp3skelno {
namespace {

// Setting up the next stream takes milliseconds; the bound only keeps a teardown from waiting for
// good should the end of a hand-over never be heard of.
constexpr std::chrono::seconds kHandOverWait{2};

// The hand-over begun on this streaming thread, whose end is still to come.
thread_local const TNextTrack* handing_over_here = nullptr;

}  // namespace

void TNextTrack::Set(std::string path) {
    const std::lock_guard lock(mutex_);
    path_ = std::move(path);
}

std::string TNextTrack::HandOver() {
    std::string path;
    {
        const std::lock_guard lock(mutex_);
        if (handing_over_here != this) {
            handing_over_here = this;
            ++handing_over_;
        }
        if (teardowns_ > 0) {
            return {};
        }
        path = std::exchange(path_, {});
    }
    // A file gone, or one that would block the stream (a FIFO), ends the playing at the end of
    // this one instead, as if nothing followed: the owner then reports it as it reports a play.
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return {};
    }
    gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
    if (uri == nullptr) {
        return {};
    }
    std::string result(uri);
    g_free(uri);
    const std::lock_guard lock(mutex_);
    handed_over_ = std::move(path);
    return result;
}

void TNextTrack::HandOverDone() {
    if (handing_over_here != this) {
        return;
    }
    handing_over_here = nullptr;
    {
        const std::lock_guard lock(mutex_);
        --handing_over_;
    }
    done_.notify_all();
}

std::string TNextTrack::TakeHandedOver() {
    const std::lock_guard lock(mutex_);
    return std::exchange(handed_over_, {});
}

void TNextTrack::BeginTeardown() {
    std::unique_lock lock(mutex_);
    ++teardowns_;
    done_.wait_for(lock, kHandOverWait, [this] { return handing_over_ == 0; });
}

void TNextTrack::EndTeardown() {
    const std::lock_guard lock(mutex_);
    --teardowns_;
}

}  // namespace mp3skelno
