#include "library/scan/track_reader.h"

#include <algorithm>
#include <chrono>

namespace mp3skelno {
namespace {

// Below this many files the threads cost more than they save.
constexpr std::size_t kSerialLimit = 64;
// How often the calling thread reports progress while it waits.
constexpr auto kProgressInterval = std::chrono::milliseconds(20);

std::unique_ptr<TTrackRecord> ReadOne(const std::string& path, TFileStamp* stamp,
                                      const TFolderPages& pages) {
    auto record = std::make_unique<TTrackRecord>();
    if (path.empty() || !ReadTrackRecord(*record, path, stamp, pages.PageOf(path))) {
        return nullptr;
    }
    return record;
}

}  // namespace

TTrackReads::TTrackReads(TStringList paths, TReaderPool& pool, TFolderPages pages)
    : paths_(std::move(paths)),
      pool_(pool),
      pages_(std::move(pages)),
      records_(paths_.size()),
      stamps_(paths_.size()) {
    if (paths_.size() < kSerialLimit || pool_.Threads() == 0) {
        return;  // read by Take
    }
    pooled_ = true;
    pool_.Submit(*this);
}

TTrackReads::~TTrackReads() {
    if (pooled_) {
        next_ = paths_.size();  // the threads stop after the reads in flight
        pool_.Withdraw(*this);
    }
}

void TTrackReads::Work() {
    for (std::size_t i = next_++; i < paths_.size(); i = next_++) {
        try {
            records_[i] = ReadOne(paths_[i], &stamps_[i], pages_);
        } catch (...) {  // out of memory: handed to the caller, the rest still counted
            const std::lock_guard lock(mutex_);
            if (!failure_) {
                failure_ = std::current_exception();
            }
        }
        // Only the last read takes the lock, so that the readers never queue on it.
        if (++done_ == paths_.size()) {
            const std::lock_guard lock(mutex_);
            finished_.notify_all();
        }
    }
}

std::vector<std::unique_ptr<TTrackRecord>> TTrackReads::Take(const ReadProgress& progress,
                                                             std::vector<TFileStamp>* stamps) {
    if (!pooled_) {
        for (std::size_t i = 0; i < paths_.size(); ++i) {
            records_[i] = ReadOne(paths_[i], &stamps_[i], pages_);
            if (progress) {
                progress(i + 1);
            }
        }
    } else {
        std::size_t reported = 0;
        std::unique_lock lock(mutex_);
        while (done_ < paths_.size()) {
            finished_.wait_for(lock, kProgressInterval, [&] { return done_ == paths_.size(); });
            if (progress) {
                lock.unlock();
                reported = done_;
                progress(reported);
                lock.lock();
            }
        }
        // The whole count, also when every read was done before the wait began.
        if (progress && reported != paths_.size()) {
            lock.unlock();
            progress(paths_.size());
        }
    }
    if (failure_) {
        std::rethrow_exception(failure_);
    }
    SettleUnsureCodePages(records_);
    if (stamps != nullptr) {
        *stamps = std::move(stamps_);
    }
    return std::move(records_);
}

std::vector<std::unique_ptr<TTrackRecord>> ReadTrackRecords(std::span<const std::string> paths,
                                                            const ReadProgress& progress,
                                                            std::vector<TFileStamp>* stamps,
                                                            const TFolderPages& pages) {
    TReaderPool pool(TReaderPool::ThreadsFor(paths.size() < kSerialLimit ? 0 : paths.size()));
    return TTrackReads(TStringList(paths.begin(), paths.end()), pool, pages).Take(progress, stamps);
}

void FillCollectionTree(TCollectionTree& tree, const TStringList& paths,
                        const ReadProgress& progress) {
    // Each file's tags are read once, into a record of its own: a file that is gone gets no
    // node, instead of inheriting the fields of the file read before it.
    tree.FillFromRecords(ReadTrackRecords(paths, progress));
}

}  // namespace mp3skelno
