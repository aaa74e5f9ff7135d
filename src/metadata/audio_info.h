#pragma once

#include <cstdint>
#include <string>

#include "metadata/byte_stream.h"
#include "metadata/mpeg_frame_hdr.h"

namespace mp3skelno {

// Works out how long an MP3 stream plays: finds and confirms the first MPEG audio frame near the
// start, reads a Xing VBR header when the first frame holds one, else estimates from the first
// frame's bit rate. TrackLengthText wraps it for the track information panel.
class TAudioInfo {
  public:
    static constexpr std::int32_t kFrameSearchLimit = 10240;  // bytes searched for a first frame

    TMpegFrameHdr Header;
    std::int64_t FirstFrame = -1;  // offset from where reading started; -1 when none was found
    bool IsVBR = false;
    std::int32_t Duration = 0;  // milliseconds, a whole number of seconds times 1000
    std::int32_t MaxScan = kFrameSearchLimit;

    // Back to a fresh state: no header, no first frame, not VBR, Duration 0.
    void Reset();
    // Blank path (after trimming blanks and control characters): stops after Reset, Duration 0.
    // A path that cannot be opened (missing, or not a regular file) throws EFOpenError.
    void ReadFromFile(const std::string& path);
    // Analyses `size` bytes from the stream's position (fewer when the stream ends sooner).
    void ReadFromStream(TByteStream& stream, std::int64_t size);
};

// The file's playing time as minutes and seconds, "3:05"; throws EFOpenError (and EReadError
// when the file fails while it is read).
std::string TrackLengthText(const std::string& path);

// Duration in milliseconds as "M:SS" with unpadded minutes.
std::string FormatTrackLength(std::int32_t duration_ms);

}  // namespace mp3skelno
