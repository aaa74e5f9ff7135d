// The playing-time analysis over an in-memory stream of any size, ID3v2 skip included. The first
// byte picks how much of the stream the caller claims, so short and overlong sizes are both met.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "metadata/audio_info.h"
#include "metadata/byte_stream.h"

using namespace mp3skelno;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t mode = data[0];
    std::span<const std::uint8_t> bytes(data + 1, size - 1);
    TMemoryStream stream(bytes);
    std::int64_t claimed = static_cast<std::int64_t>(bytes.size());
    if (mode % 3 == 1) {
        claimed = claimed / 2;
    } else if (mode % 3 == 2) {
        claimed = std::int64_t{1} << 40;  // more than the stream holds
    }
    TAudioInfo info;
    info.ReadFromStream(stream, claimed);
    if (info.Duration < 0 || info.Duration % 1000 != 0) {
        std::abort();
    }
    if (info.FirstFrame >= static_cast<std::int64_t>(bytes.size())) {
        std::abort();
    }
    return 0;
}
