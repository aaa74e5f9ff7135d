/*
 * Puts together the Russian sentences the window shows about a refresh: a summary built from
 * counts and folder lists, and two questions that name a folder and a number. The functions keep
 * no state, and asking the question or showing the line is left to the caller. Folder paths pass
 * through Quoted, and the summary's folder lists then go through ShortList, which bounds their
 * length. Each text is looked up in the "RefreshTexts" context when its function is called.
 */
#include "ui/refresh_texts.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <utility>

namespace mp3skelno {
namespace {

// A status line naming every folder of a large collection would run off the window.
constexpr std::size_t kFoldersNamed = 3;

// The quotation marks are part of the translated text, so a translation can use its own.
QString Quoted(const std::string& path) {
    return QCoreApplication::translate("RefreshTexts", "«%1»")
        .arg(QFile::decodeName(QByteArray::fromStdString(path)));
}

// The first `kFoldersNamed` items, then how many more there are.
QString ShortList(const QStringList& items) {
    // The bound keeps first() within the list. Three folders are all named with no tail; five give
    // three names and " и ещё 2".
    const qsizetype shown = std::min<qsizetype>(items.size(), kFoldersNamed);
    QString text = items.first(shown).join(QStringLiteral(", "));
    if (items.size() > shown) {
        text += QCoreApplication::translate("RefreshTexts", " и ещё %1").arg(items.size() - shown);
    }
    return text;
}

}  // namespace

QString RefreshSummaryText(const TRefreshSummary& summary) {
    // "Добавлено файлов: 3, удалено: 1": the count follows a colon, so no plural form is needed;
    // the first count named carries the noun.
    const struct {
        // QT_TRANSLATE_NOOP only marks a literal for the translation tools; the lookup happens in
        // the loop below, so the context given there has to be the same "RefreshTexts".
        const char* first;
        const char* later;
        std::size_t count;
    } counts[] = {
        {QT_TRANSLATE_NOOP("RefreshTexts", "Добавлено файлов: %1"),
         QT_TRANSLATE_NOOP("RefreshTexts", "добавлено: %1"), summary.Added},
        {QT_TRANSLATE_NOOP("RefreshTexts", "Удалено файлов: %1"),
         QT_TRANSLATE_NOOP("RefreshTexts", "удалено: %1"), summary.Removed},
        {QT_TRANSLATE_NOOP("RefreshTexts", "Перемещено файлов: %1"),
         QT_TRANSLATE_NOOP("RefreshTexts", "перемещено: %1"), summary.Moved},
        {QT_TRANSLATE_NOOP("RefreshTexts", "Перечитано файлов: %1"),
         QT_TRANSLATE_NOOP("RefreshTexts", "перечитано: %1"), summary.Reread},
        {QT_TRANSLATE_NOOP("RefreshTexts", "Стало недоступно файлов: %1"),
         QT_TRANSLATE_NOOP("RefreshTexts", "стало недоступно: %1"), summary.Unavailable},
        {QT_TRANSLATE_NOOP("RefreshTexts", "Снова доступно файлов: %1"),
         QT_TRANSLATE_NOOP("RefreshTexts", "снова доступно: %1"), summary.Returned},
    };
    QStringList parts;
    for (const auto& count : counts) {
        // Zero counts are skipped, and the noun goes to the first count that is not zero, whatever
        // its row. Added 0, removed 2 and moved 1 give "Удалено файлов: 2, перемещено: 1".
        if (count.count > 0) {
            parts << QCoreApplication::translate("RefreshTexts",
                                                 parts.isEmpty() ? count.first : count.later)
                         .arg(count.count);
        }
    }
    QString text =
        parts.isEmpty()
            ? QCoreApplication::translate("RefreshTexts", "Коллекция обновлена, изменений нет.")
            : QCoreApplication::translate("RefreshTexts", "Коллекция обновлена. %1.")
                  .arg(parts.join(QStringLiteral(", ")));

    // Added even when nothing changed, so "изменений нет" may be followed by folders that could
    // not be read. These sentences begin with a space because they are appended to a finished one.
    if (!summary.UnreachableFolders.empty()) {
        QStringList folders;
        for (const std::string& folder : summary.UnreachableFolders) {
            folders << Quoted(folder);
        }
        // Singular or plural goes by the full number of folders, not by how many ShortList names.
        text +=
            (folders.size() == 1
                 ? QCoreApplication::translate("RefreshTexts", " Не удалось прочитать папку %1.")
                 : QCoreApplication::translate("RefreshTexts", " Не удалось прочитать папки %1."))
                .arg(ShortList(folders));
    }
    if (!summary.KeptRemovals.empty()) {
        QStringList folders;
        for (const auto& [folder, count] : summary.KeptRemovals) {
            // Gives entries such as «/music/a» (12), the count belonging to that folder alone.
            folders << QStringLiteral("%1 (%2)").arg(Quoted(folder), QString::number(count));
        }
        text += QCoreApplication::translate("RefreshTexts",
                                            " Пропавшие файлы оставлены недоступными: %1.")
                    .arg(ShortList(folders));
    }
    return text;
}

// The number stands after a colon, as in the summary, so the sentence needs no plural forms.
QString LargeRemovalQuestion(const std::string& folder, std::size_t count) {
    return QCoreApplication::translate("RefreshTexts",
                                       "Из папки %1 пропали файлы: %2. Удалить их из коллекции?\n\n"
                                       "Если нет, они останутся в коллекции недоступными.")
        // In one pass: a folder's name may hold "%2" itself.
        .arg(Quoted(folder), QString::number(count));
}

QString RemoveFolderQuestion(const std::string& folder, std::size_t count) {
    return QCoreApplication::translate(
               "RefreshTexts", "Удалить папку %1 из коллекции? Будет удалено композиций: %2.")
        .arg(Quoted(folder), QString::number(count));
}

}  // namespace mp3skelno
