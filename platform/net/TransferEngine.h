#pragma once

#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"
#include "platform/net/HttpSessionConfiguration.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace net {

// The session's worker: one thread driving a libcurl multi handle, so that every transfer, time-out, adapter and
// retrier call of one session happens on one thread and a cancel is just a message to it. Internal to this folder.
class TransferEngine {
public:
    struct Order {
        HttpRequest request;
        // Where body bytes go; when empty they collect in the response's body. Returning false fails the transfer
        // with kUrlErrorCannotWriteToFile.
        std::function<bool(const HttpResponse& head, const char* bytes, size_t size)> sink;
        // Bytes received so far and the expected total (-1 when the server did not say).
        std::function<void(int64_t received, int64_t expected)> progress;
        // Called once on the engine's thread with the final answer (or the error, -999 for a cancel).
        std::function<void(HttpResponse)> completion;
        bool useHooks = true;
    };

    explicit TransferEngine(HttpSessionConfiguration configuration);
    // Cancels what is left (each completion is told) and joins the thread.
    ~TransferEngine();
    TransferEngine(const TransferEngine&) = delete;
    TransferEngine& operator=(const TransferEngine&) = delete;

    uint64_t start(Order order);
    // The transfer's completion receives -999; nothing happens when it has already finished.
    void cancel(uint64_t id);
    void cancelAll();
    const HttpSessionConfiguration& configuration() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace net
