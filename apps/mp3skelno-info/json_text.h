#pragma once

#include <string>
#include <string_view>

namespace mp3skelno {

// Appends `text` to `out` as a JSON string literal, quotes included. Bytes that are not valid
// UTF-8 become U+FFFD, so any path or tag text gives valid JSON. Used by mp3skelno-info's
// reports.
void AppendJsonString(std::string& out, std::string_view text);

// Appends `bytes` as lowercase hexadecimal, two digits a byte: the exact tag bytes in a report.
void AppendHexBytes(std::string& out, std::string_view bytes);

}  // namespace mp3skelno
