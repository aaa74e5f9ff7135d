#pragma once

// Text converted by the C library's iconv, the reference our own code-page tables are checked
// against: the code-page tests and the detector's accuracy benchmark encode their UTF-8 texts
// with it and compare our decoding with its.

#include <optional>
#include <string>
#include <string_view>

namespace mp3skelno::test {

// `text` from the charset `from` to `to` (iconv's names), or nullopt when a character has no
// form in `to` or the bytes are not valid in `from`. Throws std::runtime_error when iconv knows
// no such conversion: a wrong name would otherwise read as text that does not fit.
std::optional<std::string> ConvertWithIconv(std::string_view text, const char* from,
                                            const char* to);

}  // namespace mp3skelno::test
