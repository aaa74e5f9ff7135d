#include "metadata/audio_info.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "metadata/id3v2_tag.h"
#include "metadata/trailing_tags.h"
#include "metadata/vbr_header.h"

namespace mp3skelno {
namespace {

constexpr std::int64_t kChunkSize = 128;  // the search reads 128 bytes, then 124 behind a carry
constexpr std::int64_t kCarry = 4;        // a header straddling two chunks is still found
// Durations are 32-bit milliseconds, whole seconds times 1000: the longest that fits.
constexpr std::int64_t kMaxSeconds = std::numeric_limits<std::int32_t>::max() / 1000;

std::int32_t SecondsToDuration(std::int64_t seconds) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(seconds, 0, kMaxSeconds) * 1000);
}

// How many bytes the chunked frame search consumes at most when `size` bytes are available: the
// same loop as the search, without looking at the bytes.
std::int64_t SearchWindowSize(std::int64_t size, std::int32_t max_scan) {
    std::int64_t done = 0;
    std::int64_t carry = 0;
    while (done < max_scan && done < size) {
        done += std::min(kChunkSize - carry, size - done);
        carry = kCarry;
    }
    return done;
}

// Round half to even, written out so that it does not depend on the floating-point environment.
std::int64_t RoundHalfToEven(double value) {
    const double floor = std::floor(value);
    const double fraction = value - floor;
    auto result = static_cast<std::int64_t>(floor);
    if (fraction > 0.5 || (fraction == 0.5 && result % 2 != 0)) {
        ++result;
    }
    return result;
}

void ReadExactly(TByteSource& source, std::int64_t offset, std::span<std::uint8_t> out) {
    if (source.ReadAt(offset, out) != out.size()) {
        // The size said these bytes exist; the file shrank while we read it.
        throw EReadError("Stream read error");
    }
}

// The standard keeps version, layer and sampling rate the same from frame to frame; a chance
// FF Ex pair in a picture or PCM data is rarely followed, one frame size later, by a header
// agreeing with it. At the end of the stream there is nothing to confirm against: taken as it is.
bool ConfirmedByNextFrame(TCachedSource& source, const TMpegFrameHdr& first, std::int64_t at) {
    if (first.FrameSize < 4) {
        return false;  // free format: no size to find the next frame by
    }
    const std::int64_t next = at + first.FrameSize;
    if (next + 4 >= source.Size()) {
        return true;
    }
    std::array<std::uint8_t, 4> bytes{};
    ReadExactly(source, next, bytes);
    TMpegFrameHdr second;
    return second.Decode(bytes) && second.Version == first.Version &&
           second.GetLayer() == first.GetLayer() && second.SampleRate == first.SampleRate;
}

// Whether `audio_bytes` can hold `frames` frames of the stream `first` begins: each at least the
// size of the first frame unpadded when the rate is constant (Info), else of a frame at the
// lowest bit rate its version and layer allow.
bool RoomForFrames(const TMpegFrameHdr& first, std::int64_t frames, std::int64_t audio_bytes,
                   bool constant_rate) {
    if (frames <= 0 || first.SampleRate <= 0) {
        return true;  // no count to doubt
    }
    std::int64_t least = first.FrameSize - first.GetPaddingSize();
    if (!constant_rate) {
        TMpegFrameHdr lowest = first;
        lowest.Data[2] = static_cast<std::uint8_t>((lowest.Data[2] & 0x0F) | 0x10);  // index 1
        lowest.Data[2] &= 0xFD;                                                      // no padding
        lowest.Decode(lowest.Data);
        least = lowest.FrameSize;
    }
    return least <= 0 || frames <= audio_bytes / least;
}

}  // namespace

void TAudioInfo::Reset() {
    // A fresh header and duration too: a reused object must not carry the previous file's bit
    // rate into the constant-bit-rate estimate, nor its duration past a blank path.
    Header = TMpegFrameHdr{};
    FirstFrame = -1;
    IsVBR = false;
    LengthSource = TLengthSource::kNone;
    Duration = 0;
}

void TAudioInfo::ReadFromFile(const std::string& path) {
    Reset();
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    if (std::all_of(path.begin(), path.end(), blank)) {
        return;
    }
    TFileStream stream(path);
    ReadFromStream(stream, stream.GetSize());
}

void TAudioInfo::ReadFromStream(TByteStream& stream, std::int64_t size) {
    Reset();
    const std::int64_t start = stream.GetPosition();
    size = std::clamp<std::int64_t>(size, 0, std::max<std::int64_t>(stream.GetSize() - start, 0));
    TStreamSource source(stream, start, size);
    // The search window at the start comes with one read, and so does the window behind an
    // ID3v2 tag: the check for a further tag there loads it.
    const std::int64_t window_size = SearchWindowSize(size, MaxScan);
    TCachedSource cache(source, window_size);
    cache.Load(0, window_size);
    const std::int64_t end = ReadFromSource(cache, ReadId3v2Tags(cache, false).End);
    stream.Seek(start + end);
}

std::int64_t TAudioInfo::ReadFromSource(TCachedSource& source, std::int64_t search_start) {
    Reset();
    const std::int64_t size = source.Size();
    // Every ID3v2 tag in front is stepped over: with cover art one is far longer than the search
    // window, and its UTF-16 text (FF FE) passes for a layer I header. Junk that is not a tag is
    // searched as before.
    // The window is not loaded up front: the first frame is mostly a few bytes behind the tag,
    // inside what the caller read already, and the cache reads ahead when the search goes on.
    const std::int64_t search_size = size - search_start;

    // The first frame: chunks of 128 bytes, then 124 behind the previous chunk's last 4 bytes,
    // until MaxScan bytes or more are consumed. A candidate the frame after it does not confirm
    // is passed over, and the search goes on behind it.
    std::array<std::uint8_t, kChunkSize> chunk{};
    std::int64_t done = 0;
    std::int64_t carry = 0;
    while (FirstFrame < 0 && done < MaxScan && done < search_size) {
        const std::int64_t count = std::min(kChunkSize - carry, search_size - done);
        source.ReadAt(search_start + done,
                      std::span(chunk).subspan(static_cast<std::size_t>(carry),
                                               static_cast<std::size_t>(count)));
        const auto filled = std::span(chunk).first(static_cast<std::size_t>(carry + count));
        for (std::size_t from = 0; from < filled.size();) {
            const std::int32_t found = Header.FindSync(filled.subspan(from));
            if (found < 0) {
                break;
            }
            const std::int64_t at =
                search_start + done - carry + static_cast<std::int64_t>(from) + found;
            if (ConfirmedByNextFrame(source, Header, at)) {
                FirstFrame = at;
                break;
            }
            from += static_cast<std::size_t>(found) + 1;
        }
        done += count;
        carry = kCarry;
        std::memmove(chunk.data(), chunk.data() + kChunkSize - kCarry, kCarry);
    }
    if (FirstFrame < 0) {
        // Without a confirmed frame nothing here is known to be audio: no length, rather than a
        // chance bit pattern's rate over the whole file (a WAV file named .mp3 showed minutes).
        Header.Valid = false;
        Duration = 0;
        return 0;
    }

    // A frame count in the first frame gives the length whatever the bit rates.
    if (Header.Valid) {
        std::array<std::uint8_t, kVbrHeaderSpan> bytes{};
        const auto frame = std::span(bytes).first(
            static_cast<std::size_t>(std::min<std::int64_t>(size - FirstFrame, std::ssize(bytes))));
        ReadExactly(source, FirstFrame, frame);
        const TVbrHeader vbr = ParseVbrHeader(Header, frame);
        const bool counted_cbr = vbr.Type == TVbrHeader::Kind::kInfo && vbr.HasFrameCount &&
                                 static_cast<std::int32_t>(vbr.FrameCount) > 0;
        if (vbr.Type == TVbrHeader::Kind::kXing || vbr.Type == TVbrHeader::Kind::kVbri ||
            counted_cbr) {
            IsVBR = !counted_cbr;
            LengthSource = vbr.Type == TVbrHeader::Kind::kXing   ? TLengthSource::kXing
                           : vbr.Type == TVbrHeader::Kind::kVbri ? TLengthSource::kVbri
                                                                 : TLengthSource::kInfo;
            // A negative count (top bit set) is as good as none: length 0, never negative.
            // Samples per frame are the stream's own (384, 576 or 1152): one figure for all
            // would double the length of every MPEG-2 and 2.5 layer III file.
            const auto frames = static_cast<std::int32_t>(vbr.FrameCount);
            if (!RoomForFrames(Header, frames, size - FirstFrame, counted_cbr)) {
                // The file was cut after the count was written: what is left plays shorter.
                IsVBR = false;
                LengthSource = TLengthSource::kNone;
            } else if (Header.SampleRate > 0 && frames > 0) {
                const double seconds =
                    static_cast<double>(Header.GetSamplesPerFrame()) / Header.SampleRate * frames;
                Duration = SecondsToDuration(RoundHalfToEven(seconds));
            } else {
                Duration = 0;
            }
        }
    }

    const std::int64_t end = Header.Valid ? FirstFrame + Header.FrameSize : 0;
    if (LengthSource != TLengthSource::kNone) {
        return end;
    }

    // Constant bit rate, from the first frame's.
    if (Header.Bitrate == -1 || Header.Bitrate == 0) {
        Duration = 0;
        return end;
    }
    // The audio only: an APE tag with a cover, or lyrics, at the end would add minutes.
    source.Load(size - kTailReadSize, kTailReadSize);
    const std::int64_t audio_end = FindAudioEnd(source, FirstFrame);
    const std::uint64_t bytes =
        static_cast<std::uint64_t>(std::max<std::int64_t>(audio_end - FirstFrame, 0));
    const std::uint64_t bps = static_cast<std::uint64_t>(Header.GetBitrateBps());
    const std::uint64_t seconds = bytes > std::numeric_limits<std::uint64_t>::max() / 8
                                      ? kMaxSeconds
                                      : std::min<std::uint64_t>(bytes * 8 / bps, kMaxSeconds);
    Duration = SecondsToDuration(static_cast<std::int64_t>(seconds));
    LengthSource = TLengthSource::kCbr;
    return end;
}

const char* LengthSourceName(TLengthSource source) {
    switch (source) {
        case TLengthSource::kXing:
            return "xing";
        case TLengthSource::kVbri:
            return "vbri";
        case TLengthSource::kInfo:
            return "info";
        case TLengthSource::kCbr:
            return "cbr";
        case TLengthSource::kNone:
            break;
    }
    return "none";
}

std::string FormatTrackLength(std::int32_t duration_ms) {
    const std::int32_t total = std::max(duration_ms, 0) / 1000;
    const std::int32_t minutes = total / 60;
    const std::int32_t seconds = total - 60 * minutes;
    return std::to_string(minutes) + (seconds < 10 ? ":0" : ":") + std::to_string(seconds);
}

std::string TrackLengthText(const std::string& path) {
    TAudioInfo info;
    info.ReadFromFile(path);
    return FormatTrackLength(info.Duration);
}

}  // namespace mp3skelno
