#include "library/scan/reader_pool.h"

#include <sched.h>

#include <algorithm>

namespace mp3skelno {
namespace {

constexpr unsigned kMinThreads = 4;
constexpr unsigned kMaxThreads = 16;

// The processors this process may run on: a program confined to two of a machine's fifteen
// (taskset, a container's quota of CPUs) that starts threads for fifteen has them take turns on
// two, each turn a switch, while the walk that feeds them waits for its own.
unsigned UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return std::max(1, CPU_COUNT(&set));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

unsigned TReaderPool::ThreadsFor(std::size_t files) {
    const unsigned cores = static_cast<unsigned>(UsableCores());
    const unsigned wanted = std::clamp(cores * 2, kMinThreads, kMaxThreads);
    return static_cast<unsigned>(std::min<std::size_t>(wanted, files));
}

TReaderPool::TReaderPool(unsigned threads) {
    threads_.reserve(threads);
    for (unsigned t = 0; t < threads; ++t) {
        threads_.emplace_back([this](std::stop_token stop) { Loop(stop); });
    }
}

TReaderPool::~TReaderPool() {
    for (std::jthread& thread : threads_) {
        thread.request_stop();
    }
    threads_.clear();
}

void TReaderPool::Submit(TPoolWork& work) {
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back(&work);
    }
    wake_.notify_all();
}

void TReaderPool::Withdraw(TPoolWork& work) {
    std::unique_lock lock(mutex_);
    std::erase(queue_, &work);
    left_.wait(lock, [&] { return work.workers_ == 0; });
}

void TReaderPool::Loop(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (wake_.wait(lock, stop, [this] { return !queue_.empty(); })) {
        TPoolWork* work = queue_.front();
        ++work->workers_;
        lock.unlock();
        work->Work();
        lock.lock();
        --work->workers_;
        // Nothing is left to claim in it: the next work is the oldest.
        if (!queue_.empty() && queue_.front() == work) {
            queue_.pop_front();
        }
        left_.notify_all();
    }
}

}  // namespace mp3skelno
