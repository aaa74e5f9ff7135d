// Text from file names and tags made safe for a terminal.
#include "metadata/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace mp3skelno {
namespace {

// Only the control itself is replaced: ESC becomes one mark and [2J stays as plain text, and the
// two bytes C2 9B are one C1 control, so they give one mark. The NUL row passes its length, 3, or
// the string would end at the a.
TEST(TerminalText, ReplacesControlsAndBrokenUtf8AndKeepsTheRest) {
    const struct {
        const char* name;
        std::string text;
        std::string safe;
    } cases[] = {
        {"plain Cyrillic", "Кино – Группа крови", "Кино – Группа крови"},
        {"line break and tab", "a\nb\tc", "a\uFFFDb\uFFFDc"},
        {"escape sequence", "\x1B[2J", "\uFFFD[2J"},
        {"DEL", "a\x7F", "a\uFFFD"},
        {"C1 control as UTF-8",
         "a\xC2\x9B"
         "31m",
         "a\uFFFD31m"},
        {"no-break space is kept", "a\xC2\xA0z", "a\xC2\xA0z"},
        {"NUL", std::string("a\0b", 3), "a\uFFFDb"},
        {"cut UTF-8 at the end", "ab\xD0", "ab\uFFFD"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TerminalText(c.text), c.safe) << c.name;
    }
    // Appending leaves the prefix already in out untouched.
    std::string out = "x: ";
    AppendTerminalText(out, "\r!");
    EXPECT_EQ(out, "x: \uFFFD!");
}

}  // namespace
}  // namespace mp3skelno
