/*
 * Makes text fit to print on a terminal: once ToValidUtf8 has run, each byte below 0x20, each 0x7F
 * and each two-byte control from C2 80 to C2 9F becomes one U+FFFD, line breaks and tabs included.
 */
#include "terminal_text.h"

#include "metadata/tag_text.h"

namespace mp3skelno {

std::string TerminalText(std::string_view text) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    const std::string valid = ToValidUtf8(text);
    std::string out;
    out.reserve(valid.size());
    for (std::size_t i = 0; i < valid.size(); ++i) {
        const auto byte = static_cast<unsigned char>(valid[i]);
        if (byte < 0x20 || byte == 0x7F) {
            out += kReplacement;
        } else if (byte == 0xC2 && i + 1 < valid.size() &&
                   static_cast<unsigned char>(valid[i + 1]) < 0xA0) {
            out += kReplacement;
            ++i;
        } else {
            out += valid[i];
        }
    }
    return out;
}

}  // namespace mp3skelno
