#pragma once

// The little of XML that an XSPF playlist needs, read strictly and without surprises: elements,
// attributes stepped over, text with the five named entities and character references, CDATA,
// comments and processing instructions. A DTD is refused, so no entity can be defined, expanded
// or fetched; nesting deeper than kDeepestXml is refused; nothing recurses. Outside input only
// costs time in proportion to its size.

#include <cstddef>
#include <string>
#include <string_view>

namespace mp3skelno::playlist {

inline constexpr std::size_t kDeepestXml = 256;

class TXmlHandler {
  public:
    virtual ~TXmlHandler() = default;
    // An element opened at `depth` (1 for the root); `name` without its namespace prefix.
    virtual void Start(std::string_view name, std::size_t depth) = 0;
    virtual void End(std::string_view name, std::size_t depth) = 0;
    // Text inside the element at `depth`, as written: DecodeXmlText gives its characters. CDATA's
    // comes `raw`, to be taken as it is.
    virtual void Text(std::string_view text, bool raw, std::size_t depth) = 0;
};

// Walks `xml` (UTF-8; a byte-order mark stepped over), telling the handler; false when it is not
// well-formed as far as this reader knows XML, or holds a DTD.
bool WalkXml(std::string_view xml, TXmlHandler& handler);

// Appends the characters of `text` to `out`, references replaced; false for a reference that is
// unknown or names no character XML allows.
bool DecodeXmlText(std::string_view text, std::string& out);

// `text` escaped for XML element content and attribute values; characters XML does not allow
// (control characters, invalid UTF-8) become U+FFFD.
std::string EscapeXml(std::string_view text);

}  // namespace mp3skelno::playlist
