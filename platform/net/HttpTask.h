#pragma once

#include "platform/net/HttpRequest.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace net {

class TransferEngine;

// The handle of one request. Its completion runs exactly once: with the answer, with the error that ended it, or
// with the cancellation error (-999) after cancel(). A cancel after the completion does nothing.
class HttpTask {
public:
    HttpTask(std::weak_ptr<TransferEngine> engine, HttpRequest request);
    HttpTask(const HttpTask&) = delete;
    HttpTask& operator=(const HttpTask&) = delete;

    void cancel();
    bool isCompleted() const { return completed_.load(); }
    const HttpRequest& originalRequest() const { return request_; }

    // For the session: the transfer's id, and the one-time claim of the completion.
    void setTransferId(uint64_t id) { transferId_ = id; }
    bool claimCompletion() { return !completed_.exchange(true); }

private:
    std::weak_ptr<TransferEngine> engine_;
    HttpRequest request_;
    std::atomic<uint64_t> transferId_{0};
    std::atomic<bool> completed_{false};
};

} // namespace net
