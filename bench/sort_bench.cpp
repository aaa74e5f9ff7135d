// The tree in the order a reader expects, against the order of finding, on a made-up library of
// tracks held in memory (no files: the sort is what is measured, not the reads):
//   - the view fill: the tracks hung in the tree in batches of 5,000, as an add does, through
//     the tree model into a shown view with both roots open, events processed after each
//     batch; ours with the sorting proxy between them, sorted, the floor without it (the window
//     before sorting);
//   - turning the order on after the fill: the fill through the proxy left unsorted and then
//     sorted, against the same floor;
//   - every group opened after the sorted fill, which makes the proxy sort every group's
//     tracks, against the floor's view opened the same way;
//   - the core order alone: TTreeOrder::Sorted of every node of a filled tree, against the
//     core fill of that tree.
//
//   MP3SKELNO_BENCH_FILES  how many tracks (default 100,000)
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeView>
#include <QtGlobal>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "floor_compare.h"
#include "library/model/collection_tree.h"
#include "library/search/tree_order.h"
#include "ui/collection_sort_model.h"
#include "ui/collection_tree_model.h"

namespace mp3skelno::bench {
namespace {

constexpr std::size_t kDefaultTracks = 100000;
constexpr std::size_t kBatch = 5000;  // what an add hangs in the tree at a time
constexpr std::size_t kTracksPerAlbum = 12;
constexpr std::size_t kAlbumsPerArtist = 3;

std::size_t TrackCount() {
    const char* text = std::getenv("MP3SKELNO_BENCH_FILES");
    return text != nullptr && std::atol(text) > 0 ? static_cast<std::size_t>(std::atol(text))
                                                  : kDefaultTracks;
}

// Albums found whole but their tracks out of order, one track in twenty without a number,
// performers and albums named in Cyrillic and Latin, with numbers in their names.
std::vector<TTrackEntry> MadeUpLibrary(std::size_t count) {
    static const char* const kWords[] = {"Кино",  "Ария",   "Сплин",    "Алиса",   "ДДТ",
                                         "Queen", "ABBA",   "Beatles",  "Muse",    "Ёлка",
                                         "Blur",  "Пикник", "Nautilus", "Zemfira", "Мумий Тролль"};
    std::mt19937 random(1);
    std::vector<TTrackEntry> tracks;
    tracks.reserve(count);
    const std::size_t albums = (count + kTracksPerAlbum - 1) / kTracksPerAlbum;
    std::vector<int> numbers(kTracksPerAlbum);
    for (std::size_t album = 0; album < albums && tracks.size() < count; ++album) {
        const std::size_t artist = album / kAlbumsPerArtist;
        const std::string artist_name =
            std::string(kWords[artist % std::size(kWords)]) + " " + std::to_string(artist);
        const std::string album_name = std::string(kWords[(album * 7) % std::size(kWords)]) +
                                       " альбом " + std::to_string(album);
        for (std::size_t i = 0; i < kTracksPerAlbum; ++i) {
            numbers[i] = static_cast<int>(i) + 1;
        }
        std::shuffle(numbers.begin(), numbers.end(), random);
        for (std::size_t i = 0; i < kTracksPerAlbum && tracks.size() < count; ++i) {
            const int number = random() % 20 == 0 ? 0 : numbers[i];
            const std::string title = "Песня " + std::to_string(numbers[i]);
            const std::string path = "/music/" + artist_name + "/" + album_name + "/" +
                                     std::to_string(numbers[i]) + " " + title + ".mp3";
            tracks.emplace_back(path, title, artist_name, album_name, "1990", "", number);
        }
    }
    return tracks;
}

const std::vector<TTrackEntry>& Library() {
    static const std::vector<TTrackEntry> library = MadeUpLibrary(TrackCount());
    return library;
}

void FillInBatches(TCollectionTree& tree, bool process_events) {
    const std::vector<TTrackEntry>& library = Library();
    for (std::size_t first = 0; first < library.size(); first += kBatch) {
        const std::size_t last = std::min(library.size(), first + kBatch);
        tree.FillFromTracks(std::vector<TTrackEntry>(library.begin() + static_cast<long>(first),
                                                     library.begin() + static_cast<long>(last)));
        if (process_events) {
            QApplication::processEvents();
        }
    }
}

// A tree, its model, the sorting proxy when asked for, and a shown view with both roots open,
// as TV1 starts; freed outside the timing.
struct ShownTree {
    explicit ShownTree(bool with_proxy, bool sorted) {
        if (with_proxy) {
            proxy = std::make_unique<TCollectionSortModel>(model, tree);
            proxy->SetSorted(sorted);
            view.setModel(proxy.get());
        } else {
            view.setModel(&model);
        }
        view.setUniformRowHeights(true);
        view.expand(view.model()->index(0, 0));
        view.expand(view.model()->index(1, 0));
        view.show();
        QApplication::processEvents();
    }
    ~ShownTree() { view.setModel(nullptr); }

    TCollectionTree tree;
    TCollectionTreeModel model{tree};
    std::unique_ptr<TCollectionSortModel> proxy;
    QTreeView view;
};

// The floor: the window's tree before sorting, filled.
double FloorFill(bool open_all) {
    auto shown = std::make_unique<ShownTree>(false, false);
    return Timed([&] {
        FillInBatches(shown->tree, true);
        if (open_all) {
            shown->view.expandAll();
        }
        QApplication::processEvents();
    });
}

void BM_ViewFillSorted(benchmark::State& state) {
    CompareWithFloor(
        state, Library().size(),
        [] {
            auto shown = std::make_unique<ShownTree>(true, true);
            return Timed([&] {
                FillInBatches(shown->tree, true);
                QApplication::processEvents();
            });
        },
        [] { return FloorFill(false); }, "sorted as it fills vs as found");
}

void BM_TurnSortingOnAfterTheFill(benchmark::State& state) {
    CompareWithFloor(
        state, Library().size(),
        [] {
            auto shown = std::make_unique<ShownTree>(true, false);
            return Timed([&] {
                FillInBatches(shown->tree, true);
                shown->proxy->SetSorted(true);
                QApplication::processEvents();
            });
        },
        [] { return FloorFill(false); }, "filled as found, then sorted");
}

void BM_EveryGroupOpenSorted(benchmark::State& state) {
    CompareWithFloor(
        state, Library().size(),
        [] {
            auto shown = std::make_unique<ShownTree>(true, true);
            return Timed([&] {
                FillInBatches(shown->tree, true);
                shown->view.expandAll();
                QApplication::processEvents();
            });
        },
        [] { return FloorFill(true); }, "every group open, sorted vs as found");
}

void SortEveryNode(const TTreeOrder& order, const TTreeNode& node, std::size_t& sink) {
    for (const TTreeNode* child : order.Sorted(node)) {
        ++sink;
        SortEveryNode(order, *child, sink);
    }
}

void BM_CoreOrderOfEveryNode(benchmark::State& state) {
    TCollectionTree filled;
    FillInBatches(filled, false);
    std::size_t sink = 0;
    CompareWithFloor(
        state, Library().size(),
        [&] {
            const TTreeOrder order(filled);
            return Timed([&] { SortEveryNode(order, filled.Top(), sink); });
        },
        [] {
            auto tree = std::make_unique<TCollectionTree>();
            return Timed([&] { FillInBatches(*tree, false); });
        },
        "the whole tree sorted vs the core fill");
    benchmark::DoNotOptimize(sink);
}

}  // namespace

BENCHMARK(BM_ViewFillSorted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_TurnSortingOnAfterTheFill)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_EveryGroupOpenSorted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CoreOrderOfEveryNode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace mp3skelno::bench
