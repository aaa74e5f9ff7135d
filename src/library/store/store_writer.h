#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "library/store/collection_store.h"

namespace mp3skelno {

// Runs the writes to a collection file on a thread of its own, in the order they were posted, so
// that a long add reads and groups the next files while SQLite writes the last ones. After a
// write fails (it rolls back the open transaction), the later ones are skipped until Wait hands
// the failure over. Only the writer's thread touches the store while the writer lives.
class TStoreWriter {
  public:
    using Job = std::function<void(TCollectionStore&)>;

    explicit TStoreWriter(TCollectionStore& store);
    ~TStoreWriter();  // runs what is posted, then stops
    TStoreWriter(const TStoreWriter&) = delete;
    TStoreWriter& operator=(const TStoreWriter&) = delete;

    // Queues `job`; waits first while the queue is full, so that what waits to be written (the
    // records of whole batches) stays a few batches at most.
    void Post(Job job);
    // Waits until every posted job has run; the failure among them, if any.
    std::exception_ptr Wait();

  private:
    void Run();

    TCollectionStore& store_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> queue_;       // guarded by mutex_
    bool running_job_ = false;    // guarded by mutex_
    bool stopping_ = false;       // guarded by mutex_
    std::exception_ptr failure_;  // guarded by mutex_
    std::jthread thread_;         // last: started when the rest is ready, joined first
};

}  // namespace mp3skelno
