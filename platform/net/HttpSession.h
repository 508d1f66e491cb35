#pragma once

#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"
#include "platform/net/HttpSessionConfiguration.h"
#include "platform/net/HttpTask.h"

#include <functional>
#include <memory>

namespace fnd {
class DispatchQueue;
}

namespace net {

class DownloadTask;
class TransferEngine;

// A set of requests sharing a configuration, connections (kept alive between requests to one server), an adapter
// and a retrier. Transfers, time-outs and hooks run on the session's own thread; completions run on the
// configuration's queue (the main queue by default). Destroying the session cancels what is left, telling each
// completion.
class HttpSession {
public:
    using Completion = std::function<void(const HttpResponse&)>;

    explicit HttpSession(HttpSessionConfiguration configuration = {});
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // Starts at once. Addresses other than http and https fail with kUrlErrorUnsupportedUrl before any I/O.
    std::shared_ptr<HttpTask> dataTask(HttpRequest request, Completion completion);
    // Into memory, blocking the calling thread, for small resources (set the request's size cap). Never call it on
    // the main thread while the main queue is what the caller waits for.
    HttpResponse fetchSynchronously(HttpRequest request);
    // Cancels every task (each completion receives -999); later tasks fail the same way at once.
    void invalidateAndCancel();

    const HttpSessionConfiguration& configuration() const;
    // For DownloadTask, which shares the session's connections and hooks.
    const std::shared_ptr<TransferEngine>& engine() const { return engine_; }
    std::shared_ptr<fnd::DispatchQueue> completionQueue() const;
    bool isInvalidated() const;

private:
    std::shared_ptr<TransferEngine> engine_;
    std::shared_ptr<std::atomic<bool>> invalidated_;
};

} // namespace net
