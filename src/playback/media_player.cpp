#include "playback/media_player.h"

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

namespace mp3skelno {
namespace {

// Preroll of a local MP3 takes milliseconds; the bound only keeps a stuck source (a slow network
// share) from freezing the window for good.
constexpr GstClockTime kOpenTimeout = 10 * GST_SECOND;
// An element can post its error after the state change already reported the failure.
constexpr GstClockTime kErrorMessageWait = 1 * GST_SECOND;

// playbin's GstPlayFlags; the enum lives in a plugin, not in a public header.
constexpr guint kPlayFlagVideo = 1u << 0;
constexpr guint kPlayFlagText = 1u << 2;
constexpr guint kPlayFlagSoftVolume = 1u << 4;

const char kNoDeviceOpen[] = "No MCI device open";

struct GErrorDeleter {
    void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct GCharDeleter {
    void operator()(gchar* s) const { g_free(s); }
};
using GCharPtr = std::unique_ptr<gchar, GCharDeleter>;

struct MessageDeleter {
    void operator()(GstMessage* m) const { gst_message_unref(m); }
};
using MessagePtr = std::unique_ptr<GstMessage, MessageDeleter>;

// GStreamer's own wording (in the user's language) for one of its standard resource errors.
std::string ResourceErrorText(GstResourceError code) {
    GCharPtr text(gst_error_get_message(GST_RESOURCE_ERROR, code));
    return text ? std::string(text.get()) : std::string();
}

// The message of an error message, followed by what the installation lacks when the failure
// was a missing decoder: GStreamer's own text only says "a plug-in" is missing.
std::string ErrorText(GstMessage* error, const std::vector<std::string>& missing) {
    GError* raw = nullptr;
    gst_message_parse_error(error, &raw, nullptr);
    ErrorPtr err(raw);
    std::string text = err && err->message ? err->message : "";
    for (std::size_t i = 0; i < missing.size(); ++i) {
        text += (i ? ", " : " ") + missing[i];
    }
    return text;
}

// Notes what a missing-plugin message names, once: each branch of a stream may ask for the same.
void NoteMissingPlugin(GstMessage* message, std::vector<std::string>& missing) {
    GCharPtr description(gst_missing_plugin_message_get_description(message));
    if (description &&
        std::find(missing.begin(), missing.end(), description.get()) == missing.end()) {
        missing.emplace_back(description.get());
    }
}

}  // namespace

struct TMediaPlayer::Impl {
    GstElement* playbin = nullptr;
    GstBus* bus = nullptr;
    std::string file_name;
    std::string last_error;
    TMPModes mode = TMPModes::NotOpen;
    // The stream ran to its end: the next Play starts from the beginning.
    bool at_end = false;

    ~Impl() {
        if (playbin) {
            gst_element_set_state(playbin, GST_STATE_NULL);
            gst_object_unref(playbin);
        }
        if (bus) {
            gst_object_unref(bus);
        }
    }

    void RequireOpen() const {
        if (mode == TMPModes::NotOpen) {
            throw EMCIDeviceError(kNoDeviceOpen);
        }
    }

    // Back to NULL: releases the file and, since the pipeline flushes its bus on the way down,
    // drops every message of the run that ended.
    void Shutdown() {
        gst_element_set_state(playbin, GST_STATE_NULL);
        at_end = false;
    }

    // After a failed state change: the error message, waiting briefly for it since it may be
    // posted after the state change already returned.
    std::string OpenFailureText() {
        std::vector<std::string> missing;
        const auto types = static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_ELEMENT);
        while (MessagePtr message{gst_bus_timed_pop_filtered(bus, kErrorMessageWait, types)}) {
            if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR) {
                return ErrorText(message.get(), missing);
            }
            if (gst_is_missing_plugin_message(message.get())) {
                NoteMissingPlugin(message.get(), missing);
            }
        }
        // No error message arrived at all; say at least what the media system would say.
        return ResourceErrorText(GST_RESOURCE_ERROR_OPEN_READ);
    }

    // Takes every pending message off the bus without blocking. Returns the first error's text,
    // or an empty string; the caller decides what an error means at that point.
    std::string Drain() {
        std::string first_error;
        std::vector<std::string> missing;
        while (MessagePtr message{gst_bus_pop(bus)}) {
            switch (GST_MESSAGE_TYPE(message.get())) {
                case GST_MESSAGE_ERROR:
                    if (first_error.empty()) {
                        first_error = ErrorText(message.get(), missing);
                    }
                    break;
                case GST_MESSAGE_ELEMENT:
                    if (gst_is_missing_plugin_message(message.get())) {
                        NoteMissingPlugin(message.get(), missing);
                    }
                    break;
                case GST_MESSAGE_EOS:
                    if (mode == TMPModes::Playing || mode == TMPModes::Paused) {
                        // Like a device that ran to the end: stopped there, holding the end
                        // position, so that Play starts over.
                        gst_element_set_state(playbin, GST_STATE_PAUSED);
                        mode = TMPModes::Stopped;
                        at_end = true;
                    }
                    break;
                default:
                    break;
            }
        }
        return first_error;
    }

    // Errors reported while playing (the file vanished or turned unreadable, a decoding
    // failure) stop playback quietly; the file stays open and Play tries again from the start.
    void HandlePendingMessages() {
        std::string error = Drain();
        if (error.empty() || mode == TMPModes::NotOpen) {
            return;
        }
        last_error = std::move(error);
        Shutdown();
        mode = TMPModes::Stopped;
    }
};

TMediaPlayer::TMediaPlayer(std::string audio_sink) : impl_(std::make_unique<Impl>()) {
    gst_init(nullptr, nullptr);
    gst_pb_utils_init();

    Impl& p = *impl_;
    p.playbin = gst_element_factory_make("playbin", nullptr);
    if (!p.playbin) {
        throw EMCIDeviceError("GStreamer has no playbin element (gstreamer1.0-plugins-base)");
    }
    gst_object_ref_sink(p.playbin);
    p.bus = gst_element_get_bus(p.playbin);

    if (!audio_sink.empty()) {
        GError* raw = nullptr;
        GstElement* sink = gst_parse_bin_from_description(audio_sink.c_str(), TRUE, &raw);
        ErrorPtr err(raw);
        if (err || !sink) {
            if (sink) {
                gst_object_unref(gst_object_ref_sink(sink));
            }
            throw EMCIDeviceError(err ? err->message : "Cannot make the audio sink");
        }
        g_object_set(p.playbin, "audio-sink", sink, nullptr);
    }

    // An audio player: no video or subtitle chains, and should a file still carry a picture
    // stream, a sink that never opens a window. No software volume either: the player has no
    // volume control, and playsink (GStreamer 1.22) leaks the volume element it inserts for it,
    // with its two pads, at every return to NULL, that is at every Open: about 4 KB a track.
    guint flags = 0;
    g_object_get(p.playbin, "flags", &flags, nullptr);
    g_object_set(p.playbin, "flags",
                 flags & ~(kPlayFlagVideo | kPlayFlagText | kPlayFlagSoftVolume), nullptr);
    if (GstElement* video_sink = gst_element_factory_make("fakesink", nullptr)) {
        g_object_set(p.playbin, "video-sink", video_sink, nullptr);
    }
}

TMediaPlayer::~TMediaPlayer() = default;

void TMediaPlayer::SetFileName(std::string path) {
    impl_->file_name = std::move(path);
}

const std::string& TMediaPlayer::GetFileName() const {
    return impl_->file_name;
}

void TMediaPlayer::Open() {
    Impl& p = *impl_;
    Close();
    p.last_error.clear();

    // GStreamer reads an empty name as the current directory; for the user it names nothing.
    if (p.file_name.empty()) {
        throw EMCIDeviceError(ResourceErrorText(GST_RESOURCE_ERROR_NOT_FOUND));
    }
    // Opening a FIFO blocks until a writer appears, inside the state change where no timeout
    // reaches it, and a device never ends; only regular files (and directories, which the
    // source itself refuses with a clear message) go to GStreamer.
    struct stat st {};
    if (stat(p.file_name.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        throw EMCIDeviceError(ResourceErrorText(GST_RESOURCE_ERROR_OPEN_READ));
    }

    GError* raw = nullptr;
    GCharPtr uri(gst_filename_to_uri(p.file_name.c_str(), &raw));
    ErrorPtr err(raw);
    if (!uri) {
        throw EMCIDeviceError(
            err && err->message ? err->message : ResourceErrorText(GST_RESOURCE_ERROR_NOT_FOUND));
    }
    g_object_set(p.playbin, "uri", uri.get(), nullptr);

    GstStateChangeReturn result = gst_element_set_state(p.playbin, GST_STATE_PAUSED);
    if (result == GST_STATE_CHANGE_ASYNC) {
        result = gst_element_get_state(p.playbin, nullptr, nullptr, kOpenTimeout);
    }
    std::string error;
    if (result == GST_STATE_CHANGE_FAILURE) {
        error = p.OpenFailureText();
    } else if (result == GST_STATE_CHANGE_ASYNC) {
        error = "Timed out waiting for the media system to open the file";
    } else {
        // Prerolled, though an element may still have failed on the way.
        error = p.Drain();
    }
    if (!error.empty()) {
        p.Shutdown();
        throw EMCIDeviceError(error);
    }
    p.mode = TMPModes::Stopped;
}

void TMediaPlayer::Play() {
    Impl& p = *impl_;
    p.HandlePendingMessages();
    p.RequireOpen();
    if (p.mode == TMPModes::Playing) {
        return;
    }
    if (p.at_end) {
        gst_element_seek_simple(p.playbin, GST_FORMAT_TIME,
                                static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH), 0);
        p.at_end = false;
    }
    // Whether it plays shows on the bus later; a refused play request is not reported here.
    gst_element_set_state(p.playbin, GST_STATE_PLAYING);
    p.mode = TMPModes::Playing;
}

void TMediaPlayer::Pause() {
    Impl& p = *impl_;
    p.HandlePendingMessages();
    p.RequireOpen();
    if (p.mode == TMPModes::Playing) {
        gst_element_set_state(p.playbin, GST_STATE_PAUSED);
        p.mode = TMPModes::Paused;
    } else if (p.mode == TMPModes::Paused) {
        gst_element_set_state(p.playbin, GST_STATE_PLAYING);
        p.mode = TMPModes::Playing;
    }
}

void TMediaPlayer::Stop() {
    Impl& p = *impl_;
    p.HandlePendingMessages();
    p.RequireOpen();
    // PAUSED rather than READY keeps the position, so Play continues from where it stopped.
    if (p.mode == TMPModes::Playing || p.mode == TMPModes::Paused) {
        gst_element_set_state(p.playbin, GST_STATE_PAUSED);
        p.mode = TMPModes::Stopped;
    }
}

void TMediaPlayer::Close() {
    impl_->Shutdown();
    impl_->mode = TMPModes::NotOpen;
}

TMediaPlayer::TMPModes TMediaPlayer::GetMode() const {
    return impl_->mode;
}

std::int64_t TMediaPlayer::GetPositionMs() const {
    gint64 position = 0;
    if (impl_->mode == TMPModes::NotOpen ||
        !gst_element_query_position(impl_->playbin, GST_FORMAT_TIME, &position) || position < 0) {
        return 0;
    }
    return position / GST_MSECOND;
}

void TMediaPlayer::PollMessages() {
    impl_->HandlePendingMessages();
}

const std::string& TMediaPlayer::LastError() const {
    return impl_->last_error;
}

}  // namespace mp3skelno
