#include "playback/loudness_stage.h"

#include <algorithm>
#include <cmath>

namespace mp3skelno {
namespace {

// rgvolume applies its fallback gain as if the loudest sample were at full scale, cutting any
// gain above the headroom; the stage weighs the stream's own peak instead, so rgvolume's limit
// is set out of the way.
constexpr double kHeadroomOutOfTheWay = 60.0;
// The level ReplayGain values refer to unless the file says otherwise, in dB SPL.
constexpr double kReferenceLevel = 89.0;
// rgvolume's range for its gains; a value beyond it is a broken tag, not a loud file.
constexpr double kLargestGain = 60.0;

// Every tag the stage reads; rgvolume must see none of them, or it would use them itself.
const char* const kLoudnessTags[] = {GST_TAG_TRACK_GAIN, GST_TAG_TRACK_PEAK, GST_TAG_ALBUM_GAIN,
                                     GST_TAG_ALBUM_PEAK, GST_TAG_REFERENCE_LEVEL};

bool ReadGain(const GstTagList* tags, const char* tag, double level_offset, double& gain) {
    double value = 0;
    if (!gst_tag_list_get_double(tags, tag, &value)) {
        return false;
    }
    value += level_offset;
    if (std::abs(value) > kLargestGain) {
        return false;
    }
    gain = value;
    return true;
}

void ReadPeak(const GstTagList* tags, const char* tag, double& peak) {
    double value = 0;
    // Decoders working in floating point may report a little above full scale; none is louder.
    if (gst_tag_list_get_double(tags, tag, &value) && value > 0) {
        peak = std::min(value, 1.0);
    }
}

}  // namespace

TLoudnessStage::TLoudnessStage(GstElement* rgvolume) : rgvolume_(rgvolume) {
    if (rgvolume_ == nullptr) {
        return;
    }
    g_object_set(rgvolume_, "pre-amp", 0.0, "headroom", kHeadroomOutOfTheWay, "fallback-gain", 0.0,
                 nullptr);
    sink_pad_ = gst_element_get_static_pad(rgvolume_, "sink");
    probe_ =
        gst_pad_add_probe(sink_pad_, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &OnEvent, this, nullptr);
}

TLoudnessStage::~TLoudnessStage() {
    if (rgvolume_ == nullptr) {
        return;
    }
    gst_pad_remove_probe(sink_pad_, probe_);
    gst_object_unref(sink_pad_);
    gst_object_unref(rgvolume_);
}

void TLoudnessStage::SetMode(TLoudnessMode mode) {
    const std::lock_guard lock(mutex_);
    mode_ = mode;
    ApplyLocked();
}

TLoudnessMode TLoudnessStage::Mode() const {
    const std::lock_guard lock(mutex_);
    return mode_;
}

GstPadProbeReturn TLoudnessStage::OnEvent(GstPad*, GstPadProbeInfo* info, gpointer stage) {
    static_cast<TLoudnessStage*>(stage)->FollowEvent(info);
    return GST_PAD_PROBE_OK;
}

void TLoudnessStage::FollowEvent(GstPadProbeInfo* info) {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) == GST_EVENT_STREAM_START) {
        // A new file: what the one before said of itself no longer holds.
        const std::lock_guard lock(mutex_);
        gains_ = {};
        ApplyLocked();
        return;
    }
    if (GST_EVENT_TYPE(event) != GST_EVENT_TAG) {
        return;
    }
    GstTagList* tags = nullptr;
    gst_event_parse_tag(event, &tags);
    if (std::none_of(std::begin(kLoudnessTags), std::end(kLoudnessTags), [tags](const char* tag) {
            return gst_tag_list_get_tag_size(tags, tag) > 0;
        })) {
        return;
    }

    double reference = kReferenceLevel;
    gst_tag_list_get_double(tags, GST_TAG_REFERENCE_LEVEL, &reference);
    // A level that is no sound pressure (loudness units, below zero) needs no conversion.
    const double level_offset = reference > 0 ? kReferenceLevel - reference : 0;
    {
        const std::lock_guard lock(mutex_);
        gains_.has_track |= ReadGain(tags, GST_TAG_TRACK_GAIN, level_offset, gains_.track_gain);
        gains_.has_album |= ReadGain(tags, GST_TAG_ALBUM_GAIN, level_offset, gains_.album_gain);
        ReadPeak(tags, GST_TAG_TRACK_PEAK, gains_.track_peak);
        ReadPeak(tags, GST_TAG_ALBUM_PEAK, gains_.album_peak);
        ApplyLocked();
    }

    GstTagList* rest = gst_tag_list_copy(tags);
    for (const char* tag : kLoudnessTags) {
        gst_tag_list_remove_tag(rest, tag);
    }
    GST_PAD_PROBE_INFO_DATA(info) = gst_event_new_tag(rest);
    gst_event_unref(event);
}

void TLoudnessStage::ApplyLocked() {
    if (rgvolume_ == nullptr) {
        return;
    }
    double gain = 0;
    double peak = 1;
    if (mode_ != TLoudnessMode::Off && (gains_.has_track || gains_.has_album)) {
        const bool album = mode_ == TLoudnessMode::Album ? gains_.has_album : !gains_.has_track;
        gain = album ? gains_.album_gain : gains_.track_gain;
        peak = album ? gains_.album_peak : gains_.track_peak;
    }
    // ReplayGain's rule: the loudest sample stays within full scale.
    gain = std::min(gain, -20.0 * std::log10(peak));
    g_object_set(rgvolume_, "fallback-gain", gain, nullptr);
}

}  // namespace mp3skelno
