#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Url.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace net {
class HttpSession;
class HttpTask;
} // namespace net

// The HTTP exchange of one task on its manager's session: only "Content-Type" and "Content-Length" are added to
// what HTTP itself sends; the answer's status and header fields are not passed on.
class LTHTTPHandler {
public:
    using Completion = std::function<void(std::optional<std::string> data, std::optional<fnd::Error> error)>;

    LTHTTPHandler(std::shared_ptr<net::HttpSession> session, fnd::Url url);
    ~LTHTTPHandler();
    LTHTTPHandler(const LTHTTPHandler&) = delete;
    LTHTTPHandler& operator=(const LTHTTPHandler&) = delete;

    const fnd::Url& url() const { return url_; }
    const std::string& httpMethod() const { return httpMethod_; }
    void setHttpMethod(std::string method) { httpMethod_ = std::move(method); }
    const std::string& mimeType() const { return mimeType_; }
    void setMIMEType(std::string type) { mimeType_ = std::move(type); }
    void setMIMETypeAsUTF8Encoded();
    void setMIMETypeAsJSON();

    // Sends the body ("Content-Length: 0" without one); the completion runs once, on the session's completion
    // queue (the main queue), with the body received or the error that ended the exchange.
    void postData(std::optional<std::string> body, Completion completion);
    // Stops the transfer; its completion then receives the cancellation error (-999).
    void cancel();

private:
    std::shared_ptr<net::HttpSession> session_;
    fnd::Url url_;
    std::string httpMethod_ = "POST";
    std::string mimeType_;
    std::mutex mutex_;
    std::shared_ptr<net::HttpTask> task_;
};
