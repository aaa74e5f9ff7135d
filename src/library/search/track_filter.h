#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "library/model/track_entry.h"

namespace mp3skelno {

// The collection filter: a query as the user types it into the search field over the tree (and
// as the tool's --filter takes it), parsed and folded once, then asked of each track.
//
// A query is words separated by blanks; a track matches when it holds every word. A plain word
// is looked for in the title, performer, album, year and the file's name (not the folders above
// it). A prefix limits a word to one field: title:/название:, artist:/исполнитель:,
// album:/альбом:, year:/год:, path:/путь: (the whole path). year: takes a year ("1985") or a
// range ("1980-1989", either way round) and holds when the year field starts with a year in it;
// an unfinished year ("198", "1980-19") reads as every year it may still become, so the list
// only narrows while the user types; anything else after year: is looked for in the year's text.
// played:/сыграно: takes the play count: a number ("3", exactly), or one after >, <, >= or <=;
// added:/добавлено: and last:/последний: take the day the file came and the day it was last
// played, in the local time zone: a year ("2026"), a month ("2026-12") or a day ("2026-12-31"),
// also after >, <, >= or <= (">2026-06": after June 2026); a file with no such day has none of
// them. An unfinished number or date reads as what it may still become, as for year:; anything
// else after these prefixes holds for no track.
// A prefix with nothing after it takes the word after the blanks ("title: кино"), and none at the
// end of the query: it looks for nothing yet. Double quotes keep blanks in a word ("группа
// крови", album:"группа крови"); an unclosed quote runs to the end. Texts compare as
// FoldForSearch folds them (case, ё and е, accents). An empty query matches every track.
//
// Matches allocates nothing and changes nothing, so one filter may be asked on several threads
// at once: each call folds the track's texts into a buffer on its own stack.
class TTrackFilter {
  public:
    explicit TTrackFilter(std::string_view query);

    bool Empty() const { return words_.empty(); }
    // Whether a word reads the play count or the day last played: what a play counted changes.
    bool ReadsPlays() const;
    bool Matches(const TTrackEntry& track) const;

  private:
    // The texts a word may be found in, in the order Matches looks at them: the short ones
    // first, the whole path last.
    enum TField : std::uint8_t { kYear, kTitle, kArtist, kAlbum, kFileName, kPath, kFieldCount };

    // What a word compared as a number is compared with.
    enum class TNumber : std::uint8_t { kNone, kYear, kPlays, kAdded, kLastPlayed };

    struct TWord {
        std::string folded;
        std::uint8_t fields = 0;          // a bit per TField the word may be found in
        TNumber number = TNumber::kNone;  // compared as a number, not as text
        std::int64_t first = 0;           // the numbers it holds for, both ends in
        std::int64_t last = 0;
        // How far a partial match falls back on a mismatch (Knuth-Morris-Pratt), for the words
        // too long to be searched in the fold buffer; empty for the others.
        std::vector<std::uint32_t> fallback;
    };

    // Up to 32 words whose state a call keeps in one mask, their letters' clues in one other.
    struct TGroup {
        std::size_t first = 0;
        std::size_t count = 0;
        std::uint64_t by_number = 0;
        std::uint64_t in_field[kFieldCount] = {};
        std::uint64_t in_later_fields[kFieldCount] = {};  // in a field after this one
        std::uint64_t long_words = 0;
        // For each byte, the words whose rarest letter (low half) or next rarest letter (high
        // half) a text holding it may hold (ClueBytes): a text without both is not folded for
        // the word. One table, so that a text's bytes are looked up once.
        std::array<std::uint64_t, 256> clues{};
        std::size_t longest_short = 0;  // bytes of the longest word searched in the buffer
    };

    void AddWord(std::uint8_t fields, TNumber number, std::string_view text);
    bool MatchesGroup(const TTrackEntry& track, const TGroup& group) const;
    std::uint64_t FindWords(std::string_view text, const TGroup& group, std::uint64_t wanted) const;

    std::vector<TWord> words_;
    std::vector<TGroup> groups_;
};

}  // namespace mp3skelno
