#include "ui/panel_reads.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace mp3skelno {
namespace {

// Threads left to reads that hang; each holds a little stack and an open file.
constexpr int kMostWrittenOff = 8;

}  // namespace

struct TPanelReads::TState {
    std::mutex mutex;
    std::condition_variable wake;
    QObject* receiver = nullptr;  // null once the runner is gone
    int threads = 0;              // reads that may run at once
    int started = 0;              // threads counted against `threads`
    int idle = 0;                 // of those, waiting for a read
    int running = 0;              // counted reads running now
    int written_off = 0;          // reads running past their time, not counted
    int to_write_off = 0;         // running reads whose threads leave when they end
    TRead waiting;
};

TPanelReads::TPanelReads(QObject& receiver, int threads) : state_(std::make_shared<TState>()) {
    state_->receiver = &receiver;
    state_->threads = threads;
}

TPanelReads::~TPanelReads() {
    const std::lock_guard lock(state_->mutex);
    // Under the lock: a read that ends now finds no receiver and posts nothing.
    state_->receiver = nullptr;
    state_->waiting = nullptr;
    state_->wake.notify_all();
}

void TPanelReads::Run(TRead read) {
    const std::lock_guard lock(state_->mutex);
    state_->waiting = std::move(read);
    if (state_->idle > 0) {
        state_->wake.notify_one();
    } else if (state_->started < state_->threads) {
        ++state_->started;
        std::thread([state = state_] { Work(state); }).detach();
    }
}

void TPanelReads::Drop() {
    const std::lock_guard lock(state_->mutex);
    state_->waiting = nullptr;
}

void TPanelReads::WriteOffRunning() {
    const std::lock_guard lock(state_->mutex);
    const int count = std::min(state_->running, kMostWrittenOff - state_->written_off);
    if (count <= 0) {
        return;
    }
    state_->running -= count;
    state_->started -= count;
    state_->written_off += count;
    state_->to_write_off += count;
    if (state_->waiting && state_->idle == 0) {
        ++state_->started;
        std::thread([state = state_] { Work(state); }).detach();
    }
}

bool TPanelReads::Idle() const {
    const std::lock_guard lock(state_->mutex);
    return state_->running == 0 && state_->written_off == 0 && !state_->waiting;
}

void TPanelReads::Work(const std::shared_ptr<TState>& state) {
    std::unique_lock lock(state->mutex);
    for (;;) {
        ++state->idle;
        state->wake.wait(lock, [&] { return state->waiting || state->receiver == nullptr; });
        --state->idle;
        if (state->receiver == nullptr) {
            --state->started;
            return;
        }
        TRead read = std::move(state->waiting);
        state->waiting = nullptr;
        ++state->running;
        lock.unlock();
        TAnswer answer = read();
        read = nullptr;  // what it holds goes on this thread, not under the lock
        lock.lock();
        if (state->receiver != nullptr && answer) {
            // Posting is safe from any thread; the receiver, while it lives, runs the answer.
            QMetaObject::invokeMethod(state->receiver, std::move(answer), Qt::QueuedConnection);
        }
        if (state->to_write_off > 0) {
            // Any thread of a written-off read may leave: they are alike.
            --state->to_write_off;
            --state->written_off;
            return;
        }
        --state->running;
    }
}

}  // namespace mp3skelno
