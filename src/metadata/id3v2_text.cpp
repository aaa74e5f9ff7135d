#include "metadata/id3v2_text.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "metadata/code_page_detector.h"
#include "metadata/mp3_tag.h"
#include "metadata/tag_text.h"

namespace mp3skelno {
namespace {

enum Encoding : std::uint8_t { kLatin1 = 0, kUtf16 = 1, kUtf16Be = 2, kUtf8 = 3 };
constexpr char32_t kReplacement = 0xFFFD;

bool IsWide(std::uint8_t encoding) {
    return encoding == kUtf16 || encoding == kUtf16Be;
}

// Where the value that starts `bytes` ends: the first NUL, or for UTF-16 the first NUL code unit
// (two zero bytes at an even offset); the size when there is none.
std::size_t ValueEnd(std::span<const std::uint8_t> bytes, bool wide) {
    if (!wide) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == 0) {
                return i;
            }
        }
        return bytes.size();
    }
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        if (bytes[i] == 0 && bytes[i + 1] == 0) {
            return i;
        }
    }
    return bytes.size();
}

std::size_t TerminatorSize(bool wide) {
    return wide ? 2 : 1;
}

// UTF-16 to UTF-8. A byte-order mark sets the order for this value and the ones after it in
// the frame; unpaired surrogates become U+FFFD; an odd last byte is dropped.
void AppendUtf16(std::string& out, std::span<const std::uint8_t> bytes, bool& big_endian) {
    std::size_t i = 0;
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        big_endian = false;
        i = 2;
    } else if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        big_endian = true;
        i = 2;
    }
    out.reserve(out.size() + bytes.size());  // enough for Latin and Cyrillic text
    const auto unit = [&](std::size_t at) -> char32_t {
        return big_endian ? (char32_t{bytes[at]} << 8) | bytes[at + 1]
                          : (char32_t{bytes[at + 1]} << 8) | bytes[at];
    };
    for (; i + 1 < bytes.size(); i += 2) {
        const char32_t first = unit(i);
        if (first >= 0xD800 && first < 0xDC00 && i + 3 < bytes.size()) {
            const char32_t second = unit(i + 2);
            if (second >= 0xDC00 && second < 0xE000) {
                AppendUtf8(out, 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00));
                i += 2;
                continue;
            }
        }
        AppendUtf8(out, first >= 0xD800 && first < 0xE000 ? kReplacement : first);
    }
}

bool HasByteOrderMark(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 2 &&
           ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF));
}

// `repaired`, when given, is set when the value reads right only by mending how it was stored:
// Windows-1251 bytes as Latin-1 code points in a Unicode frame.
std::string DecodeValue(std::span<const std::uint8_t> bytes, std::uint8_t encoding,
                        bool& big_endian, bool* repaired = nullptr) {
    const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::string out;
    if (IsWide(encoding)) {
        AppendUtf16(out, bytes, big_endian);
        out = RepairLatin1Cyrillic(std::move(out), repaired);
    } else if (encoding == kUtf8 && IsValidUtf8(raw)) {
        out = RepairLatin1Cyrillic(std::string(raw), repaired);
    } else {
        // No encoding the bytes can be trusted to be in: their code page is judged from them.
        const std::string_view texts[] = {raw};
        out = DecodeTagText(raw, DetectCodePage(texts));
    }
    out.resize(TrimTagText(out).size());
    return out;
}

// True when the value's encoding leaves its code page to be judged: encoding 0, or 3 whose bytes
// are not UTF-8 after all.
bool Unstated(std::string_view raw, std::uint8_t encoding) {
    return encoding == kLatin1 || (encoding == kUtf8 && !IsValidUtf8(raw));
}

bool HasHighByte(std::string_view raw) {
    return std::any_of(raw.begin(), raw.end(),
                       [](char c) { return static_cast<std::uint8_t>(c) >= 0x80; });
}

// Decodes the values of `bytes` one after another, joined with "; ", until the text is full (or
// only the first that is not empty, with `first_only`). `unstated`, when given, gets the same
// values' bytes joined alike when one of them left its code page to be judged and is not ASCII;
// else it is cleared. `repair`, when given, gets kCodePoints when DecodeValue mended a value, else
// kByteOrder when UTF-16 (encoding 1) states no byte order before its first text: it reads right
// here only because little-endian is assumed, as Windows taggers wrote it; `ordered` says that
// a mark before `bytes` stated it.
std::string DecodeValues(std::span<const std::uint8_t> bytes, std::uint8_t encoding,
                         bool& big_endian, std::string* unstated = nullptr, bool first_only = false,
                         TTextRepair* repair = nullptr, bool ordered = false) {
    const bool wide = IsWide(encoding);
    std::string text;
    std::string raw_text;
    bool judged = false;
    ordered = ordered || encoding != kUtf16;
    while (!bytes.empty() && text.size() <= kMaxId3v2TextBytes) {
        const std::size_t end = ValueEnd(bytes, wide);
        const bool marked = wide && HasByteOrderMark(bytes.first(end));
        bool mended = false;
        std::string value = DecodeValue(bytes.first(end), encoding, big_endian, &mended);
        if (repair != nullptr) {
            if (mended) {
                *repair = TTextRepair::kCodePoints;
            } else if (!value.empty() && !ordered && !marked && *repair == TTextRepair::kNone) {
                *repair = TTextRepair::kByteOrder;
            }
        }
        ordered = ordered || marked;
        if (!value.empty()) {
            if (text.empty()) {
                text = std::move(value);  // most frames hold one value: no copy of it
            } else {
                text += "; ";
                text += value;
            }
            if (unstated != nullptr && !wide) {
                const std::string_view raw =
                    TrimTagText({reinterpret_cast<const char*>(bytes.data()), end});
                judged = judged || (Unstated(raw, encoding) && HasHighByte(raw));
                if (!raw_text.empty()) {
                    raw_text += "; ";
                }
                raw_text += raw.substr(
                    0, kMaxId3v2TextBytes - std::min(kMaxId3v2TextBytes, raw_text.size()));
            }
        }
        bytes = bytes.subspan(std::min(bytes.size(), end + TerminatorSize(wide)));
        if (first_only && !text.empty()) {
            break;
        }
    }
    text.resize(CutUtf8(TrimTagText(text), kMaxId3v2TextBytes).size());
    if (unstated != nullptr) {
        *unstated = judged ? std::move(raw_text) : std::string();
    }
    return text;
}

}  // namespace

std::string DecodeId3v2Text(std::span<const std::uint8_t> body, std::string* unstated,
                            TTextRepair* repair) {
    if (repair != nullptr) {
        *repair = TTextRepair::kNone;
    }
    if (body.empty()) {
        if (unstated != nullptr) {
            unstated->clear();
        }
        return {};
    }
    const std::uint8_t encoding = body[0];
    bool big_endian = encoding == kUtf16Be;
    return DecodeValues(body.subspan(1), encoding, big_endian, unstated, false, repair);
}

std::string DecodeId3v2FirstValue(std::span<const std::uint8_t> body) {
    if (body.empty()) {
        return {};
    }
    const std::uint8_t encoding = body[0];
    bool big_endian = encoding == kUtf16Be;
    return DecodeValues(body.subspan(1), encoding, big_endian, nullptr, true);
}

std::optional<std::string_view> ShortAsciiFirstValue(std::span<const std::uint8_t> body,
                                                     std::span<char> buffer) {
    if (body.empty()) {
        return std::string_view();
    }
    const bool wide = IsWide(body[0]);
    bool big_endian = body[0] == kUtf16Be;
    auto bytes = body.subspan(1);
    while (!bytes.empty()) {
        std::size_t size = 0;
        std::size_t at = 0;
        if (wide && bytes.size() >= 2 &&
            ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
            big_endian = bytes[0] == 0xFE;
            at = 2;
        }
        const std::size_t step = wide ? 2 : 1;
        for (; at + step <= bytes.size(); at += step) {
            const unsigned unit = !wide        ? bytes[at]
                                  : big_endian ? (bytes[at] << 8) | bytes[at + 1]
                                               : (bytes[at + 1] << 8) | bytes[at];
            if (unit == 0) {
                break;
            }
            if (unit >= 0x80 || size == buffer.size()) {
                return std::nullopt;
            }
            buffer[size++] = static_cast<char>(unit);
        }
        const std::string_view value = TrimTagText({buffer.data(), size});
        if (!value.empty()) {
            return value;
        }
        bytes = bytes.subspan(std::min(bytes.size(), at + step));
    }
    return std::string_view();
}

TId3v2Comment DecodeId3v2Comment(std::span<const std::uint8_t> body,
                                 bool (*wanted)(std::string_view description)) {
    constexpr std::size_t kTextStart = 4;  // encoding byte, then a three-letter language
    TId3v2Comment comment;
    if (body.size() < kTextStart) {
        return comment;
    }
    const std::uint8_t encoding = body[0];
    const bool wide = IsWide(encoding);
    bool big_endian = encoding == kUtf16Be;
    const auto rest = body.subspan(kTextStart);
    const std::size_t end = ValueEnd(rest, wide);
    comment.Valid = true;
    comment.Description = DecodeValue(rest.first(end), encoding, big_endian);
    if (wanted != nullptr && !wanted(comment.Description)) {
        return comment;
    }
    // The description's mark, when it has one, states the order for the text after it.
    const bool ordered = encoding != kUtf16 || HasByteOrderMark(rest.first(end));
    comment.Text =
        DecodeValues(rest.subspan(std::min(rest.size(), end + TerminatorSize(wide))), encoding,
                     big_endian, &comment.Unstated, false, &comment.Repair, ordered);
    return comment;
}

}  // namespace mp3skelno
