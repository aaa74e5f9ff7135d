#include "library/search/track_filter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>

#include "library/search/search_fold.h"

namespace mp3skelno {
namespace {

// A track's texts are folded into a buffer of this size on the stack and searched piece by
// piece; a title, a path and all but the rarest texts fit in one piece.
constexpr std::size_t kFoldBufferBytes = 4096;

// Longer words are followed byte by byte through the folded text instead of searched in the
// buffer, which keeps a word's length of one piece for the next and so must hold it many times.
constexpr std::size_t kLongestBufferedWord = 1024;

// Half the bits of a mask: a group's clue table keeps two bits a word.
constexpr std::size_t kWordsPerGroup = 32;

// The length of the blank at text[at], 0 when there is none: ASCII white space, and the
// no-break space a pasted text may bring.
std::size_t BlankAt(std::string_view text, std::size_t at) {
    switch (text[at]) {
        case ' ':
        case '\t':
        case '\n':
        case '\r':
        case '\v':
        case '\f':
            return 1;
        default:
            return text[at] == '\xC2' && at + 1 < text.size() && text[at + 1] == '\xA0' ? 2 : 0;
    }
}

std::size_t LeadingDigits(std::string_view text) {
    std::size_t count = 0;
    while (count < text.size() && text[count] >= '0' && text[count] <= '9') {
        ++count;
    }
    return count;
}

struct TYearRange {
    int first = 0;
    int last = 0;
};

struct TNumberRange {
    std::int64_t first = 0;
    std::int64_t last = 0;
};

// Every year that four digits starting with `digits` (up to four) can make: "198" is 1980-1989,
// "" any year.
TYearRange YearsStartingWith(std::string_view digits) {
    int value = 0;
    int scale = 10000;
    for (const char digit : digits) {
        value = value * 10 + (digit - '0');
        scale /= 10;
    }
    return {value * scale, (value + 1) * scale - 1};
}

// The years a year: word asks for: a year, a range either way round, or an unfinished one (the
// user is still typing) as every year it may still become. None when the word is not of digits.
std::optional<TYearRange> YearRangeOf(std::string_view word) {
    const std::size_t first_digits = LeadingDigits(word);
    if (first_digits == word.size() && first_digits >= 1 && first_digits <= 4) {
        return YearsStartingWith(word);
    }
    if (first_digits != 4 || word[4] != '-') {
        return std::nullopt;
    }
    const std::string_view second = word.substr(5);
    if (LeadingDigits(second) != second.size() || second.size() > 4) {
        return std::nullopt;
    }
    const int first_year = YearsStartingWith(word.substr(0, 4)).first;
    const TYearRange second_years = YearsStartingWith(second);
    return TYearRange{std::min(first_year, second_years.first),
                      std::max(first_year, second_years.last)};
}

// A comparison before a number or a date (">3", "<=2026-06"), taken off the word's front.
enum class TComparison { kEqual, kMore, kLess, kMoreOrEqual, kLessOrEqual };

TComparison TakeComparison(std::string_view& word) {
    if (word.starts_with(">=")) {
        word.remove_prefix(2);
        return TComparison::kMoreOrEqual;
    }
    if (word.starts_with("<=")) {
        word.remove_prefix(2);
        return TComparison::kLessOrEqual;
    }
    if (word.starts_with('>') || word.starts_with('<')) {
        const bool more = word.front() == '>';
        word.remove_prefix(1);
        return more ? TComparison::kMore : TComparison::kLess;
    }
    return TComparison::kEqual;
}

constexpr std::int64_t kNoLimit = std::numeric_limits<std::int64_t>::max();

// The values a comparison with the span [from, to] (both in) holds for, from `least` up.
TNumberRange Compared(TComparison comparison, std::int64_t from, std::int64_t to,
                      std::int64_t least) {
    switch (comparison) {
        case TComparison::kMore:
            return {to + 1, kNoLimit};
        case TComparison::kMoreOrEqual:
            return {from, kNoLimit};
        case TComparison::kLess:
            return {least, from - 1};
        case TComparison::kLessOrEqual:
            return {least, to};
        default:
            return {std::max(from, least), to};
    }
}

// The play counts a played: word holds for; none when it is no count.
std::optional<TNumberRange> PlaysRangeOf(std::string_view word) {
    const TComparison comparison = TakeComparison(word);
    if (word.empty()) {
        return TNumberRange{0, kNoLimit};  // a comparison still being typed
    }
    // Nine digits keep the sum from overflowing; no file is played a billion times.
    if (LeadingDigits(word) != word.size() || word.size() > 9) {
        return std::nullopt;
    }
    std::int64_t count = 0;
    for (const char digit : word) {
        count = count * 10 + (digit - '0');
    }
    return Compared(comparison, count, count, 0);
}

// The start of a local day as seconds since 1970; a month or day past its end runs on into the
// next (the 13th month is the next year's first).
std::int64_t LocalDayStart(int year, int month, int day) {
    std::tm time{};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_isdst = -1;  // as the zone has it that day
    return static_cast<std::int64_t>(std::mktime(&time));
}

int TwoDigits(std::string_view text) {
    return (text[0] - '0') * 10 + (text[1] - '0');
}

// The times an added: or last: word holds for, in seconds since 1970 from the first second on
// (0 is a time not known); none when it is no date. A date still being typed is every day it may
// become: "202" the years 2020-2029, "2026-1" the year 2026, "2026-12-3" the month.
std::optional<TNumberRange> DaysRangeOf(std::string_view word) {
    const TComparison comparison = TakeComparison(word);
    if (word.empty()) {
        return TNumberRange{1, kNoLimit};
    }
    const std::size_t year_digits = LeadingDigits(word);
    if (year_digits == 0 || year_digits > 4 || (year_digits < 4 && year_digits != word.size())) {
        return std::nullopt;
    }
    const TYearRange years = YearsStartingWith(word.substr(0, year_digits));
    std::string_view rest = word.substr(year_digits);
    const auto is_part = [](std::string_view part) {  // "-", "-1" or "-12" of a date
        return part.size() <= 3 && part.front() == '-' &&
               LeadingDigits(part.substr(1)) == part.size() - 1;
    };
    std::int64_t from = LocalDayStart(years.first, 1, 1);
    std::int64_t to = LocalDayStart(years.last + 1, 1, 1);
    if (!rest.empty()) {
        const std::size_t month_end = rest.find('-', 1);
        const std::string_view month = rest.substr(0, month_end);
        if (!is_part(month)) {
            return std::nullopt;
        }
        if (month.size() == 3) {
            const int number = TwoDigits(month.substr(1));
            if (number < 1 || number > 12) {
                return std::nullopt;
            }
            from = LocalDayStart(years.first, number, 1);
            to = LocalDayStart(years.first, number + 1, 1);
        }
        rest = month_end == std::string_view::npos ? std::string_view() : rest.substr(month_end);
        if (!rest.empty()) {
            if (month.size() != 3 || !is_part(rest)) {
                return std::nullopt;
            }
            if (rest.size() == 3) {
                const int day = TwoDigits(rest.substr(1));
                if (day < 1 || day > 31) {
                    return std::nullopt;
                }
                const int number = TwoDigits(month.substr(1));
                from = LocalDayStart(years.first, number, day);
                to = LocalDayStart(years.first, number, day + 1);
            }
        }
    }
    return Compared(comparison, from, to - 1, 1);
}

// The number a year field starts with ("1985", "1985-03-12", " 1985 (remaster)"); -1 when it
// does not start with four digits.
int LeadingYear(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) {
        ++at;
    }
    text.remove_prefix(at);
    if (LeadingDigits(text) != 4) {
        return -1;
    }
    return (text[0] - '0') * 1000 + (text[1] - '0') * 100 + (text[2] - '0') * 10 + (text[3] - '0');
}

// Whether `folded` holds `word`. The search looks for the word's last byte first: in folded
// Russian text every other byte is D0 or D1, which a word's first byte usually is, while its
// last byte tells the letter. A plain loop, as a track's texts are too short to pay for
// memchr's start.
bool Contains(std::string_view folded, std::string_view word) {
    const std::size_t before_last = word.size() - 1;
    const char last = word.back();
    for (std::size_t at = before_last; at < folded.size(); ++at) {
        if (folded[at] == last &&
            std::memcmp(folded.data() + at - before_last, word.data(), before_last) == 0) {
            return true;
        }
    }
    return false;
}

// The words whose two rarest letters a text may hold, by the bytes it holds. Two bytes a turn,
// into two masks, so that the lookups need not wait for each other.
std::uint64_t WordsClued(std::string_view text, const std::array<std::uint64_t, 256>& clues) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::uint64_t even = 0;
    std::uint64_t odd = 0;
    std::size_t at = 0;
    for (; at + 1 < text.size(); at += 2) {
        even |= clues[bytes[at]];
        odd |= clues[bytes[at + 1]];
    }
    if (at < text.size()) {
        even |= clues[bytes[at]];
    }
    const std::uint64_t seen = even | odd;
    return seen & (seen >> kWordsPerGroup);
}

// How far a partial match of `word` falls back when the next byte differs: the length of the
// longest proper prefix of word[0, i] that also ends it.
std::vector<std::uint32_t> FallbackOf(std::string_view word) {
    std::vector<std::uint32_t> fallback(word.size(), 0);
    std::uint32_t matched = 0;
    for (std::size_t i = 1; i < word.size(); ++i) {
        while (matched > 0 && word[i] != word[matched]) {
            matched = fallback[matched - 1];
        }
        if (word[i] == word[matched]) {
            ++matched;
        }
        fallback[i] = matched;
    }
    return fallback;
}

bool ContainsLongWord(std::string_view text, std::string_view word,
                      const std::vector<std::uint32_t>& fallback) {
    char buffer[kFoldBufferBytes];
    TSearchFolding folding(text);
    std::size_t matched = 0;
    while (!folding.Done()) {
        const std::size_t size = folding.FoldInto(buffer, 0, sizeof buffer);
        for (std::size_t i = 0; i < size; ++i) {
            while (matched > 0 && buffer[i] != word[matched]) {
                matched = fallback[matched - 1];
            }
            if (buffer[i] == word[matched] && ++matched == word.size()) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

TTrackFilter::TTrackFilter(std::string_view query) {
    constexpr auto kBit = [](TField field) { return static_cast<std::uint8_t>(1u << field); };
    constexpr std::uint8_t kPlainFields =
        kBit(kTitle) | kBit(kArtist) | kBit(kAlbum) | kBit(kYear) | kBit(kFileName);
    struct TPrefix {
        std::string_view name;
        std::uint8_t fields = 0;
        TNumber number = TNumber::kNone;

        explicit operator bool() const { return fields != 0 || number != TNumber::kNone; }
    };
    constexpr TPrefix kPrefixes[] = {
        {"title", kBit(kTitle)},
        {"название", kBit(kTitle)},
        {"artist", kBit(kArtist)},
        {"исполнитель", kBit(kArtist)},
        {"album", kBit(kAlbum)},
        {"альбом", kBit(kAlbum)},
        {"year", kBit(kYear), TNumber::kYear},
        {"год", kBit(kYear), TNumber::kYear},
        {"path", kBit(kPath)},
        {"путь", kBit(kPath)},
        {"played", 0, TNumber::kPlays},
        {"сыграно", 0, TNumber::kPlays},
        {"added", 0, TNumber::kAdded},
        {"добавлено", 0, TNumber::kAdded},
        {"last", 0, TNumber::kLastPlayed},
        {"последний", 0, TNumber::kLastPlayed},
    };
    const auto prefix_of = [&](std::string_view name) -> TPrefix {
        const std::string folded = FoldForSearch(name);
        for (const TPrefix& prefix : kPrefixes) {
            if (folded == FoldForSearch(prefix.name)) {
                return prefix;
            }
        }
        return {};
    };

    const std::size_t end = query.size();
    std::size_t at = 0;
    TPrefix waiting;  // a prefix that had no word after it yet
    std::string text;
    while (true) {
        while (at < end && BlankAt(query, at) != 0) {
            at += BlankAt(query, at);
        }
        if (at == end) {
            break;
        }
        // A prefix is the word's start up to a colon, unquoted; an unknown one ("AC:DC") is
        // part of the word.
        TPrefix prefix;
        std::size_t colon = at;
        while (colon < end && query[colon] != ':' && query[colon] != '"' &&
               BlankAt(query, colon) == 0) {
            ++colon;
        }
        if (colon < end && query[colon] == ':') {
            prefix = prefix_of(query.substr(at, colon - at));
            if (prefix) {
                at = colon + 1;
            }
        }
        text.clear();
        bool quoted = false;
        bool in_quotes = false;
        while (at < end) {
            if (query[at] == '"') {
                quoted = true;
                in_quotes = !in_quotes;
                ++at;
            } else if (!in_quotes && BlankAt(query, at) != 0) {
                break;
            } else {
                text += query[at++];
            }
        }
        if (prefix && text.empty() && !quoted) {
            waiting = prefix;
            continue;
        }
        if (!prefix) {
            prefix = waiting ? waiting : TPrefix{{}, kPlainFields};
        }
        waiting = {};
        AddWord(prefix.fields, prefix.number, text);
    }

    for (std::size_t first = 0; first < words_.size(); first += kWordsPerGroup) {
        TGroup group;
        group.first = first;
        group.count = std::min(kWordsPerGroup, words_.size() - first);
        for (std::size_t i = 0; i < group.count; ++i) {
            TWord& word = words_[first + i];
            const std::uint64_t bit = std::uint64_t{1} << i;
            if (word.number != TNumber::kNone) {
                group.by_number |= bit;
                continue;
            }
            for (int field = 0; field < kFieldCount; ++field) {
                if ((word.fields & (1u << field)) != 0) {
                    group.in_field[field] |= bit;
                }
            }
            const TClueBytes clues = ClueBytes(word.folded);
            for (std::size_t byte = 0; byte < 256; ++byte) {
                group.clues[byte] |=
                    (clues.rarest[byte] ? bit : 0) | (clues.next[byte] ? bit << kWordsPerGroup : 0);
            }
            if (word.folded.size() > kLongestBufferedWord) {
                group.long_words |= bit;
                word.fallback = FallbackOf(word.folded);
            } else {
                group.longest_short = std::max(group.longest_short, word.folded.size());
            }
        }
        for (int field = kFieldCount - 2; field >= 0; --field) {
            group.in_later_fields[field] =
                group.in_field[field + 1] | group.in_later_fields[field + 1];
        }
        groups_.push_back(group);
    }
}

void TTrackFilter::AddWord(std::uint8_t fields, TNumber number, std::string_view text) {
    TWord word;
    word.fields = fields;
    std::string folded = FoldForSearch(text);
    std::optional<TNumberRange> range;
    switch (number) {
        case TNumber::kYear:
            if (const std::optional<TYearRange> years = YearRangeOf(folded)) {
                range = TNumberRange{years->first, years->last};
            }
            break;
        case TNumber::kPlays:
            range = PlaysRangeOf(folded).value_or(TNumberRange{1, 0});  // else none holds
            break;
        case TNumber::kAdded:
        case TNumber::kLastPlayed:
            range = DaysRangeOf(folded).value_or(TNumberRange{1, 0});
            break;
        default:
            break;
    }
    if (range) {
        word.number = number;
        word.first = range->first;
        word.last = range->last;
        words_.push_back(std::move(word));
        return;
    }
    if (folded.empty()) {
        return;  // "" or only accents: nothing to look for
    }
    word.folded = std::move(folded);
    words_.push_back(std::move(word));
}

bool TTrackFilter::ReadsPlays() const {
    return std::any_of(words_.begin(), words_.end(), [](const TWord& word) {
        return word.number == TNumber::kPlays || word.number == TNumber::kLastPlayed;
    });
}

bool TTrackFilter::Matches(const TTrackEntry& track) const {
    return std::all_of(groups_.begin(), groups_.end(),
                       [&](const TGroup& group) { return MatchesGroup(track, group); });
}

bool TTrackFilter::MatchesGroup(const TTrackEntry& track, const TGroup& group) const {
    std::uint64_t pending = (std::uint64_t{1} << group.count) - 1;
    if (group.by_number != 0) {
        const TPlayStats stats = track.Stats();
        for (std::uint64_t left = group.by_number; left != 0; left &= left - 1) {
            const TWord& word = words_[group.first + std::countr_zero(left)];
            std::int64_t value = 0;
            switch (word.number) {
                case TNumber::kYear:
                    value = LeadingYear(track.Year());
                    break;
                case TNumber::kPlays:
                    value = stats.Plays;
                    break;
                case TNumber::kAdded:
                    value = stats.Added;
                    break;
                default:
                    value = stats.LastPlayed;
                    break;
            }
            if (value < word.first || value > word.last) {
                return false;
            }
        }
        pending &= ~group.by_number;
    }
    for (int field = 0; field < kFieldCount && pending != 0; ++field) {
        if (const std::uint64_t wanted = pending & group.in_field[field]; wanted != 0) {
            std::string_view text;
            switch (static_cast<TField>(field)) {
                case kYear:
                    text = track.Year();
                    break;
                case kTitle:
                    text = track.Title();
                    break;
                case kArtist:
                    text = track.Artist();
                    break;
                case kAlbum:
                    text = track.Album();
                    break;
                case kFileName:
                    text = track.Name();
                    break;
                default: {
                    // kPath. Matches runs on two threads at once: a buffer for each, which
                    // keeps the folder while the tracks asked of are its files.
                    thread_local std::string path;
                    thread_local std::uint64_t path_folder = 0;
                    text = track.WritePath(path, path_folder);
                    break;
                }
            }
            if (const std::uint64_t clued = WordsClued(text, group.clues) & wanted; clued != 0) {
                pending &= ~FindWords(text, group, clued);
            }
        }
        if ((pending & ~group.in_later_fields[field]) != 0) {
            return false;  // a word that no field left can hold
        }
    }
    return pending == 0;
}

std::uint64_t TTrackFilter::FindWords(std::string_view text, const TGroup& group,
                                      std::uint64_t wanted) const {
    std::uint64_t found = 0;
    if (std::uint64_t searched = wanted & ~group.long_words; searched != 0) {
        char buffer[kFoldBufferBytes];
        TSearchFolding folding(text);
        std::size_t size = 0;
        while (true) {
            size = folding.FoldInto(buffer, size, sizeof buffer);
            const std::string_view folded(buffer, size);
            for (std::uint64_t left = searched; left != 0; left &= left - 1) {
                const int bit = std::countr_zero(left);
                if (Contains(folded, words_[group.first + bit].folded)) {
                    found |= std::uint64_t{1} << bit;
                }
            }
            searched &= ~found;
            if (searched == 0 || folding.Done()) {
                break;
            }
            // A word may begin in this piece's last bytes and end in the next one's.
            const std::size_t kept = std::min(group.longest_short - 1, size);
            std::memmove(buffer, buffer + size - kept, kept);
            size = kept;
        }
    }
    for (std::uint64_t left = wanted & group.long_words; left != 0; left &= left - 1) {
        const int bit = std::countr_zero(left);
        const TWord& word = words_[group.first + bit];
        if (ContainsLongWord(text, word.folded, word.fallback)) {
            found |= std::uint64_t{1} << bit;
        }
    }
    return found;
}

}  // namespace mp3skelno
