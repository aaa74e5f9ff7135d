#include "metadata/audio_info.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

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
        throw EReadError::Shrank();
    }
}

// Whether `other` continues the stream `first` begins: the standard keeps version, layer and
// sampling rate the same from frame to frame, and a free-format stream keeps bit-rate index 0.
bool SameStream(const TMpegFrameHdr& first, const TMpegFrameHdr& other) {
    return other.Valid && other.Version == first.Version && other.GetLayer() == first.GetLayer() &&
           other.SampleRate == first.SampleRate && (first.Bitrate != 0 || other.Bitrate == 0);
}

// The 4 header bytes at `at`: from `held` (the bytes from `held_at` on) when they lie in it, else
// from the source. False past the end.
bool HeaderAt(TCachedSource& source, std::int64_t at, std::span<const std::uint8_t> held,
              std::int64_t held_at, TMpegFrameHdr& header) {
    if (at >= held_at && at + 4 <= held_at + std::ssize(held)) {
        return header.Decode(held.subspan(static_cast<std::size_t>(at - held_at)));
    }
    if (at + 4 > source.Size()) {
        return false;
    }
    std::array<std::uint8_t, 4> bytes{};
    ReadExactly(source, at, bytes);
    return header.Decode(bytes);
}

// A free-format frame's size: the distance from `at` to the next header of the same stream,
// confirmed by a third header that far again (padding aside); 0 when none is found. No free-format
// frame a decoder accepts is longer than kMaxFreeFormatFrame bytes (640 kbit/s at 32 kHz is 2,880).
std::int32_t FreeFormatFrameSize(TCachedSource& source, const TMpegFrameHdr& first, std::int64_t at,
                                 std::span<const std::uint8_t> held, std::int64_t held_at) {
    constexpr std::int64_t kMaxFreeFormatFrame = 4096;
    std::array<std::uint8_t, kMaxFreeFormatFrame + 4> bytes{};
    const auto count = static_cast<std::size_t>(
        std::clamp<std::int64_t>(source.Size() - at, 0, std::ssize(bytes)));
    std::span<const std::uint8_t> span;
    if (at >= held_at && at + std::ssize(bytes) <= held_at + std::ssize(held)) {
        span = held.subspan(static_cast<std::size_t>(at - held_at), count);
    } else {
        ReadExactly(source, at, std::span(bytes).first(count));
        span = std::span(bytes).first(count);
    }
    TMpegFrameHdr second;
    TMpegFrameHdr third;
    for (std::size_t from = 4; from + 4 <= span.size();) {
        const std::int32_t found = second.FindSync(span.subspan(from));
        if (found < 0) {
            break;
        }
        const std::size_t distance = from + static_cast<std::size_t>(found);
        from = distance + 1;
        if (!SameStream(first, second)) {
            continue;
        }
        const std::int64_t unpadded = static_cast<std::int64_t>(distance) - first.GetPaddingSize();
        const std::int64_t next = at + static_cast<std::int64_t>(distance);
        const std::int64_t after = next + unpadded + second.GetPaddingSize();
        if (after + 4 >= source.Size() ||
            (HeaderAt(source, after, span, at, third) && SameStream(first, third))) {
            return static_cast<std::int32_t>(distance);
        }
    }
    return 0;
}

// Whether the candidate `first` at `at` is the first frame: one frame size later a header of the
// same stream stands. A chance FF Ex pair in a picture or PCM data is rarely followed by one. At
// the end of the stream there is nothing to confirm against: taken as it is. `audio` gets the
// confirming header (the first one at the end): when the first frame holds an Info or Xing
// header, it is the audio's first frame, whose bit rate can differ from the first frame's (ffmpeg
// codes the Info frame of a low-rate stream at a higher rate, to make room for it). A free-format
// candidate gets its measured frame size, and so does `audio`. `held`, the bytes from `held_at`
// on, saves reading the next header when it lies in them.
bool ConfirmedByNextFrame(TCachedSource& source, TMpegFrameHdr& first, std::int64_t at,
                          TMpegFrameHdr& audio, std::span<const std::uint8_t> held = {},
                          std::int64_t held_at = 0) {
    if (first.Bitrate == 0) {
        const std::int32_t size = FreeFormatFrameSize(source, first, at, held, held_at);
        if (size == 0) {
            return false;
        }
        first.FrameSize = size;
    }
    if (first.FrameSize < 4) {
        return false;
    }
    const std::int64_t next = at + first.FrameSize;
    audio = first;
    if (next + 4 >= source.Size()) {
        return true;
    }
    if (!HeaderAt(source, next, held, held_at, audio) || !SameStream(first, audio)) {
        return false;
    }
    if (first.Bitrate == 0) {
        audio.FrameSize = first.FrameSize - first.GetPaddingSize() + audio.GetPaddingSize();
    }
    return true;
}

// The audio's bit rate in bit/s: the header's, or for a free-format stream the measured frame
// size over the time a frame plays. 0 when unknown.
std::int64_t AudioBitsPerSecond(const TMpegFrameHdr& audio) {
    if (audio.Bitrate > 0) {
        return audio.GetBitrateBps();
    }
    const std::int64_t unpadded = audio.FrameSize - audio.GetPaddingSize();
    if (audio.Bitrate != 0 || unpadded <= 0 || audio.GetSamplesPerFrame() == 0) {
        return 0;
    }
    return unpadded * 8 * audio.SampleRate / audio.GetSamplesPerFrame();
}

// Whether `audio_bytes` can hold `frames` frames of the stream whose audio frame is `first`: each
// at least its size unpadded when the rate is constant (Info), else of a frame at the lowest bit
// rate its version and layer allow.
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
    TMpegFrameHdr audio;  // the audio's first frame: see ConfirmedByNextFrame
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
            if (ConfirmedByNextFrame(source, Header, at, audio)) {
                FirstFrame = at;
                break;
            }
            from += static_cast<std::size_t>(found) + 1;
        }
        done += count;
        carry = kCarry;
        std::memmove(chunk.data(), chunk.data() + kChunkSize - kCarry, kCarry);
    }
    if (FirstFrame < 0 && done < search_size && done < kFrameSearchReach) {
        FindFirstFrameBeyondWindow(source, search_start + std::max<std::int64_t>(done - 3, 0),
                                   search_start + std::min(search_size, kFrameSearchReach), audio);
    }
    if (FirstFrame < 0) {
        // Without a confirmed frame nothing here is known to be audio: no length, rather than a
        // chance bit pattern's rate over the whole file (a WAV file named .mp3 showed minutes).
        Header.Valid = false;
        Duration = 0;
        return 0;
    }

    // A frame count in the first frame gives the length whatever the bit rates. The first frame
    // holding it is no audio frame: the bound on the count and the estimate take the frame
    // behind it.
    const TMpegFrameHdr* rate = &Header;
    if (Header.Valid) {
        std::array<std::uint8_t, kVbrHeaderSpan> bytes{};
        const auto frame = std::span(bytes).first(
            static_cast<std::size_t>(std::min<std::int64_t>(size - FirstFrame, std::ssize(bytes))));
        ReadExactly(source, FirstFrame, frame);
        const TVbrHeader vbr = ParseVbrHeader(Header, frame);
        if (vbr.Type == TVbrHeader::Kind::kXing || vbr.Type == TVbrHeader::Kind::kInfo) {
            rate = &audio;
        }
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
            if (!RoomForFrames(*rate, frames, size - FirstFrame, counted_cbr)) {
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

    // Constant bit rate, from the audio's.
    const std::int64_t bits_per_second = AudioBitsPerSecond(*rate);
    if (bits_per_second <= 0) {
        Duration = 0;
        return end;
    }
    // The audio only: an APE tag with a cover, or lyrics, at the end would add minutes.
    source.Load(size - kTailReadSize, kTailReadSize);
    const std::int64_t audio_end = FindAudioEnd(source, FirstFrame);
    const std::uint64_t bytes =
        static_cast<std::uint64_t>(std::max<std::int64_t>(audio_end - FirstFrame, 0));
    const auto bps = static_cast<std::uint64_t>(bits_per_second);
    const std::uint64_t seconds = bytes > std::numeric_limits<std::uint64_t>::max() / 8
                                      ? kMaxSeconds
                                      : std::min<std::uint64_t>(bytes * 8 / bps, kMaxSeconds);
    Duration = SecondsToDuration(static_cast<std::int64_t>(seconds));
    LengthSource = TLengthSource::kCbr;
    return end;
}

void TAudioInfo::FindFirstFrameBeyondWindow(TCachedSource& source, std::int64_t from,
                                            std::int64_t limit, TMpegFrameHdr& audio) {
    // Blocks read straight from the file, each starting with the last 3 bytes of the one before
    // (a header needs 4). A block shorter than the cache's read-ahead would pull in bytes past
    // the limit, so the rest goes with the last block when it would be less than one.
    constexpr std::int64_t kBlock = 64 * 1024;
    std::vector<std::uint8_t> block;
    while (FirstFrame < 0 && limit - from >= 4) {
        const std::int64_t count = limit - from < 2 * kBlock ? limit - from : kBlock;
        block.resize(static_cast<std::size_t>(count));
        const auto filled = std::span(block).first(source.ReadAt(from, block));
        for (std::size_t at = 0; at < filled.size();) {
            const std::int32_t found = Header.FindSync(filled.subspan(at));
            if (found < 0) {
                break;
            }
            const std::int64_t offset = from + static_cast<std::int64_t>(at) + found;
            if (ConfirmedByNextFrame(source, Header, offset, audio, filled, from)) {
                FirstFrame = offset;
                return;
            }
            at += static_cast<std::size_t>(found) + 1;
        }
        if (std::ssize(filled) < count) {
            return;  // the source ended sooner than its size said
        }
        from += count - 3;
    }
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
