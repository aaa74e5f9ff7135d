#include "library/collection.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "library/model/tree_rows.h"
#include "library/playlist/playlist_file.h"
#include "library/scan/directory_lines.h"
#include "library/scan/track_reader.h"
#include "metadata/tag_text.h"

namespace mp3skelno {
namespace {

// Files read and stored a transaction at a time in a long add: each commit rewrites the pages
// it ends in, while a kill loses at most one batch; and the records in flight stay few.
constexpr std::size_t kBatch = 5000;
constexpr std::size_t kBatchesAhead = 2;
// Without a store no commit is saved by a long batch, and the records in flight are most of an
// add's peak memory: the reads go in batches this small, still far more than a reader's run.
constexpr std::size_t kUnstoredBatch = 1000;
// The paths a search-and-add's walk finds ahead of the add before it waits for the add to take
// them.
constexpr std::size_t kWalkAhead = kBatch;

// The wall clock as the play figures keep it (TPlayStats).
std::int64_t SecondsNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void SearchMusic(const std::string& directory, TStringList& found, const FindProgress& progress,
                 const std::atomic<bool>* stop) {
    FindFiles(directory, kMusicMask, found, true, progress, nullptr, stop);
}

// Marks the span of an add, refresh or clear, however it ends: the tree's changes then are the
// collection's own, not the user's.
class TCollection::Changing {
  public:
    explicit Changing(TTreeWrites& writes) : writes_(writes) { writes_.SetChanging(true); }
    ~Changing() { writes_.SetChanging(false); }
    Changing(const Changing&) = delete;
    Changing& operator=(const Changing&) = delete;

  private:
    TTreeWrites& writes_;
};

TCollection::TCollection()
    : tree_writes_([this](const TTreeNode& track) { return FileKeyOf(track); },
                   [this] { FinishWrites(); }) {
    tree_.AddObserver(&tree_writes_);
}

TCollection::~TCollection() {
    tree_.RemoveObserver(&tree_writes_);
    tree_writes_.Attach(nullptr);
}

// The grouping as the collection file names it; the grouping by texts alone, which files made
// before the choice hold, is the empty name.
std::string TCollection::GroupingName(TGroupingChoice choice) {
    if (choice == TGroupingChoice{}) {
        return {};
    }
    std::string name =
        choice.Albums == TAlbumIdentity::kTitleAndPerformer ? "albums-by-performer" : "albums";
    return choice.PerformerAlbums ? name + ",performer-albums" : name;
}

std::optional<TGroupingChoice> TCollection::GroupingByName(std::string_view name) {
    for (const TAlbumIdentity albums :
         {TAlbumIdentity::kTitle, TAlbumIdentity::kTitleAndPerformer}) {
        for (const bool performer_albums : {false, true}) {
            const TGroupingChoice choice{albums, performer_albums};
            if (GroupingName(choice) == name) {
                return choice;
            }
        }
    }
    return std::nullopt;
}

TStringList TCollection::Roots() const {
    return PathsOf(roots_);
}

// What a stored collection shows, built aside from the collection, which takes it whole once
// nothing can fail any more.
struct TCollection::TShown {
    TCollectionList List;
    std::vector<TCollectionRoot> Roots;
    TFolderPages Pages;
    TCollectionTree Tree;
    // Grouped afresh, or the folder branch made or dropped: the tree is to be stored again.
    bool Regrouped = false;
    std::vector<TStoredOriginal> Originals;
    std::vector<std::string> Queue;
    std::vector<TStoredPlaylist> Playlists;
};

std::string TCollection::Open(const std::string& path) {
    TStoredCollection stored;
    std::unique_ptr<TCollectionStore> store = TCollectionStore::Open(path, stored);

    TShown shown;
    Build(std::move(stored), shown);
    if (shown.Regrouped) {
        try {
            store->Begin();
            store->WriteTree(TTreeRows::Of(
                shown.Tree,
                [&list = shown.List](const TTreeNode& track) { return KeyOf(list, track); }));
            store->SetTreeGrouping(GroupingName(grouping_));
            store->Commit();
        } catch (...) {
            store->Rollback();
            throw;
        }
    }
    Take(shown);
    store_ = std::move(store);
    writer_ = std::make_unique<TStoreWriter>(*store_);
    tree_writes_.Attach(writer_.get());
    return store_->MovedAside();
}

void TCollection::OpenToRead(const std::string& path) {
    TShown shown;
    Build(TCollectionStore::Read(path), shown);
    Take(shown);  // a tree grouped afresh stays in memory: the file is the writer's
}

void TCollection::Build(TStoredCollection&& stored, TShown& shown) const {
    TCollectionList& list = shown.List;
    list.TakeFolders(std::move(stored.Folders));
    list.Reserve(stored.Files.size());
    // Each path once, even from a file edited by hand: a repeat is left out, and a node of it
    // does not fit the list, so the tree is grouped again. The list's entries are the ones the
    // file's track nodes share; the stored rows go at once, before the tree is made beside them.
    for (TStoredFile& file : stored.Files) {
        list.Add(std::move(file.Track), file.Stamp, file.Key);
    }
    stored.Files = {};
    shown.Roots = std::move(stored.Roots);
    shown.Originals = std::move(stored.Originals);
    shown.Queue = std::move(stored.Queue);
    shown.Playlists = std::move(stored.Playlists);
    shown.Tree.SetShowsFolders(tree_.ShowsFolders());  // the user's setting, if made
    shown.Tree.SetFolderRoots(PathsOf(shown.Roots));
    shown.Pages = pages_;
    for (const auto& [folder, page] : stored.FolderPages) {
        shown.Pages.Set(folder, page);
    }
    // Keys grow in the list's order, and until files are removed they follow each other: the
    // place the key would have then is tried first, one look where a search takes a dozen.
    const auto track_of = [&](std::int64_t key) -> TTrackEntry {
        if (list.Count() > 0) {
            const std::int64_t guess = key - list.KeyAt(0);
            if (guess >= 0 && static_cast<std::uint64_t>(guess) < list.Count() &&
                list.KeyAt(static_cast<std::size_t>(guess)) == key) {
                const auto i = static_cast<std::size_t>(guess);
                return list.StampAt(i).Size < 0 ? TTrackEntry() : list.At(i);
            }
        }
        std::size_t low = 0;
        std::size_t high = list.Count();
        while (low < high) {
            const std::size_t mid = low + (high - low) / 2;
            (list.KeyAt(mid) < key ? low = mid + 1 : high = mid);
        }
        if (low == list.Count() || list.KeyAt(low) != key) {
            return {};
        }
        return list.StampAt(low).Size < 0 ? TTrackEntry() : list.At(low);
    };
    // Stored with the folder branch or without it; the tree keeps, makes or drops it as the
    // user's setting says, and a change is stored.
    const bool stored_folders =
        std::count_if(stored.Tree.begin(), stored.Tree.end(),
                      [](const TTreeNodeRow& row) { return row.Parent == 0; }) == 3;
    if (stored_folders && !folders_chosen_) {
        shown.Tree.SetShowsFolders(true);  // the tree is empty yet: nothing is built
    }
    // Restored as it was grouped when stored, then grouped as the user chose. A grouping this
    // program does not know (a newer one stored it) is not restored: grouped afresh.
    const std::optional<TGroupingChoice> stored_grouping = GroupingByName(stored.TreeGrouping);
    shown.Tree.Regroup(TGrouping::For(stored_grouping.value_or(grouping_)));
    const bool restored =
        stored_grouping && TTreeRows::Restore(shown.Tree, std::move(stored.Tree), track_of);
    const bool regrouped = restored && *stored_grouping != grouping_;
    shown.Tree.Regroup(TGrouping::For(grouping_));
    if (!restored) {
        // No tree stored, or one that does not fit the list: grouped afresh from the stored
        // texts, as a fill would group them (renames and open nodes are lost), and stored so.
        std::vector<TTrackEntry> tracks;
        tracks.reserve(list.Count());
        for (std::size_t i = 0; i < list.Count(); ++i) {
            if (list.StampAt(i).Size >= 0) {
                tracks.push_back(list.At(i));
            }
        }
        shown.Tree.FillFromTracks(std::move(tracks));
    }
    shown.Regrouped = !restored || regrouped || stored_folders != shown.Tree.ShowsFolders();
}

void TCollection::Take(TShown& shown) {
    list_ = std::move(shown.List);
    roots_ = std::move(shown.Roots);
    pages_ = std::move(shown.Pages);
    tree_.Swap(shown.Tree);
    queue_ = std::move(shown.Queue);
    playlists_ = std::move(shown.Playlists);
    next_playlist_ = 1;
    for (const TStoredPlaylist& playlist : playlists_) {
        next_playlist_ = std::max(next_playlist_, playlist.Id + 1);
    }
    originals_.clear();
    for (const TStoredOriginal& original : shown.Originals) {
        originals_[original.Key] = {original.Written, original.Bytes, nullptr};
    }
    next_key_ = list_.Count() == 0 ? 1 : list_.KeyAt(list_.Count() - 1) + 1;
}

// An add in flight. The paths found come in batches; each one new to the list is appended to it
// and handed to the readers at once, kBatch files to a read (kUnstoredBatch without a store), so
// that the readers work while the walk goes on. The reads are taken in found order,
// kBatchesAhead read ahead: each batch read is hung in the tree with its store rows, a slice at a
// time (the whole batch unless a slice is given), each slice one transaction. All of it runs on the
// caller's thread but the reads: the list and the tree change only there.
//
// Waiting, the add hangs the oldest batch as soon as kBatchesAhead are full, so the walk waits
// for the readers rather than run ahead. Stepped (a `ready` given), it never waits: HangReady
// hangs only batches whose reads are done, and the caller stops handing paths while Full.
//
// An add that ends before its end (cancelled, or an exception: the store or the tree failing,
// memory) leaves in the list only the files it hung in the tree, as the store holds them: a
// later add takes the rest.
class TCollection::Adding {
  public:
    Adding(TCollection& collection, const TCollectionProgress& progress, std::size_t slice = 0,
           std::function<void()> ready = {})
        : collection_(collection),
          progress_(progress),
          hung_(collection.list_.Count()),
          slice_(slice),
          batch_(collection.Remembered() ? kBatch : kUnstoredBatch),
          ready_(std::move(ready)) {}
    ~Adding() {
        TCollectionList& list = collection_.list_;
        if (hung_ < list.Count()) {
            current_.reset();
            reading_.reset();
            ahead_.clear();
            std::vector<bool> keep(list.Count(), false);
            std::fill(keep.begin(), keep.begin() + static_cast<std::ptrdiff_t>(hung_), true);
            list.Retain(keep);
        }
    }
    Adding(const Adding&) = delete;
    Adding& operator=(const Adding&) = delete;

    // Takes the paths of `found` that the list does not hold yet (their strings), in order.
    void Found(std::span<std::string> found) {
        TCollectionList& list = collection_.list_;
        for (std::string& path : found) {
            if (!list.Add(path)) {
                std::string().swap(path);
                continue;
            }
            fresh_.push_back(std::move(path));
            if (fresh_.size() == kFoundBatch || fresh_.size() == Room()) {
                Hand();
            }
        }
        Hand();
    }

    // Waits for the reads still in flight and hangs them.
    void Finish() {
        EndOfPaths();
        while (current_ || !ahead_.empty()) {
            HangOldest();
        }
    }

    // No more paths come: the open read is closed.
    void EndOfPaths() {
        Hand();
        if (reading_) {
            reading_->Close();
            ahead_.push_back(std::move(reading_));
        }
    }
    // kBatchesAhead reads are full: a stepped add takes no more paths until one is hung.
    bool Full() const { return ahead_.size() >= kBatchesAhead; }
    // A batch read and not hung yet.
    bool HasReady() const { return current_ || (!ahead_.empty() && ahead_.front()->Finished()); }
    // Every path handed over is hung.
    bool Idle() const { return !current_ && ahead_.empty() && !reading_; }
    // Hangs what is read, a slice at a time, until `deadline` or nothing read is left.
    void HangReady(std::chrono::steady_clock::time_point deadline) {
        while (HasReady()) {
            if (!current_) {
                TakeOldest();
            }
            HangSlice();
            if (std::chrono::steady_clock::now() >= deadline) {
                return;
            }
        }
    }
    std::size_t Counted() const {
        if (current_) {
            return hung_ + current_->Size - current_->Next;
        }
        return hung_ + (ahead_.empty() ? 0 : ahead_.front()->Done());
    }

  private:
    // A batch read, hung slice by slice.
    struct TRead {
        std::unique_ptr<TTrackReads> Reads;
        std::vector<std::unique_ptr<TTrackRecord>> Records;
        std::vector<TFileStamp> Stamps;
        std::size_t Size = 0;
        std::size_t Next = 0;  // the first not hung
    };

    std::size_t Room() const { return reading_ ? reading_->Room() : batch_; }

    // The fresh paths to the readers; a full read is closed, and, waiting, once kBatchesAhead
    // are full, the oldest is hung while the next is read: no more records are in flight than
    // kBatchesAhead batches' and the open one's.
    void Hand() {
        if (fresh_.empty()) {
            return;
        }
        if (!reading_) {
            reading_ =
                std::make_unique<TTrackReads>(batch_, collection_.Readers(), collection_.pages_);
            if (ready_) {
                reading_->NotifyWhenDone(ready_);
            }
        }
        reading_->Append(fresh_);
        fresh_.clear();
        if (reading_->Room() == 0) {
            reading_->Close();
            ahead_.push_back(std::move(reading_));
            while (!ready_ && Full()) {
                HangOldest();
            }
        }
    }

    void HangOldest() {
        if (!current_) {
            TakeOldest();
        }
        while (current_) {
            HangSlice();
        }
    }

    void TakeOldest() {
        auto read = std::make_unique<TRead>();
        read->Reads = std::move(ahead_.front());
        ahead_.pop_front();
        const std::size_t start = hung_;
        // The stamp is the read's own, taken at its open: a change during the read shows at the
        // next refresh.
        read->Records = read->Reads->Take(
            [&](std::size_t done) {
                if (progress_.Count) {
                    progress_.Count(start + done);
                }
            },
            &read->Stamps);
        read->Size = read->Records.size();
        current_ = std::move(read);
    }

    void HangSlice() {
        TRead& read = *current_;
        TCollectionList& list = collection_.list_;
        const std::size_t from = read.Next;
        const std::size_t count =
            slice_ == 0 ? read.Size - from : std::min(slice_, read.Size - from);
        auto records = std::make_shared<std::vector<std::unique_ptr<TTrackRecord>>>();
        std::vector<TFileStamp> stamps;
        if (from == 0 && count == read.Size) {
            *records = std::move(read.Records);
            stamps = std::move(read.Stamps);
        } else {
            const auto first = static_cast<std::ptrdiff_t>(from);
            const auto last = static_cast<std::ptrdiff_t>(from + count);
            records->assign(std::make_move_iterator(read.Records.begin() + first),
                            std::make_move_iterator(read.Records.begin() + last));
            stamps.assign(read.Stamps.begin() + first, read.Stamps.begin() + last);
        }
        const std::size_t start = hung_;
        // The list and the two track nodes of a file share its entry.
        std::vector<TTrackEntry> tracks;
        tracks.reserve(count);
        std::vector<std::pair<std::size_t, std::string>> missing;  // gone when read: path only
        const std::int64_t added = SecondsNow();
        // Without a store nothing reads a record once its entry is made: each goes at once, so
        // that a batch's records and its entries and nodes are never all held together.
        const bool stored = collection_.Remembered();
        for (std::size_t i = 0; i < count; ++i) {
            list.SetStamp(start + i, (*records)[i] ? stamps[i] : TFileStamp{});
            list.SetKey(start + i, collection_.next_key_++);
            // On the path's own entry, which the read's takes over.
            list.SetStats(start + i, {0, 0, added});
            if ((*records)[i]) {
                tracks.emplace_back(*(*records)[i], &list.Folders());
                list.SetTrack(start + i, tracks.back());
                if (!stored) {
                    (*records)[i].reset();
                }
            } else if (stored) {
                missing.emplace_back(i, read.Reads->Paths()[from + i]);
            }
        }
        collection_.Transaction([&] {
            if (!stored) {
                collection_.tree_.FillFromTracks(tracks);
                return;
            }
            // The records go to the writer, which stores them while the next batch is read.
            collection_.Write([first_key = list.KeyAt(start), missing = std::move(missing),
                               stamps = std::move(stamps), added,
                               records = std::move(records)](TCollectionStore& store) {
                auto next_missing = missing.begin();
                for (std::size_t i = 0; i < records->size(); ++i) {
                    const auto key = first_key + static_cast<std::int64_t>(i);
                    if ((*records)[i]) {
                        store.PutFile(key, stamps[i], *(*records)[i], added);
                    } else {
                        store.PutMissingFile(key, (next_missing++)->second, added);
                    }
                }
            });
            collection_.tree_.FillFromTracks(tracks);
        });
        hung_ = start + count;
        read.Next = from + count;
        if (read.Next == read.Size) {
            current_.reset();
        }
    }

    TCollection& collection_;
    const TCollectionProgress& progress_;
    std::size_t hung_;  // the list's files up to here are read, stored and in the tree
    const std::size_t slice_;
    const std::size_t batch_;               // the paths of a read
    const std::function<void()> ready_;     // set: stepped
    TStringList fresh_;                     // new to the list, not handed to the readers yet
    std::unique_ptr<TTrackReads> reading_;  // taking paths
    std::deque<std::unique_ptr<TTrackReads>> ahead_;  // full, in found order
    std::unique_ptr<TRead> current_;                  // taken, partly hung
};

// The walk of a search-and-add, on a thread of its own: it holds up to kWalkAhead paths for the
// add, then waits for the add to take them.
struct TCollection::TAddRun::TWalk {
    std::mutex Mutex;
    std::condition_variable Room;  // the add took paths, or the walk is to stop
    std::condition_variable Came;  // a batch came, or the walk ended
    std::deque<TStringList> Batches;
    std::size_t Held = 0;  // the paths in Batches
    bool Ended = false;
    std::exception_ptr Failure;  // out of memory in the walk
    std::atomic<bool> Stop{false};
    std::atomic<std::size_t> Found{0};
    std::jthread Thread;  // last: joined before the rest goes
};

void TCollection::AddRoot(const std::string& root) {
    if (!root.empty() && std::none_of(roots_.begin(), roots_.end(),
                                      [&](const TCollectionRoot& r) { return r.Path == root; })) {
        roots_.push_back(MakeCollectionRoot(root));
        Transaction([&] {
            Write([root = roots_.back()](TCollectionStore& store) { store.AddRoot(root); });
            tree_.SetFolderRoots(Roots());
        });
    }
}

TCollection::TAddRun::TAddRun(TCollection& collection, const std::string& root, TAddSteps steps)
    : collection_(collection), steps_(std::move(steps)) {
    const Changing changing(collection_.tree_writes_);
    collection_.AddRoot(root);
    // Only the paths new to the collection go to the tree: the others have their nodes from an
    // earlier add, and handing them over again would hang every such track a second time.
    adding_ = std::make_unique<Adding>(collection_, progress_, steps_.Slice, steps_.Ready);
}

TCollection::TAddRun::~TAddRun() {
    if (!over_) {
        Cancel();
    }
    StopWalk();
    if (adding_) {
        const Changing changing(collection_.tree_writes_);
        adding_.reset();
    }
    if (!finished_) {
        try {
            collection_.FinishWrites();
        } catch (...) {  // the store is dropped; the collection goes on in memory
        }
    }
}

void TCollection::TAddRun::StartWalk(const std::string& directory) {
    walk_ = std::make_unique<TWalk>();
    walk_->Thread = std::jthread([walk = walk_.get(), directory, ready = steps_.Ready] {
        try {
            FindFilesInBatches(
                directory, kMusicMask, true,
                [walk, &ready](TStringList& batch) {
                    walk->Found.fetch_add(batch.size(), std::memory_order_relaxed);
                    {
                        std::unique_lock lock(walk->Mutex);
                        walk->Room.wait(
                            lock, [walk] { return walk->Held < kWalkAhead || walk->Stop.load(); });
                        if (walk->Stop.load()) {
                            return;
                        }
                        walk->Held += batch.size();
                        walk->Batches.push_back(std::move(batch));
                    }
                    walk->Came.notify_one();
                    if (ready) {
                        ready();
                    }
                },
                nullptr, &walk->Stop);
        } catch (...) {
            const std::lock_guard lock(walk->Mutex);
            walk->Failure = std::current_exception();
        }
        {
            const std::lock_guard lock(walk->Mutex);
            walk->Ended = true;
        }
        walk->Came.notify_one();
        if (ready) {
            ready();
        }
    });
}

void TCollection::TAddRun::StopWalk() {
    if (walk_ && walk_->Thread.joinable()) {
        {
            const std::lock_guard lock(walk_->Mutex);
            walk_->Stop = true;
        }
        walk_->Room.notify_all();
        walk_->Thread.join();
    }
}

bool TCollection::TAddRun::PathsWaiting() const {
    if (!walk_) {
        return next_found_ < found_.size();
    }
    const std::lock_guard lock(walk_->Mutex);
    return !walk_->Batches.empty();
}

void TCollection::TAddRun::Feed(std::chrono::steady_clock::time_point deadline) {
    while (!paths_over_ && !adding_->Full()) {
        if (walk_) {
            TStringList batch;
            {
                const std::lock_guard lock(walk_->Mutex);
                if (walk_->Failure) {
                    std::rethrow_exception(walk_->Failure);
                }
                if (walk_->Batches.empty()) {
                    if (!walk_->Ended) {
                        return;
                    }
                    paths_over_ = true;
                    break;
                }
                batch = std::move(walk_->Batches.front());
                walk_->Batches.pop_front();
                walk_->Held -= batch.size();
            }
            walk_->Room.notify_one();
            adding_->Found(batch);
        } else {
            const std::size_t end = std::min(found_.size(), next_found_ + kFoundBatch);
            adding_->Found(std::span(found_).subspan(next_found_, end - next_found_));
            next_found_ = end;
            if (next_found_ == found_.size()) {
                TStringList().swap(found_);
                next_found_ = 0;
                paths_over_ = true;
                break;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return;
        }
    }
    if (paths_over_) {
        adding_->EndOfPaths();
    }
}

TCollection::TAddRun::TState TCollection::TAddRun::Step(std::chrono::nanoseconds time) {
    if (over_) {
        return TState::kOver;
    }
    const auto deadline = std::chrono::steady_clock::now() + time;
    const Changing changing(collection_.tree_writes_);
    while (true) {
        Feed(deadline);
        adding_->HangReady(deadline);
        if (paths_over_ && adding_->Idle()) {
            over_ = true;
            StopWalk();
            adding_.reset();
            return TState::kOver;
        }
        const bool can_feed = !paths_over_ && !adding_->Full() && PathsWaiting();
        if (!adding_->HasReady() && !can_feed) {
            return TState::kWaiting;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return TState::kMore;
        }
    }
}

void TCollection::TAddRun::Run(const TCollectionProgress& progress) {
    progress_ = progress;
    {
        const Changing changing(collection_.tree_writes_);
        if (walk_) {
            while (true) {
                TStringList batch;
                {
                    std::unique_lock lock(walk_->Mutex);
                    walk_->Came.wait(lock, [&] { return !walk_->Batches.empty() || walk_->Ended; });
                    if (walk_->Failure) {
                        std::rethrow_exception(walk_->Failure);
                    }
                    if (walk_->Batches.empty()) {
                        break;
                    }
                    batch = std::move(walk_->Batches.front());
                    walk_->Batches.pop_front();
                    walk_->Held -= batch.size();
                }
                walk_->Room.notify_one();
                if (progress_.Found) {
                    progress_.Found(walk_->Found.load(std::memory_order_relaxed));
                }
                adding_->Found(batch);
            }
        } else {
            collection_.list_.Reserve(found_.size());
            for (std::size_t at = 0; at < found_.size(); at += kFoundBatch) {
                const std::size_t end = std::min(found_.size(), at + kFoundBatch);
                adding_->Found(std::span(found_).subspan(at, end - at));
            }
            TStringList().swap(found_);
        }
        paths_over_ = true;
        adding_->Finish();
        over_ = true;
        StopWalk();
        adding_.reset();
    }
    Finish();
}

void TCollection::TAddRun::Cancel() {
    if (over_) {
        return;
    }
    cancelled_ = true;
    over_ = true;
    StopWalk();
    const Changing changing(collection_.tree_writes_);
    adding_.reset();  // keeps the files hung, drops the rest
}

std::size_t TCollection::TAddRun::Found() const {
    return walk_ ? walk_->Found.load(std::memory_order_relaxed) : found_.size();
}

std::size_t TCollection::TAddRun::Count() const {
    return adding_ ? adding_->Counted() : collection_.Count();
}

void TCollection::TAddRun::Finish() {
    finished_ = true;
    collection_.FinishWrites();
}

std::unique_ptr<TCollection::TAddRun> TCollection::StartAdd(TStringList found,
                                                            const std::string& root,
                                                            TAddSteps steps) {
    std::unique_ptr<TAddRun> run(new TAddRun(*this, root, std::move(steps)));
    list_.Reserve(found.size());
    run->found_ = std::move(found);
    return run;
}

std::unique_ptr<TCollection::TAddRun> TCollection::StartSearchAndAdd(const std::string& directory,
                                                                     const std::string& root,
                                                                     TAddSteps steps) {
    std::unique_ptr<TAddRun> run(new TAddRun(*this, root, std::move(steps)));
    run->StartWalk(directory);
    return run;
}

void TCollection::AddFound(const TStringList& found, const std::string& root,
                           const TCollectionProgress& progress) {
    StartAdd(found, root)->Run(progress);
}

void TCollection::AddFound(TStringList&& found, const std::string& root,
                           const TCollectionProgress& progress) {
    StartAdd(std::move(found), root)->Run(progress);
}

void TCollection::AddDirectory(const std::string& directory, const TCollectionProgress& progress) {
    // As the dialog names it: "Music" and "/home/u/Music" are one folder, and a path kept is
    // one that the window, started anywhere, can open.
    const std::string root = NormalizeDirectory(directory, WorkingDirectory());
    SearchAndAdd(root, root, progress);
}

void TCollection::SearchAndAdd(const std::string& directory, const std::string& root,
                               const TCollectionProgress& progress) {
    // The walk hands its paths to the readers as it finds them: the reads start at once.
    StartSearchAndAdd(directory, root)->Run(progress);
}

// The walk of a refresh, on a thread of its own: it owns a copy of what it looks at, and the
// run takes its plan once it has ended.
struct TCollection::TRefreshRun::TWalk {
    TListSnapshot List;
    std::vector<TCollectionRoot> Roots;  // as the walk saw them, mount points learnt
    TStringList Learnt;                  // added folders first seen on a device of their own
    TRefreshPlan Plan;
    TRefreshSummary Summary;
    std::exception_ptr Failure;  // out of memory
    std::atomic<bool> Stop{false};
    std::atomic<bool> Ended{false};
    std::atomic<std::size_t> Found{0};
    std::jthread Thread;  // last: joined before the rest goes

    // The walk itself, on whichever thread runs it.
    void Run(const std::vector<TRefreshScope>& scopes, const FindProgress& progress) {
        // A folder added before mount points were kept, or a drive mounted on an added folder
        // since: once seen on a device of its own, its unmounted mount point is known for one.
        for (TCollectionRoot& root : Roots) {
            if (!root.OwnDevice && MakeCollectionRoot(root.Path).OwnDevice) {
                root.OwnDevice = true;
                Learnt.push_back(root.Path);
            }
        }
        TRefreshOptions options;
        options.Scopes = scopes;
        Plan = WalkForRefresh(
            List, Roots, TRealDisk(&Stop), options,
            [this, &progress](std::size_t found) {
                Found.store(found, std::memory_order_relaxed);
                if (progress) {
                    progress(found);
                }
            },
            Summary, &Stop);
    }
};

TCollection::TRefreshRun::TRefreshRun(TCollection& collection, TRefreshOptions options,
                                      TAddSteps steps)
    : collection_(collection), options_(std::move(options)), steps_(std::move(steps)) {
    walk_ = std::make_unique<TWalk>();
    walk_->List = TListSnapshot(collection_.list_);
    walk_->Roots = collection_.roots_;
}

TCollection::TRefreshRun::~TRefreshRun() {
    if (phase_ != TPhase::kOver) {
        Cancel();
    }
    if (!finished_) {
        try {
            collection_.FinishWrites();
        } catch (...) {  // the store is dropped; the collection goes on in memory
        }
    }
}

std::unique_ptr<TCollection::TRefreshRun> TCollection::StartRefresh(TRefreshOptions options,
                                                                    TAddSteps steps) {
    std::unique_ptr<TRefreshRun> run(new TRefreshRun(*this, std::move(options), std::move(steps)));
    TRefreshRun::TWalk& walk = *run->walk_;
    walk.Thread = std::jthread([&walk, scopes = run->options_.Scopes, ready = run->steps_.Ready] {
        try {
            walk.Run(scopes, {});
        } catch (...) {
            walk.Failure = std::current_exception();
        }
        walk.Ended.store(true, std::memory_order_release);
        if (ready) {
            ready();
        }
    });
    return run;
}

TRefreshSummary TCollection::TRefreshRun::Run(const TCollectionProgress& progress) {
    progress_ = progress;
    walk_->Run(options_.Scopes, progress_.Found);
    walk_->Ended = true;
    {
        const Changing changing(collection_.tree_writes_);
        while (phase_ != TPhase::kAdding && phase_ != TPhase::kOver) {
            Advance(true);
        }
    }
    if (add_) {
        add_->Run(progress_);
        summary_.Added = collection_.list_.Count() - count_before_add_;
    }
    Over();
    return Finish();
}

bool TCollection::TRefreshRun::Walked() const {
    return !walk_ || walk_->Ended.load(std::memory_order_acquire);
}

std::size_t TCollection::TRefreshRun::Found() const {
    return walk_ ? walk_->Found.load(std::memory_order_relaxed) : found_;
}

std::size_t TCollection::TRefreshRun::Count() const {
    return add_ ? add_->Count() : collection_.Count();
}

bool TCollection::TRefreshRun::ReadsDone() const {
    for (const auto* reads : {&copies_, &moved_, &changed_}) {
        if (*reads && !(*reads)->Finished()) {
            return false;
        }
    }
    return true;
}

void TCollection::TRefreshRun::TakeWalk() {
    if (walk_->Thread.joinable()) {
        walk_->Thread.join();
    }
    if (walk_->Failure) {
        std::rethrow_exception(walk_->Failure);
    }
    found_ = walk_->Found.load(std::memory_order_relaxed);
    plan_ = std::move(walk_->Plan);
    summary_ = std::move(walk_->Summary);
    learnt_ = std::move(walk_->Learnt);
    // Before anything is removed, on this thread: the question may be a window's.
    ConfirmLargeRemovals(walk_->List, walk_->Roots, plan_, options_, summary_);
    walk_.reset();
    if (cancelled_) {
        return;
    }
    TCollection& c = collection_;
    candidates_ = c.CopyCandidates(plan_);
    TStringList paths;
    for (const std::size_t n : candidates_) {
        paths.push_back(plan_.New[n]);
    }
    copies_ = c.StartReads(std::move(paths), steps_.Ready);
    paths.clear();
    for (const TRefreshPlan::TMove& move : plan_.Moved) {
        paths.push_back(move.To);
    }
    moved_ = c.StartReads(std::move(paths), steps_.Ready);
    paths.clear();
    for (const std::size_t i : plan_.Changed) {
        paths.emplace_back(c.list_.PathAt(i));
    }
    changed_ = c.StartReads(std::move(paths), steps_.Ready);
    phase_ = TPhase::kReading;
}

void TCollection::TRefreshRun::ApplyMoves() {
    TCollection& c = collection_;
    // The moves known by their inodes were read in order, before those of copies join them.
    if (moved_) {
        std::vector<TFileStamp> stamps;
        std::vector<std::unique_ptr<TTrackRecord>> reads = moved_->Take({}, &stamps);
        for (std::size_t m = 0; m < reads.size(); ++m) {
            plan_.Moved[m].Read = std::move(reads[m]);
            plan_.Moved[m].Stamp = stamps[m];
        }
        moved_.reset();
    }
    if (copies_) {
        std::vector<TFileStamp> stamps;
        std::vector<std::unique_ptr<TTrackRecord>> reads = copies_->Take({}, &stamps);
        copies_.reset();
        c.MatchCopies(plan_, candidates_, std::move(reads), stamps);
    }
    if (changed_) {
        plan_.Reads = changed_->Take({}, &plan_.ReadStamps);
        changed_.reset();
    }
    c.StoreOwnDevice(learnt_, true);
    c.StoreOwnDevice(plan_.OffOwnDevice, false);
    c.MoveFiles(plan_, summary_);
}

void TCollection::TRefreshRun::ApplyReads() {
    // One transaction for all of them: the tree moves the tracks whose groups changed in its own
    // order, which slices would change. A file gone since its stat waits for the removals.
    TRefreshPlan read;
    for (std::size_t k = 0; k < plan_.Changed.size(); ++k) {
        if (plan_.Reads[k]) {
            read.Changed.push_back(plan_.Changed[k]);
            read.Reads.push_back(std::move(plan_.Reads[k]));
            read.ReadStamps.push_back(plan_.ReadStamps[k]);
        } else {
            plan_.Gone.push_back(plan_.Changed[k]);
        }
    }
    if (!read.Changed.empty()) {
        TRefreshSummary done;
        collection_.MarkOrRemove(read, done);
        summary_.Reread = done.Reread;
    }
}

bool TCollection::TRefreshRun::Advance(bool wait) {
    TCollection& c = collection_;
    switch (phase_) {
        case TPhase::kWalking:
            if (!wait && !walk_->Ended.load(std::memory_order_acquire)) {
                return false;
            }
            TakeWalk();
            return true;
        case TPhase::kReading:
            if (!wait && !ReadsDone()) {
                return false;
            }
            ApplyMoves();
            phase_ = TPhase::kUpdating;
            return true;
        case TPhase::kUpdating:
            ApplyReads();
            phase_ = TPhase::kRemoving;
            return true;
        case TPhase::kRemoving: {
            TRefreshPlan rest;
            rest.Gone = std::move(plan_.Gone);
            rest.Away = std::move(plan_.Away);
            rest.Back = std::move(plan_.Back);
            rest.Identified = std::move(plan_.Identified);
            TRefreshSummary done;
            c.MarkOrRemove(rest, done);
            summary_.Removed = done.Removed;
            summary_.Unavailable = done.Unavailable;
            summary_.Returned = done.Returned;
            if (progress_.Count) {
                progress_.Count(c.list_.Count());
            }
            count_before_add_ = c.list_.Count();
            add_ = c.StartAdd(std::move(plan_.New), std::string(), steps_);
            phase_ = TPhase::kAdding;
            return true;
        }
        case TPhase::kAdding:
        case TPhase::kOver:
            return true;
    }
    return true;
}

TCollection::TRefreshRun::TState TCollection::TRefreshRun::Step(std::chrono::nanoseconds time) {
    if (phase_ == TPhase::kOver) {
        return TState::kOver;
    }
    if (stepping_) {
        return TState::kWaiting;  // called from the removal question's event loop
    }
    stepping_ = true;
    const auto stepped = [this] { stepping_ = false; };
    struct TStepped {
        decltype(stepped)& Done;
        ~TStepped() { Done(); }
    } const guard{stepped};
    const auto deadline = std::chrono::steady_clock::now() + time;
    while (true) {
        if (phase_ == TPhase::kAdding) {
            const TState state = add_->Step(
                std::max(std::chrono::nanoseconds(0),
                         std::chrono::nanoseconds(deadline - std::chrono::steady_clock::now())));
            if (state != TState::kOver) {
                return state;
            }
            summary_.Added = collection_.list_.Count() - count_before_add_;
            Over();
            return TState::kOver;
        }
        bool advanced = false;
        {
            const Changing changing(collection_.tree_writes_);
            advanced = Advance(false);
        }
        if (cancelled_ || phase_ == TPhase::kOver) {
            Over();
            return TState::kOver;
        }
        if (!advanced) {
            return TState::kWaiting;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return TState::kMore;
        }
    }
}

void TCollection::TRefreshRun::Over() {
    phase_ = TPhase::kOver;
}

void TCollection::TRefreshRun::Cancel() {
    if (phase_ == TPhase::kOver) {
        return;
    }
    cancelled_ = true;
    if (walk_ && walk_->Thread.joinable()) {
        walk_->Stop = true;
        walk_->Thread.join();
    }
    if (stepping_) {
        return;  // the step under way ends the run once the question is answered
    }
    copies_.reset();
    moved_.reset();
    changed_.reset();
    if (add_) {
        add_->Cancel();  // keeps the files hung
        summary_.Added = collection_.list_.Count() - count_before_add_;
    }
    Over();
}

TRefreshSummary TCollection::TRefreshRun::Finish() {
    finished_ = true;
    collection_.FinishWrites();
    return std::move(summary_);
}

TRefreshSummary TCollection::Refresh(const TCollectionProgress& progress,
                                     const TRefreshOptions& options) {
    // The walk on the calling thread: the progress is told there.
    TRefreshRun run(*this, options, {});
    return run.Run(progress);
}

void TCollection::StoreOwnDevice(const TStringList& paths, bool own) {
    if (paths.empty()) {
        return;
    }
    for (TCollectionRoot& root : roots_) {
        if (std::find(paths.begin(), paths.end(), root.Path) != paths.end()) {
            root.OwnDevice = own;
        }
    }
    Transaction([&] {
        Write([paths, own](TCollectionStore& store) {
            for (const std::string& path : paths) {
                store.SetRootOwnDevice(path, own);
            }
        });
    });
}

TReaderPool& TCollection::Readers() {
    if (!readers_) {
        readers_ = std::make_unique<TReaderPool>(
            TReaderPool::ThreadsFor(std::numeric_limits<std::size_t>::max()));
    }
    return *readers_;
}

void TCollection::ReadAgain(TRefreshPlan& plan) {
    TStringList paths;
    paths.reserve(plan.Changed.size());
    for (const std::size_t i : plan.Changed) {
        paths.emplace_back(list_.PathAt(i));
    }
    plan.Reads = TTrackReads(std::move(paths), Readers(), pages_).Take({}, &plan.ReadStamps);
}

namespace {

// The same tags, read the same way: every text and number of the two entries but their paths.
bool SameTags(const TTrackEntry& a, const TTrackEntry& b) {
    return a.Title() == b.Title() && a.Artist() == b.Artist() && a.Album() == b.Album() &&
           a.Year() == b.Year() && a.Comment() == b.Comment() && a.Track() == b.Track() &&
           a.AlbumArtist() == b.AlbumArtist() && a.Genre() == b.Genre() &&
           a.DiscTitle() == b.DiscTitle() && a.Disc() == b.Disc() && a.Discs() == b.Discs() &&
           a.Tracks() == b.Tracks() && a.Compilation() == b.Compilation();
}

}  // namespace

std::unique_ptr<TTrackReads> TCollection::StartReads(TStringList paths,
                                                     const std::function<void()>& ready) {
    if (paths.empty()) {
        return nullptr;
    }
    auto reads = std::make_unique<TTrackReads>(paths.size(), Readers(), pages_);
    if (ready) {
        reads->NotifyWhenDone(ready);
    }
    reads->Append(paths);
    reads->Close();
    return reads;
}

// A file copied elsewhere (another drive: another inode) and the old one deleted is the same
// track when its size and what its tags say equal those of a file that left in this refresh.
// Only the new files of a size some file gone had are read; a read is kept for the move or,
// failing a match, dropped (the add reads the file again).
std::vector<std::size_t> TCollection::CopyCandidates(const TRefreshPlan& plan) const {
    std::vector<std::size_t> candidates;
    if (plan.Gone.empty() || plan.New.empty() || plan.NewStamps.size() != plan.New.size()) {
        return candidates;
    }
    std::unordered_set<std::int64_t> gone_sizes;
    for (const std::size_t i : plan.Gone) {
        if (const std::int64_t size = list_.StampAt(i).Size; size >= 0) {
            gone_sizes.insert(size);
        }
    }
    for (std::size_t n = 0; n < plan.New.size(); ++n) {
        if (plan.NewStamps[n].Size >= 0 && gone_sizes.contains(plan.NewStamps[n].Size)) {
            candidates.push_back(n);
        }
    }
    return candidates;
}

void TCollection::MatchCopies(TRefreshPlan& plan, const std::vector<std::size_t>& candidates,
                              std::vector<std::unique_ptr<TTrackRecord>> reads,
                              const std::vector<TFileStamp>& stamps) {
    std::unordered_multimap<std::int64_t, std::size_t> gone_by_size;
    for (std::size_t g = 0; g < plan.Gone.size(); ++g) {
        if (const std::int64_t size = list_.StampAt(plan.Gone[g]).Size; size >= 0) {
            gone_by_size.emplace(size, g);
        }
    }
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    std::unordered_map<std::string, std::size_t> read_of;  // new path -> place in reads
    for (std::size_t c = 0; c < candidates.size(); ++c) {
        if (!reads[c]) {
            continue;
        }
        const std::size_t n = candidates[c];
        read_of.emplace(plan.New[n], c);
        const TTrackEntry entry(*reads[c]);
        const auto [first, last] = gone_by_size.equal_range(stamps[c].Size);
        for (auto it = first; it != last; ++it) {
            if (SameTags(list_.At(plan.Gone[it->second]), entry)) {
                pairs.emplace_back(it->second, n);
            }
        }
    }
    const std::size_t before = plan.Moved.size();
    // The reads are found again by path: MatchMoves shifts the places in New.
    MatchMoves(plan, pairs);
    for (std::size_t m = before; m < plan.Moved.size(); ++m) {
        TRefreshPlan::TMove& move = plan.Moved[m];
        const auto it = read_of.find(move.To);
        if (it != read_of.end()) {
            move.Read = std::move(reads[it->second]);
            move.Stamp = stamps[it->second];
        }
    }
}

void TCollection::MoveFiles(TRefreshPlan& plan, TRefreshSummary& summary) {
    std::vector<TCollectionTree::TTrackMove> moves;
    std::vector<std::tuple<std::int64_t, TFileStamp, TTrackRecord>> rows;
    std::unordered_map<std::string, std::string> renamed;  // old path -> new
    for (TRefreshPlan::TMove& move : plan.Moved) {
        if (!move.Read) {
            plan.Gone.push_back(move.From);  // gone again before its read: it left
            continue;
        }
        const std::size_t i = move.From;
        TTrackEntry moved(*move.Read);
        // What was played of it and when it came are the file's, wherever it is now.
        moved.SetStats(list_.At(i).Stats());
        moves.push_back({list_.PathAt(i), std::move(moved)});
        renamed.emplace(moves.back().From, move.To);
        summary.MovedPaths.emplace_back(moves.back().From, move.To);
        list_.Move(i, moves.back().To);
        list_.SetStamp(i, move.Stamp);
        rows.emplace_back(list_.KeyAt(i), move.Stamp, std::move(*move.Read));
    }
    plan.Moved.clear();
    if (moves.empty()) {
        return;
    }
    list_.Reindex();
    bool queue_changed = false;
    for (std::string& path : queue_) {
        if (const auto it = renamed.find(path); it != renamed.end()) {
            path = it->second;
            queue_changed = true;
        }
    }
    std::vector<const TStoredPlaylist*> playlists_changed;
    for (TStoredPlaylist& playlist : playlists_) {
        bool changed = false;
        for (TStoredPlaylistEntry& entry : playlist.Entries) {
            if (const auto it = renamed.find(entry.Path); it != renamed.end()) {
                entry.Path = it->second;
                changed = true;
            }
        }
        if (changed) {
            playlists_changed.push_back(&playlist);
        }
    }
    summary.Moved = moves.size();
    // One commit: the rows under their new paths, the queue and the playlists that name them,
    // the nodes moved.
    Transaction([&] {
        Write([rows = std::move(rows), queue = queue_changed
                                                   ? std::optional(queue_)
                                                   : std::nullopt](TCollectionStore& store) {
            for (const auto& [key, stamp, record] : rows) {
                store.UpdateFile(key, stamp, record);
            }
            if (queue) {
                store.SetQueue(*queue);
            }
        });
        for (const TStoredPlaylist* playlist : playlists_changed) {
            Write([id = playlist->Id, entries = playlist->Entries](TCollectionStore& store) {
                store.SetPlaylistEntries(id, entries);
            });
        }
        tree_.MoveTracks(moves);
    });
}

void TCollection::MarkOrRemove(TRefreshPlan& plan, TRefreshSummary& summary) {
    std::vector<bool> keep(list_.Count(), true);
    for (const std::size_t i : plan.Gone) {
        keep[i] = false;
    }
    std::vector<std::int64_t> gone_keys;
    std::vector<TTrackEntry> updates;
    std::vector<TTrackEntry> first_seen;  // gone when they were added
    std::vector<std::tuple<std::int64_t, TFileStamp, TTrackRecord>> reads;
    for (std::size_t k = 0; k < plan.Changed.size(); ++k) {
        const std::size_t i = plan.Changed[k];
        if (!plan.Reads[k]) {  // gone between the stat and the read
            keep[i] = false;
            continue;
        }
        const bool had_node = list_.StampAt(i).Size >= 0;
        list_.SetStamp(i, plan.ReadStamps[k]);
        TTrackEntry track(*plan.Reads[k]);
        list_.SetTrack(i, track);
        (had_node ? updates : first_seen).push_back(std::move(track));
        reads.emplace_back(list_.KeyAt(i), list_.StampAt(i), std::move(*plan.Reads[k]));
    }
    TCollectionList gone;
    for (std::size_t i = 0; i < keep.size(); ++i) {
        if (!keep[i]) {
            gone.Add(list_.PathAt(i));
            gone_keys.push_back(list_.KeyAt(i));
        }
    }
    std::vector<std::pair<std::int64_t, TFileStamp>> identified;
    for (const auto& [i, stamp] : plan.Identified) {
        list_.SetStamp(i, stamp);
        identified.emplace_back(list_.KeyAt(i), stamp);
    }
    std::vector<std::pair<std::int64_t, bool>> states;
    TCollectionList state_changed;
    for (const auto& [places, away] : {std::pair{&plan.Away, true}, std::pair{&plan.Back, false}}) {
        for (const std::size_t i : *places) {
            list_.SetUnavailable(i, away);
            states.emplace_back(list_.KeyAt(i), away);
            state_changed.Add(list_.PathAt(i));
        }
    }
    for (const std::int64_t key : gone_keys) {
        originals_.erase(key);
    }
    summary.Removed = gone_keys.size();
    summary.Reread = reads.size();
    summary.Unavailable = plan.Away.size();
    summary.Returned = plan.Back.size();

    Transaction([&] {
        Write([gone_keys = std::move(gone_keys), reads = std::move(reads),
               states = std::move(states),
               identified = std::move(identified)](TCollectionStore& store) {
            for (const auto& [key, stamp] : identified) {
                store.SetFileIdentity(key, stamp);
            }
            for (const std::int64_t key : gone_keys) {
                store.RemoveFile(key);
            }
            for (const auto& [key, stamp, record] : reads) {
                store.UpdateFile(key, stamp, record);
            }
            for (const auto& [key, away] : states) {
                store.SetFileUnavailable(key, away);
            }
        });
        if (gone.Count() > 0) {
            tree_.RemoveTracks([&gone](std::string_view path) { return gone.Contains(path); });
        }
        tree_.UpdateTracks(std::move(updates));
        tree_.FillFromTracks(first_seen);
        if (state_changed.Count() > 0) {
            tree_.AnnounceTrackStates(
                [&state_changed](std::string_view path) { return state_changed.Contains(path); });
        }
    });
    if (summary.Removed > 0) {
        list_.Retain(keep);
    }
}

void TCollection::Clear() {
    {
        const Changing changing(tree_writes_);
        tree_.Clear();
        list_.Clear();
        originals_.clear();
        roots_.clear();
        tree_.SetFolderRoots({});
    }
    Transaction([&] {
        Write([rows = TTreeRows::Of(tree_, [](const TTreeNode&) { return -1; })](
                  TCollectionStore& store) {
            store.ClearAll();
            store.WriteTree(rows);
        });
    });
    FinishWrites();
}

std::vector<bool> TCollection::KeptWithout(const std::string& folder) const {
    const std::string prefix = AsPrefix(folder);
    TStringList others;
    for (const TCollectionRoot& root : roots_) {
        if (root.Path != folder) {
            others.push_back(AsPrefix(root.Path));
        }
    }
    const TPrefixSet held_elsewhere(std::move(others));
    std::vector<bool> keep(list_.Count(), true);
    std::string buffer;
    for (std::size_t i = 0; i < list_.Count(); ++i) {
        const std::string_view path = list_.At(i).WritePath(buffer);
        keep[i] = !path.starts_with(prefix) || held_elsewhere.Holds(path);
    }
    return keep;
}

std::size_t TCollection::TracksOfFolder(const std::string& folder) const {
    const std::string root = NormalizeDirectory(folder, WorkingDirectory());
    if (std::none_of(roots_.begin(), roots_.end(),
                     [&](const TCollectionRoot& r) { return r.Path == root; })) {
        return 0;
    }
    const std::vector<bool> keep = KeptWithout(root);
    return static_cast<std::size_t>(std::count(keep.begin(), keep.end(), false));
}

std::optional<std::size_t> TCollection::RemoveFolder(const std::string& folder) {
    const std::string root = NormalizeDirectory(folder, WorkingDirectory());
    const auto it = std::find_if(roots_.begin(), roots_.end(),
                                 [&](const TCollectionRoot& r) { return r.Path == root; });
    if (it == roots_.end()) {
        return std::nullopt;
    }
    const std::vector<bool> keep = KeptWithout(root);
    TCollectionList gone;
    std::vector<std::int64_t> gone_keys;
    for (std::size_t i = 0; i < keep.size(); ++i) {
        if (!keep[i]) {
            gone.Add(list_.PathAt(i));
            gone_keys.push_back(list_.KeyAt(i));
            originals_.erase(list_.KeyAt(i));
        }
    }
    {
        const Changing changing(tree_writes_);
        roots_.erase(it);
        // The folder, its files' rows and the tree's nodes of them go in one commit: a kill
        // leaves the folder whole or gone, never a folder without its tracks.
        Transaction([&] {
            Write([root, gone_keys = std::move(gone_keys)](TCollectionStore& store) {
                for (const std::int64_t key : gone_keys) {
                    store.RemoveFile(key);
                }
                store.RemoveRoot(root);
            });
            tree_.RemoveTracks([&gone](std::string_view path) { return gone.Contains(path); });
            // A folder added inside the one removed may now stand first in the folder branch.
            tree_.SetFolderRoots(Roots());
        });
        list_.Retain(keep);
    }
    FinishWrites();
    return gone.Count();
}

std::optional<TCodePage> TCollection::FolderPage(std::string_view folder) const {
    return pages_.FolderPage(folder);
}

std::size_t TCollection::SetFolderPage(const TStringList& folders, std::optional<TCodePage> page) {
    TRefreshSummary summary;
    {
        const Changing changing(tree_writes_);
        for (const std::string& folder : folders) {
            pages_.Set(folder, page);
        }
        Transaction([&] {
            Write([folders, page](TCollectionStore& store) {
                for (const std::string& folder : folders) {
                    store.SetFolderPage(folder, page);
                }
            });
        });
        const std::set<std::string_view> chosen(folders.begin(), folders.end());
        TRefreshPlan plan;
        for (std::size_t i = 0; i < list_.Count(); ++i) {
            const TTrackEntry& track = list_.At(i);
            if (!track.Unavailable() && chosen.contains(track.Folder())) {
                plan.Changed.push_back(i);
            }
        }
        ReadAgain(plan);
        summary.Reread = UpdateFromReads(plan);
    }
    FinishWrites();
    return summary.Reread;
}

std::size_t TCollection::UpdateFromReads(TRefreshPlan& plan) {
    // A file that cannot be read now is not taken for gone: no folder was looked at.
    std::size_t kept = 0;
    for (std::size_t k = 0; k < plan.Changed.size(); ++k) {
        if (plan.Reads[k]) {
            plan.Changed[kept] = plan.Changed[k];
            plan.Reads[kept] = std::move(plan.Reads[k]);
            plan.ReadStamps[kept] = plan.ReadStamps[k];
            ++kept;
        }
    }
    plan.Changed.resize(kept);
    plan.Reads.resize(kept);
    plan.ReadStamps.resize(kept);
    TRefreshSummary summary;
    MarkOrRemove(plan, summary);
    return summary.Reread;
}

std::vector<TTrackRecord> TCollection::PreviewCodePage(const TStringList& paths,
                                                       std::optional<TCodePage> page) const {
    TFolderPages pages = pages_;
    if (page) {
        pages.SetForRun(page);
    } else {
        for (const std::string& path : paths) {
            pages.Set(std::string(FolderOfFile(path)), std::nullopt);
        }
    }
    std::vector<TTrackRecord> records;
    for (auto& record : ReadTrackRecords(paths, {}, nullptr, pages)) {
        if (record) {
            records.push_back(std::move(*record));
        }
    }
    return records;
}

void TCollection::SetShowsFolders(bool shows) {
    folders_chosen_ = true;
    if (shows == tree_.ShowsFolders()) {
        return;
    }
    {
        const Changing changing(tree_writes_);
        Transaction([&] { tree_.SetShowsFolders(shows); });
    }
    FinishWrites();
}

void TCollection::SaveTree() {
    if (tree_writes_.SaveFolds()) {
        FinishWrites();
    }
}

std::int64_t TCollection::KeyOf(const TCollectionList& list, const TTreeNode& track) {
    const std::ptrdiff_t i = list.IndexOf(*track.Track());
    return i < 0 ? -1 : list.KeyAt(static_cast<std::size_t>(i));
}

std::int64_t TCollection::FileKeyOf(const TTreeNode& track) const {
    return KeyOf(list_, track);
}

void TCollection::Transaction(const std::function<void()>& work) {
    TTreeWrites::TTransaction transaction(tree_writes_);
    work();
    transaction.Commit();
}

void TCollection::Write(TStoreWriter::Job job) {
    tree_writes_.Post(std::move(job));
}

void TCollection::FinishWrites() {
    if (!writer_) {
        return;
    }
    if (const std::exception_ptr failure = writer_->Wait()) {
        tree_writes_.Attach(nullptr);
        writer_.reset();
        store_.reset();
        std::rethrow_exception(failure);
    }
}

void TCollection::SetGrouping(TGroupingChoice choice) {
    grouping_ = choice;
    if (choice == tree_.Grouping().Choice()) {
        return;
    }
    {
        const Changing changing(tree_writes_);
        Transaction([&] {
            tree_.Regroup(TGrouping::For(choice));
            Write([name = GroupingName(choice)](TCollectionStore& store) {
                store.SetTreeGrouping(name);
            });
        });
    }
    FinishWrites();
}

TTagEditBatch TCollection::PrepareTagEdits(std::vector<TTagEdit> edits,
                                           const TTagEditSettings& settings) const {
    TTagEditBatch batch = TTagEditBatch::ForFiles(std::move(edits), settings);
    for (TTagEditBatch::TItem& item : batch.items_) {
        if (const auto page = pages_.PageOf(item.Path)) {
            item.Options.Id3v1Page = *page;
            item.JudgePage = false;
        }
        const std::ptrdiff_t i = list_.IndexOf(item.Path);
        if (i >= 0) {
            // The tags shown are those of this stamp's read: a file changed since is refused.
            item.Options.Stamp = list_.StampAt(static_cast<std::size_t>(i));
        }
    }
    return batch;
}

TTagEditBatch TCollection::PrepareUndo(const TStringList& paths, const TTagEditSettings& settings) {
    std::vector<TTagEdit> edits;
    edits.reserve(paths.size());
    for (const std::string& path : paths) {
        edits.push_back({path, {}});
    }
    TTagEditBatch batch = TTagEditBatch::ForFiles(std::move(edits), settings);
    FinishWrites();  // the kept bytes are read from the file the writer has written
    for (TTagEditBatch::TItem& item : batch.items_) {
        item.Restore = true;
        item.JudgePage = false;
        const std::ptrdiff_t i = list_.IndexOf(item.Path);
        const auto found =
            i < 0 ? originals_.end() : originals_.find(list_.KeyAt(static_cast<std::size_t>(i)));
        if (found == originals_.end()) {
            item.Refusal = TTagWriteResult::Reason::kNothingKept;
            continue;
        }
        // The stamp the last change left: a file changed by anything else since is refused.
        item.Options.Stamp = found->second.Written;
        std::shared_ptr<const TStoredOriginalTags> tags = found->second.Tags;
        if (!tags && writer_) {
            const std::int64_t key = found->first;
            std::optional<TStoredOriginalTags> read;
            Write([&read, key](TCollectionStore& store) { read = store.Original(key); });
            FinishWrites();
            if (read) {
                tags = std::make_shared<const TStoredOriginalTags>(std::move(*read));
            }
        }
        if (!tags) {
            item.Refusal = TTagWriteResult::Reason::kNothingKept;
            continue;
        }
        item.Id3v2 = tags->Id3v2;
        item.Id3v1 = tags->Id3v1;
    }
    return batch;
}

std::vector<TTagWriteResult> TCollection::ApplyTagEdits(TTagEditBatch& batch) {
    const std::vector<TTagWriteResult>& results = batch.Results();
    TRefreshPlan plan;
    std::vector<std::size_t> written;  // the results of plan.Changed's files
    for (std::size_t k = 0; k < results.size(); ++k) {
        if (results[k].What != TTagWriteResult::Outcome::kWritten) {
            continue;
        }
        const std::ptrdiff_t i = list_.IndexOf(results[k].Path);
        if (i >= 0) {
            plan.Changed.push_back(static_cast<std::size_t>(i));
            written.push_back(k);
        }
    }
    if (plan.Changed.empty()) {
        return results;
    }
    {
        const Changing changing(tree_writes_);
        ReadAgain(plan);
        // The tags as they were go in before the rows: a kill between the two leaves an undo
        // possible, and the next refresh reads the file that was written.
        std::vector<
            std::tuple<std::int64_t, std::shared_ptr<const TStoredOriginalTags>, TFileStamp>>
            kept;
        std::vector<std::int64_t> dropped;
        for (std::size_t n = 0; n < plan.Changed.size(); ++n) {
            const std::int64_t key = list_.KeyAt(plan.Changed[n]);
            const TTagWriteResult& result = results[written[n]];
            if (batch.items_[written[n]].Restore) {
                originals_.erase(key);
                dropped.push_back(key);
                continue;
            }
            if (!plan.Reads[n]) {
                continue;  // gone again at once: no stamp to undo against
            }
            auto [place, first] = originals_.try_emplace(key);
            TOriginal& original = place->second;
            original.Written = plan.ReadStamps[n];
            std::shared_ptr<const TStoredOriginalTags> tags;
            if (first) {
                tags = std::make_shared<const TStoredOriginalTags>(
                    TStoredOriginalTags{result.OldId3v2, result.OldId3v1});
                original.Bytes = std::ssize(result.OldId3v2) + std::ssize(result.OldId3v1);
                if (!writer_) {
                    original.Tags = tags;
                }
            }
            kept.emplace_back(key, std::move(tags), original.Written);
        }
        Transaction([&] {
            Write([kept = std::move(kept), dropped = std::move(dropped)](TCollectionStore& store) {
                for (const auto& [key, tags, stamp] : kept) {
                    // A later change moves only the stamp: its bytes are not the first ones.
                    static const TStoredOriginalTags kNone;
                    const TStoredOriginalTags& bytes = tags ? *tags : kNone;
                    store.KeepOriginal(key, bytes.Id3v2, bytes.Id3v1, stamp);
                }
                for (const std::int64_t key : dropped) {
                    store.DropOriginal(key);
                }
            });
        });
        UpdateFromReads(plan);
    }
    FinishWrites();
    return results;
}

std::vector<TTagWriteResult> TCollection::ChangeTags(std::vector<TTagEdit> edits,
                                                     const TTagEditProgress& progress,
                                                     const TTagEditSettings& settings) {
    TTagEditBatch batch = PrepareTagEdits(std::move(edits), settings);
    batch.Write(progress);
    return ApplyTagEdits(batch);
}

std::vector<TTagWriteResult> TCollection::UndoTagChanges(const TStringList& paths,
                                                         const TTagEditProgress& progress,
                                                         const TTagEditSettings& settings) {
    TTagEditBatch batch = PrepareUndo(paths, settings);
    batch.Write(progress);
    return ApplyTagEdits(batch);
}

bool TCollection::HasOriginalTags(std::string_view path) const {
    const std::ptrdiff_t i = list_.IndexOf(path);
    return i >= 0 && originals_.contains(list_.KeyAt(static_cast<std::size_t>(i)));
}

std::int64_t TCollection::OriginalsSize() const {
    std::int64_t bytes = 0;
    for (const auto& [key, original] : originals_) {
        bytes += original.Bytes;
    }
    return bytes;
}

void TCollection::KeepQueue(const std::vector<std::string>& paths) {
    queue_ = paths;
    Transaction([&] { Write([paths](TCollectionStore& store) { store.SetQueue(paths); }); });
    FinishWrites();
}

bool TCollection::RecordPlay(std::string_view path, std::int64_t when) {
    const std::ptrdiff_t i = list_.IndexOf(path);
    if (i < 0) {
        return false;
    }
    const auto index = static_cast<std::size_t>(i);
    TPlayStats stats = list_.At(index).Stats();
    ++stats.Plays;
    stats.LastPlayed = when;
    list_.SetStats(index, stats);
    if (const std::int64_t key = list_.KeyAt(index); key >= 0) {
        Transaction(
            [&] { Write([key, when](TCollectionStore& store) { store.RecordPlay(key, when); }); });
        FinishWrites();
    }
    return true;
}

void TCollection::ClearOriginals() {
    originals_.clear();
    Transaction([&] { Write([](TCollectionStore& store) { store.ClearOriginals(); }); });
    FinishWrites();
}

TStoredPlaylist* TCollection::FindPlaylist(std::int64_t id) {
    const auto found = std::find_if(playlists_.begin(), playlists_.end(),
                                    [id](const TStoredPlaylist& p) { return p.Id == id; });
    return found == playlists_.end() ? nullptr : &*found;
}

const TStoredPlaylist* TCollection::Playlist(std::int64_t id) const {
    return const_cast<TCollection*>(this)->FindPlaylist(id);
}

const TTrackEntry* TCollection::HeldTrack(std::string_view path) const {
    const std::ptrdiff_t held = path.empty() ? -1 : list_.IndexOf(path);
    // A row without a stamp is a file that was gone when it was added: no track of the tree.
    if (held < 0 || list_.StampAt(static_cast<std::size_t>(held)).Size < 0) {
        return nullptr;
    }
    return &list_.At(static_cast<std::size_t>(held));
}

const TTrackEntry* TCollection::HeldTrack(const TTrackEntry& track) const {
    const std::ptrdiff_t held = !track || track.Name().empty() ? -1 : list_.IndexOf(track);
    if (held < 0 || list_.StampAt(static_cast<std::size_t>(held)).Size < 0) {
        return nullptr;
    }
    return &list_.At(static_cast<std::size_t>(held));
}

const TStoredPlaylist* TCollection::PlaylistNamed(std::string_view name) const {
    const auto found = std::find_if(playlists_.begin(), playlists_.end(),
                                    [name](const TStoredPlaylist& p) { return p.Name == name; });
    return found == playlists_.end() ? nullptr : &*found;
}

std::string TCollection::FreeName(std::string_view name, std::int64_t id) const {
    const auto taken = [&](const std::string& candidate) {
        return std::any_of(playlists_.begin(), playlists_.end(), [&](const TStoredPlaylist& p) {
            return p.Id != id && p.Name == candidate;
        });
    };
    std::string free(name);
    for (int n = 2; taken(free); ++n) {
        free = std::string(name) + " (" + std::to_string(n) + ")";
    }
    return free;
}

std::int64_t TCollection::PutPlaylist(TStoredPlaylist playlist) {
    playlist.Id = next_playlist_++;
    playlist.Name = FreeName(playlist.Name, playlist.Id);
    // Ids grow with the order: the place of one made last is its id, after every other's.
    Transaction([&] {
        Write([playlist](TCollectionStore& store) { store.PutPlaylist(playlist, playlist.Id); });
    });
    playlists_.push_back(std::move(playlist));
    return playlists_.back().Id;
}

void TCollection::StoreEntries(const TStoredPlaylist& playlist) {
    Transaction([&] {
        Write([id = playlist.Id, entries = playlist.Entries](TCollectionStore& store) {
            store.SetPlaylistEntries(id, entries);
        });
    });
}

std::int64_t TCollection::NewPlaylist(std::string_view name) {
    return PutPlaylist({0, std::string(name), {}});
}

std::optional<std::string> TCollection::RenamePlaylist(std::int64_t id, std::string_view name) {
    TStoredPlaylist* playlist = FindPlaylist(id);
    if (playlist == nullptr) {
        return std::nullopt;
    }
    playlist->Name = FreeName(name, id);
    Transaction([&] {
        Write([id, name = playlist->Name](TCollectionStore& store) {
            store.SetPlaylistName(id, name);
        });
    });
    return playlist->Name;
}

bool TCollection::DeletePlaylist(std::int64_t id) {
    const TStoredPlaylist* playlist = FindPlaylist(id);
    if (playlist == nullptr) {
        return false;
    }
    playlists_.erase(playlists_.begin() + (playlist - playlists_.data()));
    Transaction([&] { Write([id](TCollectionStore& store) { store.RemovePlaylist(id); }); });
    return true;
}

bool TCollection::AddToPlaylist(std::int64_t id, const std::vector<std::string>& paths,
                                std::size_t at) {
    TStoredPlaylist* playlist = FindPlaylist(id);
    if (playlist == nullptr) {
        return false;
    }
    std::vector<TStoredPlaylistEntry> added;
    added.reserve(paths.size());
    for (const std::string& path : paths) {
        TStoredPlaylistEntry& entry = added.emplace_back();
        entry.Path = path;
        if (const TTrackEntry* track = HeldTrack(path)) {
            entry.Title = track->Title();
            entry.Performer = track->Artist();
            entry.Album = track->Album();
        }
    }
    std::vector<TStoredPlaylistEntry>& entries = playlist->Entries;
    const auto place = entries.begin() + static_cast<std::ptrdiff_t>(std::min(at, entries.size()));
    entries.insert(place, std::make_move_iterator(added.begin()),
                   std::make_move_iterator(added.end()));
    StoreEntries(*playlist);
    return true;
}

bool TCollection::RemoveFromPlaylist(std::int64_t id, const std::vector<std::size_t>& indices) {
    TStoredPlaylist* playlist = FindPlaylist(id);
    if (playlist == nullptr) {
        return false;
    }
    std::vector<TStoredPlaylistEntry>& entries = playlist->Entries;
    std::vector<bool> gone(entries.size(), false);
    for (const std::size_t index : indices) {
        if (index >= entries.size()) {
            return false;
        }
        gone[index] = true;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!gone[i]) {
            if (kept != i) {  // a string moved onto itself is left empty
                entries[kept] = std::move(entries[i]);
            }
            ++kept;
        }
    }
    entries.resize(kept);
    StoreEntries(*playlist);
    return true;
}

bool TCollection::MoveInPlaylist(std::int64_t id, std::size_t from, std::size_t to) {
    TStoredPlaylist* playlist = FindPlaylist(id);
    if (playlist == nullptr || from >= playlist->Entries.size() || to >= playlist->Entries.size()) {
        return false;
    }
    if (from == to) {
        return true;
    }
    auto& entries = playlist->Entries;
    const auto first = entries.begin();
    if (from < to) {
        std::rotate(first + static_cast<std::ptrdiff_t>(from),
                    first + static_cast<std::ptrdiff_t>(from) + 1,
                    first + static_cast<std::ptrdiff_t>(to) + 1);
    } else {
        std::rotate(first + static_cast<std::ptrdiff_t>(to),
                    first + static_cast<std::ptrdiff_t>(from),
                    first + static_cast<std::ptrdiff_t>(from) + 1);
    }
    StoreEntries(*playlist);
    return true;
}

TPlaylistImport TCollection::ImportPlaylist(const std::string& file) {
    TPlaylist read = ReadPlaylistFile(file);
    TPlaylistImport result;
    TStoredPlaylist playlist;
    // A file name is bytes; an old Windows playlist's may be CP1251. The name is shown and typed
    // as text, so it is read as tag bytes are.
    playlist.Name = DecodeTagText(read.Name);
    playlist.Entries.reserve(read.Entries.size());
    for (TPlaylistEntry& entry : read.Entries) {
        (entry.Found ? result.Found : result.NotFound) += 1;
        TStoredPlaylistEntry& kept = playlist.Entries.emplace_back();
        kept.Path = std::move(entry.Path);
        kept.Title = std::move(entry.Title);
        kept.Performer = std::move(entry.Performer);
        kept.Album = std::move(entry.Album);
        kept.DurationMs = entry.DurationMs;
        if (kept.Path.empty()) {
            kept.Text = std::move(entry.Text);
        }
    }
    result.WebAddressesLeftOut = read.WebAddressesLeftOut;
    result.Id = PutPlaylist(std::move(playlist));
    result.Name = playlists_.back().Name;
    // What is said imported must be in the file: the tool exits right after.
    FinishWrites();
    return result;
}

bool TCollection::ExportPlaylist(std::int64_t id, const std::string& file) const {
    const TStoredPlaylist* playlist = Playlist(id);
    if (playlist == nullptr) {
        return false;
    }
    TPlaylist out;
    out.Name = playlist->Name;
    out.Entries.reserve(playlist->Entries.size());
    for (const TStoredPlaylistEntry& kept : playlist->Entries) {
        TPlaylistEntry& entry = out.Entries.emplace_back();
        entry.Path = kept.Path;
        entry.Text = kept.Text;
        entry.DurationMs = kept.DurationMs;
        if (const TTrackEntry* track = HeldTrack(kept.Path)) {
            entry.Title = track->Title();
            entry.Performer = track->Artist();
            entry.Album = track->Album();
            entry.Found = true;
        } else {
            entry.Title = kept.Title;
            entry.Performer = kept.Performer;
            entry.Album = kept.Album;
        }
    }
    WritePlaylistFile(out, file);
    return true;
}

}  // namespace mp3skelno
