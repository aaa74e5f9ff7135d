#include "library/search/search_fold.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "metadata/tag_text.h"

namespace mp3skelno {
namespace {

// What one code point folds to: up to three code points ("ffi" of the ligature), none for a
// combining mark.
struct TFolded {
    char32_t points[3] = {};
    std::uint8_t count = 0;
};

constexpr TFolded One(char32_t point) {
    return {{point, 0, 0}, 1};
}

constexpr TFolded Letters(const char* ascii) {
    TFolded folded;
    for (; *ascii != '\0' && folded.count < 3; ++ascii) {
        folded.points[folded.count++] = static_cast<unsigned char>(*ascii);
    }
    return folded;
}

// The plain letters of U+00C0-U+017F (Latin-1 and Latin Extended-A), "" for × and ÷. The
// letters a Latin keyboard cannot type become what its users type instead: ß "ss", þ "th".
constexpr const char* kLatinBase[] = {
    "a", "a", "a",  "a",  "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",   // U+00C0
    "d", "n", "o",  "o",  "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "ss",  // U+00D0
    "a", "a", "a",  "a",  "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",   // U+00E0
    "d", "n", "o",  "o",  "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "y",   // U+00F0
    "a", "a", "a",  "a",  "a", "a", "c",  "c", "c", "c", "c", "c", "c", "c", "d",  "d",   // U+0100
    "d", "d", "e",  "e",  "e", "e", "e",  "e", "e", "e", "e", "e", "g", "g", "g",  "g",   // U+0110
    "g", "g", "g",  "g",  "h", "h", "h",  "h", "i", "i", "i", "i", "i", "i", "i",  "i",   // U+0120
    "i", "i", "ij", "ij", "j", "j", "k",  "k", "k", "l", "l", "l", "l", "l", "l",  "l",   // U+0130
    "l", "l", "l",  "n",  "n", "n", "n",  "n", "n", "n", "n", "n", "o", "o", "o",  "o",   // U+0140
    "o", "o", "oe", "oe", "r", "r", "r",  "r", "r", "r", "s", "s", "s", "s", "s",  "s",   // U+0150
    "s", "s", "t",  "t",  "t", "t", "t",  "t", "u", "u", "u", "u", "u", "u", "u",  "u",   // U+0160
    "u", "u", "u",  "u",  "w", "w", "y",  "y", "y", "z", "z", "z", "z", "z", "z",  "s",   // U+0170
};
static_assert(std::size(kLatinBase) == 0x180 - 0xC0);

constexpr bool IsCombiningMark(char32_t point) {
    return (point >= 0x300 && point <= 0x36F) || (point >= 0x1AB0 && point <= 0x1AFF) ||
           (point >= 0x1DC0 && point <= 0x1DFF) || (point >= 0x20D0 && point <= 0x20FF) ||
           (point >= 0xFE20 && point <= 0xFE2F);
}

// Small letters; ё and the е and и with a grave (a stress mark in Bulgarian) as е and и. The
// other letters of the block stay apart: й, ї, ў are letters of their own.
constexpr char32_t FoldCyrillic(char32_t point) {
    if (point >= 0x410 && point <= 0x42F) {
        point += 0x20;
    } else if (point >= 0x400 && point <= 0x40F) {
        point += 0x50;
    } else if ((point >= 0x460 && point <= 0x481) || (point >= 0x48A && point <= 0x4BF) ||
               (point >= 0x4D0 && point <= 0x52F)) {
        point |= 1;  // capital even, small odd
    } else if (point >= 0x4C1 && point <= 0x4CE && (point & 1) != 0) {
        point += 1;  // capital odd, small even
    } else if (point == 0x4C0) {
        point = 0x4CF;
    }
    switch (point) {
        case 0x450:  // ѐ
        case 0x451:  // ё
            return 0x435;
        case 0x45D:  // ѝ
            return 0x438;
        default:
            return point;
    }
}

// Small letters without the tonos or dialytika, final sigma as sigma.
constexpr char32_t FoldGreek(char32_t point) {
    if (point >= 0x391 && point <= 0x3A9) {
        point += 0x20;
    }
    switch (point) {
        case 0x386:
        case 0x3AC:
            return 0x3B1;
        case 0x388:
        case 0x3AD:
            return 0x3B5;
        case 0x389:
        case 0x3AE:
            return 0x3B7;
        case 0x38A:
        case 0x3AF:
        case 0x3AA:
        case 0x3CA:
        case 0x390:
            return 0x3B9;
        case 0x38C:
        case 0x3CC:
            return 0x3BF;
        case 0x38E:
        case 0x3CD:
        case 0x3AB:
        case 0x3CB:
        case 0x3B0:
            return 0x3C5;
        case 0x38F:
        case 0x3CE:
            return 0x3C9;
        case 0x3C2:
            return 0x3C3;
        default:
            return point;
    }
}

// The Vietnamese letters of Latin Extended Additional, in runs of one plain letter.
constexpr char32_t FoldVietnamese(char32_t point) {
    if (point <= 0x1EB7) {
        return 'a';
    }
    if (point <= 0x1EC7) {
        return 'e';
    }
    if (point <= 0x1ECB) {
        return 'i';
    }
    if (point <= 0x1EE3) {
        return 'o';
    }
    if (point <= 0x1EF1) {
        return 'u';
    }
    return 'y';
}

constexpr TFolded FoldCodePoint(char32_t point) {
    if (point < 0x80) {
        return One(point >= 'A' && point <= 'Z' ? point + ('a' - 'A') : point);
    }
    if (point >= 0xC0 && point < 0x180) {
        const char* base = kLatinBase[point - 0xC0];
        return *base != '\0' ? Letters(base) : One(point);
    }
    if (IsCombiningMark(point)) {
        return {};
    }
    if (point >= 0x370 && point <= 0x3FF) {
        return One(FoldGreek(point));
    }
    if (point >= 0x400 && point <= 0x52F) {
        return One(FoldCyrillic(point));
    }
    if (point >= 0x1CD && point <= 0x1DC) {  // the pinyin vowels with a caron
        constexpr char kPinyin[] = "aaiioouuuuuuuuuu";
        return One(static_cast<unsigned char>(kPinyin[point - 0x1CD]));
    }
    if (point >= 0x1EA0 && point <= 0x1EF9) {
        return One(FoldVietnamese(point));
    }
    switch (point) {
        case 0x1A0:  // Ơ ơ
        case 0x1A1:
            return One('o');
        case 0x1AF:  // Ư ư
        case 0x1B0:
            return One('u');
        case 0x218:  // Ș ș
        case 0x219:
            return One('s');
        case 0x21A:  // Ț ț
        case 0x21B:
            return One('t');
        case 0xA0:  // no-break spaces
        case 0x2007:
        case 0x202F:
            return One(' ');
        case 0x2018:  // typographic apostrophes, the modifier letter apostrophe
        case 0x2019:
        case 0x201B:
        case 0x2BC:
            return One('\'');
        case 0x2010:  // hyphens and dashes, the minus sign
        case 0x2011:
        case 0x2012:
        case 0x2013:
        case 0x2014:
        case 0x2015:
        case 0x2212:
            return One('-');
        case 0xFB00:
            return Letters("ff");
        case 0xFB01:
            return Letters("fi");
        case 0xFB02:
            return Letters("fl");
        case 0xFB03:
            return Letters("ffi");
        case 0xFB04:
            return Letters("ffl");
        case 0xFB05:
        case 0xFB06:
            return Letters("st");
        default:
            return One(point);
    }
}

// The code points from U+0800 up that fold to other code points; every other one folds to
// itself or, as a combining mark, to nothing. ClueBytes relies on this list.
struct TRange {
    char32_t first;
    char32_t last;
};
constexpr TRange kWideFolds[] = {{0x1EA0, 0x1EF9}, {0x2007, 0x2007}, {0x2010, 0x2015},
                                 {0x2018, 0x2019}, {0x201B, 0x201B}, {0x202F, 0x202F},
                                 {0x2212, 0x2212}, {0xFB00, 0xFB06}};

[[maybe_unused]] constexpr bool WideFoldsListed() {
    for (char32_t point = 0x800; point < 0x10000; ++point) {
        bool listed = false;
        for (const TRange& range : kWideFolds) {
            listed = listed || (point >= range.first && point <= range.last);
        }
        const TFolded folded = FoldCodePoint(point);
        if (!listed && folded.count != 0 && (folded.count != 1 || folded.points[0] != point)) {
            return false;
        }
    }
    return true;
}
#ifndef __clang__
// Checked by the g++ build only: clang stops a constant evaluation this long at its step limit
// (the fuzzing build uses clang), and one compiler checking it is enough.
static_assert(WideFoldsListed());
#endif

constexpr std::size_t EncodedSize(char32_t point) {
    return point < 0x80 ? 1 : point < 0x800 ? 2 : point < 0x10000 ? 3 : 4;
}

constexpr std::size_t Encode(char32_t point, char* out) {
    if (point < 0x80) {
        out[0] = static_cast<char>(point);
        return 1;
    }
    if (point < 0x800) {
        out[0] = static_cast<char>(0xC0 | (point >> 6));
        out[1] = static_cast<char>(0x80 | (point & 0x3F));
        return 2;
    }
    if (point < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (point >> 12));
        out[1] = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (point & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (point >> 18));
    out[1] = static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (point & 0x3F));
    return 4;
}

// The letters a combining mark after them turns into another letter, and the mark's last byte
// is all that changes in UTF-8: и + U+0306 is й, у + U+0306 is ў, і + U+0308 is ї.
constexpr char32_t Composed(char32_t base, char32_t mark) {
    if (mark == 0x306 && base == 0x438) {
        return 0x439;
    }
    if (mark == 0x306 && base == 0x443) {
        return 0x45E;
    }
    if (mark == 0x308 && base == 0x456) {
        return 0x457;
    }
    return 0;
}

constexpr bool IsCompositionBase(char32_t point) {
    return point == 0x438 || point == 0x443 || point == 0x456;
}

// The two-byte characters (U+0080-U+07FF, Latin, Greek, Cyrillic and the combining marks) are
// most of a Russian collection's text, so their folds are looked up rather than worked out.
struct TTwoByteFold {
    enum Kind : std::uint8_t { kFolded, kMark, kOther };
    char bytes[2] = {};
    std::uint8_t size = 0;
    Kind kind = kOther;
    char16_t base = 0;  // the folded letter when a combining mark may turn it into another
};

constexpr std::array<TTwoByteFold, 0x800 - 0x80> MakeTwoByteFolds() {
    std::array<TTwoByteFold, 0x800 - 0x80> table{};
    for (char32_t point = 0x80; point < 0x800; ++point) {
        TTwoByteFold& entry = table[point - 0x80];
        const TFolded folded = FoldCodePoint(point);
        if (folded.count == 0) {
            entry.kind = TTwoByteFold::kMark;
            continue;
        }
        std::size_t size = 0;
        for (std::uint8_t i = 0; i < folded.count; ++i) {
            size += EncodedSize(folded.points[i]);
        }
        if (size > 2) {
            continue;  // kOther: worked out each time
        }
        char bytes[4] = {};
        std::size_t at = 0;
        for (std::uint8_t i = 0; i < folded.count; ++i) {
            at += Encode(folded.points[i], bytes + at);
        }
        entry.bytes[0] = bytes[0];
        entry.bytes[1] = bytes[1];
        entry.size = static_cast<std::uint8_t>(size);
        entry.kind = TTwoByteFold::kFolded;
        if (folded.count == 1 && IsCompositionBase(folded.points[0])) {
            entry.base = static_cast<char16_t>(folded.points[0]);
        }
    }
    return table;
}

constexpr std::array<TTwoByteFold, 0x800 - 0x80> kTwoByteFolds = MakeTwoByteFolds();

// FoldInto's loop over Russian text relies on this.
constexpr bool CyrillicFoldsToTwoBytes() {
    for (char32_t point = 0x400; point < 0x480; ++point) {
        const TTwoByteFold& fold = kTwoByteFolds[point - 0x80];
        if (fold.kind != TTwoByteFold::kFolded || fold.size != 2) {
            return false;
        }
    }
    return true;
}
static_assert(CyrillicFoldsToTwoBytes());

constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Eight ASCII bytes at once with the capitals made small: a byte's high bit is set by the first
// sum when it is 'A' or more and by the second when it is more than 'Z'.
std::uint64_t LowerAscii(std::uint64_t bytes) {
    const std::uint64_t from_a = bytes + (0x80 - 'A') * kEveryByte;
    const std::uint64_t past_z = bytes + (0x7F - 'Z') * kEveryByte;
    return bytes | (((from_a ^ past_z) & kHighBits) >> 2);
}

}  // namespace

std::string FoldForSearch(std::string_view text) {
    std::string folded;
    TSearchFolding folding(text);
    char buffer[256];
    while (!folding.Done()) {
        folded.append(buffer, folding.FoldInto(buffer, 0, sizeof buffer));
    }
    return folded;
}

namespace {

// For each code point, the last bytes (in UTF-8) of the code points that fold to it: what
// ClueBytes asks of every letter of every word, worked out once for the program's life rather
// than by folding two thousand code points a letter.
class TFoldSources {
  public:
    TFoldSources() {
        const auto add = [this](char32_t source) {
            const TFolded folded = FoldCodePoint(source);
            char bytes[4];
            const auto last = static_cast<unsigned char>(bytes[Encode(source, bytes) - 1]);
            for (std::uint8_t i = 0; i < folded.count; ++i) {
                if (folded.points[i] < kNarrow) {
                    narrow_[folded.points[i]][last] = true;
                } else {
                    wide_.push_back({folded.points[i], last});
                }
            }
        };
        for (char32_t source = 0; source < kNarrow; ++source) {
            add(source);
        }
        for (const TRange& range : kWideFolds) {
            for (char32_t source = range.first; source <= range.last; ++source) {
                add(source);
            }
        }
    }

    // Marks in `clues` the last bytes of the code points that fold to `point`.
    void AddTo(char32_t point, std::array<bool, 256>& clues) const {
        if (point < kNarrow) {
            for (std::size_t byte = 0; byte < 256; ++byte) {
                clues[byte] = clues[byte] || narrow_[point][byte];
            }
            return;
        }
        for (const TWide& wide : wide_) {
            if (wide.point == point) {
                clues[wide.last_byte] = true;
            }
        }
    }

  private:
    static constexpr char32_t kNarrow = 0x800;  // one and two bytes in UTF-8
    struct TWide {
        char32_t point;
        unsigned char last_byte;
    };
    std::vector<std::array<bool, 256>> narrow_ = std::vector<std::array<bool, 256>>(kNarrow);
    std::vector<TWide> wide_;
};

}  // namespace

TClueBytes ClueBytes(std::string_view folded_word) {
    static const TFoldSources sources;
    // Enough letters to find rare ones; all of them would cost a long word its time.
    constexpr std::size_t kLettersWeighed = 16;
    TClueBytes best;
    std::size_t rarest_count = 257;
    std::size_t next_count = 257;
    char32_t rarest_point = 0;
    const auto* word = reinterpret_cast<const unsigned char*>(folded_word.data());
    std::size_t at = 0;
    for (std::size_t letter = 0; letter < kLettersWeighed && at < folded_word.size(); ++letter) {
        // The folded word is well formed, the escaped bytes included, so its lead bytes give
        // the lengths.
        const unsigned lead = word[at];
        const std::size_t length = lead < 0xE0 ? (lead < 0x80 ? 1 : 2) : lead < 0xF0 ? 3 : 4;
        char32_t point = length == 1 ? lead : lead & (0xFFu >> (length + 1));
        for (std::size_t i = 1; i < length && at + i < folded_word.size(); ++i) {
            point = (point << 6) | (word[at + i] & 0x3Fu);
        }
        at += length;

        std::array<bool, 256> clues{};
        const auto add_last_byte = [&](char32_t source) {
            char bytes[4];
            clues[static_cast<unsigned char>(bytes[Encode(source, bytes) - 1])] = true;
        };
        if (point >= 0xDC80 && point <= 0xDCFF) {
            clues[point - 0xDC00] = true;  // a byte that is not UTF-8 stands for itself
        } else {
            sources.AddTo(point, clues);
            if (point >= 0x800) {
                add_last_byte(point);
            }
            for (const char32_t mark : {char32_t{0x306}, char32_t{0x308}}) {
                for (const char32_t base : {char32_t{0x438}, char32_t{0x443}, char32_t{0x456}}) {
                    if (Composed(base, mark) == point) {
                        add_last_byte(mark);
                    }
                }
            }
        }
        const auto count = static_cast<std::size_t>(std::count(clues.begin(), clues.end(), true));
        if (count < rarest_count) {
            if (rarest_count != 257 && rarest_point != point) {
                best.next = best.rarest;
                next_count = rarest_count;
            }
            best.rarest = clues;
            rarest_count = count;
            rarest_point = point;
        } else if (count < next_count && point != rarest_point) {
            best.next = clues;
            next_count = count;
        }
    }
    if (next_count == 257) {
        best.next = best.rarest;
    }
    return best;
}

std::size_t TSearchFolding::FoldInto(char* out, std::size_t size, std::size_t capacity) {
    const auto* text = reinterpret_cast<const unsigned char*>(text_.data());
    const std::size_t end = text_.size();
    std::size_t at = next_;
    // The letter written last when a combining mark may still turn it into another (и before a
    // breve); 0 otherwise. A call starts after a whole letter, so none is pending then.
    char32_t base = 0;
    while (at < end) {
        unsigned char lead = text[at];
        if (lead < 0x80) {
            if (end - at >= 8 && capacity - size >= 8) {
                std::uint64_t bytes;
                std::memcpy(&bytes, text + at, 8);
                if ((bytes & kHighBits) == 0) {
                    bytes = LowerAscii(bytes);
                    std::memcpy(out + size, &bytes, 8);
                    size += 8;
                    at += 8;
                    base = 0;
                    continue;
                }
            }
            if (size == capacity) {
                break;
            }
            out[size++] = static_cast<char>(lead >= 'A' && lead <= 'Z' ? lead + ('a' - 'A') : lead);
            ++at;
            base = 0;
            continue;
        }
        // Russian text: U+0400-U+047F, letters that fold to two bytes, no marks among them.
        while ((lead & 0xFE) == 0xD0 && at + 1 < end && (text[at + 1] & 0xC0) == 0x80 &&
               capacity - size >= 2) {
            const TTwoByteFold& fold =
                kTwoByteFolds[(((lead & 0x1Fu) << 6) | (text[at + 1] & 0x3Fu)) - 0x80];
            out[size] = fold.bytes[0];
            out[size + 1] = fold.bytes[1];
            size += 2;
            at += 2;
            base = fold.base;
            if (at == end) {
                break;
            }
            lead = text[at];
        }
        if (lead < 0x80 || at == end) {
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF && at + 1 < end && (text[at + 1] & 0xC0) == 0x80) {
            const char32_t point = ((lead & 0x1Fu) << 6) | (text[at + 1] & 0x3Fu);
            const TTwoByteFold& fold = kTwoByteFolds[point - 0x80];
            if (fold.kind == TTwoByteFold::kMark) {
                if (const char32_t composed = Composed(base, point); composed != 0) {
                    out[size - 1] = static_cast<char>(0x80 | (composed & 0x3F));
                    base = 0;
                }
                at += 2;
                continue;
            }
            if (fold.kind != TTwoByteFold::kOther) {
                if (capacity - size < fold.size) {
                    break;
                }
                out[size] = fold.bytes[0];
                if (fold.size == 2) {
                    out[size + 1] = fold.bytes[1];
                }
                size += fold.size;
                at += 2;
                base = fold.base;
                continue;
            }
        }
        const TUtf8Char decoded =
            DecodeUtf8Char({reinterpret_cast<const char*>(text + at), end - at});
        // A byte that is not UTF-8 stands for itself, as a code point no valid text holds.
        const char32_t point = decoded.Length != 0 ? decoded.Point : 0xDC00 + lead;
        const std::size_t length = decoded.Length != 0 ? decoded.Length : 1;
        const TFolded folded = FoldCodePoint(point);
        if (folded.count == 0) {
            if (const char32_t composed = Composed(base, point); composed != 0) {
                out[size - 1] = static_cast<char>(0x80 | (composed & 0x3F));
                base = 0;
            }
            at += length;
            continue;
        }
        std::size_t folded_size = 0;
        for (std::uint8_t i = 0; i < folded.count; ++i) {
            folded_size += EncodedSize(folded.points[i]);
        }
        if (capacity - size < folded_size) {
            break;
        }
        for (std::uint8_t i = 0; i < folded.count; ++i) {
            size += Encode(folded.points[i], out + size);
        }
        at += length;
        base = folded.count == 1 && IsCompositionBase(folded.points[0]) ? folded.points[0] : 0;
    }
    next_ = at;
    return size;
}

}  // namespace mp3skelno
