#include "ui/refresh_texts.h"

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <utility>

namespace mp3skelno {
namespace {

// A status line naming every folder of a large collection would run off the window.
constexpr std::size_t kFoldersNamed = 3;

QString Quoted(const std::string& path) {
    return QStringLiteral("«") + QFile::decodeName(QByteArray::fromStdString(path)) +
           QStringLiteral("»");
}

// The first `kFoldersNamed` items, then how many more there are.
QString ShortList(const QStringList& items) {
    const qsizetype shown = std::min<qsizetype>(items.size(), kFoldersNamed);
    QString text = items.first(shown).join(QStringLiteral(", "));
    if (items.size() > shown) {
        text += QStringLiteral(" и ещё %1").arg(items.size() - shown);
    }
    return text;
}

}  // namespace

QString RefreshSummaryText(const TRefreshSummary& summary) {
    // "Добавлено файлов: 3, удалено: 1": the count follows a colon, so no plural form is needed.
    const std::pair<QString, std::size_t> counts[] = {
        {QStringLiteral("добавлено"), summary.Added},
        {QStringLiteral("удалено"), summary.Removed},
        {QStringLiteral("перечитано"), summary.Reread},
        {QStringLiteral("стало недоступно"), summary.Unavailable},
        {QStringLiteral("снова доступно"), summary.Returned},
    };
    QStringList parts;
    for (const auto& [what, count] : counts) {
        if (count > 0) {
            parts << (parts.isEmpty() ? what + QStringLiteral(" файлов: ") : what + ": ") +
                         QString::number(count);
        }
    }
    QString text;
    if (parts.isEmpty()) {
        text = QStringLiteral("Коллекция обновлена, изменений нет.");
    } else {
        parts.first()[0] = parts.first()[0].toUpper();
        text = QStringLiteral("Коллекция обновлена. ") + parts.join(QStringLiteral(", ")) + '.';
    }

    if (!summary.UnreachableFolders.empty()) {
        QStringList folders;
        for (const std::string& folder : summary.UnreachableFolders) {
            folders << Quoted(folder);
        }
        text += (folders.size() == 1 ? QStringLiteral(" Не удалось прочитать папку ")
                                     : QStringLiteral(" Не удалось прочитать папки ")) +
                ShortList(folders) + '.';
    }
    if (!summary.KeptRemovals.empty()) {
        QStringList folders;
        for (const auto& [folder, count] : summary.KeptRemovals) {
            folders << Quoted(folder) + QStringLiteral(" (%1)").arg(count);
        }
        text +=
            QStringLiteral(" Пропавшие файлы оставлены недоступными: ") + ShortList(folders) + '.';
    }
    return text;
}

QString LargeRemovalQuestion(const std::string& folder, std::size_t count) {
    return QStringLiteral(
               "Из папки %1 пропали файлы: %2. Удалить их из коллекции?\n\n"
               "Если нет, они останутся в коллекции недоступными.")
        // In one pass: a folder's name may hold "%2" itself.
        .arg(Quoted(folder), QString::number(count));
}

}  // namespace mp3skelno
