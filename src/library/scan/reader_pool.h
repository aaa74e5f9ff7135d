#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace mp3skelno {

// Work that pool threads share: each thread that joins calls Work, which claims items until none
// are left and returns.
class TPoolWork {
  public:
    virtual void Work() = 0;

  protected:
    ~TPoolWork() = default;

  private:
    friend class TReaderPool;
    int workers_ = 0;  // threads inside Work; guarded by the pool's mutex
};

// The I/O threads that read tags, started once and kept for the life of their owner (the
// collection: every add and refresh of a run), rather than started anew for every batch. Work is
// taken in the order it was handed in, every thread on the oldest work first, so that a batch is
// done before the ones read ahead of it.
class TReaderPool {
  public:
    // Reads in flight: a disk queue (and a network share) answers many at once, while the
    // processor's part of a read is a few microseconds. At most `files` threads.
    static unsigned ThreadsFor(std::size_t files);

    explicit TReaderPool(unsigned threads);
    ~TReaderPool();
    TReaderPool(const TReaderPool&) = delete;
    TReaderPool& operator=(const TReaderPool&) = delete;

    unsigned Threads() const { return static_cast<unsigned>(threads_.size()); }
    // The threads join in on `work` once the work before it is taken.
    void Submit(TPoolWork& work);
    // Takes `work` out, if it is still waiting, and returns once no thread is inside it.
    void Withdraw(TPoolWork& work);

  private:
    void Loop(std::stop_token stop);

    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::condition_variable left_;
    std::deque<TPoolWork*> queue_;
    std::vector<std::jthread> threads_;  // last: stopped and joined before the rest goes
};

}  // namespace mp3skelno
