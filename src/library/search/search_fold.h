#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace mp3skelno {

// Texts as a search compares them: case ignored (Latin, Cyrillic, Greek), ё as е, accented Latin
// letters as their plain letter (é as e, ö as o, ø as o, ł as l), ß as "ss", æ as "ae", œ as
// "oe", þ as "th", typographic apostrophes as ', dashes as -, no-break spaces as blanks.
// Combining accents are dropped, except those that make another Cyrillic letter (и with a breve
// is й, у with a breve ў, і with a diaeresis ї), so that decomposed names fold as composed ones
// do. Every other letter stays itself: й is not и. Bytes that are not UTF-8 fold to code points
// of their own (U+DC80-U+DCFF, one per byte, as Python's "surrogateescape"), so they match only
// the same bytes and never join their neighbours into a letter. The collection filter folds its
// query and the tracks' texts with it.

// Folded bytes one character of the text becomes at most.
inline constexpr std::size_t kMaxFoldedBytes = 4;

// The whole text folded; for the query, which is folded once.
std::string FoldForSearch(std::string_view text);

// The bytes of which a text must hold at least one for its fold to hold a letter: the last bytes
// of every character that folds to something with it, of the mark that makes it, or the byte it
// stands for. For the two letters with the fewest such bytes among a folded word's first few
// (the same one twice for a word of one letter): a text without both need not be folded to
// know it cannot hold the word.
struct TClueBytes {
    std::array<bool, 256> rarest{};
    std::array<bool, 256> next{};
};
TClueBytes ClueBytes(std::string_view folded_word);

// Folds a text piece by piece into a buffer of the caller's, so that a track's texts are matched
// without allocating, and a text longer than the buffer in turns.
class TSearchFolding {
  public:
    explicit TSearchFolding(std::string_view text) : text_(text) {}

    bool Done() const { return next_ == text_.size(); }

    // Folds on from where the last call stopped into out[size, capacity) and returns the new
    // size. It stops only before a character that starts a letter, once the next one does not
    // fit: the bytes given back are final, as no combining mark can follow to change them.
    // Each call needs room for kMaxFoldedBytes to go on.
    std::size_t FoldInto(char* out, std::size_t size, std::size_t capacity);

  private:
    std::string_view text_;
    std::size_t next_ = 0;  // the first byte not folded yet
};

}  // namespace mp3skelno
