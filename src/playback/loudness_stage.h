#pragma once

#include <gst/gst.h>

#include <mutex>

#include "playback/loudness_mode.h"

namespace mp3skelno {

// The ReplayGain stage of the player's sink, over one rgvolume element made with the sink. The
// stage reads the gains off the stream itself and hands rgvolume only the one the mode picks: on
// its own, rgvolume keeps a file's values into the next file that plays on without a gap (it
// forgets them only at the end of the stream), and it has no way to be turned off.
class TLoudnessStage {
  public:
    // Takes over a reference to `rgvolume`, an element of the player's sink bin; with none (the
    // plugin is not installed) the stage only keeps the mode.
    explicit TLoudnessStage(GstElement* rgvolume);
    ~TLoudnessStage();
    TLoudnessStage(const TLoudnessStage&) = delete;
    TLoudnessStage& operator=(const TLoudnessStage&) = delete;

    void SetMode(TLoudnessMode mode);
    TLoudnessMode Mode() const;

  private:
    // What the stream playing now says of its loudness.
    struct TGains {
        bool has_track = false;
        bool has_album = false;
        double track_gain = 0;  // dB
        double album_gain = 0;
        double track_peak = 1;  // of full scale
        double album_peak = 1;
    };

    static GstPadProbeReturn OnEvent(GstPad* pad, GstPadProbeInfo* info, gpointer stage);
    // On the streaming thread, before rgvolume sees the event.
    void FollowEvent(GstPadProbeInfo* info);
    void ApplyLocked();

    GstElement* rgvolume_;
    GstPad* sink_pad_ = nullptr;
    gulong probe_ = 0;
    mutable std::mutex mutex_;
    TLoudnessMode mode_ = TLoudnessMode::Off;  // guarded by mutex_
    TGains gains_;                             // the same
};

}  // namespace mp3skelno
