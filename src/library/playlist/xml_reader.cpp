/*
 * Walks an XML text once from front to back, reporting elements and text to a handler, and
 * converts text between its escaped and plain forms. WalkXml keeps the open elements on a stack of
 * its own, whose size is the depth the handler is told, and hands text on undecoded, so the
 * handler must call DecodeXmlText on whatever does not come raw. Events go out as the walk
 * proceeds: a false result can follow events already delivered, and the handler's findings count
 * only once WalkXml has returned true.
 */
#include "library/playlist/xml_reader.h"

#include <vector>

#include "metadata/tag_text.h"

namespace mp3skelno::playlist {
namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Surrogates (U+D800 to U+DFFF), U+FFFE, U+FFFF and control characters below 0x20 other than tab,
// line feed and carriage return fail. Decoding refuses them and escaping replaces them, by this
// same test.
bool IsXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// "x:track" gives "track". This is for the handler alone; end tags are matched on full names, so
// "<x:a></y:a>" is refused.
std::string_view LocalName(std::string_view name) {
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// '/' counts as an end so that "<a/>" yields the name "a".
bool IsNameEnd(char c) {
    return IsSpace(c) || c == '/' || c == '>';
}

}  // namespace

bool WalkXml(std::string_view xml, TXmlHandler& handler) {
    if (xml.starts_with("\xEF\xBB\xBF")) {
        xml.remove_prefix(3);
    }
    // The views point into `xml`, so nothing is copied.
    std::vector<std::string_view> open;  // the elements open, full names, to match their ends
    bool root_seen = false;
    std::size_t at = 0;
    // Moves `at` just behind the next `end`, or leaves it where it was and returns false when
    // there is none.
    const auto skip_past = [&](std::string_view end) {
        const std::size_t found = xml.find(end, at);
        if (found == std::string_view::npos) {
            return false;
        }
        at = found + end.size();
        return true;
    };
    while (at < xml.size()) {
        if (xml[at] != '<') {
            // With no '<' left, find gives npos, the largest value, and min turns it into the end
            // of the text.
            const std::size_t end = std::min(xml.find('<', at), xml.size());
            const std::string_view text = xml.substr(at, end - at);
            at = end;
            if (open.empty()) {
                for (const char c : text) {
                    if (!IsSpace(c)) {
                        return false;  // text outside the root
                    }
                }
                continue;
            }
            handler.Text(text, false, open.size());
            continue;
        }
        const std::string_view rest = xml.substr(at);
        if (rest.starts_with("<?")) {
            if (!skip_past("?>")) {
                return false;
            }
        } else if (rest.starts_with("<!--")) {
            // Steps over the opening first, so that its own dashes cannot serve as the close:
            // "<!-->" is still an open comment.
            at += 4;
            if (!skip_past("-->")) {
                return false;
            }
        } else if (rest.starts_with("<![CDATA[")) {
            if (open.empty()) {
                return false;
            }
            const std::size_t begin = at + 9;
            at = begin;
            if (!skip_past("]]>")) {
                return false;
            }
            // `at` is now behind "]]>", hence the 3 taken off. For "<![CDATA[ab]]>" at 0, begin is
            // 9 and at is 14, which leaves 2 characters.
            handler.Text(xml.substr(begin, at - 3 - begin), true, open.size());
        } else if (rest.starts_with("<!")) {
            // Comments and CDATA begin with "<!" too, so this branch has to stay below theirs.
            return false;  // a DOCTYPE, and with it any entity declaration: refused
        } else if (rest.starts_with("</")) {
            std::size_t end = at + 2;
            while (end < xml.size() && !IsNameEnd(xml[end])) {
                ++end;
            }
            const std::string_view name = xml.substr(at + 2, end - at - 2);
            while (end < xml.size() && IsSpace(xml[end])) {
                ++end;
            }
            // The test for an empty stack must come before open.back(), which needs an element.
            if (end >= xml.size() || xml[end] != '>' || open.empty() || open.back() != name) {
                return false;
            }
            // Told before the pop, so End gets the same depth as the Start it belongs to.
            handler.End(LocalName(name), open.size());
            open.pop_back();
            at = end + 1;
        } else {
            std::size_t end = at + 1;
            while (end < xml.size() && !IsNameEnd(xml[end])) {
                ++end;
            }
            const std::string_view name = xml.substr(at + 1, end - at - 1);
            // Refuses "<>" and "< a", a second root, and an element that would be number
            // kDeepestXml + 1 on the stack; the deepest level a handler sees is therefore 256.
            if (name.empty() || (open.empty() && root_seen) || open.size() >= kDeepestXml) {
                return false;
            }
            // The attributes, stepped over: name, '=', a quoted value without '<'.
            while (true) {
                while (end < xml.size() && IsSpace(xml[end])) {
                    ++end;
                }
                if (end >= xml.size()) {
                    return false;
                }
                if (xml[end] == '>' || xml.substr(end).starts_with("/>")) {
                    break;
                }
                const std::size_t equals = xml.find('=', end);
                if (equals == std::string_view::npos || equals == end) {
                    return false;
                }
                std::size_t quote = equals + 1;
                while (quote < xml.size() && IsSpace(xml[quote])) {
                    ++quote;
                }
                if (quote >= xml.size() || (xml[quote] != '"' && xml[quote] != '\'')) {
                    return false;
                }
                // The value ends at the same kind of quote that opened it, so the other kind, or a
                // '>', may stand inside without ending the tag.
                const std::size_t close = xml.find(xml[quote], quote + 1);
                if (close == std::string_view::npos ||
                    xml.substr(quote + 1, close - quote - 1).find('<') != std::string_view::npos) {
                    return false;
                }
                end = close + 1;
                // Attributes need a space between them: a="1"b="2" is refused.
                if (end < xml.size() && !IsSpace(xml[end]) && xml[end] != '>' && xml[end] != '/') {
                    return false;
                }
            }
            root_seen = true;
            open.push_back(name);
            handler.Start(LocalName(name), open.size());
            // The loop above stops at a '/' only when '>' follows. An element closed this way gets
            // Start and End at one depth and never any text.
            if (xml[end] == '/') {
                handler.End(LocalName(name), open.size());
                open.pop_back();
                at = end + 2;
            } else {
                at = end + 1;
            }
        }
    }
    // Input without an element, or with one left open, fails here.
    return root_seen && open.empty();
}

// Copies the run before each '&', then replaces the reference behind it. On false, `out` keeps
// what was appended up to the bad reference.
bool DecodeXmlText(std::string_view text, std::string& out) {
    static constexpr struct {
        std::string_view name;
        char c;
    } kNamed[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    while (!text.empty()) {
        const std::size_t amp = text.find('&');
        out.append(text.substr(0, amp));
        if (amp == std::string_view::npos) {
            return true;
        }
        text.remove_prefix(amp + 1);
        const std::size_t semicolon = text.find(';');
        // No reference is longer than "#x10FFFF".
        if (semicolon == std::string_view::npos || semicolon > 8) {
            return false;
        }
        const std::string_view name = text.substr(0, semicolon);
        text.remove_prefix(semicolon + 1);
        if (name.starts_with('#')) {
            // Only a small 'x' means hexadecimal; "#X41" is taken as decimal and fails at the 'X'.
            const bool hex = name.size() > 1 && name[1] == 'x';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            if (digits.empty()) {
                return false;
            }
            char32_t point = 0;
            for (const char c : digits) {
                int value = -1;
                if (c >= '0' && c <= '9') {
                    value = c - '0';
                } else if (hex && c >= 'a' && c <= 'f') {
                    value = c - 'a' + 10;
                } else if (hex && c >= 'A' && c <= 'F') {
                    value = c - 'A' + 10;
                }
                if (value < 0) {
                    return false;
                }
                // "#x41" goes 4, then 4 * 16 + 1 = 65, 'A'. Checking the limit after each digit
                // keeps the next multiplication within 32 bits.
                point = point * (hex ? 16 : 10) + static_cast<char32_t>(value);
                if (point > 0x10FFFF) {
                    return false;
                }
            }
            // A number in range may still name no allowed character, such as "#0" or "#xD800".
            if (!IsXmlChar(point)) {
                return false;
            }
            AppendUtf8(out, point);
            continue;
        }
        bool known = false;
        for (const auto& entity : kNamed) {
            if (name == entity.name) {
                out.push_back(entity.c);
                known = true;
            }
        }
        if (!known) {
            return false;
        }
    }
    return true;
}

std::string EscapeXml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const TUtf8Char c = DecodeUtf8Char(text);
        // A Length of 0 is taken as an invalid byte: one byte is dropped, so the loop still
        // advances, and each such byte gives its own U+FFFD. A character that decodes but is not
        // allowed is replaced as a whole.
        if (c.Length == 0 || !IsXmlChar(c.Point)) {
            out += "\xEF\xBF\xBD";
            text.remove_prefix(c.Length == 0 ? 1 : c.Length);
            continue;
        }
        switch (c.Point) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out.append(text.substr(0, c.Length));
        }
        text.remove_prefix(c.Length);
    }
    return out;
}

}  // namespace mp3skelno::playlist
