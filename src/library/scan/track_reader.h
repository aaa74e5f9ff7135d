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
//
// The paths may also come while they are read: made with room for `capacity` paths, it takes
// them batch by batch (Append) until Close, so that a walk still going on feeds the readers. The
// readers learn of a batch, not of each path: one lock a batch, and no more readers woken than
// the batch has runs of paths for. A reader claims a run of paths at a time, never one not handed
// over yet, so that the threads meet on the shared counters once a run, not once a file.
class TTrackReads final : private TPoolWork {
  public:
    TTrackReads(TStringList paths, TReaderPool& pool, TFolderPages pages = {});
    TTrackReads(std::size_t capacity, TReaderPool& pool, TFolderPages pages = {});
    ~TTrackReads();
    TTrackReads(const TTrackReads&) = delete;
    TTrackReads& operator=(const TTrackReads&) = delete;

    // The paths handed over so far.
    std::span<const std::string> Paths() const { return {paths_.data(), Count()}; }
    std::size_t Count() const { return published_.load(std::memory_order_relaxed); }
    // Room for more paths before Capacity is reached.
    std::size_t Room() const { return paths_.size() - Count(); }
    // Takes the strings of `more` (at most Room()) to be read after the ones before; call from
    // one thread, before Close.
    void Append(std::span<std::string> more);
    // No more paths come: the readers leave once the last is read.
    void Close();
    // Has the pool read every path, however few, and calls `done` once they are all read and
    // Close was called, on whichever thread that happens (a reader's, or the caller's in
    // Close). Call before the first Append.
    void NotifyWhenDone(std::function<void()> done);
    // Closed and every read done: Take returns at once.
    bool Finished() const {
        return total_.load(std::memory_order_acquire) != kOpen &&
               done_.load(std::memory_order_acquire) == total_.load(std::memory_order_acquire);
    }
    // The reads done so far.
    std::size_t Done() const { return done_.load(std::memory_order_relaxed); }
    // Waits for every read; closes first if Close was not called. `progress` is called on the
    // calling thread, often enough for a window to stay painted. `stamps`, when given, gets each
    // file's stamp as its read found it (Size -1 for a file that is gone). Call once.
    std::vector<std::unique_ptr<TTrackRecord>> Take(const ReadProgress& progress = {},
                                                    std::vector<TFileStamp>* stamps = nullptr);

  private:
    void Work() override;
    // Claims the next run of paths handed over and not claimed yet, waiting for one while paths
    // may still come; false once none is left. The run is [first, end).
    bool Claim(std::size_t& first, std::size_t& end);
    void TellDone();

    static constexpr std::size_t kOpen = static_cast<std::size_t>(-1);

    // Sized to the capacity at the start and never resized while read: a reader looks only at
    // the places below published_, which the appending thread no longer touches.
    TStringList paths_;
    TReaderPool& pool_;
    bool pooled_ = false;  // handed to the pool; else Take reads alone
    const TFolderPages pages_;
    std::vector<std::unique_ptr<TTrackRecord>> records_;
    std::vector<TFileStamp> stamps_;
    std::atomic<std::size_t> published_{0};  // paths there to read
    std::atomic<std::size_t> total_{kOpen};  // the count once closed
    std::atomic<std::size_t> next_{0};
    std::atomic<std::size_t> done_{0};
    std::function<void()> on_done_;  // NotifyWhenDone's
    std::atomic<bool> told_{false};  // on_done_ was called
    std::exception_ptr failure_;     // guarded by mutex_
    unsigned inside_ = 0;            // readers in Work; guarded by mutex_
    unsigned waiting_ = 0;           // of them, waiting for paths; guarded by mutex_
    std::mutex mutex_;
    std::condition_variable more_;  // paths appended, or closed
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
