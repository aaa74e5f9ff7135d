#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mp3skelno {

// Appends `text` to `out` as a JSON string literal, quotes included. Bytes that are not valid
// UTF-8 become U+FFFD, so any path or tag text gives valid JSON. Used by mp3skelno-info's
// reports.
void AppendJsonString(std::string& out, std::string_view text);

// Appends a time given as seconds since 1970 as an ISO 8601 string in UTC
// ("2026-12-31T23:59:00Z"), or null for 0 or less: a time not known.
void AppendJsonTime(std::string& out, std::int64_t seconds);

// Appends `bytes` as lowercase hexadecimal, two digits a byte: the exact tag bytes in a report.
void AppendHexBytes(std::string& out, std::string_view bytes);

}  // namespace mp3skelno
