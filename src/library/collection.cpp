#include "library/collection.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <optional>
#include <set>
#include <span>
#include <tuple>
#include <utility>

#include "library/scan/directory_lines.h"
#include "library/scan/track_reader.h"

namespace mp3skelno {
namespace {

// Files read and stored a transaction at a time in a long add: each commit rewrites the pages
// it ends in, while a kill loses at most one batch; and the records in flight stay few.
constexpr std::size_t kBatch = 5000;
constexpr std::size_t kBatchesAhead = 2;

// A sorted list of folder prefixes (each a path and a '/'), none inside another, that answers
// whether a path lies below one of them in a binary search: of such prefixes only the greatest
// not above the path can be its prefix.
class PrefixSet {
  public:
    explicit PrefixSet(TStringList prefixes) : prefixes_(std::move(prefixes)) {
        std::sort(prefixes_.begin(), prefixes_.end());
        std::size_t kept = 0;
        for (std::size_t i = 0; i < prefixes_.size(); ++i) {
            if (kept == 0 || !prefixes_[i].starts_with(prefixes_[kept - 1])) {
                if (i != kept) {
                    prefixes_[kept] = std::move(prefixes_[i]);
                }
                ++kept;
            }
        }
        prefixes_.resize(kept);
    }
    bool Holds(std::string_view path) const {
        auto it = std::upper_bound(prefixes_.begin(), prefixes_.end(), path,
                                   [](std::string_view p, const std::string& e) { return p < e; });
        return it != prefixes_.begin() && path.starts_with(*--it);
    }
    bool Empty() const { return prefixes_.empty(); }

  private:
    TStringList prefixes_;
};

std::string AsPrefix(std::string folder) {
    if (!folder.ends_with('/')) {
        folder.push_back('/');
    }
    return folder;
}

std::string_view FolderOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

// The folders of `prefixes` (each a path and a '/') that hold a file of `list`, sorted, found in
// one pass over the list: each path's own folders are looked up among them.
TStringList FoldersHoldingFiles(const TCollectionList& list, TStringList prefixes) {
    std::sort(prefixes.begin(), prefixes.end());
    std::vector<bool> holds(prefixes.size(), false);
    std::size_t left = prefixes.size();
    for (std::size_t i = 0; i < list.Count() && left > 0; ++i) {
        const std::string_view path = list.PathAt(i);
        for (std::size_t slash = path.find('/'); slash != std::string_view::npos;
             slash = path.find('/', slash + 1)) {
            const std::string_view folder = path.substr(0, slash + 1);
            const auto it = std::lower_bound(prefixes.begin(), prefixes.end(), folder);
            if (it != prefixes.end() && *it == folder) {
                const auto k = static_cast<std::size_t>(it - prefixes.begin());
                if (!holds[k]) {
                    holds[k] = true;
                    --left;
                }
            }
        }
    }
    TStringList holding;
    for (std::size_t k = 0; k < prefixes.size(); ++k) {
        if (holds[k]) {
            holding.push_back(std::move(prefixes[k]));
        }
    }
    return holding;
}

}  // namespace

void SearchMusic(const std::string& directory, TStringList& found, const FindProgress& progress) {
    FindFiles(directory, kMusicMask, found, true, progress);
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

TStringList TCollection::Roots() const {
    TStringList paths;
    paths.reserve(roots_.size());
    for (const TCollectionRoot& root : roots_) {
        paths.push_back(root.Path);
    }
    return paths;
}

std::string TCollection::Open(const std::string& path) {
    TStoredCollection stored;
    std::unique_ptr<TCollectionStore> store = TCollectionStore::Open(path, stored);

    const Changing changing(tree_writes_);
    if (Show(std::move(stored))) {
        try {
            store->Begin();
            store->WriteTree(
                tree_.Rows([this](const TTreeNode& track) { return FileKeyOf(track); }));
            store->Commit();
        } catch (...) {
            store->Rollback();
            tree_.Clear();
            list_.Clear();
            stamps_.clear();
            keys_.clear();
            roots_.clear();
            tree_.SetFolderRoots({});
            throw;
        }
    }
    next_key_ = keys_.empty() ? 1 : keys_.back() + 1;
    store_ = std::move(store);
    writer_ = std::make_unique<TStoreWriter>(*store_);
    tree_writes_.Attach(writer_.get());
    return store_->MovedAside();
}

void TCollection::OpenToRead(const std::string& path) {
    TStoredCollection stored = TCollectionStore::Read(path);
    const Changing changing(tree_writes_);
    Show(std::move(stored));  // a tree grouped afresh stays in memory: the file is the writer's
    next_key_ = keys_.empty() ? 1 : keys_.back() + 1;
}

bool TCollection::Show(TStoredCollection&& stored) {
    list_.Reserve(stored.Files.size());
    stamps_.reserve(stored.Files.size());
    keys_.reserve(stored.Files.size());
    // Each path once, even from a file edited by hand: a repeat is left out, and a node of it
    // does not fit the list, so the tree is grouped again.
    std::vector<TStoredFile> files;
    files.reserve(stored.Files.size());
    for (TStoredFile& file : stored.Files) {
        if (list_.Add(file.Track)) {  // shared with the file's track nodes
            stamps_.push_back(file.Stamp);
            keys_.push_back(file.Key);
            files.push_back(std::move(file));
        }
    }
    stored.Files = std::move(files);
    roots_ = std::move(stored.Roots);
    tree_.SetFolderRoots(Roots());
    for (const auto& [folder, page] : stored.FolderPages) {
        pages_.Set(folder, page);
    }
    // Keys grow in the list's order.
    const auto track_of = [&](std::int64_t key) -> TTrackEntry {
        const auto it = std::lower_bound(keys_.begin(), keys_.end(), key);
        if (it == keys_.end() || *it != key) {
            return {};
        }
        const auto i = static_cast<std::size_t>(it - keys_.begin());
        return stamps_[i].Size < 0 ? TTrackEntry() : stored.Files[i].Track;
    };
    // Stored with the folder branch or without it; the tree keeps, makes or drops it as the
    // user's setting says, and a change is stored.
    const bool stored_folders =
        std::count_if(stored.Tree.begin(), stored.Tree.end(),
                      [](const TTreeNodeRow& row) { return row.Parent == 0; }) == 3;
    if (stored_folders && !folders_chosen_) {
        tree_.SetShowsFolders(true);  // the tree is empty yet: nothing is built
    }
    const bool restored = tree_.Restore(std::move(stored.Tree), track_of);
    if (!restored) {
        // No tree stored, or one that does not fit the list: grouped afresh from the stored
        // texts, as a fill would group them (renames and open nodes are lost), and stored so.
        std::vector<TTrackEntry> tracks;
        tracks.reserve(stored.Files.size());
        for (std::size_t i = 0; i < stored.Files.size(); ++i) {
            if (stamps_[i].Size >= 0) {
                tracks.push_back(std::move(stored.Files[i].Track));
            }
        }
        tree_.FillFromTracks(std::move(tracks));
    }
    stored.Files.clear();
    return !restored || stored_folders != tree_.ShowsFolders();
}

template <typename Found>
void TCollection::Add(Found&& found, const std::string& root, const TCollectionProgress& progress) {
    {
        const Changing changing(tree_writes_);
        if (!root.empty() &&
            std::none_of(roots_.begin(), roots_.end(),
                         [&](const TCollectionRoot& r) { return r.Path == root; })) {
            roots_.push_back(MakeCollectionRoot(root));
            Transaction([&] {
                Write([root = roots_.back()](TCollectionStore& store) { store.AddRoot(root); });
                tree_.SetFolderRoots(Roots());
            });
        }
        // Only the paths new to the collection go to the tree: the others have their nodes from
        // an earlier add, and handing them over again would hang every such track a second time.
        const std::size_t first = list_.Count();
        list_.AddAll(std::forward<Found>(found));
        AppendInBatches(first, progress);
    }
    FinishWrites();
}

void TCollection::AddFound(const TStringList& found, const std::string& root,
                           const TCollectionProgress& progress) {
    Add(found, root, progress);
}

void TCollection::AddFound(TStringList&& found, const std::string& root,
                           const TCollectionProgress& progress) {
    Add(std::move(found), root, progress);
}

void TCollection::AddDirectory(const std::string& directory, const TCollectionProgress& progress) {
    // As the dialog names it: "Music" and "/home/u/Music" are one folder, and a path kept is
    // one that the window, started anywhere, can open.
    const std::string root = NormalizeDirectory(directory, WorkingDirectory());
    TStringList found;
    SearchMusic(root, found, [&](std::size_t count) {
        if (progress.Found) {
            progress.Found(count);
        }
    });
    AddFound(std::move(found), root, progress);
}

void TCollection::AppendInBatches(std::size_t first, const TCollectionProgress& progress) {
    // The list holds the new paths from `first` on; the store and the tree follow batch by
    // batch, each batch one transaction with the tree's new nodes. The next batch is read while
    // this one is stored and hung in the tree.
    stamps_.resize(list_.Count());
    keys_.resize(list_.Count(), -1);
    const auto start_reads = [this](std::size_t start) -> std::unique_ptr<TTrackReads> {
        if (start >= list_.Count()) {
            return nullptr;
        }
        TStringList slice;
        const std::size_t end = std::min(list_.Count(), start + kBatch);
        slice.reserve(end - start);
        for (std::size_t i = start; i < end; ++i) {
            slice.emplace_back(list_.PathAt(i));
        }
        return std::make_unique<TTrackReads>(std::move(slice), Readers(), pages_);
    };
    // Two batches are read ahead, so that the readers still have work while a batch is stored.
    std::deque<std::unique_ptr<TTrackReads>> ahead;
    for (std::size_t i = 0; i < kBatchesAhead; ++i) {
        if (auto reads = start_reads(first + i * kBatch)) {
            ahead.push_back(std::move(reads));
        }
    }
    std::vector<TFileStamp> stamps;
    for (std::size_t start = first; !ahead.empty(); start += kBatch) {
        const std::unique_ptr<TTrackReads> reads = std::move(ahead.front());
        ahead.pop_front();
        // The stamp is the read's own, taken at its open: a change during the read shows at the
        // next refresh.
        std::vector<std::unique_ptr<TTrackRecord>> records = reads->Take(
            [&](std::size_t done) {
                if (progress.Count) {
                    progress.Count(start + done);
                }
            },
            &stamps);
        if (auto later = start_reads(start + kBatchesAhead * kBatch)) {
            ahead.push_back(std::move(later));
        }
        // The list and the two track nodes of a file share its entry.
        std::vector<TTrackEntry> tracks;
        tracks.reserve(records.size());
        std::vector<std::pair<std::size_t, std::string>> missing;  // gone when read: path only
        for (std::size_t i = 0; i < records.size(); ++i) {
            stamps_[start + i] = records[i] ? stamps[i] : TFileStamp{};
            keys_[start + i] = next_key_++;
            if (records[i]) {
                tracks.emplace_back(*records[i]);
                list_.SetTrack(start + i, tracks.back());
            } else {
                missing.emplace_back(i, reads->Paths()[i]);
            }
        }
        Transaction([&] {
            // The records go to the writer, which stores them while the next batch is read.
            Write([first_key = keys_[start], missing = std::move(missing), stamps,
                   records = std::make_shared<std::vector<std::unique_ptr<TTrackRecord>>>(
                       std::move(records))](TCollectionStore& store) {
                auto next_missing = missing.begin();
                for (std::size_t i = 0; i < records->size(); ++i) {
                    const auto key = first_key + static_cast<std::int64_t>(i);
                    if ((*records)[i]) {
                        store.PutFile(key, stamps[i], *(*records)[i]);
                    } else {
                        store.PutMissingFile(key, (next_missing++)->second);
                    }
                }
            });
            tree_.FillFromTracks(tracks);
        });
    }
}

// What the walk of a refresh saw.
struct TCollection::TRefreshWalk {
    TStringList Found;              // the files on disk in the folders looked at
    PrefixSet Whole{{}};            // folders looked at with everything below them
    std::vector<std::string> Flat;  // folders (with '/') looked at without their subfolders
    PrefixSet Unreached{{}};        // below these nothing can be told: tracks stay
    TStringList OffOwnDevice;       // added folders once mount points, found on their parents'
};

// What a refresh does to each file of the list it looked at.
struct TCollection::TRefreshPlan {
    std::vector<std::size_t> Gone;     // places in the list
    std::vector<std::size_t> Changed;  // read again
    std::vector<std::size_t> Away;     // out of reach now, reachable before
    std::vector<std::size_t> Back;     // reachable now and unchanged, out of reach before
    std::vector<std::unique_ptr<TTrackRecord>> Reads;  // of Changed, in order; null: gone
    std::vector<TFileStamp> ReadStamps;
    TStringList New;  // found, not in the list yet
};

TRefreshSummary TCollection::Refresh(const TCollectionProgress& progress,
                                     const TRefreshOptions& options) {
    TRefreshSummary summary;
    {
        const Changing changing(tree_writes_);
        LearnMountPoints();
        TRefreshWalk walk = Walk(options, progress, summary);
        StoreOwnDevice(walk.OffOwnDevice, false);
        TRefreshPlan plan = CompareStamps(walk);
        ConfirmLargeRemovals(plan, options, summary);
        ReadAgain(plan);
        MarkOrRemove(plan, summary);
        if (progress.Count) {
            progress.Count(list_.Count());
        }
        const std::size_t first = list_.Count();
        list_.AddAll(std::move(plan.New));
        summary.Added = list_.Count() - first;
        AppendInBatches(first, progress);
    }
    FinishWrites();
    return summary;
}

void TCollection::LearnMountPoints() {
    // A folder added before mount points were kept, or a drive mounted on an added folder since:
    // once seen on a device of its own, its unmounted mount point is known for one.
    TStringList learnt;
    for (const TCollectionRoot& root : roots_) {
        if (!root.OwnDevice && MakeCollectionRoot(root.Path).OwnDevice) {
            learnt.push_back(root.Path);
        }
    }
    StoreOwnDevice(learnt, true);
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

TCollection::TRefreshWalk TCollection::Walk(const TRefreshOptions& options,
                                            const TCollectionProgress& progress,
                                            TRefreshSummary& summary) const {
    std::vector<TRefreshScope> scopes = options.Scopes;
    if (scopes.empty()) {
        for (const TCollectionRoot& root : roots_) {
            scopes.push_back({root.Path, true});
        }
    }
    TRefreshWalk walk;
    TStringList whole;
    TStringList unreached;
    std::vector<const TCollectionRoot*> looked_at;  // each added folder's state once
    std::vector<TRootState> states;
    std::vector<bool> judged;  // an unmounted look settled by a walk
    const auto report_unreached = [&](std::string folder) {
        if (folder.size() > 1 && folder.ends_with('/')) {
            folder.pop_back();
        }
        if (std::find(summary.UnreachableFolders.begin(), summary.UnreachableFolders.end(),
                      folder) == summary.UnreachableFolders.end()) {
            summary.UnreachableFolders.push_back(std::move(folder));
        }
    };
    // Whether the list holds a file below an added folder: asked only of one that reads as empty,
    // then answered for every added folder at once, so that many such folders cost one pass.
    std::optional<TStringList> holding;
    const auto holds_files = [&](const std::string& root_prefix) {
        if (!holding) {
            TStringList prefixes;
            for (const TCollectionRoot& root : roots_) {
                prefixes.push_back(AsPrefix(root.Path));
            }
            holding = FoldersHoldingFiles(list_, std::move(prefixes));
        }
        return std::binary_search(holding->begin(), holding->end(), root_prefix);
    };
    const FindProgress found_progress = [&](std::size_t count) {
        if (progress.Found) {
            progress.Found(walk.Found.size() + count);
        }
    };
    for (const TRefreshScope& scope : scopes) {
        const std::string prefix = AsPrefix(scope.Folder);
        // The added folder that holds the scope: the longest, for folders added inside others.
        const TCollectionRoot* root = nullptr;
        for (const TCollectionRoot& r : roots_) {
            if (prefix.starts_with(AsPrefix(r.Path)) &&
                (root == nullptr || r.Path.size() > root->Path.size())) {
                root = &r;
            }
        }
        if (root == nullptr) {
            continue;  // not part of the collection
        }
        const auto seen = std::find(looked_at.begin(), looked_at.end(), root);
        const auto at = static_cast<std::size_t>(seen - looked_at.begin());
        if (seen == looked_at.end()) {
            looked_at.push_back(root);
            states.push_back(ReachRoot(*root));
            judged.push_back(false);
        }
        const std::string root_prefix = AsPrefix(root->Path);
        const auto out_of_reach = [&] {
            unreached.push_back(root_prefix);
            report_unreached(root->Path);
        };
        if (states[at] == TRootState::kUnmounted && judged[at]) {
            out_of_reach();  // its first scope found none of its files
            continue;
        }
        if (states[at] != TRootState::kReachable && states[at] != TRootState::kUnmounted) {
            out_of_reach();
            continue;
        }
        TStringList found;
        TStringList unread;
        FindFiles(scope.Folder, kMusicMask, found, scope.Recursive, found_progress, &unread);
        if (states[at] == TRootState::kUnmounted) {
            // Back on its parent's device: an unmounted drive's mount point holds none of the
            // files known there (at most some written to it meanwhile). One that holds them is
            // where its music is, whatever device it sat on once, and its record follows.
            judged[at] = true;
            const bool known = std::any_of(found.begin(), found.end(), [&](const std::string& p) {
                return list_.IndexOf(p) >= 0;
            });
            if (!known) {
                out_of_reach();
                continue;
            }
            states[at] = TRootState::kReachable;
            walk.OffOwnDevice.push_back(root->Path);
        }
        if (found.empty() && scope.Recursive && prefix == root_prefix && holds_files(root_prefix)) {
            // An added folder that reads as empty while it held tracks is far more often a drive
            // not mounted or a share not there than music deleted to the last file.
            out_of_reach();
            continue;
        }
        for (std::string& folder : unread) {
            report_unreached(folder);
            unreached.push_back(std::move(folder));
        }
        (scope.Recursive ? whole : walk.Flat).push_back(prefix);
        walk.Found.insert(walk.Found.end(), std::make_move_iterator(found.begin()),
                          std::make_move_iterator(found.end()));
    }
    if (progress.Found) {
        progress.Found(walk.Found.size());
    }
    walk.Whole = PrefixSet(std::move(whole));
    walk.Unreached = PrefixSet(std::move(unreached));
    std::sort(walk.Flat.begin(), walk.Flat.end());
    return walk;
}

TCollection::TRefreshPlan TCollection::CompareStamps(TRefreshWalk& walk) const {
    // One lookup in the list's own index a path found: it is the list's, or new.
    TRefreshPlan plan;
    std::vector<bool> on_disk(list_.Count(), false);
    for (std::string& path : walk.Found) {
        if (const std::ptrdiff_t i = list_.IndexOf(path); i >= 0) {
            on_disk[static_cast<std::size_t>(i)] = true;
        } else {
            plan.New.push_back(std::move(path));
        }
    }
    walk.Found.clear();
    for (std::size_t i = 0; i < list_.Count(); ++i) {
        const std::string_view path = list_.PathAt(i);
        const bool unreached = walk.Unreached.Holds(path);
        if (!unreached && !walk.Whole.Holds(path) &&
            !std::binary_search(walk.Flat.begin(), walk.Flat.end(), FolderOf(path))) {
            continue;  // not looked at
        }
        const bool was_away = list_.At(i).Unavailable();
        // A file that was gone when read has no nodes to mark: it stays as it is until seen.
        const bool has_nodes = stamps_[i].Size >= 0;
        if (unreached) {
            if (!was_away && has_nodes) {
                plan.Away.push_back(i);
            }
            continue;
        }
        if (!on_disk[i]) {
            plan.Gone.push_back(i);
            continue;
        }
        const TPathStamp stamp = StampOf(std::string(path));
        if (stamp.What == TPathStamp::Found::kGone) {
            plan.Gone.push_back(i);  // not there, or no regular file, since the walk
        } else if (stamp.What == TPathStamp::Found::kOutOfReach) {
            if (!was_away && has_nodes) {
                plan.Away.push_back(i);  // it may still be there
            }
        } else if (stamp.Stamp != stamps_[i]) {
            plan.Changed.push_back(i);
        } else if (was_away) {
            plan.Back.push_back(i);
        }
    }
    return plan;
}

void TCollection::ConfirmLargeRemovals(TRefreshPlan& plan, const TRefreshOptions& options,
                                       TRefreshSummary& summary) const {
    if (plan.Gone.size() < kLargeRemoval) {
        return;
    }
    // Each added folder's tracks and those of them about to go; a track counts for the longest
    // added folder that holds it.
    const auto root_of = [this](std::string_view path) -> std::ptrdiff_t {
        std::ptrdiff_t best = -1;
        for (std::size_t r = 0; r < roots_.size(); ++r) {
            const std::string& root = roots_[r].Path;
            if (path.size() > root.size() && path.starts_with(root) &&
                (root.ends_with('/') || path[root.size()] == '/') &&
                (best < 0 || root.size() > roots_[static_cast<std::size_t>(best)].Path.size())) {
                best = static_cast<std::ptrdiff_t>(r);
            }
        }
        return best;
    };
    std::vector<std::size_t> gone_in(roots_.size());
    std::vector<std::ptrdiff_t> gone_root(plan.Gone.size());
    for (std::size_t g = 0; g < plan.Gone.size(); ++g) {
        gone_root[g] = root_of(list_.PathAt(plan.Gone[g]));
        if (gone_root[g] >= 0) {
            ++gone_in[static_cast<std::size_t>(gone_root[g])];
        }
    }
    std::vector<std::size_t> held_in(roots_.size());
    for (std::size_t i = 0; i < list_.Count(); ++i) {
        if (const std::ptrdiff_t r = root_of(list_.PathAt(i)); r >= 0) {
            ++held_in[static_cast<std::size_t>(r)];
        }
    }
    std::vector<bool> keep(roots_.size(), false);
    for (std::size_t r = 0; r < roots_.size(); ++r) {
        if (gone_in[r] >= kLargeRemoval && gone_in[r] * 2 > held_in[r]) {
            keep[r] =
                !options.ConfirmRemoval || !options.ConfirmRemoval(roots_[r].Path, gone_in[r]);
            if (keep[r]) {
                summary.KeptRemovals.emplace_back(roots_[r].Path, gone_in[r]);
            }
        }
    }
    // The removals declined stay, out of reach, as if their folder had not been read.
    std::size_t kept = 0;
    for (std::size_t g = 0; g < plan.Gone.size(); ++g) {
        const std::size_t i = plan.Gone[g];
        if (gone_root[g] >= 0 && keep[static_cast<std::size_t>(gone_root[g])]) {
            if (!list_.At(i).Unavailable() && stamps_[i].Size >= 0) {
                plan.Away.push_back(i);
            }
        } else {
            plan.Gone[kept++] = i;
        }
    }
    plan.Gone.resize(kept);
    std::sort(plan.Away.begin(), plan.Away.end());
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
        const bool had_node = stamps_[i].Size >= 0;
        stamps_[i] = plan.ReadStamps[k];
        TTrackEntry track(*plan.Reads[k]);
        list_.SetTrack(i, track);
        (had_node ? updates : first_seen).push_back(std::move(track));
        reads.emplace_back(keys_[i], stamps_[i], std::move(*plan.Reads[k]));
    }
    TCollectionList gone;
    for (std::size_t i = 0; i < keep.size(); ++i) {
        if (!keep[i]) {
            gone.Add(list_.PathAt(i));
            gone_keys.push_back(keys_[i]);
        }
    }
    std::vector<std::pair<std::int64_t, bool>> states;
    TCollectionList state_changed;
    for (const auto& [places, away] : {std::pair{&plan.Away, true}, std::pair{&plan.Back, false}}) {
        for (const std::size_t i : *places) {
            list_.SetUnavailable(i, away);
            states.emplace_back(keys_[i], away);
            state_changed.Add(list_.PathAt(i));
        }
    }
    summary.Removed = gone_keys.size();
    summary.Reread = reads.size();
    summary.Unavailable = plan.Away.size();
    summary.Returned = plan.Back.size();

    Transaction([&] {
        Write([gone_keys = std::move(gone_keys), reads = std::move(reads),
               states = std::move(states)](TCollectionStore& store) {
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
        tree_.RemoveTracks([&gone](std::string_view path) { return gone.Contains(path); });
        tree_.UpdateTracks(std::move(updates));
        tree_.FillFromTracks(first_seen);
        if (state_changed.Count() > 0) {
            tree_.AnnounceTrackStates(
                [&state_changed](std::string_view path) { return state_changed.Contains(path); });
        }
    });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < keep.size(); ++i) {
        if (keep[i]) {
            stamps_[kept] = stamps_[i];
            keys_[kept] = keys_[i];
            ++kept;
        }
    }
    stamps_.resize(kept);
    keys_.resize(kept);
    list_.Retain(keep);
}

void TCollection::Clear() {
    {
        const Changing changing(tree_writes_);
        tree_.Clear();
        list_.Clear();
        stamps_.clear();
        keys_.clear();
        roots_.clear();
        tree_.SetFolderRoots({});
    }
    Transaction([&] {
        Write([rows = tree_.Rows([](const TTreeNode&) { return -1; })](TCollectionStore& store) {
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
    const PrefixSet held_elsewhere(std::move(others));
    std::vector<bool> keep(list_.Count(), true);
    for (std::size_t i = 0; i < list_.Count(); ++i) {
        const std::string_view path = list_.PathAt(i);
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
            gone_keys.push_back(keys_[i]);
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
        std::size_t kept = 0;
        for (std::size_t i = 0; i < keep.size(); ++i) {
            if (keep[i]) {
                stamps_[kept] = stamps_[i];
                keys_[kept] = keys_[i];
                ++kept;
            }
        }
        stamps_.resize(kept);
        keys_.resize(kept);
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
            if (!track.Unavailable() && chosen.contains(FolderOfFile(list_.PathAt(i)))) {
                plan.Changed.push_back(i);
            }
        }
        ReadAgain(plan);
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
        MarkOrRemove(plan, summary);
    }
    FinishWrites();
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

std::int64_t TCollection::FileKeyOf(const TTreeNode& track) const {
    const std::ptrdiff_t i = list_.IndexOf(track.Track()->FileName());
    return i < 0 ? -1 : keys_[static_cast<std::size_t>(i)];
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

}  // namespace mp3skelno
