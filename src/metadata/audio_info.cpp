#include "metadata/audio_info.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace mp3skelno {
namespace {

constexpr std::int64_t kChunkSize = 128;  // the search reads 128 bytes, then 124 behind a carry
constexpr std::int64_t kCarry = 4;        // a header straddling two chunks is still found
constexpr std::int64_t kId3v2HeaderSize = 10;
constexpr std::int64_t kId3v2FooterSize = 10;
constexpr std::int64_t kXingFieldsSize = 12;  // "Xing", 4 flag bytes, the frame count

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

// Length of the ID3v2 tag that `bytes` start with (header, body and a v2.4 footer), or 0 when
// they do not start with a valid ID3v2 header: "ID3", version and revision below FF, flags, and
// a 28-bit syncsafe size whose four bytes are all below 80.
std::int64_t Id3v2TagLength(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kId3v2HeaderSize || bytes[0] != 'I' || bytes[1] != 'D' || bytes[2] != '3' ||
        bytes[3] == 0xFF || bytes[4] == 0xFF) {
        return 0;
    }
    std::int64_t body = 0;
    for (std::size_t i = 6; i < 10; ++i) {
        if (bytes[i] >= 0x80) {
            return 0;
        }
        body = (body << 7) | bytes[i];
    }
    constexpr std::uint8_t kFooterFlag = 0x10;
    const bool footer = bytes[3] == 4 && (bytes[5] & kFooterFlag) != 0;
    return kId3v2HeaderSize + body + (footer ? kId3v2FooterSize : 0);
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

// The bytes of the stream that the analysis looks at, as offsets from where reading started.
// The frame search window is read with one read (a second one behind an ID3v2 tag); the 4-byte
// confirmation and the 12-byte Xing test are served from it when they lie inside, so a typical
// file costs a single read.
class StreamWindow {
  public:
    StreamWindow(TByteStream& stream, std::int64_t start, std::int64_t capacity)
        : stream_(stream),
          start_(start),
          capacity_(capacity),
          bytes_(
              std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(capacity))) {}

    // Holds [offset, offset + count), count at most the capacity, keeping what is already held
    // of it.
    void Load(std::int64_t offset, std::int64_t count) {
        count = std::min(count, capacity_);
        std::int64_t kept = 0;
        if (offset >= offset_ && offset < offset_ + held_) {
            kept = std::min(offset_ + held_ - offset, count);
            std::memmove(bytes_.get(), bytes_.get() + (offset - offset_),
                         static_cast<std::size_t>(kept));
        }
        offset_ = offset;
        held_ = kept;
        if (kept < count) {
            ReadExactly(offset + kept,
                        {bytes_.get() + kept, static_cast<std::size_t>(count - kept)});
        }
        held_ = count;
    }

    // The held bytes from `offset` on (empty when `offset` is outside).
    std::span<const std::uint8_t> From(std::int64_t offset) const {
        if (offset < offset_ || offset > offset_ + held_) {
            return {};
        }
        return {bytes_.get() + (offset - offset_),
                static_cast<std::size_t>(offset_ + held_ - offset)};
    }

    void ReadAt(std::int64_t offset, std::span<std::uint8_t> out) {
        const auto held = From(offset);
        if (held.size() >= out.size()) {
            std::memcpy(out.data(), held.data(), out.size());
        } else {
            ReadExactly(offset, out);
        }
    }

  private:
    void ReadExactly(std::int64_t offset, std::span<std::uint8_t> out) {
        stream_.Seek(start_ + offset);
        if (stream_.Read(out) != out.size()) {
            // The size said these bytes exist; the file shrank while we read it.
            throw EReadError("Stream read error");
        }
    }

    TByteStream& stream_;
    std::int64_t start_;
    std::int64_t capacity_;
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::int64_t offset_ = 0;
    std::int64_t held_ = 0;
};

}  // namespace

void TAudioInfo::Reset() {
    // A fresh header and duration too: a reused object must not carry the previous file's bit
    // rate into the constant-bit-rate estimate, nor its duration past a blank path.
    Header = TMpegFrameHdr{};
    FirstFrame = -1;
    IsVBR = false;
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
    // One leading ID3v2 tag is skipped: with cover art it is far longer than the search window,
    // and its UTF-16 text (FF FE) passes for a layer I header. Junk that is not a tag is searched
    // as before.
    const std::int64_t window_size = SearchWindowSize(size, MaxScan);
    StreamWindow window(stream, start, window_size);
    window.Load(0, window_size);
    const std::int64_t search_start = Id3v2TagLength(window.From(0));
    const std::int64_t search_size = size - search_start;
    if (search_start > 0 && search_size > 0) {
        window.Load(search_start, SearchWindowSize(search_size, MaxScan));
    }

    // The first frame: chunks of 128 bytes, then 124 behind the previous chunk's last 4 bytes,
    // until MaxScan bytes or more are consumed.
    std::array<std::uint8_t, kChunkSize> chunk{};
    std::int64_t done = 0;
    std::int64_t carry = 0;
    while (done < MaxScan && done < search_size) {
        const std::int64_t count = std::min(kChunkSize - carry, search_size - done);
        const auto bytes = window.From(search_start + done);
        std::memcpy(chunk.data() + carry, bytes.data(), static_cast<std::size_t>(count));
        const std::int32_t found =
            Header.FindSync(std::span(chunk).first(static_cast<std::size_t>(carry + count)));
        FirstFrame = found;
        if (found >= 0) {
            FirstFrame = search_start + found + done - carry;
            break;
        }
        done += count;
        carry = kCarry;
        std::memmove(chunk.data(), chunk.data() + kChunkSize - kCarry, kCarry);
    }

    // Confirmation: the frame that should follow must start with a valid header too.
    if (Header.Valid) {
        const std::int64_t next = FirstFrame + Header.FrameSize;
        if (next + 4 < size) {
            std::array<std::uint8_t, 4> bytes{};
            window.ReadAt(next, bytes);
            TMpegFrameHdr second;
            second.Decode(bytes);
            Header.Valid = second.Valid;
        }
    }

    // A Xing header stands right after the side information of the first frame.
    if (Header.Valid) {
        const bool mono = Header.GetChannelMode() == 3;
        const std::int64_t side = Header.Version == 1 ? (mono ? 21 : 36) : (mono ? 13 : 21);
        if (FirstFrame + side + kXingFieldsSize < size) {
            std::array<std::uint8_t, kXingFieldsSize> xing{};
            window.ReadAt(FirstFrame + side, xing);
            if (xing[0] == 'X' && xing[1] == 'i' && xing[2] == 'n' && xing[3] == 'g') {
                IsVBR = true;
                constexpr std::uint8_t kFramesFlag = 0x01;
                std::int32_t frames = 0;
                if ((xing[7] & kFramesFlag) != 0) {
                    const std::uint32_t raw = (std::uint32_t{xing[8]} << 24) |
                                              (std::uint32_t{xing[9]} << 16) |
                                              (std::uint32_t{xing[10]} << 8) | xing[11];
                    frames = static_cast<std::int32_t>(raw);
                }
                // A negative count (top bit set) is as good as none: length 0, never negative.
                // Samples per frame are the stream's own (384, 576 or 1152): one figure for all
                // would double the length of every MPEG-2 and 2.5 layer III file.
                if (Header.SampleRate > 0 && frames > 0) {
                    const double seconds = static_cast<double>(Header.GetSamplesPerFrame()) /
                                           Header.SampleRate * frames;
                    Duration = SecondsToDuration(RoundHalfToEven(seconds));
                } else {
                    Duration = 0;
                }
            }
        }
    }

    const std::int64_t end = Header.Valid ? FirstFrame + Header.FrameSize : 0;
    stream.Seek(start + end);
    if (IsVBR) {
        return;
    }

    // Constant bit rate; with no frame found this uses the last rejected candidate's bit rate,
    // over the whole size (FirstFrame is -1).
    if (Header.Bitrate == -1 || Header.Bitrate == 0) {
        Duration = 0;
        return;
    }
    // Size - FirstFrame in unsigned arithmetic: with FirstFrame -1 the largest size plus one
    // must not overflow.
    const std::uint64_t bytes =
        static_cast<std::uint64_t>(size) - static_cast<std::uint64_t>(FirstFrame);
    const std::uint64_t bps = static_cast<std::uint64_t>(Header.GetBitrateBps());
    const std::uint64_t seconds = bytes > std::numeric_limits<std::uint64_t>::max() / 8
                                      ? kMaxSeconds
                                      : std::min<std::uint64_t>(bytes * 8 / bps, kMaxSeconds);
    Duration = SecondsToDuration(static_cast<std::int64_t>(seconds));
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
