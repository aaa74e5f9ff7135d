/*
 * Appends text to a caller's buffer as a JSON string or as hexadecimal digits, leaving what the
 * buffer already holds in place.
 */
#include "json_text.h"

#include "metadata/tag_text.h"

namespace mp3skelno {

void AppendJsonString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string repaired;  // only for text that is not valid UTF-8, which is rare
    if (!IsValidUtf8(text)) {
        repaired = ToValidUtf8(text);
        // The view now points into `repaired`, which is declared outside this block so that it
        // lives through the loop.
        text = repaired;
    }
    out += '"';
    // Runs of bytes that need no escape go in whole.
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Bytes from 0x80 up pass unescaped as parts of UTF-8 characters. The unsigned cast
        // matters: as negative chars they would count as control characters.
        if (c >= 0x20 && c != '"' && c != '\\') {
            continue;
        }
        // For a"b the quote at index 1 flushes "a" and moves the run to 2; the append after the
        // loop adds "b".
        out.append(text.substr(run, i - run));
        run = i + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += "\\u00";
                out += kHex[(c >> 4) & 0x0F];
                out += kHex[c & 0x0F];
        }
    }
    out.append(text.substr(run));
    out += '"';
}

void AppendHexBytes(std::string& out, std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    const std::size_t at = out.size();
    // Grows the buffer once, then fills it through a pointer that stays valid because nothing
    // resizes it again.
    out.resize(at + bytes.size() * 2);
    char* digit = out.data() + at;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        *digit++ = kHex[byte >> 4];
        *digit++ = kHex[byte & 0x0F];
    }
}

}  // namespace mp3skelno
