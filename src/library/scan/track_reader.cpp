#include "library/scan/track_reader.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace mp3skelno {
namespace {

// Below this many files the threads cost more than they save.
constexpr std::size_t kSerialLimit = 64;
// The paths a reader claims at once: few enough that a batch of the walk still spreads over a few
// threads, enough that a reader woken for them does far more than the wake-up costs.
constexpr std::size_t kClaim = 64;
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
    : TTrackReads(paths.size(), pool, std::move(pages)) {
    Append(paths);
    Close();
}

TTrackReads::TTrackReads(std::size_t capacity, TReaderPool& pool, TFolderPages pages)
    : paths_(capacity),
      pool_(pool),
      pages_(std::move(pages)),
      records_(capacity),
      stamps_(capacity) {}

TTrackReads::~TTrackReads() {
    if (pooled_) {
        {
            const std::lock_guard lock(mutex_);
            next_ = paths_.size();  // the threads stop after the reads in flight
            total_ = Count();
        }
        more_.notify_all();
        pool_.Withdraw(*this);
    }
}

void TTrackReads::Append(std::span<std::string> more) {
    const std::size_t at = Count();
    if (more.size() > paths_.size() - at || total_ != kOpen) {
        throw std::logic_error("paths beyond the reads' capacity, or after Close");
    }
    std::move(more.begin(), more.end(), paths_.begin() + static_cast<std::ptrdiff_t>(at));
    unsigned wake = 0;
    {
        const std::lock_guard lock(mutex_);
        published_.store(at + more.size(), std::memory_order_release);
        // A reader woken for no run of its own would only take the lock and sleep again; one
        // still reading takes a run when it is done with its own.
        const std::size_t runs = (published_ - next_ + kClaim - 1) / kClaim;
        const unsigned busy = inside_ - waiting_;
        wake =
            runs > busy ? static_cast<unsigned>(std::min<std::size_t>(waiting_, runs - busy)) : 0;
    }
    for (unsigned i = 0; i < wake; ++i) {
        more_.notify_one();
    }
    // A handful of files costs the threads more than it saves: read by Take, unless more come.
    if (!pooled_ && (Count() >= kSerialLimit || on_done_) && pool_.Threads() > 0) {
        pooled_ = true;
        pool_.Submit(*this);
    }
}

void TTrackReads::Close() {
    if (total_ != kOpen) {
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        total_ = Count();
    }
    more_.notify_all();
    if (pooled_) {
        {
            const std::lock_guard lock(mutex_);
            finished_.notify_all();  // when the last read was done before the count was known
        }
        if (done_ == total_) {
            TellDone();
        }
    }
}

void TTrackReads::NotifyWhenDone(std::function<void()> done) {
    on_done_ = std::move(done);
}

void TTrackReads::TellDone() {
    if (on_done_ && !told_.exchange(true)) {
        on_done_();
    }
}

bool TTrackReads::Claim(std::size_t& first, std::size_t& end) {
    for (;;) {
        std::size_t next = next_.load(std::memory_order_relaxed);
        const std::size_t published = published_.load(std::memory_order_acquire);
        if (next < published) {
            end = std::min(published, next + kClaim);
            if (next_.compare_exchange_weak(next, end, std::memory_order_relaxed)) {
                first = next;
                return true;
            }
            continue;
        }
        std::unique_lock lock(mutex_);
        if (next_ < published_) {
            continue;
        }
        if (total_ != kOpen) {
            return false;
        }
        ++waiting_;
        more_.wait(lock, [&] { return next_ < published_ || total_ != kOpen; });
        --waiting_;
    }
}

void TTrackReads::Work() {
    {
        const std::lock_guard lock(mutex_);
        ++inside_;
    }
    std::size_t first = 0;
    std::size_t end = 0;
    while (Claim(first, end)) {
        for (std::size_t i = first; i < end; ++i) {
            try {
                records_[i] = ReadOne(paths_[i], &stamps_[i], pages_);
            } catch (...) {  // out of memory: handed to the caller, the rest still counted
                const std::lock_guard lock(mutex_);
                if (!failure_) {
                    failure_ = std::current_exception();
                }
            }
        }
        // Only the last run takes the lock, so that the readers never queue on it.
        if (done_.fetch_add(end - first) + (end - first) == total_) {
            {
                const std::lock_guard lock(mutex_);
                finished_.notify_all();
            }
            TellDone();
        }
    }
    const std::lock_guard lock(mutex_);
    --inside_;
}

std::vector<std::unique_ptr<TTrackRecord>> TTrackReads::Take(const ReadProgress& progress,
                                                             std::vector<TFileStamp>* stamps) {
    Close();
    const std::size_t count = Count();
    if (!pooled_) {
        for (std::size_t i = 0; i < count; ++i) {
            records_[i] = ReadOne(paths_[i], &stamps_[i], pages_);
            if (progress) {
                progress(i + 1);
            }
        }
    } else {
        std::size_t reported = 0;
        std::unique_lock lock(mutex_);
        while (done_ < count) {
            finished_.wait_for(lock, kProgressInterval, [&] { return done_ == count; });
            if (progress) {
                lock.unlock();
                reported = done_;
                progress(reported);
                lock.lock();
            }
        }
        // The whole count, also when every read was done before the wait began.
        if (progress && reported != count) {
            lock.unlock();
            progress(count);
        }
    }
    if (failure_) {
        std::rethrow_exception(failure_);
    }
    // Every reader is past its last read: the places beyond the count go.
    records_.resize(count);
    stamps_.resize(count);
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
