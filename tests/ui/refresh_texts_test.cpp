/*
 * Checks the Russian sentences shown after a collection refresh by comparing them whole with the
 * expected wording, so punctuation, letter case and order count too. The summary is driven by a
 * table: each row is copied into a TRefreshSummary, turned into text and compared. The question
 * about a large removal takes a folder and a count directly. Both are also given folder names
 * containing "%1", which must come out unaltered.
 */
#include "ui/refresh_texts.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "ui_test_support.h"

namespace mp3skelno {
namespace {

TEST(RefreshTexts, SummarySaysWhatChangedAndWhatCouldNotBeReached) {
    using Kept = std::vector<std::pair<std::string, std::size_t>>;
    // An empty {} leaves all five counts at zero or a list empty, so a row fills in just what it
    // tests. With five unreachable folders the text names three and counts the other 5 - 3 = 2.
    const struct {
        const char* name;
        std::array<std::size_t, 5> counts;  // added, removed, read again, out of reach, back
        TStringList unreachable;
        Kept kept;
        const char* text;
    } cases[] = {
        {"nothing changed", {}, {}, {}, "Коллекция обновлена, изменений нет."},
        {"every count, the first carries the noun",
         {3, 1, 2, 5, 21},
         {},
         {},
         "Коллекция обновлена. Добавлено файлов: 3, удалено: 1, перечитано: 2, стало "
         "недоступно: 5, снова доступно: 21."},
        {"zero counts are left out",
         {0, 1, 0, 0, 2},
         {},
         {},
         "Коллекция обновлена. Удалено файлов: 1, снова доступно: 2."},
        {"one folder out of reach",
         {0, 0, 0, 4, 0},
         {"/media/usb/Music"},
         {},
         "Коллекция обновлена. Стало недоступно файлов: 4. Не удалось прочитать папку "
         "«/media/usb/Music»."},
        {"folders still out of reach, nothing new",
         {},
         {"/a", "/b"},
         {},
         "Коллекция обновлена, изменений нет. Не удалось прочитать папки «/a», «/b»."},
        {"many folders: the first three named",
         {},
         {"/a", "/b", "/c", "/d", "/e"},
         {},
         "Коллекция обновлена, изменений нет. Не удалось прочитать папки «/a», «/b», «/c» и "
         "ещё 2."},
        {"a removal declined",
         {0, 0, 0, 60, 0},
         {},
         {{"/home/u/Music", 60}},
         "Коллекция обновлена. Стало недоступно файлов: 60. Пропавшие файлы оставлены "
         "недоступными: «/home/u/Music» (60)."},
        {"a name that is not UTF-8 and one that looks like a placeholder",
         {},
         {"/m/\xCF\xF0\xE8", "/m/%1"},
         {},
         "Коллекция обновлена, изменений нет. Не удалось прочитать папки «/m/\uFFFD\uFFFD\uFFFD», "
         "«/m/%1»."},
    };
    for (const auto& c : cases) {
        // Adds the row's name to a failure message, since all rows share one EXPECT_EQ.
        SCOPED_TRACE(c.name);
        TRefreshSummary summary;
        // The counts are matched by position; the row 3, 1, 2, 5, 21 has five different values, so
        // swapping two fields would change its text.
        summary.Added = c.counts[0];
        summary.Removed = c.counts[1];
        summary.Reread = c.counts[2];
        summary.Unavailable = c.counts[3];
        summary.Returned = c.counts[4];
        summary.UnreachableFolders = c.unreachable;
        summary.KeptRemovals = c.kept;
        EXPECT_EQ(RefreshSummaryText(summary), QString::fromUtf8(c.text));
    }
}

TEST(RefreshTexts, LargeRemovalQuestionNamesTheFolderAndTheCount) {
    EXPECT_EQ(LargeRemovalQuestion("/home/u/Music", 60),
              "Из папки «/home/u/Music» пропали файлы: 60. Удалить их из коллекции?\n\n"
              "Если нет, они останутся в коллекции недоступными.");
    // Filling the text with one QString::arg call after another would replace the "%1" inside the
    // path with 25.
    EXPECT_TRUE(
        LargeRemovalQuestion("/m/%2%1", 25).startsWith("Из папки «/m/%2%1» пропали файлы: 25."));
}

}  // namespace
}  // namespace mp3skelno
