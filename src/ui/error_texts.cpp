/*
 * Turns the program's error values, exceptions and tag-writing outcomes into sentences for the
 * user. ErrorText is the entry for a caught exception: it finds the concrete type and passes the
 * details to the matching function, while the other functions can be called directly with a
 * result. Kinds of error are mapped to sentences either by a switch or by a table of untranslated
 * literals, which are translated at the time of the call under the "ErrorTexts" context. Paths and
 * system messages arrive as bytes and are decoded on the way into the text; no state is kept
 * between calls.
 */
#include "ui/error_texts.h"

#include <QCoreApplication>
#include <QFile>

namespace mp3skelno {
namespace {

// The result is for display: a name whose bytes do not decode may come out with replacement
// characters, so it must not be used to open the file again.
QString PathText(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// The system's reason, in the system's own language.
QString ReasonText(const std::string& reason) {
    // The bytes are decoded by the locale's encoding, unlike the exception messages below, which
    // are read as UTF-8.
    return QString::fromLocal8Bit(reason);
}

}  // namespace

QString FileErrorText(const TFileError& error) {
    // The switch has no default, so a compiler that checks enum switches can point out a kind
    // added later without a sentence.
    switch (error.What) {
        case TFileError::Kind::kNone:
            // No error gives an empty string, not a sentence saying that all is well.
            return {};
        case TFileError::Kind::kOpen:
            // Both values go into one arg call, so a file named "a%2.mp3" keeps its name; with two
            // chained calls the second would replace the "%2" inside it.
            return QCoreApplication::translate("ErrorTexts", "Не удаётся открыть файл \"%1\". %2")
                .arg(PathText(error.Path), ReasonText(error.Reason));
        case TFileError::Kind::kRead:
            return QCoreApplication::translate("ErrorTexts", "Не удаётся прочитать файл \"%1\". %2")
                .arg(PathText(error.Path), ReasonText(error.Reason));
        // This sentence has no placeholders, so neither the path nor the reason is shown.
        case TFileError::Kind::kShrank:
            return QCoreApplication::translate("ErrorTexts", "Ошибка чтения потока");
    }
    return {};
}

// Looks the reason up in a table and fills in the path and, where the sentence has a place for it,
// the detail. A new reason needs a row here, or the user gets the exception's own what() text.
QString CollectionErrorText(const ECollectionStore& error) {
    using Reason = ECollectionStore::Reason;
    // %1 the file's path, %2 SQLite's or the system's words where the reason has them.
    static constexpr struct {
        Reason reason;
        // QT_TRANSLATE_NOOP marks the literal for Qt's translation tools and leaves it unchanged,
        // which lets the table be constexpr. Its context must be the same as in the translate call
        // below, or the translation is not found.
        const char* text;
    } kTexts[] = {
        {Reason::kHeld, QT_TRANSLATE_NOOP("ErrorTexts", "Коллекция \"%1\" открыта в другом окне.")},
        {Reason::kNewer,
         QT_TRANSLATE_NOOP("ErrorTexts",
                           "Коллекция \"%1\" записана более новой версией программы. Она "
                           "оставлена как есть; в этот раз ничего не запоминается.")},
        {Reason::kRefused,
         QT_TRANSLATE_NOOP("ErrorTexts", "Не удаётся использовать коллекцию \"%1\". %2")},
        {Reason::kNoFolder,
         QT_TRANSLATE_NOOP("ErrorTexts",
                           "Не удаётся использовать коллекцию \"%1\". Не удаётся создать её "
                           "папку: %2")},
        {Reason::kNoLockFile,
         QT_TRANSLATE_NOOP("ErrorTexts",
                           "Не удаётся использовать коллекцию \"%1\". Не удаётся создать её файл "
                           "блокировки: %2")},
        {Reason::kNotMovedAside,
         QT_TRANSLATE_NOOP("ErrorTexts",
                           "Не удаётся использовать коллекцию \"%1\". Не удаётся убрать "
                           "повреждённый файл: %2")},
        {Reason::kBrokenAgain,
         QT_TRANSLATE_NOOP("ErrorTexts", "Не удаётся использовать коллекцию \"%1\".")},
        {Reason::kDamaged, QT_TRANSLATE_NOOP("ErrorTexts", "Коллекция \"%1\" повреждена.")},
        {Reason::kReadMissing,
         QT_TRANSLATE_NOOP("ErrorTexts", "Не удаётся прочитать коллекцию \"%1\". %2")},
        {Reason::kReadNewer,
         QT_TRANSLATE_NOOP("ErrorTexts",
                           "Не удаётся прочитать коллекцию \"%1\". Она записана более новой "
                           "версией программы.")},
        {Reason::kReadNotCollection,
         QT_TRANSLATE_NOOP("ErrorTexts",
                           "Не удаётся прочитать коллекцию \"%1\". Это не файл коллекции.")},
        {Reason::kReadOlder,
         QT_TRANSLATE_NOOP("ErrorTexts",
                           "Не удаётся прочитать коллекцию \"%1\". Она записана более старой "
                           "версией программы; окно или --refresh инструмента обновят её.")},
        {Reason::kReadDamaged,
         QT_TRANSLATE_NOOP("ErrorTexts",
                           "Не удаётся прочитать коллекцию \"%1\". Она повреждена или это не "
                           "файл коллекции.")},
    };
    for (const auto& entry : kTexts) {
        if (entry.reason != error.reason()) {
            continue;
        }
        const QString text = QCoreApplication::translate("ErrorTexts", entry.text);
        const QString path = PathText(error.path());
        // The translated sentence is tested, not the literal in the table, so a translation has to
        // keep the same placeholders. Without "%2" the one-argument form is used, since the
        // two-argument form would have a value with no place to go.
        if (!text.contains(QLatin1String("%2"))) {
            return text.arg(path);
        }
        // SQLite's messages are UTF-8; the others are the system's. One pass over both: a path
        // holding "%2" stays as written.
        return text.arg(path, error.reason() == Reason::kRefused ? QString::fromUtf8(error.detail())
                                                                 : ReasonText(error.detail()));
    }
    // Reached when no row has the reason; what() still tells the user something.
    return QString::fromUtf8(error.what());
}

// Takes the old path first and the new one second; swapping them would still compile and would
// tell the user to look in the wrong place.
QString MovedAsideText(const std::string& path, const std::string& moved_to) {
    return QCoreApplication::translate(
               "ErrorTexts",
               "Файл коллекции \"%1\" был повреждён. Он перемещён в \"%2\"; коллекция начинается "
               "пустой.")
        .arg(PathText(path), PathText(moved_to));
}

// Works as CollectionErrorText does, except that a detail is decoded as a system message for every
// kind that shows one.
QString PlaylistErrorText(const TPlaylistError& error) {
    using Kind = TPlaylistError::Kind;
    // The sentences with "%2" are those for opening, reading and writing; the others describe the
    // file itself and leave error.Reason unshown.
    static constexpr struct {
        Kind kind;
        const char* text;
    } kTexts[] = {
        {Kind::kUnknownFormat,
         QT_TRANSLATE_NOOP("ErrorTexts",
                           "\"%1\" не плейлист: программа читает .m3u, .m3u8, .pls и .xspf, а "
                           "записывает .m3u8 и .xspf.")},
        {Kind::kOpen, QT_TRANSLATE_NOOP("ErrorTexts", "Не удаётся открыть плейлист \"%1\": %2")},
        {Kind::kRead, QT_TRANSLATE_NOOP("ErrorTexts", "Не удаётся прочитать плейлист \"%1\": %2")},
        {Kind::kTooLarge,
         QT_TRANSLATE_NOOP("ErrorTexts",
                           "\"%1\" слишком велик для плейлиста (больше 100 МБ); он не прочитан.")},
        {Kind::kBinary,
         QT_TRANSLATE_NOOP("ErrorTexts", "\"%1\" не текстовый файл, а плейлист должен им быть.")},
        {Kind::kMalformed,
         QT_TRANSLATE_NOOP("ErrorTexts", "Плейлист \"%1\" повреждён: это не правильный XSPF.")},
        {Kind::kWrite, QT_TRANSLATE_NOOP("ErrorTexts", "Не удаётся записать плейлист \"%1\": %2")},
    };
    for (const auto& entry : kTexts) {
        if (entry.kind != error.What) {
            continue;
        }
        const QString text = QCoreApplication::translate("ErrorTexts", entry.text);
        const QString path = PathText(error.Path);
        // For kOpen with path "/m/a.pls" and the reason "Permission denied" both are filled in;
        // for kBinary the path alone is.
        return text.contains(QLatin1String("%2")) ? text.arg(path, ReasonText(error.Reason))
                                                  : text.arg(path);
    }
    // A kind without a row still names the file, though not what went wrong with it.
    return PathText(error.Path);
}

// The casts are tried from top to bottom and the first that fits decides the text, so a type
// derived from another one tested here must stand before its base. The pointer form of
// dynamic_cast gives null on a mismatch instead of throwing.
QString ErrorText(const std::exception& error) {
    if (const auto* playlist = dynamic_cast<const EPlaylistError*>(&error)) {
        return PlaylistErrorText(playlist->Error());
    }
    if (const auto* store = dynamic_cast<const ECollectionStore*>(&error)) {
        return CollectionErrorText(*store);
    }
    if (const auto* file = dynamic_cast<const EFileError*>(&error)) {
        return FileErrorText(file->Error());
    }
    // Any other exception, such as one from the standard library, is shown by its own message,
    // read as UTF-8 and not translated.
    return QString::fromUtf8(error.what());
}

// These sentences speak of "the file" without a name, so the caller has to show which file is
// meant.
QString TagRefusalText(const TTagWriteResult& result) {
    using Reason = TTagWriteResult::Reason;
    // No row has a placeholder: the system's words are added after the sentence, not inside it, so
    // a new row should be a complete sentence.
    static constexpr struct {
        Reason reason;
        const char* text;
    } kTexts[] = {
        {Reason::kGone, QT_TRANSLATE_NOOP("ErrorTexts", "Файла больше нет.")},
        {Reason::kUnreadable, QT_TRANSLATE_NOOP("ErrorTexts", "Файл не удаётся прочитать.")},
        {Reason::kChangedSince,
         QT_TRANSLATE_NOOP("ErrorTexts", "Файл изменён после того, как были прочитаны его теги.")},
        {Reason::kReadOnly, QT_TRANSLATE_NOOP("ErrorTexts", "Файл только для чтения.")},
        {Reason::kFolderReadOnly,
         QT_TRANSLATE_NOOP("ErrorTexts", "Папка файла не позволяет создать в ней новый файл.")},
        {Reason::kReadOnlyFileSystem,
         QT_TRANSLATE_NOOP("ErrorTexts", "Файл на файловой системе только для чтения.")},
        {Reason::kDiskFull, QT_TRANSLATE_NOOP("ErrorTexts", "На диске не осталось места.")},
        {Reason::kHardLinks,
         QT_TRANSLATE_NOOP("ErrorTexts",
                           "У файла несколько имён (жёсткие ссылки), а новый тег не помещается в "
                           "старый.")},
        {Reason::kDamagedTag,
         QT_TRANSLATE_NOOP(
             "ErrorTexts",
             "В теге ID3v2 есть байты, не составляющие кадра; он оставлен как есть.")},
        {Reason::kInvalidText, QT_TRANSLATE_NOOP("ErrorTexts", "Текст не в UTF-8.")},
        {Reason::kTagTooLarge,
         QT_TRANSLATE_NOOP("ErrorTexts", "Тег получился бы больше, чем допускает ID3v2.")},
        {Reason::kJournal, QT_TRANSLATE_NOOP("ErrorTexts", "Не удаётся записать журнал записи.")},
        {Reason::kWriteFailed,
         QT_TRANSLATE_NOOP("ErrorTexts", "Устройство отказало в записи; старые теги возвращены.")},
        {Reason::kVerifyFailed,
         QT_TRANSLATE_NOOP("ErrorTexts",
                           "При проверке файл оказался не тем, что записан; оставлен прежний.")},
        {Reason::kNothingKept,
         QT_TRANSLATE_NOOP("ErrorTexts", "Прежние теги этого файла не сохранены.")},
    };
    QString text;
    // The loop runs to the end without a break; as the reasons in the table differ from one
    // another, at most one row sets the text.
    for (const auto& entry : kTexts) {
        if (entry.reason == result.Why) {
            text = QCoreApplication::translate("ErrorTexts", entry.text);
        }
    }
    // For kDiskFull with the system reason "No space left on device" the result is the table's
    // sentence, a space and then those words. With an empty reason the sentence stands alone,
    // without a trailing space.
    if (!result.SystemReason.empty()) {
        text += QLatin1Char(' ') + ReasonText(result.SystemReason);
    }
    return text;
}

// Tells what became of a tag write that was interrupted, one sentence for each outcome. The texts
// differ in whether the file was changed back, left as it was or could not be handled, so an
// outcome must not borrow another's wording.
QString JournalRecoveryText(const TJournalRecovery& recovery) {
    using Outcome = TJournalRecovery::Outcome;
    const QString path = PathText(recovery.Path);
    switch (recovery.What) {
        case Outcome::kRestored:
            return QCoreApplication::translate(
                       "ErrorTexts",
                       "Теги \"%1\" возвращены такими, какими были до прерванной записи.")
                .arg(path);
        case Outcome::kUntouched:
            return QCoreApplication::translate(
                       "ErrorTexts", "Прерванная запись тегов \"%1\" не началась; файл не изменён.")
                .arg(path);
        case Outcome::kLeftAlone:
            return QCoreApplication::translate(
                       "ErrorTexts",
                       "Прерванная запись тегов \"%1\" не отменена: файл с тех пор изменён.")
                .arg(path);
        case Outcome::kFileGone:
            // This outcome and kFailed also show recovery.Reason; the others leave it out. Path
            // and reason are filled in by one call, so a "%2" in the path stays as written.
            return QCoreApplication::translate(
                       "ErrorTexts", "Прерванную запись тегов \"%1\" не отменить: файла нет. %2")
                .arg(path, ReasonText(recovery.Reason));
        case Outcome::kUnfinished:
            // The journal entry is incomplete here, so the sentence names no file and `path` goes
            // unused.
            return QCoreApplication::translate(
                "ErrorTexts", "Запись журнала прерванной записи неполна; файлы не тронуты.");
        case Outcome::kFailed:
            return QCoreApplication::translate("ErrorTexts",
                                               "Теги \"%1\" пока не удаётся вернуть; попытка будет "
                                               "при следующем запуске. %2")
                .arg(path, ReasonText(recovery.Reason));
        case Outcome::kCopyRemoved:
            return QCoreApplication::translate(
                       "ErrorTexts", "Недописанная копия \"%1\" прерванной записи удалена.")
                .arg(path);
    }
    // Reached when What holds none of the values above; the caller then gets an empty string.
    return {};
}

}  // namespace mp3skelno
