/*
 * Sets up libcurl once per process, gives transfers their shared options and turns libcurl results
 * into URL-domain errors. initialize() and unavailableError() take their text from the same load()
 * result, so a failed opening reads the same in both. errorFor() looks for an oversized header
 * before it maps by code, and isNetworkFailure() later sorts errors by the domain and code chosen
 * there.
 */
#include "platform/net/CurlSupport.h"

#include "platform/net/CurlLibrary.h"
#include "platform/net/UrlError.h"

#include <cerrno>
#include <curl/curl.h>
#include <mutex>

namespace net {

const std::string& CurlSupport::initialize() {
    static std::once_flag once;
    // Threads arriving during the first call wait here until the set-up has finished. It is
    // skipped when the libraries did not open, and the text returned below then says why.
    std::call_once(once, [] {
        if (CurlLibrary::available())
            curl_global_init(CURL_GLOBAL_DEFAULT);
    });
    return CurlLibrary::load();
}

fnd::Error CurlSupport::unavailableError(const std::string& url) {
    return makeUrlError(kUrlErrorUnknown, CurlLibrary::load(), url);
}

bool CurlSupport::isAllowedScheme(const fnd::Url& url) {
    std::string scheme = url.scheme();
    // Schemes compare without regard to case, so "HTTPS" passes. The cast matters because
    // tolower() is undefined for negative char values.
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A fitting scheme is not enough: a missing or empty host is refused too.
    return (scheme == "http" || scheme == "https") && url.host().has_value() && !url.host()->empty();
}

void CurlSupport::applyCommonOptions(void* handle) {
    CURL* curl = static_cast<CURL*>(handle);
    // Keeps libcurl from using signals for its time-outs; signal handling belongs to the whole
    // process and does not mix with threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed by the callers (RedirectPolicy), which decide what of a request may go along.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // The peer check covers the certificate's chain; the value 2 also requires the certificate to
    // name the host asked for.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
}

namespace {

// libcurl 8.6 and later name this result; earlier ones report a header line beyond their limit as out of memory.
constexpr int kCurlTooLarge = 100;

// The error text decides first, whatever the code. Without it, the two codes count only while a
// header was being read, so running out of memory during a body keeps its own meaning.
bool isOversizedHeader(int curlCode, std::string_view detail, bool readingHeader) {
    // libcurl's own words when the header as a whole passes its limit ("Too large response headers: …").
    if (detail.find("response headers") != std::string_view::npos &&
        (detail.find("Too large") != std::string_view::npos || detail.find("too large") != std::string_view::npos))
        return true;
    return readingHeader && (curlCode == CURLE_OUT_OF_MEMORY || curlCode == kCurlTooLarge);
}

} // namespace

bool CurlSupport::isNetworkFailure(const fnd::Error& error) {
    // Codes have meaning only within their domain; an equal number from another domain must not
    // match.
    if (error.domain() != kUrlErrorDomain)
        return false;
    switch (error.code()) {
    case kUrlErrorTimedOut:
    case kUrlErrorCannotFindHost:
    case kUrlErrorCannotConnectToHost:
    case kUrlErrorNotConnectedToInternet:
    case kUrlErrorNetworkConnectionLost:
        return true;
    // Certificate, TLS, bad-response and size errors land here, as does the unknown code.
    default:
        return false;
    }
}

fnd::Error CurlSupport::errorFor(int curlCode, long osErrno, const std::string& url, std::string_view detail,
                                 bool readingHeader) {
    if (isOversizedHeader(curlCode, detail, readingHeader))
        return makeUrlError(kUrlErrorBadServerResponse, "The server's response header is too large.", url);
    // Results the switch does not list keep this code and libcurl's own description.
    int code = kUrlErrorUnknown;
    std::string description = curl_easy_strerror(static_cast<CURLcode>(curlCode));
    switch (curlCode) {
    case CURLE_OPERATION_TIMEDOUT:
        code = kUrlErrorTimedOut;
        description = "The request timed out.";
        break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        code = kUrlErrorCannotFindHost;
        description = "A server with the specified hostname could not be found.";
        break;
    case CURLE_COULDNT_CONNECT:
        // For example, ENETUNREACH gives the offline error, while ECONNREFUSED takes the other
        // branch. isNetworkFailure() accepts both.
        if (osErrno == ENETUNREACH || osErrno == ENETDOWN) {
            code = kUrlErrorNotConnectedToInternet;
            description = "The Internet connection appears to be offline.";
        } else {
            code = kUrlErrorCannotConnectToHost;
            description = "Could not connect to the server.";
        }
        break;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        code = kUrlErrorUnsupportedUrl;
        description = "unsupported URL";
        break;
    case CURLE_TOO_MANY_REDIRECTS:
        code = kUrlErrorHttpTooManyRedirects;
        description = "too many HTTP redirects";
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
        code = kUrlErrorServerCertificateUntrusted;
        description = "The certificate for this server is invalid.";
        break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
        code = kUrlErrorSecureConnectionFailed;
        description = "A TLS error caused the secure connection to fail.";
        break;
    case CURLE_FILESIZE_EXCEEDED:
        code = kUrlErrorDataLengthExceedsMaximum;
        description = "The resource is larger than allowed.";
        break;
    case CURLE_WEIRD_SERVER_REPLY:
        code = kUrlErrorBadServerResponse;
        description = "The server sent an answer that is not HTTP.";
        break;
    // An answer cut short counts as a lost connection as well, so isNetworkFailure() is true for
    // all four results.
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        code = kUrlErrorNetworkConnectionLost;
        description = "The network connection was lost.";
        break;
    default:
        break;
    }
    return makeUrlError(code, description, url);
}

} // namespace net
