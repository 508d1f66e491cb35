/*
 * Hands requests to a shared TransferEngine and brings each answer back either through a
 * completion on a queue or straight to a blocked caller. The invalidated flag is read before a
 * transfer is started, and a request that finds it raised gets a cancelled error without reaching
 * the engine. An answer for a callback must first win claimCompletion on its task, otherwise it is
 * dropped.
 */
#include "platform/net/HttpSession.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/net/TransferEngine.h"
#include "platform/net/UrlError.h"

#include <future>

namespace net {

HttpSession::HttpSession(HttpSessionConfiguration configuration)
    : engine_(std::make_shared<TransferEngine>(std::move(configuration))),
      invalidated_(std::make_shared<std::atomic<bool>>(false)) {}

HttpSession::~HttpSession() = default;

const HttpSessionConfiguration& HttpSession::configuration() const {
    return engine_->configuration();
}

std::shared_ptr<fnd::DispatchQueue> HttpSession::completionQueue() const {
    const auto& queue = engine_->configuration().completionQueue;
    return queue ? queue : fnd::DispatchQueue::main();
}

bool HttpSession::isInvalidated() const {
    return invalidated_->load();
}

std::shared_ptr<HttpTask> HttpSession::dataTask(HttpRequest request, Completion completion) {
    auto task = std::make_shared<HttpTask>(engine_, request);
    auto queue = completionQueue();
    // Capturing the task keeps it alive as long as this closure, even when the caller drops the
    // returned pointer. Refused and transferred requests both end here, so either way the
    // completion is queued rather than run inside dataTask.
    auto deliver = [task, queue, completion = std::move(completion)](HttpResponse response) {
        if (!task->claimCompletion())
            return;
        queue->async([completion, response = std::move(response)] {
            if (completion)
                completion(response);
        });
    };
    if (invalidated_->load()) {
        HttpResponse response;
        response.url = request.url;
        response.error = makeUrlError(kUrlErrorCancelled, "cancelled", request.url.absoluteString());
        deliver(std::move(response));
        return task;
    }
    TransferEngine::Order order;
    order.request = std::move(request);
    order.completion = std::move(deliver);
    task->setTransferId(engine_->start(std::move(order)));
    return task;
}

HttpResponse HttpSession::fetchSynchronously(HttpRequest request) {
    if (invalidated_->load()) {
        HttpResponse response;
        response.url = request.url;
        response.error = makeUrlError(kUrlErrorCancelled, "cancelled", request.url.absoluteString());
        return response;
    }
    // std::function needs a copyable callable and std::promise can only be moved, hence the shared
    // pointer. The answer skips the completion queue.
    auto promise = std::make_shared<std::promise<HttpResponse>>();
    auto future = promise->get_future();
    TransferEngine::Order order;
    order.request = std::move(request);
    order.completion = [promise](HttpResponse response) { promise->set_value(std::move(response)); };
    engine_->start(std::move(order));
    return future.get();
}

void HttpSession::invalidateAndCancel() {
    // Raised before cancelAll, so a request that checks the flag during the cancelling is already
    // refused.
    invalidated_->store(true);
    engine_->cancelAll();
}

} // namespace net
