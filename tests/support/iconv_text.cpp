#include "iconv_text.h"

#include <iconv.h>

#include <stdexcept>

namespace mp3skelno::test {

std::optional<std::string> ConvertWithIconv(std::string_view text, const char* from,
                                            const char* to) {
    const iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error(std::string("iconv knows no ") + from + " to " + to);
    }
    std::string in(text);
    // Room for four bytes an input byte and a byte-order mark: enough for any conversion of the
    // text between the single-byte pages and UTF-8, UTF-16 or UTF-32.
    std::string out(text.size() * 4 + 4, '\0');
    char* in_at = in.data();
    char* out_at = out.data();
    std::size_t in_left = in.size();
    std::size_t out_left = out.size();
    const std::size_t done = iconv(cd, &in_at, &in_left, &out_at, &out_left);
    iconv_close(cd);
    if (done == static_cast<std::size_t>(-1)) {
        return std::nullopt;
    }
    out.resize(out.size() - out_left);
    return out;
}

}  // namespace mp3skelno::test
