#pragma once

#include <cstdint>
#include <string>

#include "metadata/byte_source.h"
#include "metadata/byte_stream.h"
#include "metadata/mpeg_frame_hdr.h"

namespace mp3skelno {

// Where a playing time came from: a frame count in the first frame (Xing, VBRI or Info), the
// audio's bit rate over the size of the audio, or nowhere (length 0).
enum class TLengthSource { kNone, kXing, kVbri, kInfo, kCbr };

// "none", "xing", "vbri", "info" or "cbr".
const char* LengthSourceName(TLengthSource source);

// Works out how long an MP3 stream plays: steps over the ID3v2 tags in front, finds and confirms
// the first MPEG audio frame (a free-format one measured by the distance to the next), takes the
// frame count of a Xing, VBRI or Info header when the first frame holds one, else estimates from
// the audio's bit rate (the frame behind a Xing or Info frame) over the audio without the tags at
// the end. TrackLengthText wraps it for the track information panel.
class TAudioInfo {
  public:
    static constexpr std::int32_t kFrameSearchLimit = 10240;  // bytes searched for a first frame
    // When the first kFrameSearchLimit bytes hold no confirmed frame, the search goes on in
    // blocks this far past the leading tags: junk a tagger left, a broken header, a second tag.
    static constexpr std::int64_t kFrameSearchReach = 1 << 20;

    TMpegFrameHdr Header;
    std::int64_t FirstFrame = -1;  // offset from where reading started; -1 when none was found
    bool IsVBR = false;            // a Xing or VBRI header was found
    TLengthSource LengthSource = TLengthSource::kNone;
    std::int32_t Duration = 0;  // milliseconds, a whole number of seconds times 1000
    std::int32_t MaxScan = kFrameSearchLimit;

    // Back to a fresh state: no header, no first frame, not VBR, Duration 0.
    void Reset();
    // Blank path (after trimming blanks and control characters): stops after Reset, Duration 0.
    // A path that cannot be opened (missing, or not a regular file) throws EFOpenError.
    void ReadFromFile(const std::string& path);
    // Analyses `size` bytes from the stream's position (fewer when the stream ends sooner).
    void ReadFromStream(TByteStream& stream, std::int64_t size);
    // The analysis once the leading tags are known to end at `search_start`; for the whole-file
    // reader, which has read the tags from the same source. Returns where the first frame ends
    // (0 without one).
    std::int64_t ReadFromSource(TCachedSource& source, std::int64_t search_start);

  private:
    // The search past MaxScan, from `from` to `limit`: sets Header, FirstFrame and `audio`.
    void FindFirstFrameBeyondWindow(TCachedSource& source, std::int64_t from, std::int64_t limit,
                                    TMpegFrameHdr& audio);
};

// The file's playing time as minutes and seconds, "3:05"; throws EFOpenError (and EReadError
// when the file fails while it is read).
std::string TrackLengthText(const std::string& path);

// Duration in milliseconds as "M:SS" with unpadded minutes.
std::string FormatTrackLength(std::int32_t duration_ms);

}  // namespace mp3skelno
