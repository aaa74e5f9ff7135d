// The file-mask matcher: the input is a name and a mask separated by the first NUL. Any mask must
// answer in time proportional to name x mask, never by exponential backtracking.
#include <cstdint>
#include <string_view>

#include "library/scan/find_files.h"

using namespace mp3skelno;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto split = input.find('\0');
    if (split == std::string_view::npos) {
        return 0;
    }
    const std::string_view name = input.substr(0, split);
    const std::string_view mask = input.substr(split + 1);
    const bool matches = MatchesMask(name, mask);
    if (mask == "*" && !matches) {
        __builtin_trap();
    }
    if (mask == name && !matches) {
        __builtin_trap();
    }
    return 0;
}
