/*
 * Saves tag edits from the window's thread without freezing it, then words the outcome for the
 * user. SaveTagBatch lets RunWithProgress write the batch's files on a worker thread while a
 * nested event loop keeps the dialog alive, and only after the worker has been joined does it
 * apply the batch to the collection. The two threads share a cancel flag and a file count, both
 * atomic. The results then feed two texts: a one-line summary of counts and a list of the refused
 * files.
 */
#include "ui/tag_saving.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#include "library/collection.h"
#include "ui/error_texts.h"

namespace mp3skelno {
namespace {

// A box naming thousands of files would not fit on a screen.
constexpr std::size_t kRefusalsNamed = 20;

QString RefusalLine(const TTagWriteResult& result) {
    // The two-argument arg fills both places in one pass, so a file name that itself contains "%2"
    // is left as it is.
    return QCoreApplication::translate("TagSaving", "«%1»: %2")
        .arg(QFile::decodeName(QByteArray::fromStdString(result.Path)), TagRefusalText(result));
}

}  // namespace

void RunWithProgress(QWidget& parent, const QString& label, std::size_t count,
                     const std::function<void(const TTagEditProgress&)>& work,
                     const TTagEditProgress& watch) {
    QProgressDialog dialog(label, QCoreApplication::translate("TagSaving", "Отмена"), 0,
                           static_cast<int>(count), &parent);
    dialog.setObjectName(QStringLiteral("TagProgress"));
    dialog.setWindowTitle(QCoreApplication::translate("TagSaving", "Запись тегов"));
    dialog.setWindowModality(Qt::WindowModal);
    // Otherwise the dialog would reset and hide itself on reaching `count`, though the worker may
    // not have returned yet.
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setMinimumDuration(0);
    if (auto* cancel = dialog.findChild<QPushButton*>()) {
        cancel->setObjectName(QStringLiteral("CancelTagProgress"));
    }
    std::atomic<bool> cancelled{false};
    std::atomic<std::size_t> done{0};
    QObject::connect(&dialog, &QProgressDialog::canceled, &dialog,
                     [&cancelled] { cancelled = true; });
    QEventLoop loop;
    // The bar follows a few times a second: a signal per file would flood the event loop.
    QTimer paint;
    paint.setInterval(100);
    QObject::connect(&paint, &QTimer::timeout, &dialog,
                     [&] { dialog.setValue(static_cast<int>(done.load())); });
    paint.start();
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            // Runs on the worker. `watch` is asked before the cancel flag is looked at, so it
            // hears of this count even when the user has already cancelled.
            work([&](std::size_t files) {
                done = files;
                const bool go_on = !watch || watch(files);
                return go_on && !cancelled;
            });
        } catch (...) {
            // An exception leaving the thread's function would end the program, so it is carried
            // over and rethrown by the caller's thread after the join.
            failure = std::current_exception();
        }
        // Queued, because quit must run on the loop's thread, and work that finishes before exec
        // starts still ends the loop: the call waits in the event queue.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    paint.stop();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

std::vector<TTagWriteResult> SaveTagBatch(TCollection& collection, TTagEditBatch& batch,
                                          QWidget& parent, const TTagEditProgress& watch) {
    // Only the files are touched on the worker; the collection follows here.
    RunWithProgress(
        parent, QCoreApplication::translate("TagSaving", "Запись тегов в файлы..."), batch.Count(),
        [&batch](const TTagEditProgress& progress) { batch.Write(progress); }, watch);
    return collection.ApplyTagEdits(batch);
}

QString TagSaveSummaryText(const std::vector<TTagWriteResult>& results, std::size_t asked) {
    std::size_t counts[3] = {};
    for (const TTagWriteResult& result : results) {
        // The outcome's value is the index, so the enum must stay within 0 to 2 in the order the
        // texts below expect: written, unchanged, refused.
        ++counts[static_cast<std::size_t>(result.What)];
    }
    // "Записано файлов: 3, без изменений: 1": the count follows a colon, so no plural form is
    // needed.
    QStringList parts;
    parts << QCoreApplication::translate("TagSaving", "Записано файлов: %1").arg(counts[0]);
    if (counts[1] > 0) {
        parts << QCoreApplication::translate("TagSaving", "без изменений: %1").arg(counts[1]);
    }
    if (counts[2] > 0) {
        parts << QCoreApplication::translate("TagSaving", "не записано: %1").arg(counts[2]);
    }
    // Fewer results than files asked for means an early stop: 10 asked and 7 results give 3. The
    // comparison also keeps the unsigned subtraction from wrapping.
    if (results.size() < asked) {
        parts << QCoreApplication::translate("TagSaving", "не тронуто после отмены: %1")
                     .arg(asked - results.size());
    }
    return parts.join(QStringLiteral(", "));
}

QString TagRefusalsText(const std::vector<TTagWriteResult>& results) {
    QStringList lines;
    std::size_t refused = 0;
    for (const TTagWriteResult& result : results) {
        if (result.What != TTagWriteResult::Outcome::kRefused) {
            continue;
        }
        // Counts past the limit too: 25 refusals name 20 files, and the closing line tells of 5
        // more.
        if (++refused <= kRefusalsNamed) {
            lines << RefusalLine(result);
        }
    }
    if (refused == 0) {
        return {};
    }
    if (refused > kRefusalsNamed) {
        lines << QCoreApplication::translate("TagSaving", "И ещё файлов: %1")
                     .arg(refused - kRefusalsNamed);
    }
    return QCoreApplication::translate("TagSaving", "Не удалось записать теги в файлы:") +
           QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
}

}  // namespace mp3skelno
