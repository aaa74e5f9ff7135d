#include "collection/collection.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <span>
#include <tuple>
#include <utility>

#include "collection/track_reader.h"

namespace mp3skelno {
namespace {

// Files read and stored a transaction at a time in a long add: each commit rewrites the pages
// it ends in, while a kill loses at most one batch; and the records in flight stay few.
constexpr std::size_t kBatch = 5000;
constexpr std::size_t kBatchesAhead = 2;

// Marks a span of work for its whole length, however it ends.
class Flag {
  public:
    explicit Flag(bool& flag) : flag_(flag) { flag_ = true; }
    ~Flag() { flag_ = false; }
    Flag(const Flag&) = delete;
    Flag& operator=(const Flag&) = delete;

  private:
    bool& flag_;
};

bool IsReadableDirectory(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

}  // namespace

void SearchMusic(const std::string& directory, TStringList& found, const FindProgress& progress) {
    FindFiles(directory, kMusicMask, found, true, progress);
}

TCollection::TCollection() {
    tree_.AddObserver(this);
}

TCollection::~TCollection() {
    tree_.RemoveObserver(this);
}

std::string TCollection::Open(const std::string& path) {
    TStoredCollection stored;
    std::unique_ptr<TCollectionStore> store = TCollectionStore::Open(path, stored);

    const Flag changing(changing_);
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
    // Keys grow in the list's order.
    const auto track_of = [&](std::int64_t key) -> TTrackEntry {
        const auto it = std::lower_bound(keys_.begin(), keys_.end(), key);
        if (it == keys_.end() || *it != key) {
            return {};
        }
        const auto i = static_cast<std::size_t>(it - keys_.begin());
        return stamps_[i].Size < 0 ? TTrackEntry() : stored.Files[i].Track;
    };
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
    if (!restored) {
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
            throw;
        }
    }
    next_key_ = keys_.empty() ? 1 : keys_.back() + 1;
    store_ = std::move(store);
    writer_ = std::make_unique<TStoreWriter>(*store_);
    if (store_->MovedAside().empty()) {
        return {};
    }
    return "The collection file \"" + path + "\" was damaged. It was moved to \"" +
           store_->MovedAside() + "\"; the collection starts empty.";
}

template <typename Found>
void TCollection::Add(Found&& found, const std::string& root, const TCollectionProgress& progress) {
    {
        const Flag changing(changing_);
        if (!root.empty() && std::find(roots_.begin(), roots_.end(), root) == roots_.end()) {
            roots_.push_back(root);
            Transaction([&] { Write([root](TCollectionStore& store) { store.AddRoot(root); }); });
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
    TStringList found;
    SearchMusic(directory, found, [&](std::size_t count) {
        if (progress.Found) {
            progress.Found(count);
        }
    });
    AddFound(std::move(found), directory, progress);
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
        return std::make_unique<TTrackReads>(std::move(slice));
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

void TCollection::Refresh(const TCollectionProgress& progress) {
    {
        const Flag changing(changing_);
        TStringList found;
        // A folder that cannot be opened now (a disk not mounted, a share offline) keeps its
        // files as they were: its absence says nothing about them.
        std::vector<std::string> unreachable;
        for (const std::string& root : roots_) {
            if (!IsReadableDirectory(root)) {
                unreachable.push_back(root.ends_with('/') ? root : root + "/");
                continue;
            }
            SearchMusic(root, found, [&](std::size_t count) {
                if (progress.Found) {
                    progress.Found(count);
                }
            });
        }
        if (progress.Found) {
            progress.Found(found.size());
        }
        TCollectionList on_disk;
        on_disk.AddAll(found);

        // Vanished and changed files, by one stat each.
        std::vector<bool> keep(list_.Count(), true);
        TCollectionList gone;
        std::vector<std::int64_t> gone_keys;
        TStringList changed;
        std::vector<std::size_t> changed_at;
        for (std::size_t i = 0; i < list_.Count(); ++i) {
            const std::string path(list_.PathAt(i));
            if (std::any_of(unreachable.begin(), unreachable.end(),
                            [&](const std::string& root) { return path.starts_with(root); })) {
                continue;
            }
            const std::optional<TFileStamp> stamp =
                on_disk.Contains(path) ? StampOf(path) : std::nullopt;
            if (!stamp) {
                keep[i] = false;
                gone.Add(path);
                gone_keys.push_back(keys_[i]);
            } else if (*stamp != stamps_[i]) {
                changed.push_back(path);
                changed_at.push_back(i);
            }
        }
        std::vector<TFileStamp> read_stamps;
        std::vector<std::unique_ptr<TTrackRecord>> records =
            ReadTrackRecords(changed, {}, &read_stamps);
        std::vector<TTrackEntry> updates;
        std::vector<TTrackEntry> first_seen;  // gone when they were added
        std::vector<std::size_t> stored_at;   // the files whose new read is stored
        for (std::size_t k = 0; k < changed.size(); ++k) {
            const std::size_t i = changed_at[k];
            if (!records[k]) {  // gone between the stat and the read
                keep[i] = false;
                gone.Add(changed[k]);
                gone_keys.push_back(keys_[i]);
                continue;
            }
            const bool had_node = stamps_[i].Size >= 0;
            stamps_[i] = read_stamps[k];
            stored_at.push_back(k);
            TTrackEntry track(*records[k]);
            list_.SetTrack(i, track);
            (had_node ? updates : first_seen).push_back(std::move(track));
        }

        Transaction([&] {
            std::vector<std::tuple<std::int64_t, TFileStamp, TTrackRecord>> reads;
            reads.reserve(stored_at.size());
            for (const std::size_t k : stored_at) {
                const std::size_t i = changed_at[k];
                reads.emplace_back(keys_[i], stamps_[i], std::move(*records[k]));
            }
            Write([gone_keys, reads = std::move(reads)](TCollectionStore& store) {
                for (const std::int64_t key : gone_keys) {
                    store.RemoveFile(key);
                }
                for (const auto& [key, stamp, record] : reads) {
                    store.UpdateFile(key, stamp, record);
                }
            });
            tree_.RemoveTracks([&gone](std::string_view path) { return gone.Contains(path); });
            tree_.UpdateTracks(std::move(updates));
            tree_.FillFromTracks(first_seen);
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
        if (progress.Count) {
            progress.Count(list_.Count());
        }
        const std::size_t first = list_.Count();
        list_.AddAll(std::move(found));
        AppendInBatches(first, progress);
    }
    FinishWrites();
}

void TCollection::Clear() {
    {
        const Flag changing(changing_);
        tree_.Clear();
        list_.Clear();
        stamps_.clear();
        keys_.clear();
        roots_.clear();
        folds_.clear();
    }
    Transaction([&] {
        Write([rows = tree_.Rows([](const TTreeNode&) { return -1; })](TCollectionStore& store) {
            store.ClearAll();
            store.WriteTree(rows);
        });
    });
    FinishWrites();
}

void TCollection::SaveTree() {
    if (folds_.empty()) {
        return;
    }
    Transaction([&] {
        Write([folds = std::exchange(folds_, {})](TCollectionStore& store) {
            for (const auto& [id, expanded] : folds) {
                store.SetNodeExpanded(id, expanded);  // a node gone since: nothing to change
            }
        });
    });
    FinishWrites();
}

std::int64_t TCollection::FileKeyOf(const TTreeNode& track) const {
    const std::ptrdiff_t i = list_.IndexOf(track.Track()->FileName());
    return i < 0 ? -1 : keys_[static_cast<std::size_t>(i)];
}

TCollection::TNodeWrite TCollection::RemovalOf(std::uint32_t id) {
    TNodeWrite write{TNodeWrite::Kind::kRemove, {}};
    write.Row.Id = id;
    return write;
}

void TCollection::PutSubtree(const TTreeNode& node) {
    node_writes_.push_back({TNodeWrite::Kind::kPut,
                            TCollectionTree::RowOf(node, node.Track() ? FileKeyOf(node) : -1)});
    for (const auto& child : node.Children()) {
        PutSubtree(*child);
    }
}

void TCollection::RemoveSubtree(const TTreeNode& node) {
    for (const auto& child : node.Children()) {
        RemoveSubtree(*child);
    }
    node_writes_.push_back(RemovalOf(node.Id()));
}

void TCollection::BeginAppend(const TTreeNode& parent, int first, int last) {
    append_parent_ = &parent;
    append_first_ = first;
    append_last_ = last;
}

void TCollection::EndAppend() {
    if (!writing_) {
        return;
    }
    const auto& children = append_parent_->Children();
    for (int row = append_first_; row <= append_last_; ++row) {
        PutSubtree(*children[static_cast<std::size_t>(row)]);
    }
}

void TCollection::BeginRemove(const TTreeNode& parent, int first, int last) {
    if (!writing_) {
        return;
    }
    for (int row = first; row <= last; ++row) {
        RemoveSubtree(*parent.Children()[static_cast<std::size_t>(row)]);
    }
}

void TCollection::BeginMove(const TTreeNode& from, int row, const TTreeNode& to, int to_row) {
    move_old_id_ = from.Children()[static_cast<std::size_t>(row)]->Id();
    move_to_ = &to;
    move_to_row_ = to_row;
}

void TCollection::EndMove() {
    if (!writing_) {
        return;
    }
    // A moved node takes a new id at the end of its new parent.
    node_writes_.push_back(RemovalOf(move_old_id_));
    PutSubtree(*move_to_->Children()[static_cast<std::size_t>(move_to_row_)]);
}

void TCollection::TextChanged(const TTreeNode& node) {
    if (writing_) {
        node_writes_.push_back({TNodeWrite::Kind::kText, TCollectionTree::RowOf(node, -1)});
    } else if (!changing_ && writer_) {
        // An in-place rename by the user: written at once, in a transaction of its own.
        Transaction([&] {
            node_writes_.push_back({TNodeWrite::Kind::kText, TCollectionTree::RowOf(node, -1)});
        });
        FinishWrites();
    }
}

void TCollection::ExpandedChanged(const TTreeNode& node) {
    if (writing_) {
        node_writes_.push_back({TNodeWrite::Kind::kExpanded, TCollectionTree::RowOf(node, -1)});
    } else if (!changing_ && store_) {
        folds_.emplace_back(node.Id(), node.Expanded());
    }
}

void TCollection::Transaction(const std::function<void()>& work) {
    if (!writer_) {
        work();
        return;
    }
    Write([](TCollectionStore& store) { store.Begin(); });
    {
        const Flag writing(writing_);
        work();
    }
    Write([](TCollectionStore& store) { store.Commit(); });
}

void TCollection::Write(TStoreWriter::Job job) {
    if (!writer_) {
        return;
    }
    PostNodeWrites();
    writer_->Post(std::move(job));
}

void TCollection::PostNodeWrites() {
    if (node_writes_.empty()) {
        return;
    }
    writer_->Post([writes = std::exchange(node_writes_, {})](TCollectionStore& store) {
        for (const TNodeWrite& write : writes) {
            switch (write.What) {
                case TNodeWrite::Kind::kPut:
                    store.PutNode(write.Row);
                    break;
                case TNodeWrite::Kind::kRemove:
                    store.RemoveNode(write.Row.Id);
                    break;
                case TNodeWrite::Kind::kText:
                    store.SetNodeText(write.Row.Id, write.Row.Text);
                    break;
                case TNodeWrite::Kind::kExpanded:
                    store.SetNodeExpanded(write.Row.Id, write.Row.Expanded);
                    break;
            }
        }
    });
}

void TCollection::FinishWrites() {
    if (!writer_) {
        return;
    }
    if (const std::exception_ptr failure = writer_->Wait()) {
        writer_.reset();
        store_.reset();
        std::rethrow_exception(failure);
    }
}

}  // namespace mp3skelno
