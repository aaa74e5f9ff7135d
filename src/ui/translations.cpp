#include "ui/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace mp3skelno {
namespace {

// The desktop's own locale when it speaks `language` (an English desktop in Britain keeps its
// dates), else the language's main country.
QLocale LocaleFor(QLocale::Language language, QLocale::Territory main_territory) {
    const QLocale system = QLocale::system();
    return system.language() == language ? system : QLocale(language, main_territory);
}

}  // namespace

TTranslations::TTranslations(TUiLanguage language) {
    const bool english = language == TUiLanguage::English;
    // The program's texts are Russian in their source and Qt's are English: each needs a
    // translation only in the other language, but for the Russian plural forms. (Qt's qtbase_en
    // holds no text: it does not load.)
    if (english) {
        complete_ = program_.load(QStringLiteral(":/translations/mp3skelno_en.qm")) &&
                    QCoreApplication::installTranslator(&program_);
    } else {
        complete_ = qt_.load(QStringLiteral("qtbase_ru"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
                    QCoreApplication::installTranslator(&qt_);
        // Only the plural forms of the texts with a number, which a source text cannot hold.
        complete_ = program_.load(QStringLiteral(":/translations/mp3skelno_ru.qm")) &&
                    QCoreApplication::installTranslator(&program_) && complete_;
    }
    previous_locale_ = QLocale();
    QLocale::setDefault(english ? LocaleFor(QLocale::English, QLocale::UnitedStates)
                                : LocaleFor(QLocale::Russian, QLocale::Russia));
}

TTranslations::~TTranslations() {
    QLocale::setDefault(previous_locale_);
    // Removing one never installed is a no-op.
    QCoreApplication::removeTranslator(&qt_);
    QCoreApplication::removeTranslator(&program_);
}

}  // namespace mp3skelno
