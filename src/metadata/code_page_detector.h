#pragma once

#include <span>
#include <string>
#include <string_view>

#include "metadata/code_page.h"

namespace mp3skelno {

// What the code page of a file's tag texts is judged to be. Texts without a stated encoding
// (ID3v1 fields, ID3v2 frames marked Latin-1) carry no name of their code page; one tool wrote
// all of a file's texts, so they are judged together: a title alone is often too short to tell.
struct TCodePageVerdict {
    TCodePage Page = TCodePage::kUtf8;
    bool Confident = true;
    // The user chose the page: bytes that happen to be valid UTF-8 are read in it too, unless
    // the choice is UTF-8 itself (which keeps the display rule for the bytes that are not).
    bool Forced = false;

    // The single-byte page to decode bytes that are not UTF-8 with: the verdict when confident,
    // else the display rule's Windows-1251. A UTF-8 verdict (every text judged was ASCII or
    // UTF-8) says nothing of a field that was not judged, such as the year: it too takes the rule.
    TCodePage PageToUse() const {
        return Confident && Page != TCodePage::kUtf8 ? Page : TCodePage::kWindows1251;
    }
    friend bool operator==(const TCodePageVerdict&, const TCodePageVerdict&) = default;
};

// Judges the texts (each cut at its first NUL) together. Texts that are ASCII or valid UTF-8
// say nothing (kUtf8, confident, when all are); the others are read in every single-byte page
// and scored by how natural their letter pairs are in Russian or in Western European languages.
// Not confident when the best reading does not clearly beat the next different one.
TCodePageVerdict DetectCodePage(std::span<const std::string_view> texts);

// The verdict the user's choice of `page` stands for.
inline TCodePageVerdict ForcedVerdict(TCodePage page) {
    return {page, true, true};
}

// The display rule with the file's verdict: valid UTF-8 as it is, else the bytes in
// `verdict.PageToUse()`; a forced single-byte page reads every text. The result is UTF-8.
std::string DecodeTagText(std::string_view bytes, const TCodePageVerdict& verdict);

// A text whose every character is below U+0100 and that reads as Russian when its characters
// are taken as Windows-1251 bytes (a tagger that stored Windows-1251 as Latin-1 code points:
// "Êèíî" for "Кино"): that Russian; any other text as it is ("Café", "Björk" stay). `repaired`,
// when given, is set when the text was mended, and left as it is otherwise.
std::string RepairLatin1Cyrillic(std::string utf8, bool* repaired = nullptr);

}  // namespace mp3skelno
