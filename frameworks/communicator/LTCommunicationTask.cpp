#include "frameworks/communicator/LTCommunicationTask.h"

#include "frameworks/communicator/LTHTTPHandler.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/net/HttpSession.h"

namespace {

// A session must never be destroyed on its own transfer thread (its destructor joins that thread), and a task's
// last owner may be the transport's callback: sessions are let go on the main queue.
void releaseOnMain(std::shared_ptr<net::HttpSession> session, std::shared_ptr<LTHTTPHandler> handler) {
    if (!session && !handler)
        return;
    fnd::DispatchQueue::main()->async([session = std::move(session), handler = std::move(handler)]() mutable {
        handler.reset();
        session.reset();
    });
}

} // namespace

LTCommunicationTask::LTCommunicationTask(LTCommunicationRequest request) : request_(std::move(request)) {}

LTCommunicationTask::~LTCommunicationTask() {
    releaseOnMain(std::move(session_), std::move(handler_));
}

void LTCommunicationTask::cancel() {
    cancelled_.store(true);
    std::shared_ptr<LTHTTPHandler> handler;
    {
        std::lock_guard lock(mutex_);
        if (!started_.load()) {
            // Never started: it never sends and never answers.
            finished_.store(true);
            return;
        }
        handler = handler_;
    }
    // In flight: the transfer ends with the cancellation error, delivered once.
    if (handler)
        handler->cancel();
}

void LTCommunicationTask::start(std::shared_ptr<net::HttpSession> session) {
    {
        std::lock_guard lock(mutex_);
        if (cancelled_.load() || started_.load())
            return;
        started_.store(true);
        session_ = session;
    }

    auto body = request_.getRequestData();
    if (!body) {
        // Nothing is sent when the body cannot be made: an unenciphered or empty body could leak or mislead.
        fnd::DispatchQueue::main()->async([self = shared_from_this(), error = body.error()] {
            self->deliver(LTCommunicationResponse(std::nullopt, error));
        });
        return;
    }

    auto handler = std::make_shared<LTHTTPHandler>(session, request_.requestURL());
    handler->setHttpMethod(httpMethod_);
    handler->setMIMEType(request_.contentType());
    {
        std::lock_guard lock(mutex_);
        if (cancelled_.load()) {
            // Cancelled while the body was being made: nothing was handed to the transport yet.
            finished_.store(true);
            releaseOnMain(std::move(session_), nullptr);
            return;
        }
        handler_ = handler;
    }
    handler->postData(std::move(body).value(),
                      [self = shared_from_this()](std::optional<std::string> data, std::optional<fnd::Error> error) {
                          self->deliver(LTCommunicationResponse(std::move(data), std::move(error)));
                      });
    // A cancel that came while the transfer was being handed over may have found no transfer yet.
    if (cancelled_.load())
        handler->cancel();

    if (shouldHandleTimeOutError_ && timeOutDurationInSeconds_ > 0) {
        std::weak_ptr<LTCommunicationTask> weak = weak_from_this();
        fnd::DispatchQueue::main()->after(timeOutDurationInSeconds_, [weak] {
            if (auto self = weak.lock())
                self->timeOut();
        });
    }
}

void LTCommunicationTask::timeOut() {
    std::shared_ptr<LTHTTPHandler> handler;
    {
        std::lock_guard lock(mutex_);
        if (finished_.load())
            return;
        handler = handler_;
    }
    // The transfer is stopped, not left running behind the error; its own cancellation answer is then ignored.
    deliver(LTCommunicationResponse(
        std::nullopt, fnd::Error(kLTCommunicator_ErrorDomain, kLTCommunicator_communicationTimeoutError)));
    if (handler)
        handler->cancel();
}

void LTCommunicationTask::deliver(LTCommunicationResponse response) {
    CompletionHandler completion;
    std::shared_ptr<net::HttpSession> session;
    std::shared_ptr<LTHTTPHandler> handler;
    {
        std::lock_guard lock(mutex_);
        if (finished_.exchange(true))
            return;
        completion = completionHandler_;
        session = std::move(session_);
        handler = std::move(handler_);
    }
    if (completion)
        completion(response);
    releaseOnMain(std::move(session), std::move(handler));
}
