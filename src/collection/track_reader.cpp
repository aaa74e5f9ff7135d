#include "collection/track_reader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace mp3skelno {
namespace {

// Below this many files the threads cost more than they save.
constexpr std::size_t kSerialLimit = 64;
// Reads in flight: a disk queue (and a network share) answers many at once, while the
// processor's part of a read is a few microseconds.
constexpr unsigned kMinThreads = 4;
constexpr unsigned kMaxThreads = 16;
// How often the calling thread reports progress while it waits.
constexpr auto kProgressInterval = std::chrono::milliseconds(20);

std::unique_ptr<TTrackRecord> ReadOne(const std::string& path, TFileStamp* stamp) {
    auto record = std::make_unique<TTrackRecord>();
    if (path.empty() || !ReadTrackRecord(*record, path, stamp)) {
        return nullptr;
    }
    return record;
}

unsigned ThreadCount(std::size_t files) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned wanted = std::clamp(cores * 2, kMinThreads, kMaxThreads);
    return static_cast<unsigned>(std::min<std::size_t>(wanted, files));
}

}  // namespace

std::vector<std::unique_ptr<TTrackRecord>> ReadTrackRecords(std::span<const std::string> paths,
                                                            const ReadProgress& progress,
                                                            std::vector<TFileStamp>* stamps) {
    std::vector<std::unique_ptr<TTrackRecord>> records(paths.size());
    if (stamps != nullptr) {
        stamps->assign(paths.size(), TFileStamp{});
    }
    auto stamp_of = [stamps](std::size_t i) {
        return stamps != nullptr ? stamps->data() + i : nullptr;
    };
    if (paths.size() < kSerialLimit) {
        for (std::size_t i = 0; i < paths.size(); ++i) {
            records[i] = ReadOne(paths[i], stamp_of(i));
            if (progress) {
                progress(i + 1);
            }
        }
        return records;
    }

    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::exception_ptr failure;  // guarded by `mutex`
    std::mutex mutex;
    std::condition_variable changed;
    auto work = [&] {
        for (std::size_t i = next++; i < paths.size(); i = next++) {
            try {
                records[i] = ReadOne(paths[i], stamp_of(i));
            } catch (...) {  // out of memory: handed to the caller, the rest still counted
                const std::lock_guard lock(mutex);
                if (!failure) {
                    failure = std::current_exception();
                }
            }
            // Only the last read takes the lock, so that the readers never queue on it.
            if (++done == paths.size()) {
                const std::lock_guard lock(mutex);
                changed.notify_all();
            }
        }
    };
    {
        std::vector<std::jthread> threads;
        const unsigned count = ThreadCount(paths.size());
        for (unsigned t = 0; t < count; ++t) {
            threads.emplace_back(work);
        }
        std::unique_lock lock(mutex);
        while (done < paths.size()) {
            changed.wait_for(lock, kProgressInterval, [&] { return done == paths.size(); });
            if (progress) {
                lock.unlock();
                progress(done);
                lock.lock();
            }
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    return records;
}

}  // namespace mp3skelno
