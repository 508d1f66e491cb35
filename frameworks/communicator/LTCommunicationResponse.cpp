/*
 * Sorts the outcome of one transfer into either an error or a parsed JSON value. The checks run in
 * a fixed order: a given error ends the work before the data is looked at, then comes missing
 * data, then the parse. Each path sets one of the two members and leaves the other empty.
 */
#include "frameworks/communicator/LTCommunicationResponse.h"

#include "frameworks/communicator/LTCommunicatorConstants.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/net/UrlError.h"

LTCommunicationResponse::LTCommunicationResponse(std::optional<std::string> data, std::optional<fnd::Error> error) {
    // Answers may carry tokens and personal data: only their size reaches the log.
    if (kShouldEnableLogs.load(std::memory_order_relaxed))
        fnd::Log::writef(fnd::LogLevel::Info, "LTCommunicator", "LTCommunicationResponse: %zu bytes",
                         data ? data->size() : size_t{0});
    if (error) {
        responseError_ = std::move(error);
        return;
    }
    // An empty string is not missing data: it passes here and fails in the parser.
    if (!data) {
        responseError_ = fnd::Error(net::kUrlErrorDomain, kLTCommunicator_noDataError);
        return;
    }
    auto parsed = fnd::Json::parse(*data);
    if (!parsed) {
        responseError_ = parsed.error();
    } else if (!parsed->isDictionary() && !parsed->isArray()) {
        responseError_ = fnd::Error::make(fnd::Json::kErrorDomain, fnd::Json::kReadCorruptError,
                                          "The answer is not a JSON object or array");
    } else {
        responseData_ = std::move(parsed).value();
    }
}
