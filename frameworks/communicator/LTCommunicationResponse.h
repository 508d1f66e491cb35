#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <optional>
#include <string>

// What a request's completion receives: the parsed JSON answer, or the error that stands for it. The HTTP status
// plays no part: an answer that parses is a success whatever its status.
class LTCommunicationResponse {
public:
    // An error wins over any data; no data and no error is (NSURLErrorDomain, -2000); data must be a JSON object
    // or array (a bare string or number is refused with the JSON reader's error).
    LTCommunicationResponse(std::optional<std::string> data, std::optional<fnd::Error> error);

    // Never set by this library.
    const std::optional<std::string>& statusCode() const { return statusCode_; }
    const std::optional<fnd::Error>& responseError() const { return responseError_; }
    void setResponseError(std::optional<fnd::Error> error) { responseError_ = std::move(error); }
    // The parsed answer; a null value when responseError() is set.
    const fnd::Value& responseData() const { return responseData_; }
    void setResponseData(fnd::Value data) { responseData_ = std::move(data); }

private:
    std::optional<std::string> statusCode_;
    std::optional<fnd::Error> responseError_;
    fnd::Value responseData_;
};
