/*
 * Turns one body into an HTTP request on a shared session and reports the answer as either data or
 * an error. postData() copies the method and MIME type into the request, so they must be set
 * before it, and keeps the task that cancel() later stops.
 */
#include "frameworks/communicator/LTHTTPHandler.h"

#include "frameworks/communicator/LTCommunicatorConstants.h"

#include "platform/net/HttpSession.h"
#include "platform/net/HttpTask.h"

LTHTTPHandler::LTHTTPHandler(std::shared_ptr<net::HttpSession> session, fnd::Url url)
    : session_(std::move(session)), url_(std::move(url)), mimeType_(kLTCommunicator_ContentTypeOctetStream) {}

LTHTTPHandler::~LTHTTPHandler() = default;

void LTHTTPHandler::setMIMETypeAsUTF8Encoded() {
    mimeType_ = kLTCommunicator_ContentTypeForm;
}

void LTHTTPHandler::setMIMETypeAsJSON() {
    mimeType_ = kLTCommunicator_ContentTypeJSON;
}

void LTHTTPHandler::postData(std::optional<std::string> body, Completion completion) {
    net::HttpRequest request;
    request.method = httpMethod_.empty() ? "POST" : httpMethod_;
    request.url = url_;
    request.body = body.value_or(std::string());
    request.headers.set("Content-Type", mimeType_);
    request.headers.set("Content-Length", std::to_string(request.body.size()));
    auto task =
        session_->dataTask(std::move(request), [completion = std::move(completion)](const net::HttpResponse& response) {
            // An error hides any body received with it; without one the body is passed on whatever
            // the HTTP status.
            if (response.error)
                completion(std::nullopt, response.error);
            else
                completion(response.body, std::nullopt);
        });
    // A cancel() that runs before the task is stored finds nothing to stop, which is why
    // LTCommunicationTask::start() checks for cancellation again after postData().
    std::lock_guard lock(mutex_);
    task_ = std::move(task);
}

void LTHTTPHandler::cancel() {
    std::shared_ptr<net::HttpTask> task;
    {
        std::lock_guard lock(mutex_);
        task = task_;
    }
    if (task)
        task->cancel();
}
