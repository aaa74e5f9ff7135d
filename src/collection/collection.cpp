#include "collection/collection.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "collection/track_reader.h"

namespace mp3skelno {
namespace {

// The first batch of a long add; each later one is as large as the collection added so far, so
// that rewriting the stored tree at every commit stays linear in the whole add.
constexpr std::size_t kFirstBatch = 2000;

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
    std::unique_ptr<TCollectionStore> store = TCollectionStore::Open(path);
    TStoredCollection stored = store->Load();

    const Flag changing(changing_);
    for (TStoredFile& file : stored.Files) {
        list_.Add(file.Record.FileName());
        stamps_.push_back(file.Stamp);
    }
    roots_ = std::move(stored.Roots);
    const auto record_of = [&stored](std::int64_t i) -> const TTrackRecord* {
        if (i < 0 || static_cast<std::size_t>(i) >= stored.Files.size() ||
            stored.Files[static_cast<std::size_t>(i)].Stamp.Size < 0) {
            return nullptr;
        }
        return &stored.Files[static_cast<std::size_t>(i)].Record;
    };
    if (!tree_.Restore(stored.Tree, record_of)) {
        // No tree stored, or one that does not fit the list: grouped afresh from the stored
        // records, as a fill would group them (renames and open nodes are lost).
        std::vector<std::unique_ptr<TTrackRecord>> records;
        records.reserve(stored.Files.size());
        for (std::size_t i = 0; i < stored.Files.size(); ++i) {
            if (record_of(static_cast<std::int64_t>(i)) != nullptr) {
                records.push_back(
                    std::make_unique<TTrackRecord>(std::move(stored.Files[i].Record)));
            }
        }
        tree_.FillFromRecords(std::move(records));
    }
    store_ = std::move(store);
    if (store_->MovedAside().empty()) {
        return {};
    }
    return "The collection file \"" + path + "\" was damaged. It was moved to \"" +
           store_->MovedAside() + "\"; the collection starts empty.";
}

void TCollection::AddFound(const TStringList& found, const std::string& root,
                           const TCollectionProgress& progress) {
    std::exception_ptr failure;
    {
        const Flag changing(changing_);
        if (!root.empty() && std::find(roots_.begin(), roots_.end(), root) == roots_.end()) {
            roots_.push_back(root);
            Store(failure, [&root](TCollectionStore& store) { store.AddRoot(root); });
        }
        AppendInBatches(found, progress, failure);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void TCollection::AddDirectory(const std::string& directory, const TCollectionProgress& progress) {
    TStringList found;
    SearchMusic(directory, found, [&](std::size_t count) {
        if (progress.Found) {
            progress.Found(count);
        }
    });
    AddFound(found, directory, progress);
}

void TCollection::AppendInBatches(const TStringList& paths, const TCollectionProgress& progress,
                                  std::exception_ptr& failure) {
    // Only the paths new to the collection go to the tree: the others have their nodes from an
    // earlier add, and handing them over again would hang every such track a second time. The
    // list takes them all at once; the store and the tree follow batch by batch, and since new
    // paths come last, each stored file's place in the list is its place in the store.
    const std::size_t held_before = list_.Count();
    const TStringList appended = MergeIntoCollection(paths, list_);
    stamps_.resize(list_.Count());
    std::size_t start = 0;
    std::size_t batch = kFirstBatch;
    while (start < appended.size()) {
        const std::size_t end = std::min(appended.size(), start + batch);
        const TStringList slice(appended.begin() + static_cast<std::ptrdiff_t>(start),
                                appended.begin() + static_cast<std::ptrdiff_t>(end));
        TFileStamp* stamps = stamps_.data() + held_before + start;
        for (std::size_t i = 0; i < slice.size(); ++i) {
            // Taken before the read: a change during the read shows at the next refresh.
            stamps[i] = StampOf(slice[i]).value_or(TFileStamp{});
        }
        std::vector<std::unique_ptr<TTrackRecord>> records =
            ReadTrackRecords(slice, [&](std::size_t done) {
                if (progress.Count) {
                    progress.Count(held_before + start + done);
                }
            });
        for (std::size_t i = 0; i < slice.size(); ++i) {
            if (!records[i]) {
                stamps[i] = TFileStamp{};
            }
        }
        bool filled = false;
        Store(failure, [&](TCollectionStore& store) {
            for (std::size_t i = 0; i < slice.size(); ++i) {
                if (records[i]) {
                    store.PutFile(stamps[i], *records[i]);
                } else {
                    store.PutMissingFile(slice[i]);
                }
            }
            // The tree is written with the files it shows, in the same transaction; the files
            // of later batches have no nodes yet.
            tree_.FillFromRecords(std::move(records));
            filled = true;
            store.WriteTree(TreeRows());
        });
        if (!filled) {
            tree_.FillFromRecords(std::move(records));
        }
        start = end;
        batch = std::max(batch, end);
    }
}

void TCollection::Refresh(const TCollectionProgress& progress) {
    std::exception_ptr failure;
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
        for (const std::string& path : found) {
            on_disk.Add(path);
        }

        // Vanished and changed files, by one stat each.
        const TStringList& paths = list_.Paths();
        std::vector<bool> keep(paths.size(), true);
        TCollectionList gone;
        TStringList changed;
        std::vector<std::size_t> changed_at;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if (std::any_of(unreachable.begin(), unreachable.end(),
                            [&](const std::string& root) { return paths[i].starts_with(root); })) {
                continue;
            }
            const std::optional<TFileStamp> stamp =
                on_disk.Contains(paths[i]) ? StampOf(paths[i]) : std::nullopt;
            if (!stamp) {
                keep[i] = false;
                gone.Add(paths[i]);
            } else if (*stamp != stamps_[i]) {
                changed.push_back(paths[i]);
                changed_at.push_back(i);
            }
        }
        std::vector<std::unique_ptr<TTrackRecord>> records = ReadTrackRecords(changed);
        std::vector<TTrackRecord> updates;
        std::vector<std::unique_ptr<TTrackRecord>> first_seen;  // gone when they were added
        for (std::size_t k = 0; k < changed.size(); ++k) {
            const std::size_t i = changed_at[k];
            if (!records[k]) {  // gone between the stat and the read
                keep[i] = false;
                gone.Add(changed[k]);
                continue;
            }
            const bool had_node = stamps_[i].Size >= 0;
            stamps_[i] = StampOf(changed[k]).value_or(TFileStamp{});
            if (had_node) {
                updates.push_back(*records[k]);
            } else {
                first_seen.push_back(std::make_unique<TTrackRecord>(*records[k]));
            }
        }

        tree_.RemoveTracks([&gone](const std::string& path) { return gone.Contains(path); });
        tree_.UpdateTracks(updates);
        tree_.FillFromRecords(std::move(first_seen));
        std::vector<TFileStamp> kept_stamps;
        kept_stamps.reserve(stamps_.size());
        for (std::size_t i = 0; i < stamps_.size(); ++i) {
            if (keep[i]) {
                kept_stamps.push_back(stamps_[i]);
            }
        }
        stamps_ = std::move(kept_stamps);
        list_.Retain(keep);
        if (progress.Count) {
            progress.Count(list_.Count());
        }
        const bool unchanged = gone.Count() == 0 && changed.empty();
        Store(failure, [&](TCollectionStore& store) {
            if (unchanged) {
                return;  // nothing to write: the walk found what was stored
            }
            for (const std::string& path : gone.Paths()) {
                store.RemoveFile(path);
            }
            for (std::size_t k = 0; k < changed.size(); ++k) {
                const std::ptrdiff_t i = list_.IndexOf(changed[k]);
                if (records[k] && i >= 0) {
                    store.PutFile(stamps_[static_cast<std::size_t>(i)], *records[k]);
                }
            }
            store.WriteTree(TreeRows());
        });
        AppendInBatches(found, progress, failure);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void TCollection::Clear() {
    {
        const Flag changing(changing_);
        tree_.Clear();
        list_.Clear();
        stamps_.clear();
        roots_.clear();
    }
    StoreOrThrow([&](TCollectionStore& store) {
        store.ClearAll();
        store.WriteTree(TreeRows());
    });
}

void TCollection::SaveTree() {
    StoreOrThrow([&](TCollectionStore& store) { store.WriteTree(TreeRows()); });
}

void TCollection::TextChanged(const TTreeNode&) {
    if (!changing_) {
        SaveTree();  // an in-place rename by the user
    }
}

std::vector<TTreeNodeRow> TCollection::TreeRows() const {
    return tree_.Rows([this](const TTreeNode& track) {
        return static_cast<std::int64_t>(list_.IndexOf(track.Data->FileName()));
    });
}

void TCollection::Store(std::exception_ptr& failure,
                        const std::function<void(TCollectionStore&)>& write) {
    if (!store_) {
        return;
    }
    try {
        store_->Begin();
        write(*store_);
        store_->Commit();
    } catch (const ECollectionStore&) {
        store_->Rollback();
        store_.reset();
        failure = std::current_exception();
    }
}

void TCollection::StoreOrThrow(const std::function<void(TCollectionStore&)>& write) {
    std::exception_ptr failure;
    Store(failure, write);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace mp3skelno
