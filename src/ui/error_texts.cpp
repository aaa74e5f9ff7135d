#include "ui/error_texts.h"

#include <QCoreApplication>
#include <QFile>

namespace mp3skelno {
namespace {

QString PathText(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// The system's reason, in the system's own language.
QString ReasonText(const std::string& reason) {
    return QString::fromLocal8Bit(reason);
}

}  // namespace

QString FileErrorText(const TFileError& error) {
    switch (error.What) {
        case TFileError::Kind::kNone:
            return {};
        case TFileError::Kind::kOpen:
            return QCoreApplication::translate("ErrorTexts", "Не удаётся открыть файл \"%1\". %2")
                .arg(PathText(error.Path), ReasonText(error.Reason));
        case TFileError::Kind::kRead:
            return QCoreApplication::translate("ErrorTexts", "Не удаётся прочитать файл \"%1\". %2")
                .arg(PathText(error.Path), ReasonText(error.Reason));
        case TFileError::Kind::kShrank:
            return QCoreApplication::translate("ErrorTexts", "Ошибка чтения потока");
    }
    return {};
}

QString CollectionErrorText(const ECollectionStore& error) {
    using Reason = ECollectionStore::Reason;
    const QString path = PathText(error.path());
    // SQLite's messages are UTF-8; the others are the system's.
    const QString detail = error.reason() == Reason::kRefused ? QString::fromUtf8(error.detail())
                                                              : ReasonText(error.detail());
    switch (error.reason()) {
        case Reason::kHeld:
            return QCoreApplication::translate("ErrorTexts",
                                               "Коллекция \"%1\" открыта в другом окне.")
                .arg(path);
        case Reason::kNewer:
            return QCoreApplication::translate(
                       "ErrorTexts",
                       "Коллекция \"%1\" записана более новой версией программы. Она оставлена как "
                       "есть; в этот раз ничего не запоминается.")
                .arg(path);
        case Reason::kRefused:
            return QCoreApplication::translate("ErrorTexts",
                                               "Не удаётся использовать коллекцию \"%1\". %2")
                .arg(path, detail);
        case Reason::kNoFolder:
            return QCoreApplication::translate(
                       "ErrorTexts",
                       "Не удаётся использовать коллекцию \"%1\". Не удаётся создать её папку: %2")
                .arg(path, detail);
        case Reason::kNoLockFile:
            return QCoreApplication::translate(
                       "ErrorTexts",
                       "Не удаётся использовать коллекцию \"%1\". Не удаётся создать её файл "
                       "блокировки: %2")
                .arg(path, detail);
        case Reason::kNotMovedAside:
            return QCoreApplication::translate(
                       "ErrorTexts",
                       "Не удаётся использовать коллекцию \"%1\". Не удаётся убрать повреждённый "
                       "файл: %2")
                .arg(path, detail);
        case Reason::kBrokenAgain:
            return QCoreApplication::translate("ErrorTexts",
                                               "Не удаётся использовать коллекцию \"%1\".")
                .arg(path);
        case Reason::kDamaged:
            return QCoreApplication::translate("ErrorTexts", "Коллекция \"%1\" повреждена.")
                .arg(path);
        case Reason::kReadMissing:
            return QCoreApplication::translate("ErrorTexts",
                                               "Не удаётся прочитать коллекцию \"%1\". %2")
                .arg(path, detail);
        case Reason::kReadNewer:
            return QCoreApplication::translate(
                       "ErrorTexts",
                       "Не удаётся прочитать коллекцию \"%1\". Она записана более новой версией "
                       "программы.")
                .arg(path);
        case Reason::kReadNotCollection:
            return QCoreApplication::translate(
                       "ErrorTexts",
                       "Не удаётся прочитать коллекцию \"%1\". Это не файл коллекции.")
                .arg(path);
        case Reason::kReadOlder:
            return QCoreApplication::translate(
                       "ErrorTexts",
                       "Не удаётся прочитать коллекцию \"%1\". Она записана более старой версией "
                       "программы; окно или --refresh инструмента обновят её.")
                .arg(path);
        case Reason::kReadDamaged:
            return QCoreApplication::translate(
                       "ErrorTexts",
                       "Не удаётся прочитать коллекцию \"%1\". Она повреждена или это не файл "
                       "коллекции.")
                .arg(path);
    }
    return QString::fromUtf8(error.what());
}

QString MovedAsideText(const std::string& path, const std::string& moved_to) {
    return QCoreApplication::translate(
               "ErrorTexts",
               "Файл коллекции \"%1\" был повреждён. Он перемещён в \"%2\"; коллекция начинается "
               "пустой.")
        .arg(PathText(path), PathText(moved_to));
}

QString ErrorText(const std::exception& error) {
    if (const auto* store = dynamic_cast<const ECollectionStore*>(&error)) {
        return CollectionErrorText(*store);
    }
    if (const auto* file = dynamic_cast<const EFileError*>(&error)) {
        return FileErrorText(file->Error());
    }
    return QString::fromUtf8(error.what());
}

}  // namespace mp3skelno
