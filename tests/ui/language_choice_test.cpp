/*
 * Feeds UiLanguageFor a table of environments and checks which of the two interface languages it
 * picks. Each row's map is wrapped in a lookup function, so the variables come from the table and
 * the test sets nothing in its own process. A row needs no cleanup and cannot disturb the next
 * one.
 */
#include "ui/language_choice.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace mp3skelno {
namespace {

TEST(UiLanguage, EnglishOnlyWhenTheFirstLocaleVariableSetNamesEnglish) {
    using Environment = std::map<std::string, std::string>;
    constexpr auto kEnglish = TUiLanguage::English;
    constexpr auto kRussian = TUiLanguage::Russian;
    // The rows pin both the order LANGUAGE, LC_ALL, LC_MESSAGES, LANG and the match on the
    // language code. With LANGUAGE "::en_US:ru" the two empty entries are passed over and en_US
    // decides, giving English; "eng" shares two letters with en but is another code, giving
    // Russian.
    const struct {
        const char* name;
        Environment environment;
        TUiLanguage language;
    } cases[] = {
        {"nothing set", {}, kRussian},
        {"all set but empty",
         {{"LANGUAGE", ""}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", ""}},
         kRussian},
        {"LANG en_US.UTF-8", {{"LANG", "en_US.UTF-8"}}, kEnglish},
        {"LANG en_GB", {{"LANG", "en_GB"}}, kEnglish},
        {"LANG bare en", {{"LANG", "en"}}, kEnglish},
        {"LANG with a modifier", {{"LANG", "en@shaw"}}, kEnglish},
        {"LANG ru_RU.UTF-8", {{"LANG", "ru_RU.UTF-8"}}, kRussian},
        {"LANG de_DE: not English, so Russian", {{"LANG", "de_DE.UTF-8"}}, kRussian},
        {"the C locale", {{"LANG", "C"}}, kRussian},
        {"C.UTF-8", {{"LANG", "C.UTF-8"}}, kRussian},
        {"POSIX", {{"LANG", "POSIX"}}, kRussian},
        {"a language that only starts with en", {{"LANG", "eo.UTF-8"}}, kRussian},
        {"three letters starting en", {{"LANG", "eng"}}, kRussian},
        {"LC_MESSAGES before LANG",
         {{"LC_MESSAGES", "en_US.UTF-8"}, {"LANG", "ru_RU.UTF-8"}},
         kEnglish},
        {"LC_MESSAGES C before an English LANG",
         {{"LC_MESSAGES", "C"}, {"LANG", "en_US.UTF-8"}},
         kRussian},
        {"LC_ALL before LC_MESSAGES",
         {{"LC_ALL", "ru_RU.UTF-8"}, {"LC_MESSAGES", "en_US"}},
         kRussian},
        {"LC_ALL C over an English desktop", {{"LC_ALL", "C"}, {"LANG", "en_US.UTF-8"}}, kRussian},
        {"LANGUAGE before all", {{"LANGUAGE", "en_GB:ru"}, {"LC_ALL", "ru_RU.UTF-8"}}, kEnglish},
        {"only LANGUAGE's first entry counts",
         {{"LANGUAGE", "ru:en"}, {"LANG", "en_US"}},
         kRussian},
        {"LANGUAGE's empty entries are skipped", {{"LANGUAGE", "::en_US:ru"}}, kEnglish},
        {"LANGUAGE of colons only is unset", {{"LANGUAGE", ":"}, {"LANG", "en_US"}}, kEnglish},
        // gettext would ignore LANGUAGE here; a user who set it asked for that language.
        {"LANGUAGE counts under LC_ALL=C", {{"LANGUAGE", "en"}, {"LC_ALL", "C"}}, kEnglish},
    };
    for (const auto& c : cases) {
        // Answers as getenv does: null for a name the row leaves out, an empty string for one set
        // to nothing. The first two rows need that difference.
        const auto lookup = [&](const char* name) -> const char* {
            const auto it = c.environment.find(name);
            return it == c.environment.end() ? nullptr : it->second.c_str();
        };
        EXPECT_EQ(UiLanguageFor(lookup), c.language) << c.name;
    }
}

}  // namespace
}  // namespace mp3skelno
