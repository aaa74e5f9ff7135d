// Typing into the search field over 100,000 tracks, as a user does: a five-letter word, letter
// by letter, into the field of a shown tree (sorted, both branches open, offscreen), each
// keystroke timed from the letter to the view drawn again with the groups it keeps open. Before
// the first letter the field takes the focus (Ctrl+F), which lays the tree out for the query;
// after the last the field is cleared, which brings back the groups the user had open. The goal: a
// median keystroke of at most 30 ms, and none over 100 ms, so that the window never blocks while
// the user types. The floor each keystroke is compared with: the filter asked of every track once,
// the least a keystroke can do without a view. Then a play counted while the query reads the plays.
//
//   MP3SKELNO_BENCH_FILES  how many tracks (default 100,000)
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "floor_compare.h"
#include "heap_counter.h"
#include "library/model/collection_tree.h"
#include "library/search/track_filter.h"
#include "library/search/tree_filter.h"
#include "track_library.h"
#include "ui/collection_sort_model.h"
#include "ui/collection_tree_model.h"
#include "ui/tree_search.h"

namespace mp3skelno::bench {
namespace {

// The window's tree and search field, filled, sorted, shown with both branches open.
struct SearchWindow {
    SearchWindow() {
        tree.FillFromTracks(TheMadeUpLibrary());
        proxy.SetSorted(true);
        view.setModel(&proxy);
        view.setUniformRowHeights(true);
        view.setHeaderHidden(true);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(&view);
        search = std::make_unique<TTreeSearch>(*field, view, proxy, window);
        // Both branches open, as the user left them: the search opens them again when cleared.
        for (const auto& root : tree.Top().Children()) {
            tree.SetExpanded(*root, true);
        }
        search->ExpandStoredNodes();
        window.resize(400, 700);
        window.show();
        window.activateWindow();
        QApplication::processEvents();
    }
    ~SearchWindow() {
        search.reset();
        view.setModel(nullptr);
    }

    TCollectionTree tree;
    TCollectionTreeModel model{tree};
    TCollectionSortModel proxy{model, tree};
    QWidget window;
    QLineEdit* field = new QLineEdit(&window);
    QTreeView view{&window};
    std::unique_ptr<TTreeSearch> search;
};

SearchWindow& Window() {
    static SearchWindow window;
    return window;
}

double FloorOneKeystroke(const std::string& query) {
    const TTrackFilter filter(query);
    std::size_t found = 0;
    const double seconds = Timed([&] {
        for (const TTrackEntry& track : TheMadeUpLibrary()) {
            found += filter.Matches(track) ? 1 : 0;
        }
    });
    benchmark::DoNotOptimize(found);
    return seconds;
}

void BM_TypeAWord(benchmark::State& state, const QString& word) {
    SearchWindow& window = Window();
    std::vector<double> keystrokes;
    double floor_total = 0;
    double clear_worst = 0;
    double focus_worst = 0;
    for (auto _ : state) {
        // Ctrl+F, or a click into the field, before the first letter: the tree is laid out for
        // the query then, and again after each change of the tree.
        window.view.setFocus();
        QApplication::processEvents();
        focus_worst = std::max(focus_worst, Timed([&] {
                                   window.search->Focus();
                                   QApplication::processEvents();
                               }));
        double typed = 0;
        for (qsizetype letters = 1; letters <= word.size(); ++letters) {
            const QString text = word.left(letters);
            const double one = Timed([&] {
                window.field->setText(text);
                QApplication::processEvents();
            });
            keystrokes.push_back(one);
            typed += one;
            floor_total += FloorOneKeystroke(text.toStdString());
        }
        clear_worst = std::max(clear_worst, Timed([&] {
                                   window.field->clear();
                                   QApplication::processEvents();
                               }));
        state.SetIterationTime(typed);
    }
    // The least a clear can do: the tree shown again as the user left it, without a query
    // before.
    const double clear_floor = Timed([&] {
        window.view.collapseAll();
        window.search->ExpandStoredNodes();
        QApplication::processEvents();
    });
    // What a search keeps until the tree changes: the tree laid out for the next query.
    const std::size_t heap_before = LiveHeapBytes();
    auto layout = std::make_unique<TTreeFilter>(window.tree);
    const double kept = static_cast<double>(LiveHeapBytes() - heap_before);
    layout.reset();
    std::vector<double> sorted = keystrokes;
    std::sort(sorted.begin(), sorted.end());
    const double total = [&] {
        double sum = 0;
        for (const double one : keystrokes) {
            sum += one;
        }
        return sum;
    }();
    state.counters["tracks"] = static_cast<double>(TheMadeUpLibrary().size());
    state.counters["median_ms"] = sorted[sorted.size() / 2] * 1e3;
    state.counters["worst_ms"] = sorted.back() * 1e3;
    state.counters["clear_worst_ms"] = clear_worst * 1e3;
    state.counters["clear_floor_ms"] = clear_floor * 1e3;
    state.counters["focus_worst_ms"] = focus_worst * 1e3;
    state.counters["floor_ms"] = floor_total / static_cast<double>(keystrokes.size()) * 1e3;
    state.counters["ratio_vs_floor"] = total / floor_total;
    state.counters["layout_bytes_per_track"] =
        kept / static_cast<double>(TheMadeUpLibrary().size());
    state.SetLabel("goal: median <= 30 ms, worst <= 100 ms a keystroke");
}

// A play counted while the query reads the plays ("played:>0", a track in a thousand played so
// far): how long the window's thread is busy from the count to the view drawn again with the
// track just played found. The goal: a frame (20 ms), as the play's count comes while the user
// may be doing anything.
void BM_PlayCountedUnderAPlaysQuery(benchmark::State& state) {
    SearchWindow& window = Window();
    const std::vector<TTrackEntry>& tracks = TheMadeUpLibrary();
    std::vector<TTrackEntry> played;  // the library's tracks share their counts with the tree's
    for (std::size_t i = 0; i < tracks.size(); i += 1000) {
        played.push_back(tracks[i]);
        played.back().SetStats({.Plays = 1, .LastPlayed = 1700000000, .Added = 0});
    }
    window.search->Focus();
    window.field->setText(QStringLiteral("played:>0"));
    QApplication::processEvents();
    std::vector<double> counts;
    std::size_t next = 500;  // tracks not played yet, one a count
    for (auto _ : state) {
        played.push_back(tracks[next % tracks.size()]);
        next += 1000;
        const double one = Timed([&] {
            played.back().SetStats({.Plays = 1, .LastPlayed = 1700000100, .Added = 0});
            window.proxy.PlaysCounted();
            QApplication::processEvents();
        });
        counts.push_back(one);
        state.SetIterationTime(one);
    }
    // Of which the tree laid out and asked again, without the view.
    const TTrackFilter query("played:>0");
    const double relaid = Timed([&] { TTreeFilter again(window.tree, query); });
    for (TTrackEntry& track : played) {
        track.SetStats({});
    }
    window.field->clear();
    QApplication::processEvents();
    std::sort(counts.begin(), counts.end());
    state.counters["tracks"] = static_cast<double>(tracks.size());
    state.counters["median_ms"] = counts[counts.size() / 2] * 1e3;
    state.counters["worst_ms"] = counts.back() * 1e3;
    state.counters["relayout_ms"] = relaid * 1e3;
    state.SetLabel("goal: <= 20 ms a play counted");
}

}  // namespace

BENCHMARK(BM_PlayCountedUnderAPlaysQuery)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_TypeAWord, latin, QStringLiteral("queen"))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_TypeAWord, cyrillic, QStringLiteral("песня"))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace mp3skelno::bench
