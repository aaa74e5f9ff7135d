#pragma once

#include <functional>

namespace mp3skelno {

// The languages the window speaks: Russian as designed, English for a desktop set to English.
enum class TUiLanguage { Russian, English };

// Reads one environment variable: null or empty when it is not set. std::getenv fits.
using TEnvironmentLookup = std::function<const char*(const char* name)>;

// The window's language for the environment `lookup` reads. The first of LANGUAGE (its first
// entry of the colon-separated list), LC_ALL, LC_MESSAGES and LANG that is set decides: English
// when it names English ("en", "en_GB", "en_US.UTF-8"), Russian for anything else, "C" and
// "POSIX" included, and when none is set. Unlike gettext, LANGUAGE counts under the C locale too:
// a user who set it asked for that language.
TUiLanguage UiLanguageFor(const TEnvironmentLookup& lookup);

}  // namespace mp3skelno
