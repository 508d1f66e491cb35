#pragma once

#include "platform/foundation/Error.h"

#include <string>

namespace net {

// The URL error domain and the codes callers test for. HTTP statuses are answers, never errors of this domain.
inline constexpr const char* kUrlErrorDomain = "NSURLErrorDomain";
inline constexpr const char* kErrorFailingUrlStringKey = "NSErrorFailingURLStringKey";

enum UrlErrorCode : int {
    kUrlErrorUnknown = -1,
    kUrlErrorCancelled = -999,
    kUrlErrorBadUrl = -1000,
    kUrlErrorTimedOut = -1001,
    kUrlErrorUnsupportedUrl = -1002,
    kUrlErrorCannotFindHost = -1003,
    kUrlErrorCannotConnectToHost = -1004,
    kUrlErrorNetworkConnectionLost = -1005,
    kUrlErrorHttpTooManyRedirects = -1007,
    kUrlErrorNotConnectedToInternet = -1009,
    kUrlErrorBadServerResponse = -1011,
    kUrlErrorDataLengthExceedsMaximum = -1103,
    kUrlErrorSecureConnectionFailed = -1200,
    kUrlErrorServerCertificateUntrusted = -1202,
    kUrlErrorClientCertificateRejected = -1205,
    kUrlErrorCannotCreateFile = -3000,
    kUrlErrorCannotWriteToFile = -3003,
};

// An error of the URL domain that names the address it failed on (never its headers or body).
fnd::Error makeUrlError(int code, const std::string& description, const std::string& url = {});

} // namespace net
