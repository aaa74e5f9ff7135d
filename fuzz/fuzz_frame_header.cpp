// Frame header decoding and the sync search over any buffer.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "metadata/mpeg_frame_hdr.h"

using namespace mp3skelno;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    TMpegFrameHdr header;
    if (header.Decode(bytes) && (header.SampleRate <= 0 || header.FrameSize < 0)) {
        std::abort();  // a valid header always has a rate and a non-negative size
    }
    TMpegFrameHdr search;
    const std::int32_t at = search.FindSync(bytes);
    if (at >= 0 && (!search.Valid || static_cast<std::size_t>(at) + 4 > size)) {
        std::abort();
    }
    return 0;
}
