#pragma once

#include <QLocale>
#include <QTranslator>

#include "ui/language_choice.h"

namespace mp3skelno {

// The texts of one language, installed in the running application while alive: for English the
// program's own translation (built into the program), for Russian Qt's own texts (the file
// dialog, the boxes' buttons, the text fields' menus), so that no dialog speaks another language
// than the window. The default QLocale follows, for the dates and sizes Qt's dialogs
// show. The application keeps one for the run; a test keeps one for a window built in English.
// Windows take their texts when they are built: install this first.
class TTranslations {
  public:
    explicit TTranslations(TUiLanguage language);
    ~TTranslations();  // the application's texts and locale as they were before
    TTranslations(const TTranslations&) = delete;
    TTranslations& operator=(const TTranslations&) = delete;

    // False when a translation could not be loaded (Qt's are a package of their own,
    // qt6-translations-l10n): the texts it holds then show in their source language.
    bool Complete() const { return complete_; }

  private:
    QTranslator program_;
    QTranslator qt_;
    QLocale previous_locale_;
    bool complete_ = true;
};

}  // namespace mp3skelno
