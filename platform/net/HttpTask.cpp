/*
 * Passes a cancel on to the engine by transfer id, unless the task has completed or the engine is
 * gone.
 */
#include "platform/net/HttpTask.h"

#include "platform/net/TransferEngine.h"

namespace net {

HttpTask::HttpTask(std::weak_ptr<TransferEngine> engine, HttpRequest request)
    : engine_(std::move(engine)), request_(std::move(request)) {}

void HttpTask::cancel() {
    if (completed_.load())
        return;
    if (auto engine = engine_.lock())
        engine->cancel(transferId_.load());
}

} // namespace net
