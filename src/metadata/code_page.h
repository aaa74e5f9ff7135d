#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mp3skelno {

// The single-byte code pages that tag text without a stated encoding was written in, besides
// UTF-8: the Russian ones of Windows, Unix, DOS, ISO and the Mac, and the Western one of Windows
// (a superset of Latin-1). The order is the order of preference when two read equally well.
enum class TCodePage {
    kUtf8,
    kWindows1251,
    kKoi8R,
    kKoi8U,
    kCp866,
    kIso88595,
    kMacCyrillic,
    kWindows1252,
};

inline constexpr TCodePage kSingleBytePages[] = {
    TCodePage::kWindows1251, TCodePage::kKoi8R,       TCodePage::kKoi8U,       TCodePage::kCp866,
    TCodePage::kIso88595,    TCodePage::kMacCyrillic, TCodePage::kWindows1252,
};

inline constexpr TCodePage kAllCodePages[] = {
    TCodePage::kUtf8,  TCodePage::kWindows1251, TCodePage::kKoi8R,       TCodePage::kKoi8U,
    TCodePage::kCp866, TCodePage::kIso88595,    TCodePage::kMacCyrillic, TCodePage::kWindows1252,
};

// The code page's name as iconv knows it ("WINDOWS-1251", "KOI8-R", ...).
std::string_view CodePageName(TCodePage page);
// The page of a name as CodePageName spells it, case ignored; also "CP1251", "CP1252", "IBM866",
// "LATIN1"; none for any other name.
std::optional<TCodePage> CodePageByName(std::string_view name);

// The Unicode code point of `byte` in `page` (a single-byte page); U+FFFD where the page assigns
// nothing.
char32_t CodePagePoint(TCodePage page, unsigned char byte);

// `bytes` in `page` as UTF-8; for kUtf8 the bytes as they are.
std::string DecodeCodePage(std::string_view bytes, TCodePage page);

// The UTF-8 `text` in `page` (DecodeCodePage's inverse); none when the page has no byte for one
// of its characters, or the text is not UTF-8. For kUtf8 the text as it is.
std::optional<std::string> EncodeCodePage(std::string_view text, TCodePage page);

}  // namespace mp3skelno
