// The display rule and the UTF-8 helpers: whatever the bytes, the result is valid UTF-8 and
// valid UTF-8 before the first NUL comes through unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "metadata/tag_text.h"

using namespace mp3skelno;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string shown = DecodeTagText(bytes);
    if (!IsValidUtf8(shown) || shown.find('\0') != std::string::npos) {
        std::abort();
    }
    const std::string_view head = bytes.substr(0, bytes.find('\0'));
    if (IsValidUtf8(head) && shown != head) {
        std::abort();
    }
    if (!IsValidUtf8(ToValidUtf8(bytes))) {
        std::abort();
    }
    return 0;
}
