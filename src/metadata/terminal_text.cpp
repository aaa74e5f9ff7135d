#include "metadata/terminal_text.h"

#include "metadata/tag_text.h"

namespace mp3skelno {

void AppendTerminalText(std::string& out, std::string_view text) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string repaired;  // only for text that is not valid UTF-8, which is rare
    if (!IsValidUtf8(text)) {
        repaired = ToValidUtf8(text);
        text = repaired;
    }
    // Runs of bytes that need no replacement go in whole.
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool c1 =
            byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        if (byte >= 0x20 && byte != 0x7F && !c1) {
            continue;
        }
        out.append(text.substr(run, i - run));
        out += kReplacement;
        i += c1 ? 1 : 0;
        run = i + 1;
    }
    out.append(text.substr(run));
}

std::string TerminalText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    AppendTerminalText(out, text);
    return out;
}

}  // namespace mp3skelno
