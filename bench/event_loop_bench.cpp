// How long the window leaves a caller waiting while it adds a library: a fresh main window shown
// on Qt's offscreen platform with both roots expanded, and the add-music dialog on its
// collection, which searches the library's folder ("Начать поиск") and adds what it found
// ("Добавить найденое "). Meanwhile a thread of its own, as a screen reader or the desktop's
// media controls would, posts a small event to an object on the window's thread every 5 ms and
// the object notes how long each waited to be handled. Reported: the longest wait and the 99th
// percentile, over every event posted from the search's start to the add's end.
//
// The dialog's buttons may return at once and go on working while the window answers: each is
// followed by the event loop until the dialog is no longer busy, so the bench measures either
// way.
//
//   MP3SKELNO_BENCH_FILES  how many files (default 100,000)
//   MP3SKELNO_BENCH_DIR    where the library is generated (default: the temporary directory)
#include <benchmark/benchmark.h>

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTreeView>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>
#include <vector>

#include "corpus.h"
#include "library/collection.h"
#include "playback/media_player.h"
#include "ui/add_file_form.h"
#include "ui/main_form.h"

namespace mp3skelno::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kAudioSink = "fakesink sync=true";
constexpr std::size_t kDefaultFiles = 100000;
constexpr auto kPingInterval = std::chrono::milliseconds(5);

const QEvent::Type kPing = static_cast<QEvent::Type>(QEvent::registerEventType());

class TPing : public QEvent {
  public:
    TPing() : QEvent(kPing), posted(Clock::now()) {}
    const Clock::time_point posted;
};

// Lives on the window's thread; notes each ping's wait there.
class TPingReceiver : public QObject {
  public:
    bool event(QEvent* event) override {
        if (event->type() != kPing) {
            return QObject::event(event);
        }
        waits.push_back(
            std::chrono::duration<double>(Clock::now() - static_cast<TPing*>(event)->posted)
                .count());
        return true;
    }
    std::vector<double> waits;  // seconds
};

// Posts a ping to `receiver` every kPingInterval, from its own thread, until destroyed.
class TWatchdog {
  public:
    explicit TWatchdog(TPingReceiver& receiver)
        : thread_([this, &receiver] {
              auto next = Clock::now();
              while (!stop_.load(std::memory_order_relaxed)) {
                  QCoreApplication::postEvent(&receiver, new TPing);
                  next += kPingInterval;
                  std::this_thread::sleep_until(next);
              }
          }) {}
    ~TWatchdog() {
        stop_ = true;
        thread_.join();
    }
    TWatchdog(const TWatchdog&) = delete;
    TWatchdog& operator=(const TWatchdog&) = delete;

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Runs the event loop until the dialog has finished what its button started.
void UntilIdle(const TAddFileForm& form) {
    QCoreApplication::processEvents();
    while (form.Busy()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

struct AddFigures {
    double seconds = 0;  // from the search's start to the add's end
    std::vector<double> waits;
};

AddFigures AddWhileWatched(const Corpus& corpus, benchmark::State& state) {
    TCollection collection;
    TMediaPlayer player{kAudioSink};
    TMainForm main_form{collection, player};
    main_form.show();
    auto* tv1 = main_form.findChild<QTreeView*>(QStringLiteral("TV1"));
    QAbstractItemModel* model = tv1->model();
    tv1->expand(model->index(0, 0));
    tv1->expand(model->index(1, 0));
    TAddFileForm add_form(main_form.Collection());
    add_form.SetBeep({});
    add_form.SetCurrentDirectory(corpus.root);
    add_form.show();
    QCoreApplication::processEvents();

    TPingReceiver receiver;
    AddFigures figures;
    const auto start = Clock::now();
    {
        const TWatchdog watchdog(receiver);
        add_form.Button1Click();
        UntilIdle(add_form);
        add_form.Button2Click();
        UntilIdle(add_form);
    }
    figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The pings still queued when the add ended have waited too.
    QCoreApplication::processEvents();
    figures.waits = std::move(receiver.waits);
    if (main_form.Collection().Count() != corpus.files.size()) {
        state.SkipWithError("the add missed files");
    }
    return figures;
}

void BM_WaitDuringAdd(benchmark::State& state) {
    const Corpus& corpus = SharedCorpus(kDefaultFiles);
    AddWhileWatched(corpus, state);  // brings the tags into the cache
    QCoreApplication::processEvents();
    std::vector<double> waits;
    double seconds = 0;
    for (auto _ : state) {
        AddFigures figures = AddWhileWatched(corpus, state);
        QCoreApplication::processEvents();
        state.SetIterationTime(figures.seconds);
        seconds += figures.seconds;
        waits.insert(waits.end(), figures.waits.begin(), figures.waits.end());
    }
    if (waits.empty()) {
        state.SkipWithError("no ping was handled");
        return;
    }
    std::sort(waits.begin(), waits.end());
    state.counters["files"] = static_cast<double>(corpus.files.size());
    state.counters["add_s"] = seconds / static_cast<double>(state.iterations());
    state.counters["pings"] = static_cast<double>(waits.size());
    state.counters["max_wait_ms"] = waits.back() * 1e3;
    state.counters["p99_wait_ms"] = waits[waits.size() * 99 / 100] * 1e3;
    state.counters["median_wait_ms"] = waits[waits.size() / 2] * 1e3;
    state.SetLabel("goal: max_wait_ms <= 50");
}

}  // namespace

BENCHMARK(BM_WaitDuringAdd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace mp3skelno::bench
