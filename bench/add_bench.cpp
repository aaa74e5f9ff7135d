// The whole "Добавить найденое " against the core fill it drives, on one generated library:
//   - the floor: a fresh collection list and tree, the merge of the found list and the fill of
//     the paths it appended, with no view;
//   - the add: a fresh main window shown on Qt's offscreen platform, its tree view attached
//     with both roots expanded (so the view has to lay out every insert), and a fresh
//     add-music dialog on its collection, whose search has already run; timed is Button2Click
//     (merge, fill, live counter and repaints) until the events it left are processed.
// Both run twice per iteration, in both orders, after one untimed round that brings every tag
// block into the page cache, so each is measured warm and against the same cache.
//
// And a start from the stored library against adding it in the windows:
//   - the start: the collection opened from its file, then a fresh main window on it shown with
//     both roots expanded, until the events it left are processed: the whole tree is shown;
//   - the floor: a fresh main window shown the same way and a fresh add-music dialog, timed
//     from the search ("Начать поиск") through the add until the events are processed, with
//     the same warm cache.
//
//   MP3SKELNO_BENCH_FILES  how many files (default 20,000)
//   MP3SKELNO_BENCH_DIR    where the library is generated (default: the temporary directory)
#include <benchmark/benchmark.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QTreeView>
#include <QtGlobal>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "corpus.h"
#include "library/collection.h"
#include "library/model/collection_list.h"
#include "library/model/collection_tree.h"
#include "library/scan/find_files.h"
#include "library/scan/track_reader.h"
#include "ui/add_file_form.h"
#include "ui/main_form.h"

namespace mp3skelno::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Plays nothing, keeps time: the main window's player needs a sink even if nothing plays.
constexpr auto kAudioSink = "fakesink sync=true";

constexpr std::size_t kDefaultFiles = 20000;  // library files without $MP3SKELNO_BENCH_FILES

// Runs the event loop until the dialog's search or add is over: both run off the window's thread.
void WaitForDialog(const TAddFileForm& form) {
    while (form.Busy()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

template <typename Work>
double Timed(Work work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The core fill alone into a fresh collection; the collection is freed outside the timing, as
// the program never frees it.
double CoreFill(const TStringList& found, benchmark::State& state) {
    auto tree = std::make_unique<TCollectionTree>();
    auto collection = std::make_unique<TCollectionList>();
    const double seconds =
        Timed([&] { FillCollectionTree(*tree, MergeIntoCollection(found, *collection)); });
    if (collection->Count() != found.size()) {
        state.SkipWithError("the core fill missed files");
    }
    return seconds;
}

// "Добавить найденое " in fresh windows. The windows are built, shown and searched before the
// timing starts and torn down after it ends.
double WholeAdd(const Corpus& corpus, benchmark::State& state) {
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
    add_form.Button1Click();
    WaitForDialog(add_form);
    QCoreApplication::processEvents();
    if (add_form.FoundList().size() != corpus.files.size()) {
        state.SkipWithError("the search missed files");
        return 0;
    }

    const double seconds = Timed([&] {
        add_form.Button2Click();
        WaitForDialog(add_form);
        QCoreApplication::processEvents();
    });
    if (main_form.Collection().Count() != corpus.files.size() ||
        model->rowCount(model->index(0, 0)) < 2 || model->rowCount(model->index(1, 0)) < 2) {
        state.SkipWithError("the add missed files");
    }
    return seconds;
}

// Seconds a run, on average.
struct Interleaved {
    double ours = 0;
    double floor = 0;
};

// Runs `ours` and `floor` twice per iteration, in both orders, after one untimed round that
// brings the files into the cache; each returns the seconds it took. The benchmark's own time is
// that of `ours`. What the windows leave behind when they go is handled between runs.
template <typename Ours, typename Floor>
Interleaved Interleave(benchmark::State& state, const Ours& ours, const Floor& floor) {
    ours();
    floor();
    QCoreApplication::processEvents();
    Interleaved seconds;
    for (auto _ : state) {
        double ours_time = ours();
        seconds.floor += floor();
        seconds.floor += floor();
        ours_time += ours();
        QCoreApplication::processEvents();
        seconds.ours += ours_time;
        state.SetIterationTime(ours_time / 2);
    }
    const double runs = 2.0 * static_cast<double>(state.iterations());
    seconds.ours /= runs;
    seconds.floor /= runs;
    return seconds;
}

void BM_AddFound(benchmark::State& state) {
    const Corpus& corpus = SharedCorpus(kDefaultFiles);
    TStringList found;
    FindFiles(corpus.root, "*.mp3", found, true);

    const Interleaved seconds = Interleave(
        state, [&] { return WholeAdd(corpus, state); }, [&] { return CoreFill(found, state); });
    state.counters["files"] = static_cast<double>(corpus.files.size());
    state.counters["add_ms"] = seconds.ours * 1e3;
    state.counters["core_fill_ms"] = seconds.floor * 1e3;
    state.counters["ratio_vs_core_fill"] = seconds.ours / seconds.floor;
    state.SetItemsProcessed(static_cast<std::int64_t>(corpus.files.size()) * state.iterations());
    state.SetLabel("goal: ratio_vs_core_fill <= 2");
}

// Shows the main window with both roots expanded, as the add and the start see it, and
// processes the events that left.
void ShowExpanded(TMainForm& main_form) {
    main_form.show();
    auto* tv1 = main_form.findChild<QTreeView*>(QStringLiteral("TV1"));
    QAbstractItemModel* model = tv1->model();
    tv1->expand(model->index(0, 0));
    tv1->expand(model->index(1, 0));
    QCoreApplication::processEvents();
}

// The track rows the main window's model gives below `parent`, at any depth.
std::size_t TrackRowsBelow(const QAbstractItemModel& model, const QModelIndex& parent) {
    std::size_t tracks = 0;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex child = model.index(row, 0, parent);
        tracks += model.hasChildren(child) ? TrackRowsBelow(model, child) : 1;
    }
    return tracks;
}

// The whole library stored once, as a run of the program that added it leaves it.
const std::string& StoredLibrary(const Corpus& corpus) {
    static const ScratchDir dir;
    static const std::string file = [&] {
        const std::string path = dir.path() + "/library.sqlite";
        TCollection collection;
        collection.Open(path);
        collection.AddDirectory(corpus.root);
        return path;
    }();
    return file;
}

// A start: the stored collection opened and shown whole in a fresh main window. The collection
// and the window are freed outside the timing.
double StartFromTheStore(const Corpus& corpus, benchmark::State& state) {
    auto collection = std::make_unique<TCollection>();
    std::unique_ptr<TMediaPlayer> player;
    std::unique_ptr<TMainForm> main_form;
    const double seconds = Timed([&] {
        collection->Open(StoredLibrary(corpus));
        player = std::make_unique<TMediaPlayer>(kAudioSink);
        main_form = std::make_unique<TMainForm>(*collection, *player);
        ShowExpanded(*main_form);
    });
    const QAbstractItemModel& model =
        *main_form->findChild<QTreeView*>(QStringLiteral("TV1"))->model();
    // Every track hangs once under its performer and once under its album.
    if (collection->Count() != corpus.files.size() ||
        TrackRowsBelow(model, {}) < 2 * corpus.files.size()) {
        state.SkipWithError("the start missed files");
    }
    main_form.reset();
    QCoreApplication::processEvents();
    return seconds;
}

// The same library added in fresh windows: the search and the add, as a user who starts with
// an empty collection has them done.
double SearchAndAdd(const Corpus& corpus, benchmark::State& state) {
    TCollection collection;
    TMediaPlayer player{kAudioSink};
    TMainForm main_form{collection, player};
    ShowExpanded(main_form);
    TAddFileForm add_form(main_form.Collection());
    add_form.SetBeep({});
    add_form.SetCurrentDirectory(corpus.root);
    add_form.show();
    QCoreApplication::processEvents();

    const double seconds = Timed([&] {
        add_form.Button1Click();
        WaitForDialog(add_form);
        add_form.Button2Click();
        WaitForDialog(add_form);
        QCoreApplication::processEvents();
    });
    if (main_form.Collection().Count() != corpus.files.size()) {
        state.SkipWithError("the add missed files");
    }
    return seconds;
}

void BM_StartFromTheStoreInTheWindows(benchmark::State& state) {
    const Corpus& corpus = SharedCorpus(kDefaultFiles);
    StoredLibrary(corpus);

    const Interleaved seconds = Interleave(
        state, [&] { return StartFromTheStore(corpus, state); },
        [&] { return SearchAndAdd(corpus, state); });
    state.counters["files"] = static_cast<double>(corpus.files.size());
    state.counters["start_ms"] = seconds.ours * 1e3;
    state.counters["add_ms"] = seconds.floor * 1e3;
    state.counters["ratio_vs_floor"] = seconds.ours / seconds.floor;
    state.SetLabel("start from the store vs adding in the windows; goal: ratio_vs_floor <= 0.25");
}

}  // namespace

BENCHMARK(BM_AddFound)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StartFromTheStoreInTheWindows)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace mp3skelno::bench
