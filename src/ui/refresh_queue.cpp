#include "ui/refresh_queue.h"

#include <utility>

namespace mp3skelno {
namespace {

constexpr int kBusyRetryMs = 100;  // a refresh waiting for a running command looks again

}  // namespace

TRefreshQueue::TRefreshQueue(std::function<bool()> busy,
                             std::function<void(std::vector<TRefreshScope>)> run, QObject* parent)
    : QObject(parent), busy_(std::move(busy)), run_(std::move(run)) {
    retry_timer_.setSingleShot(true);
    retry_timer_.setInterval(kBusyRetryMs);
    connect(&retry_timer_, &QTimer::timeout, this, &TRefreshQueue::RunPending);
}

void TRefreshQueue::Request(std::vector<TRefreshScope> scopes) {
    if (!pending_) {
        pending_ = std::move(scopes);
    } else if (!pending_->empty()) {
        // An empty list, every folder, takes in every other request.
        if (scopes.empty()) {
            pending_->clear();
        } else {
            pending_->insert(pending_->end(), scopes.begin(), scopes.end());
        }
    }
    RunPending();
}

void TRefreshQueue::RunPending() {
    if (!pending_) {
        return;
    }
    // A search, an add or a refresh runs with the event loop going on: the request waits rather
    // than changing the collection under them.
    if (running_ || busy_()) {
        retry_timer_.start();
        return;
    }
    std::vector<TRefreshScope> scopes = std::move(*pending_);
    pending_.reset();
    running_ = true;
    run_(std::move(scopes));
}

void TRefreshQueue::Done() {
    running_ = false;
    if (pending_) {
        retry_timer_.start();
    }
}

}  // namespace mp3skelno
