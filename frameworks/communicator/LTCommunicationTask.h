#pragma once

#include "frameworks/communicator/LTCommunicationRequest.h"
#include "frameworks/communicator/LTCommunicationResponse.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace net {
class HttpSession;
}
class LTHTTPHandler;

// Sends one request and hands its answer to the completion on the main thread, exactly once; a task cancelled
// before it started sends nothing and calls nothing. A task runs once, added to a manager.
class LTCommunicationTask : public std::enable_shared_from_this<LTCommunicationTask> {
public:
    using CompletionHandler = std::function<void(const LTCommunicationResponse&)>;
    static constexpr const char* kDefaultHttpMethod = "POST";

    explicit LTCommunicationTask(LTCommunicationRequest request);
    static std::shared_ptr<LTCommunicationTask> make(LTCommunicationRequest request) {
        return std::make_shared<LTCommunicationTask>(std::move(request));
    }
    ~LTCommunicationTask();
    LTCommunicationTask(const LTCommunicationTask&) = delete;
    LTCommunicationTask& operator=(const LTCommunicationTask&) = delete;

    const LTCommunicationRequest& communicationRequest() const { return request_; }

    // Settings, read when the task starts.
    const std::string& httpMethod() const { return httpMethod_; }
    void setHttpMethod(std::string method) { httpMethod_ = method.empty() ? kDefaultHttpMethod : std::move(method); }
    uint64_t taskIdentifier() const { return taskIdentifier_; }
    void setTaskIdentifier(uint64_t identifier) { taskIdentifier_ = identifier; }
    // With the time-out on, an answer that has not come within the duration (process clock) cancels the transfer
    // and the completion receives ("com.lumentide", 1404) instead.
    bool shouldHandleTimeOutError() const { return shouldHandleTimeOutError_; }
    void setShouldHandleTimeOutError(bool handle) { shouldHandleTimeOutError_ = handle; }
    double timeOutDurationInSeconds() const { return timeOutDurationInSeconds_; }
    void setTimeOutDurationInSeconds(double seconds) { timeOutDurationInSeconds_ = seconds; }
    const CompletionHandler& completionHandler() const { return completionHandler_; }
    void setCompletionHandler(CompletionHandler handler) { completionHandler_ = std::move(handler); }

    // Before the start: nothing is sent, nothing delivered. In flight: the transfer is cancelled and the
    // completion receives the cancellation error (NSURLErrorDomain, -999) once. After delivery: nothing.
    void cancel();
    bool isCancelled() const { return cancelled_.load(); }
    // True from the delivery on (and for a task cancelled before it started, which never answers).
    bool isFinished() const { return finished_.load(); }

private:
    friend class LTCommunicationManager;
    // Called by the manager on the main queue: builds the body and hands it to a transport on `session`, which is
    // kept until the answer has been delivered.
    void start(std::shared_ptr<net::HttpSession> session);
    // Main thread; the first call wins.
    void deliver(LTCommunicationResponse response);
    void timeOut();

    const LTCommunicationRequest request_;
    std::string httpMethod_ = kDefaultHttpMethod;
    uint64_t taskIdentifier_ = 0;
    bool shouldHandleTimeOutError_ = false;
    double timeOutDurationInSeconds_ = 0;
    CompletionHandler completionHandler_;

    std::atomic<bool> cancelled_{false};
    std::atomic<bool> started_{false};
    std::atomic<bool> finished_{false};
    // Guards the transport and the session: a cancel may come from any thread.
    mutable std::mutex mutex_;
    std::shared_ptr<LTHTTPHandler> handler_;
    std::shared_ptr<net::HttpSession> session_;
};
