#include "library/search/collation.h"

#include <cstddef>
#include <cstdint>

#include "metadata/tag_text.h"

namespace mp3skelno {
namespace {

// The first-level weights, by class: a break between words goes before a number, a number
// before any letter, Cyrillic before Latin, then every other character by its code point, and
// bytes that are not UTF-8 last.
constexpr std::uint32_t kBreakWeight = 0;
constexpr std::uint32_t kNumberWeight = 1;
constexpr std::uint32_t kCyrillicBase = 0x100000;
constexpr std::uint32_t kLatinBase = 0x200000;
constexpr std::uint32_t kOtherBase = 0x300000;
constexpr std::uint32_t kStrayByteBase = 0x500000;

// The plain letter of U+00C0..U+017F (Latin-1 and Latin Extended-A), '.' for the two signs among
// them (× and ÷). Ligatures and letters without a plain form go beside the letter they start
// with or look like (æ by a, ß by s, þ by t).
constexpr std::string_view kLatinBaseLetters =
    "aaaaaaaceeeeiiiidnooooo.ouuuuyts"    // U+00C0..U+00DF
    "aaaaaaaceeeeiiiidnooooo.ouuuuyty"    // U+00E0..U+00FF
    "aaaaaaccccccccddddeeeeeeeeeegggggg"  // U+0100..U+0121
    "gghhhhiiiiiiiiiiiijjkkklllllllllln"  // U+0122..U+0143
    "nnnnnnnnoooooooorrrrrrsssssssstttt"  // U+0144..U+0165
    "ttuuuuuuuuuuuuwwyyyzzzzzzs";         // U+0166..U+017F
static_assert(kLatinBaseLetters.size() == 0x180 - 0xC0);

// One character or run as the comparison sees it. A run of digits is one element (compared by
// its value), as is a run of blanks and punctuation (a single break between words).
struct TElement {
    std::uint32_t primary = 0;
    std::uint32_t accent = 0;  // 0 for a plain letter; ё and é get their own
    std::uint32_t upper = 0;   // 1 for a capital letter: small letters go first
    std::string_view digits;   // a number's digits without its leading zeros
    std::uint32_t leading_zeros = 0;
};

struct TCodePoint {
    char32_t value = 0;
    std::size_t length = 1;
    bool stray = false;  // a byte that does not start well-formed UTF-8
};

TCodePoint DecodeAt(std::string_view text, std::size_t at) {
    const TUtf8Char decoded = DecodeUtf8Char(text.substr(at));
    if (decoded.Length == 0) {
        return {static_cast<unsigned char>(text[at]), 1, true};
    }
    return {decoded.Point, decoded.Length, false};
}

bool IsDigit(char32_t c) {
    return c >= '0' && c <= '9';
}

// Blanks, control characters and punctuation: what separates words rather than spells them.
bool IsBreak(char32_t c) {
    if (c < 0x80) {
        return !IsDigit(c) && !((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    }
    return (c >= 0x80 && c <= 0xBF) || c == 0xD7 || c == 0xF7 || (c >= 0x2000 && c <= 0x206F) ||
           c == 0x3000;
}

bool IsCombiningMark(char32_t c) {
    return c >= 0x300 && c <= 0x36F;
}

// The weight of a Cyrillic letter (already small) among the others: the Russian alphabet in its
// order, the Ukrainian and Belarusian letters right after their nearest Russian one, the rest of
// the block after я.
std::uint32_t CyrillicWeight(char32_t small, std::uint32_t& accent) {
    constexpr auto kRussian = [](char32_t letter) { return (letter - 0x430) * 4; };
    switch (small) {
        case 0x451:  // ё: beside е, after it on a tie
            accent = 1;
            return kRussian(0x435);
        case 0x450:  // ѐ
            accent = 2;
            return kRussian(0x435);
        case 0x45D:  // ѝ
            accent = 1;
            return kRussian(0x438);
        case 0x491:  // ґ
            return kRussian(0x433) + 1;
        case 0x454:  // є
            return kRussian(0x435) + 1;
        case 0x456:  // і
            return kRussian(0x438) + 1;
        case 0x457:  // ї
            return kRussian(0x438) + 2;
        case 0x45E:  // ў
            return kRussian(0x443) + 1;
        default:
            break;
    }
    if (small >= 0x430 && small <= 0x44F) {
        return kRussian(small);
    }
    return kRussian(0x450) + (small - 0x400);
}

// The small letter of a capital in the Cyrillic block, and whether it was one.
char32_t CyrillicSmall(char32_t c, std::uint32_t& upper) {
    char32_t small = c;
    if (c >= 0x410 && c <= 0x42F) {
        small = c + 0x20;
    } else if (c >= 0x400 && c <= 0x40F) {
        small = c + 0x50;
    } else if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) ||
               (c >= 0x4D0 && c <= 0x4FF)) {
        small = c | 1;  // capital and small alternate, capital first
    } else if (c >= 0x4C1 && c <= 0x4CE && (c & 1) != 0) {
        small = c + 1;
    }
    upper = small != c ? 1 : 0;
    return small;
}

// Capital letters of U+00C0..U+017F: Latin-1 has them below U+00E0 (ß is small); Latin
// Extended-A pairs a capital with the small letter after it, the capital on an even code point
// except in U+0139..U+0148 and U+0179..U+017E; ĸ, ŉ and ſ have no capital, and Ÿ's small letter
// is ÿ.
bool IsLatinCapital(char32_t c) {
    if (c < 0x100) {
        return c < 0xE0 && c != 0xDF;
    }
    if (c == 0x138 || c == 0x149 || c == 0x17F) {
        return false;
    }
    if (c == 0x178) {
        return true;
    }
    const bool odd_pairs = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    return ((c & 1) != 0) == odd_pairs;
}

char32_t LatinSmall(char32_t c) {
    if (!IsLatinCapital(c)) {
        return c;
    }
    if (c < 0x100) {
        return c + 0x20;
    }
    return c == 0x178 ? 0xFF : c + 1;
}

// Reads the elements of one text in turn.
class TElementReader {
  public:
    explicit TElementReader(std::string_view text) : text_(text) {}

    bool Next(TElement& element) {
        if (at_ >= text_.size()) {
            return false;
        }
        element = TElement{};
        const TCodePoint first = DecodeAt(text_, at_);
        if (first.stray) {
            element.primary = kStrayByteBase + first.value;
            at_ += 1;
            return true;
        }
        if (IsDigit(first.value)) {
            ReadNumber(element);
            return true;
        }
        if (IsBreak(first.value) || IsCombiningMark(first.value)) {
            // A mark with nothing before it to sit on counts as a break too.
            element.primary = kBreakWeight;
            while (at_ < text_.size()) {
                const TCodePoint next = DecodeAt(text_, at_);
                if (next.stray || !(IsBreak(next.value) || IsCombiningMark(next.value))) {
                    break;
                }
                at_ += next.length;
            }
            return true;
        }
        at_ += first.length;
        Weigh(first.value, element);
        TakeMarks(first.value, element);
        return true;
    }

  private:
    void ReadNumber(TElement& element) {
        element.primary = kNumberWeight;
        while (at_ < text_.size() && text_[at_] == '0') {
            ++at_;
            ++element.leading_zeros;
        }
        const std::size_t start = at_;
        while (at_ < text_.size() && IsDigit(static_cast<unsigned char>(text_[at_]))) {
            ++at_;
        }
        element.digits = text_.substr(start, at_ - start);
        if (element.digits.empty()) {
            --element.leading_zeros;  // a zero alone is the number 0, not a leading zero
            element.digits = "0";
        }
    }

    static void Weigh(char32_t c, TElement& element) {
        if (c < 0x80) {
            element.upper = (c >= 'A' && c <= 'Z') ? 1 : 0;
            element.primary = kLatinBase + static_cast<std::uint32_t>((c | 0x20) - 'a');
        } else if (c >= 0xC0 && c < 0x180 && kLatinBaseLetters[c - 0xC0] != '.') {
            const char base = kLatinBaseLetters[c - 0xC0];
            element.primary = kLatinBase + static_cast<std::uint32_t>(base - 'a');
            // Each accented letter keeps a place of its own after the plain one.
            element.upper = IsLatinCapital(c) ? 1 : 0;
            const char32_t small = LatinSmall(c);
            element.accent = static_cast<std::uint32_t>(small);
        } else if (c >= 0x400 && c <= 0x4FF) {
            const char32_t small = CyrillicSmall(c, element.upper);
            element.primary = kCyrillicBase + CyrillicWeight(small, element.accent);
        } else {
            element.primary = kOtherBase + static_cast<std::uint32_t>(c);
        }
    }

    // Combining marks after a letter (names written on a Mac come decomposed): й and ё are
    // letters of their own in Russian, any other mark is an accent on its letter.
    void TakeMarks(char32_t base, TElement& element) {
        while (at_ < text_.size()) {
            // U+0300..U+036F all start with one of these two bytes: most letters have no mark
            // after them, and are passed without decoding what follows twice.
            const auto lead = static_cast<unsigned char>(text_[at_]);
            if (lead != 0xCC && lead != 0xCD) {
                return;
            }
            const TCodePoint next = DecodeAt(text_, at_);
            if (next.stray || !IsCombiningMark(next.value)) {
                return;
            }
            at_ += next.length;
            const bool small_i = base == 0x438 || base == 0x418;
            const bool small_ie = base == 0x435 || base == 0x415;
            if (next.value == 0x306 && small_i && element.accent == 0) {
                element.primary = kCyrillicBase + CyrillicWeight(0x439, element.accent);
            } else if (next.value == 0x308 && small_ie && element.accent == 0) {
                element.primary = kCyrillicBase + CyrillicWeight(0x451, element.accent);
            } else {
                element.accent = element.accent * 0x400 + (next.value - 0x2FF);
            }
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

int Sign(std::int64_t difference) {
    return difference < 0 ? -1 : (difference > 0 ? 1 : 0);
}

// Numbers by value: without leading zeros, the longer is the larger, and at equal lengths the
// digits decide.
int CompareNumbers(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    return Sign(a.compare(b));
}

}  // namespace

int CollateCompare(std::string_view a, std::string_view b) {
    // Most comparisons in a tree are of a performer's tracks by their album, mostly the same
    // one: equal bytes are equal at every level, known without reading a character.
    if (a == b) {
        return 0;
    }
    TElementReader left(a);
    TElementReader right(b);
    // The first difference at each finer level, kept while the first level decides nothing.
    int accent = 0;
    int upper = 0;
    int zeros = 0;
    TElement x;
    TElement y;
    while (true) {
        const bool more_left = left.Next(x);
        const bool more_right = right.Next(y);
        if (!more_left || !more_right) {
            if (more_left != more_right) {
                return more_left ? 1 : -1;  // a text that is the start of another goes first
            }
            break;
        }
        if (x.primary != y.primary) {
            return x.primary < y.primary ? -1 : 1;
        }
        if (x.primary == kNumberWeight) {
            if (const int by_value = CompareNumbers(x.digits, y.digits); by_value != 0) {
                return by_value;
            }
        }
        if (accent == 0) {
            accent = Sign(std::int64_t{x.accent} - std::int64_t{y.accent});
        }
        if (upper == 0) {
            upper = Sign(std::int64_t{x.upper} - std::int64_t{y.upper});
        }
        if (zeros == 0) {
            zeros = Sign(std::int64_t{x.leading_zeros} - std::int64_t{y.leading_zeros});
        }
    }
    for (const int finer : {accent, upper, zeros}) {
        if (finer != 0) {
            return finer;
        }
    }
    return Sign(a.compare(b));
}

}  // namespace mp3skelno
