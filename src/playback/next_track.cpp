#include "playback/next_track.h"

#include <gst/gst.h>
#include <sys/stat.h>

#include <utility>

namespace mp3skelno {

void TNextTrack::Set(std::string path) {
    const std::lock_guard lock(mutex_);
    path_ = std::move(path);
}

std::string TNextTrack::HandOver() {
    std::string path;
    {
        const std::lock_guard lock(mutex_);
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

std::string TNextTrack::TakeHandedOver() {
    const std::lock_guard lock(mutex_);
    return std::exchange(handed_over_, {});
}

}  // namespace mp3skelno
