/*
 * Passes jobs from the posting thread to one worker thread through a bounded queue. Post adds at
 * the back, Run takes from the front and runs the job on the store, and Wait blocks until both the
 * queue and the job in hand are done. One condition variable serves all these waits, so each
 * change wakes every waiter to check its own condition again.
 */
#include "library/store/store_writer.h"

#include <utility>

namespace mp3skelno {
namespace {

// Jobs waiting at most: a long add posts four a batch (begin, files, nodes, commit).
constexpr std::size_t kMaxQueued = 8;

}  // namespace

TStoreWriter::TStoreWriter(TCollectionStore& store) : store_(store), thread_([this] { Run(); }) {}

TStoreWriter::~TStoreWriter() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void TStoreWriter::Post(Job job) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queue_.size() < kMaxQueued; });
    queue_.push_back(std::move(job));
    lock.unlock();
    changed_.notify_all();
}

std::exception_ptr TStoreWriter::Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queue_.empty() && !running_job_; });
    // Taking the failure also clears it, so jobs posted from now on run again instead of being
    // skipped.
    return std::exchange(failure_, nullptr);
}

void TStoreWriter::Run() {
    for (;;) {
        Job job;
        bool skip = false;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !queue_.empty() || stopping_; });
            // The wait has ended, so an empty queue means stopping_ is set; jobs still queued at
            // destruction run first.
            if (queue_.empty()) {
                return;
            }
            job = std::move(queue_.front());
            queue_.pop_front();
            running_job_ = true;
            skip = failure_ != nullptr;
        }
        changed_.notify_all();  // room in the queue
        std::exception_ptr failed;
        if (!skip) {
            try {
                job(store_);
            } catch (...) {
                failed = std::current_exception();
                store_.Rollback();
            }
        }
        job = nullptr;  // what it held goes on this thread, before the waiters go on
        {
            const std::lock_guard lock(mutex_);
            running_job_ = false;
            if (failed && !failure_) {
                failure_ = failed;
            }
        }
        changed_.notify_all();
    }
}

}  // namespace mp3skelno
