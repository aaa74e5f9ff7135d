#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "library/model/collection_tree.h"
#include "library/scan/find_files.h"
#include "library/scan/folder_pages.h"
#include "library/scan/reader_pool.h"
#include "metadata/track_record.h"

namespace mp3skelno {

// Called on the calling thread with the number of files read so far.
using ReadProgress = std::function<void(std::size_t done)>;

// Reads in flight: the tags of every path (one open each) are read on the pool's I/O threads
// from construction on, while the caller does other work, and Take gives the records in the order
// of the paths; a file that is gone gives null. Files in a folder the user chose a code page for
// are read in it; the others' unsure judgements follow their folder (SettleUnsureCodePages). A
// few files are read by Take alone. Destroying it waits for the reads in flight.
class TTrackReads : private TPoolWork {
  public:
    TTrackReads(TStringList paths, TReaderPool& pool, TFolderPages pages = {});
    ~TTrackReads();
    TTrackReads(const TTrackReads&) = delete;
    TTrackReads& operator=(const TTrackReads&) = delete;

    const TStringList& Paths() const { return paths_; }
    // Waits for every read. `progress` is called on the calling thread, often enough for a
    // window to stay painted. `stamps`, when given, gets each file's stamp as its read found it
    // (Size -1 for a file that is gone). Call once.
    std::vector<std::unique_ptr<TTrackRecord>> Take(const ReadProgress& progress = {},
                                                    std::vector<TFileStamp>* stamps = nullptr);

  private:
    void Work() override;

    TStringList paths_;
    TReaderPool& pool_;
    bool pooled_ = false;  // handed to the pool; else Take reads alone
    const TFolderPages pages_;
    std::vector<std::unique_ptr<TTrackRecord>> records_;
    std::vector<TFileStamp> stamps_;
    std::atomic<std::size_t> next_{0};
    std::atomic<std::size_t> done_{0};
    std::exception_ptr failure_;  // guarded by mutex_
    std::mutex mutex_;
    std::condition_variable finished_;
};

// All of TTrackReads at once, on a pool of its own.
std::vector<std::unique_ptr<TTrackRecord>> ReadTrackRecords(
    std::span<const std::string> paths, const ReadProgress& progress = {},
    std::vector<TFileStamp>* stamps = nullptr, const TFolderPages& pages = {});

// Hangs a track node in `tree` for every path under its performer group and its album group (see
// TCollectionTree::FillFromRecords); a path whose file is gone gets no node. Reads each file's
// tags once, never its frames.
void FillCollectionTree(TCollectionTree& tree, const TStringList& paths,
                        const ReadProgress& progress = {});

}  // namespace mp3skelno
