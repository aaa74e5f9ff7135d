/*
 * Picks the window's language from environment variables, stopping at the first that yields a
 * non-empty locale. FirstEntry reduces LANGUAGE to one entry, and NamesEnglish judges the language
 * part of the result.
 */
#include "ui/language_choice.h"

#include <string_view>

namespace mp3skelno {
namespace {

// The first non-empty entry of a colon-separated list, as gettext reads LANGUAGE.
std::string_view FirstEntry(std::string_view list) {
    // For ":en_GB:ru" the first entry is empty, its colon is dropped and "en_GB" is returned; "::"
    // runs out and gives an empty view, so UiLanguageFor goes on to LC_ALL.
    while (!list.empty()) {
        const std::size_t colon = list.find(':');
        const std::string_view entry = list.substr(0, colon);
        if (!entry.empty()) {
            return entry;
        }
        if (colon == std::string_view::npos) {
            break;
        }
        list.remove_prefix(colon + 1);
    }
    return {};
}

// A locale name is language[_territory][.codeset][@modifier]; only the language counts.
bool NamesEnglish(std::string_view locale) {
    // Without a separator substr keeps the whole name, so "eng" fails the size test.
    const std::string_view language = locale.substr(0, locale.find_first_of("_.@"));
    return language.size() == 2 && (language[0] == 'e' || language[0] == 'E') &&
           (language[1] == 'n' || language[1] == 'N');
}

}  // namespace

TUiLanguage UiLanguageFor(const TEnvironmentLookup& lookup) {
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = lookup(name);
        std::string_view locale = value != nullptr ? std::string_view(value) : std::string_view();
        if (name == std::string_view("LANGUAGE")) {
            locale = FirstEntry(locale);
        }
        if (!locale.empty()) {
            return NamesEnglish(locale) ? TUiLanguage::English : TUiLanguage::Russian;
        }
    }
    return TUiLanguage::Russian;
}

}  // namespace mp3skelno
