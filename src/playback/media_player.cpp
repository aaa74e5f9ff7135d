#include "playback/media_player.h"

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "playback/loudness_stage.h"
#include "playback/next_track.h"

namespace mp3skelno {
namespace {

// Preroll of a local MP3 takes milliseconds; the bound only keeps a stuck source (a slow network
// share) from holding the player for good. The wait is the opener's, not the window's.
constexpr GstClockTime kOpenTimeout = 10 * GST_SECOND;
// An element can post its error after the state change already reported the failure.
constexpr std::chrono::seconds kErrorMessageWait{1};
// A flushing seek prerolls again; waiting for it makes the position right after Seek the new one.
constexpr GstClockTime kSeekTimeout = 2 * GST_SECOND;
// The elements in front of the sink, found again by these names.
const char kVolumeElement[] = "mp3skelno_volume";
const char kLoudnessElement[] = "mp3skelno_loudness";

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

// playbin asks for the next URI from its streaming thread as the current stream runs out;
// setting it there is what makes the two streams join without a gap.
void OnAboutToFinish(GstElement* playbin, gpointer next_track) {
    const std::string uri = static_cast<TNextTrack*>(next_track)->HandOver();
    if (!uri.empty()) {
        g_object_set(playbin, "uri", uri.c_str(), nullptr);
    }
}

// playbin sets up the next stream once about-to-finish has returned, inside the drained handler
// it gave the source's decoding bin; one of ours, run after it, hears that this has ended.
void OnDrained(GstElement* /*decodebin*/, gpointer next_track) {
    static_cast<TNextTrack*>(next_track)->HandOverDone();
}

const char kDrainedHooked[] = "mp3skelno-drained-hooked";

// playbin makes a decoding bin per stream group and may reuse it; each is hooked once.
void OnElementAdded(GstBin* /*playbin*/, GstElement* element, gpointer next_track) {
    if (g_signal_lookup("drained", G_OBJECT_TYPE(element)) == 0 ||
        g_object_get_data(G_OBJECT(element), kDrainedHooked) != nullptr) {
        return;
    }
    g_object_set_data(G_OBJECT(element), kDrainedHooked, GINT_TO_POINTER(1));
    g_signal_connect_after(element, "drained", G_CALLBACK(OnDrained), next_track);
}

// What the opener threads share with the player. An open runs on a thread of its own: the look
// at the file and the state change to PAUSED both touch the file system, and on a share that
// stopped answering either may take as long as the system waits.
struct TOpenWork {
    std::mutex mutex;  // over what follows, up to `pipeline`
    std::condition_variable changed;
    std::uint64_t newest = 0;  // the open that counts; older ones end without a result
    bool closed = false;       // the player is going
    // The errors the bus carried while an open changed the pipeline's state, caught as they are
    // posted: the bus itself is the player's to drain, on its own thread.
    bool capturing = false;
    std::string error;
    std::vector<std::string> missing;
    struct TResult {
        std::uint64_t open = 0;
        std::string error;  // empty: prerolled
    };
    std::optional<TResult> result;  // the last open that ended; the player takes it
    // Held by whoever changes the pipeline's state, so that an open still running (a stuck
    // preroll) never has the player's thread wait on GStreamer's state lock.
    std::mutex pipeline;
    // Readable while reports wait: a bus message or an open's end.
    int wake = -1;
    // Read by the streaming thread through the about-to-finish handler; here, so that it lives
    // as long as an opener that may still hold the pipeline after the player went.
    TNextTrack next;

    TOpenWork() : wake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~TOpenWork() {
        if (wake >= 0) {
            close(wake);
        }
    }
    TOpenWork(const TOpenWork&) = delete;
    TOpenWork& operator=(const TOpenWork&) = delete;

    void Wake() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(wake, &one, sizeof one);
    }
    void Quiet() const {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t read_bytes = read(wake, &count, sizeof count);
    }
    // Under `mutex`.
    bool Current(std::uint64_t open) const { return !closed && newest == open; }
};

// Called on the posting thread for every message, before it is queued.
GstBusSyncReply OnBusMessage(GstBus* /*bus*/, GstMessage* message, gpointer data) {
    auto* work = static_cast<TOpenWork*>(data);
    {
        const std::lock_guard lock(work->mutex);
        if (work->capturing) {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR && work->error.empty()) {
                work->error = ErrorText(message, work->missing);
                work->changed.notify_all();
            } else if (gst_is_missing_plugin_message(message)) {
                NoteMissingPlugin(message, work->missing);
            }
        }
    }
    work->Wake();
    return GST_BUS_PASS;
}

// Every switch to NULL goes through here: never while playbin hands over to the next stream.
void TakeDown(GstElement* playbin, TNextTrack& next) {
    const TTeardown teardown(next);
    gst_element_set_state(playbin, GST_STATE_NULL);
}

struct ObjectDeleter {
    void operator()(gpointer object) const { gst_object_unref(object); }
};
using ElementRef = std::unique_ptr<GstElement, ObjectDeleter>;

// One open, on its own thread: the look at the file, then the state change to PAUSED and the
// wait for the preroll. Only the newest open changes the pipeline; one superseded before that
// ends without touching it, one superseded after (or whose player went) leaves the pipeline
// closed again. It holds its own reference to the pipeline: a state change stuck on a share
// that stopped answering outlives a player that did not wait for it.
void RunOpen(const std::shared_ptr<TOpenWork>& work, const ElementRef& pipeline_ref,
             std::uint64_t open, const std::string& path, const std::string& uri,
             const TMediaPlayer::TOpenStep& step) {
    GstElement* playbin = pipeline_ref.get();
    if (step) {
        step(path);
    }
    std::string error;
    // Opening a FIFO blocks until a writer appears, inside the state change where no timeout
    // reaches it, and a device never ends; only regular files (and directories, which the
    // source itself refuses with a clear message) go to GStreamer.
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        error = ResourceErrorText(GST_RESOURCE_ERROR_OPEN_READ);
    }
    const std::lock_guard pipeline(work->pipeline);
    {
        const std::lock_guard lock(work->mutex);
        if (!work->Current(open)) {
            return;
        }
        if (!error.empty()) {
            work->result = TOpenWork::TResult{open, error};
            work->changed.notify_all();
            work->Wake();
            return;
        }
        work->capturing = true;
        work->error.clear();
        work->missing.clear();
    }
    // What played before goes first: back to NULL releases its file.
    TakeDown(playbin, work->next);
    g_object_set(playbin, "uri", uri.c_str(), nullptr);
    GstStateChangeReturn change = gst_element_set_state(playbin, GST_STATE_PAUSED);
    if (change == GST_STATE_CHANGE_ASYNC) {
        change = gst_element_get_state(playbin, nullptr, nullptr, kOpenTimeout);
    }
    bool current = false;
    {
        std::unique_lock lock(work->mutex);
        if (change == GST_STATE_CHANGE_FAILURE) {
            work->changed.wait_for(lock, kErrorMessageWait, [&] { return !work->error.empty(); });
            // No error message arrived at all; say at least what the media system would say.
            error =
                work->error.empty() ? ResourceErrorText(GST_RESOURCE_ERROR_OPEN_READ) : work->error;
        } else if (change == GST_STATE_CHANGE_ASYNC) {
            error = "Timed out waiting for the media system to open the file";
        } else {
            error = work->error;  // prerolled, though an element may still have failed
        }
        work->capturing = false;
        current = work->Current(open);
    }
    if (!error.empty() || !current) {
        TakeDown(playbin, work->next);
    }
    const std::lock_guard lock(work->mutex);
    work->result = TOpenWork::TResult{open, error};
    work->changed.notify_all();
    work->Wake();
}

}  // namespace

// What one pass over the bus found.
struct BusReports {
    std::string first_error;
    bool ended = false;
    bool duration_changed = false;
    bool stream_started = false;  // a new stream plays: the next file, when one was handed over
};

struct TMediaPlayer::Impl {
    GstElement* playbin = nullptr;
    GstBus* bus = nullptr;
    GstElement* volume = nullptr;              // inside the audio sink bin, which playbin owns
    std::unique_ptr<TLoudnessStage> loudness;  // the same
    std::string file_name;
    std::string last_error;
    TMPModes mode = TMPModes::NotOpen;
    int volume_percent = kMaxVolume;
    std::int64_t duration_ms = 0;
    // The stream ran to its end: the next Play starts from the beginning.
    bool at_end = false;
    std::vector<TMediaPlayerObserver*> observers;
    std::shared_ptr<TOpenWork> work = std::make_shared<TOpenWork>();
    TOpenStep open_step;
    // The open being waited for; 0: none. Meanwhile the mode stays NotOpen and the commands say
    // what is to happen once it is open: `intent` and `pending_seek`.
    std::uint64_t awaited = 0;
    TMPModes intent = TMPModes::Stopped;
    std::optional<std::int64_t> pending_seek;

    ~Impl() {
        {
            const std::lock_guard lock(work->mutex);
            work->closed = true;
        }
        // Not waiting for an open still changing the state, which may hang as long as the share
        // it reads: seeing the player gone, it takes the pipeline back to NULL itself and lets go
        // of it last. One that has not started never touches it.
        if (const std::unique_lock pipeline(work->pipeline, std::try_to_lock);
            pipeline && playbin) {
            TakeDown(playbin, work->next);
        }
        if (bus) {
            gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        }
        if (volume) {
            gst_object_unref(volume);
        }
        if (playbin) {
            gst_object_unref(playbin);
        }
        if (bus) {
            gst_object_unref(bus);
        }
    }

    // A copy, so that an observer may remove itself while being told.
    template <typename Report>
    void Tell(Report report) {
        const std::vector<TMediaPlayerObserver*> current = observers;
        for (TMediaPlayerObserver* observer : current) {
            report(*observer);
        }
    }

    void SetMode(TMPModes new_mode) {
        if (mode != new_mode) {
            mode = new_mode;
            Tell([new_mode](TMediaPlayerObserver& o) { o.ModeChanged(new_mode); });
        }
    }

    // While opening: what the commands say the mode is once open.
    void SetIntent(TMPModes new_intent) {
        if (intent != new_intent) {
            intent = new_intent;
            Tell([](TMediaPlayerObserver& o) { o.ModeOnceOpenChanged(); });
        }
    }

    std::int64_t QueryPositionMs() const {
        gint64 position = 0;
        if (mode == TMPModes::NotOpen ||
            !gst_element_query_position(playbin, GST_FORMAT_TIME, &position) || position < 0) {
            return 0;
        }
        return position / GST_MSECOND;
    }

    std::int64_t QueryDurationMs() const {
        gint64 duration = 0;
        if (mode == TMPModes::NotOpen ||
            !gst_element_query_duration(playbin, GST_FORMAT_TIME, &duration) || duration < 0) {
            return 0;
        }
        return duration / GST_MSECOND;
    }

    // The duration is asked once per report, not at every look: mpegaudioparse refines its
    // estimate of a VBR file while it reads, and says so on the bus.
    void UpdateDuration() {
        const std::int64_t now = QueryDurationMs();
        if (now != duration_ms) {
            duration_ms = now;
            Tell([now](TMediaPlayerObserver& o) { o.DurationChanged(now); });
        }
    }

    // The percentage is a position on a cubic curve, as desktop mixers do, so that the lower half
    // of a slider is not all near silence.
    void ApplyVolume() {
        const double fraction = volume_percent / static_cast<double>(kMaxVolume);
        g_object_set(volume, "volume", std::pow(fraction, 3.0), nullptr);
    }

    void RequireOpen() const {
        if (mode == TMPModes::NotOpen) {
            throw EMCIDeviceError(kNoDeviceOpen);
        }
    }

    // Back to NULL: releases the file and, since the pipeline flushes its bus on the way down,
    // drops every message of the run that ended. An open superseded while it still changes the
    // state holds the pipeline: it goes back to NULL by itself as it ends.
    void Shutdown() {
        if (const std::unique_lock pipeline(work->pipeline, std::try_to_lock); pipeline) {
            TakeDown(playbin, work->next);
        }
        at_end = false;
        duration_ms = 0;
        // A file handed over for the stream that was torn down is not going to play.
        work->next.TakeHandedOver();
    }

    // Hands the named file to an opener thread; the end comes back through `work`.
    void BeginOpen(std::string uri) {
        {
            const std::lock_guard lock(work->mutex);
            awaited = ++work->newest;
        }
        intent = TMPModes::Stopped;
        pending_seek.reset();
        std::thread([work = work, playbin = ElementRef(GST_ELEMENT(gst_object_ref(playbin))),
                     open = awaited, path = file_name, uri = std::move(uri), step = open_step] {
            RunOpen(work, playbin, open, path, uri, step);
        }).detach();
        Tell([](TMediaPlayerObserver& o) { o.OpenStarted(); });
    }

    // The open waited for is no longer wanted; its thread lets go of the file.
    void DropOpen() {
        if (awaited != 0) {
            const std::lock_guard lock(work->mutex);
            ++work->newest;
            awaited = 0;
        }
    }

    // The end of the awaited open: open and stopped at the start, then as the commands given
    // meanwhile said; or the error, with nothing open.
    std::string FinishOpen(std::string error) {
        awaited = 0;
        if (error.empty()) {
            // What the preroll posted is of no interest now; an error among it fails the open.
            error = Drain().first_error;
        }
        if (!error.empty()) {
            Shutdown();
            return error;
        }
        duration_ms = 0;
        SetMode(TMPModes::Stopped);
        UpdateDuration();
        if (pending_seek && *pending_seek > 0) {
            SeekTo(*pending_seek);
        }
        if (intent == TMPModes::Playing) {
            StartPlaying();
        } else if (intent == TMPModes::Paused) {
            SetMode(TMPModes::Paused);
        }
        return {};
    }

    // An open that ended: the awaited one is finished, an older one dropped.
    void TakeOpenResult() {
        std::optional<TOpenWork::TResult> result;
        {
            const std::lock_guard lock(work->mutex);
            result = std::exchange(work->result, std::nullopt);
        }
        if (!result) {
            return;
        }
        if (result->open != awaited) {
            if (awaited == 0 && mode == TMPModes::NotOpen) {
                Shutdown();  // dropped after it ended: its file is let go here
            }
            return;
        }
        const std::string error = FinishOpen(std::move(result->error));
        if (!error.empty()) {
            Tell([&error](TMediaPlayerObserver& o) { o.OpenFailed(error); });
        }
    }

    void StartPlaying() {
        const bool rewind = at_end;
        if (rewind) {
            gst_element_seek_simple(playbin, GST_FORMAT_TIME,
                                    static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH), 0);
            at_end = false;
        }
        // Whether it plays shows on the bus later; a refused play request is not reported here.
        gst_element_set_state(playbin, GST_STATE_PLAYING);
        SetMode(TMPModes::Playing);
        if (rewind) {
            Tell([](TMediaPlayerObserver& o) { o.Seeked(0); });
        }
    }

    void SeekTo(std::int64_t ms) {
        ms = std::max<std::int64_t>(ms, 0);
        if (duration_ms > 0) {
            ms = std::min(ms, duration_ms);
        }
        // Fails when an error took the pipeline down; Play then starts over anyway.
        const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
        if (!gst_element_seek_simple(playbin, GST_FORMAT_TIME, flags, ms * GST_MSECOND)) {
            return;
        }
        gst_element_get_state(playbin, nullptr, nullptr, kSeekTimeout);
        at_end = false;
        const std::int64_t now = QueryPositionMs();
        Tell([now](TMediaPlayerObserver& o) { o.Seeked(now); });
    }

    // Takes every pending message off the bus without blocking; the caller decides what the
    // reports mean at that point.
    BusReports Drain() {
        BusReports reports;
        std::vector<std::string> missing;
        while (MessagePtr message{gst_bus_pop(bus)}) {
            switch (GST_MESSAGE_TYPE(message.get())) {
                case GST_MESSAGE_ERROR:
                    if (reports.first_error.empty()) {
                        reports.first_error = ErrorText(message.get(), missing);
                    }
                    break;
                case GST_MESSAGE_ELEMENT:
                    if (gst_is_missing_plugin_message(message.get())) {
                        NoteMissingPlugin(message.get(), missing);
                    }
                    break;
                case GST_MESSAGE_EOS:
                    reports.ended = true;
                    break;
                case GST_MESSAGE_DURATION_CHANGED:
                    reports.duration_changed = true;
                    break;
                case GST_MESSAGE_STREAM_START:
                    reports.stream_started = true;
                    break;
                default:
                    break;
            }
        }
        return reports;
    }

    // The stream went on to the file handed over at about-to-finish: it is the open one now. The
    // observers hear of the new file before its length, so that nobody pairs the new length with
    // the old track.
    void FollowNextTrack() {
        std::string path = work->next.TakeHandedOver();
        if (path.empty()) {
            return;  // the first stream of an open
        }
        file_name = std::move(path);
        at_end = false;
        const std::int64_t before = duration_ms;
        duration_ms = QueryDurationMs();
        Tell([this](TMediaPlayerObserver& o) { o.TrackChanged(file_name); });
        if (duration_ms != before) {
            const std::int64_t now = duration_ms;
            Tell([now](TMediaPlayerObserver& o) { o.DurationChanged(now); });
        }
    }

    // HandlePendingMessages for a command: true when an open under way has failed meanwhile. The
    // failure was told then (OpenFailed), once; the command has nothing to act on, and a second
    // error ("No MCI device open") would only say the same thing again.
    bool OpenFailedMeanwhile() {
        const bool was_opening = awaited != 0;
        HandlePendingMessages();
        return was_opening && awaited == 0 && mode == TMPModes::NotOpen;
    }

    // Errors reported while playing (the file vanished or turned unreadable, a decoding
    // failure) stop playback quietly; the file stays open and Play tries again from the start.
    // The observers hear of it after the player is in its new state.
    void HandlePendingMessages() {
        work->Quiet();  // before looking, so that what comes meanwhile wakes the owner again
        TakeOpenResult();
        const BusReports reports = Drain();
        if (mode == TMPModes::NotOpen) {
            return;
        }
        if (!reports.first_error.empty()) {
            last_error = reports.first_error;
            Shutdown();
            SetMode(TMPModes::Stopped);
            Tell([this](TMediaPlayerObserver& o) { o.PlaybackFailed(last_error); });
            return;
        }
        if (reports.stream_started) {
            FollowNextTrack();
        }
        if (reports.duration_changed) {
            UpdateDuration();
        }
        if (reports.ended && (mode == TMPModes::Playing || mode == TMPModes::Paused)) {
            // Like a device that ran to the end: stopped there, holding the end position, so
            // that Play starts over.
            gst_element_set_state(playbin, GST_STATE_PAUSED);
            at_end = true;
            SetMode(TMPModes::Stopped);
            Tell([](TMediaPlayerObserver& o) { o.TrackEnded(); });
        }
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
    if (p.work->wake < 0) {
        throw EMCIDeviceError("Cannot make the player's report descriptor");
    }
    gst_bus_set_sync_handler(p.bus, OnBusMessage, p.work.get(), nullptr);

    // The volume is an element of our own in front of the sink, made once and kept for the
    // player's life: playbin's software volume (GStreamer 1.22) leaked the element playsink
    // inserts for it, with its two pads, at every return to NULL, that is at every Open. The
    // loudness stage goes the same way, before it, so that the slider works on what it evened.
    // Without the ReplayGain plugin the player still plays, only without evening out.
    GstElementFactory* rgvolume = gst_element_factory_find("rgvolume");
    const std::string loudness =
        rgvolume ? std::string("rgvolume name=") + kLoudnessElement + " ! " : std::string();
    if (rgvolume) {
        gst_object_unref(rgvolume);
    }
    const std::string description = loudness + "volume name=" + kVolumeElement + " ! " +
                                    (audio_sink.empty() ? "autoaudiosink" : audio_sink);
    GError* raw = nullptr;
    GstElement* sink = gst_parse_bin_from_description(description.c_str(), TRUE, &raw);
    ErrorPtr err(raw);
    if (err || !sink) {
        if (sink) {
            gst_object_unref(gst_object_ref_sink(sink));
        }
        throw EMCIDeviceError(err ? err->message : "Cannot make the audio sink");
    }
    p.volume = gst_bin_get_by_name(GST_BIN(sink), kVolumeElement);
    p.loudness =
        std::make_unique<TLoudnessStage>(gst_bin_get_by_name(GST_BIN(sink), kLoudnessElement));
    g_object_set(p.playbin, "audio-sink", sink, nullptr);

    // An audio player: no video or subtitle chains, and should a file still carry a picture
    // stream, a sink that never opens a window. Not playbin's software volume (see above).
    guint flags = 0;
    g_object_get(p.playbin, "flags", &flags, nullptr);
    g_object_set(p.playbin, "flags",
                 flags & ~(kPlayFlagVideo | kPlayFlagText | kPlayFlagSoftVolume), nullptr);
    if (GstElement* video_sink = gst_element_factory_make("fakesink", nullptr)) {
        g_object_set(p.playbin, "video-sink", video_sink, nullptr);
    }
    g_signal_connect(p.playbin, "about-to-finish", G_CALLBACK(OnAboutToFinish), &p.work->next);
    g_signal_connect(p.playbin, "element-added", G_CALLBACK(OnElementAdded), &p.work->next);
}

TMediaPlayer::~TMediaPlayer() = default;

void TMediaPlayer::SetFileName(std::string path) {
    impl_->file_name = std::move(path);
}

const std::string& TMediaPlayer::GetFileName() const {
    return impl_->file_name;
}

void TMediaPlayer::SetNextFileName(std::string path) {
    impl_->work->next.Set(std::move(path));
}

void TMediaPlayer::Open() {
    Impl& p = *impl_;
    Close();
    p.last_error.clear();

    // GStreamer reads an empty name as the current directory; for the user it names nothing.
    if (p.file_name.empty()) {
        throw EMCIDeviceError(ResourceErrorText(GST_RESOURCE_ERROR_NOT_FOUND));
    }
    GError* raw = nullptr;
    GCharPtr uri(gst_filename_to_uri(p.file_name.c_str(), &raw));
    ErrorPtr err(raw);
    if (!uri) {
        throw EMCIDeviceError(
            err && err->message ? err->message : ResourceErrorText(GST_RESOURCE_ERROR_NOT_FOUND));
    }
    p.BeginOpen(uri.get());
}

void TMediaPlayer::OpenAndWait() {
    Open();
    WaitForOpen();
}

void TMediaPlayer::WaitForOpen() {
    Impl& p = *impl_;
    std::string error;
    {
        std::unique_lock lock(p.work->mutex);
        p.work->changed.wait(lock,
                             [&] { return p.work->result && p.work->result->open == p.awaited; });
        error = std::move(p.work->result->error);
        p.work->result.reset();
    }
    error = p.FinishOpen(std::move(error));
    if (!error.empty()) {
        throw EMCIDeviceError(error);
    }
}

bool TMediaPlayer::Opening() const {
    return impl_->awaited != 0;
}

TMediaPlayer::TMPModes TMediaPlayer::ModeOnceOpen() const {
    return impl_->awaited != 0 ? impl_->intent : impl_->mode;
}

void TMediaPlayer::SetOpenStep(TOpenStep step) {
    impl_->open_step = std::move(step);
}

void TMediaPlayer::Play() {
    Impl& p = *impl_;
    if (p.OpenFailedMeanwhile()) {
        return;
    }
    if (p.awaited != 0) {
        p.SetIntent(TMPModes::Playing);
        return;
    }
    p.RequireOpen();
    if (p.mode != TMPModes::Playing) {
        p.StartPlaying();
    }
}

void TMediaPlayer::Pause() {
    Impl& p = *impl_;
    if (p.OpenFailedMeanwhile()) {
        return;
    }
    if (p.awaited != 0) {
        if (p.intent == TMPModes::Playing) {
            p.SetIntent(TMPModes::Paused);
        } else if (p.intent == TMPModes::Paused) {
            p.SetIntent(TMPModes::Playing);
        }
        return;
    }
    p.RequireOpen();
    if (p.mode == TMPModes::Playing) {
        gst_element_set_state(p.playbin, GST_STATE_PAUSED);
        p.SetMode(TMPModes::Paused);
    } else if (p.mode == TMPModes::Paused) {
        gst_element_set_state(p.playbin, GST_STATE_PLAYING);
        p.SetMode(TMPModes::Playing);
    }
}

void TMediaPlayer::Stop() {
    Impl& p = *impl_;
    if (p.OpenFailedMeanwhile()) {
        return;
    }
    if (p.awaited != 0) {
        p.SetIntent(TMPModes::Stopped);
        return;
    }
    p.RequireOpen();
    // PAUSED rather than READY keeps the position, so Play continues from where it stopped.
    if (p.mode == TMPModes::Playing || p.mode == TMPModes::Paused) {
        gst_element_set_state(p.playbin, GST_STATE_PAUSED);
        p.SetMode(TMPModes::Stopped);
    }
}

void TMediaPlayer::Hold() {
    Impl& p = *impl_;
    if (p.OpenFailedMeanwhile()) {
        return;
    }
    if (p.awaited != 0) {
        if (p.intent == TMPModes::Stopped) {
            p.SetIntent(TMPModes::Paused);
        }
        return;
    }
    p.RequireOpen();
    // A stopped pipeline is already held in PAUSED: only the mode has to say so.
    if (p.mode == TMPModes::Stopped) {
        p.SetMode(TMPModes::Paused);
    }
}

void TMediaPlayer::Close() {
    impl_->DropOpen();
    impl_->Shutdown();
    impl_->SetMode(TMPModes::NotOpen);
}

TMediaPlayer::TMPModes TMediaPlayer::GetMode() const {
    return impl_->mode;
}

std::int64_t TMediaPlayer::GetPositionMs() const {
    return impl_->QueryPositionMs();
}

std::int64_t TMediaPlayer::GetDurationMs() const {
    return impl_->duration_ms;
}

void TMediaPlayer::Seek(std::int64_t ms) {
    Impl& p = *impl_;
    p.HandlePendingMessages();
    if (p.awaited != 0) {
        p.pending_seek = ms;
        return;
    }
    if (p.mode != TMPModes::NotOpen) {
        p.SeekTo(ms);
    }
}

void TMediaPlayer::SetVolume(int percent) {
    Impl& p = *impl_;
    percent = std::clamp(percent, 0, kMaxVolume);
    if (percent == p.volume_percent) {
        return;
    }
    p.volume_percent = percent;
    p.ApplyVolume();
    p.Tell([percent](TMediaPlayerObserver& o) { o.VolumeChanged(percent); });
}

int TMediaPlayer::GetVolume() const {
    return impl_->volume_percent;
}

void TMediaPlayer::SetLoudnessMode(TLoudnessMode mode) {
    impl_->loudness->SetMode(mode);
}

TLoudnessMode TMediaPlayer::GetLoudnessMode() const {
    return impl_->loudness->Mode();
}

void TMediaPlayer::PollMessages() {
    impl_->HandlePendingMessages();
}

int TMediaPlayer::MessageDescriptor() const {
    return impl_->work->wake;
}

void TMediaPlayer::AddObserver(TMediaPlayerObserver* observer) {
    impl_->observers.push_back(observer);
}

void TMediaPlayer::RemoveObserver(TMediaPlayerObserver* observer) {
    std::erase(impl_->observers, observer);
}

const std::string& TMediaPlayer::LastError() const {
    return impl_->last_error;
}

}  // namespace mp3skelno
