#pragma once

#include <string>
#include <string_view>

// Outside text (file names, tag texts, arguments) made safe to print on a terminal, for both
// programs: the tool's reports and error lines, the window program's command-line errors.

namespace mp3skelno {

// `text` safe for a terminal: valid UTF-8 without control characters (C0, DEL, C1), which a file
// name or a tag could use to break a line or send escape sequences; each becomes U+FFFD.
std::string TerminalText(std::string_view text);
// The same, appended to `out`.
void AppendTerminalText(std::string& out, std::string_view text);

}  // namespace mp3skelno
