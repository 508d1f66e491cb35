#include "platform/net/CurlLibrary.h"

#include "platform/foundation/SharedLibrary.h"

#include <curl/curl.h>
#include <openssl/macros.h>
#include <openssl/opensslv.h>
#include <openssl/ssl.h>

#include <cstdarg>
#include <iterator>
#include <type_traits>

namespace net {
namespace {

enum Library : size_t { Curl, Ssl };

// Every libcurl and libssl function this folder calls with a fixed parameter list: (library, result, name,
// parameters, arguments). The forwarders below redeclare each one, so a signature that drifts from the headers fails
// to compile, and one missing from the list fails to link the program. The two variadic ones are at the end of
// the file.
// clang-format off
#define ORVO_CURL_FUNCTIONS(X)                                                                                         \
    X(Curl, CURLcode, curl_global_init, (long flags), (flags))                                                         \
    X(Curl, CURL*, curl_easy_init, (void), ())                                                                         \
    X(Curl, void, curl_easy_cleanup, (CURL* curl), (curl))                                                            \
    X(Curl, CURLcode, curl_easy_pause, (CURL* curl, int bitmask), (curl, bitmask))                                    \
    X(Curl, const char*, curl_easy_strerror, (CURLcode code), (code))                                                 \
    X(Curl, curl_slist*, curl_slist_append, (curl_slist* list, const char* data), (list, data))                      \
    X(Curl, void, curl_slist_free_all, (curl_slist* list), (list))                                                    \
    X(Curl, CURLM*, curl_multi_init, (void), ())                                                                       \
    X(Curl, CURLMcode, curl_multi_cleanup, (CURLM* multi), (multi))                                                   \
    X(Curl, CURLMcode, curl_multi_add_handle, (CURLM* multi, CURL* curl), (multi, curl))                              \
    X(Curl, CURLMcode, curl_multi_remove_handle, (CURLM* multi, CURL* curl), (multi, curl))                           \
    X(Curl, CURLMcode, curl_multi_perform, (CURLM* multi, int* running), (multi, running))                            \
    X(Curl, CURLMcode, curl_multi_poll,                                                                                \
      (CURLM* multi, struct curl_waitfd* extra, unsigned int count, int timeoutMs, int* ready),                        \
      (multi, extra, count, timeoutMs, ready))                                                                         \
    X(Curl, CURLMcode, curl_multi_timeout, (CURLM* multi, long* milliseconds), (multi, milliseconds))                 \
    X(Curl, CURLMsg*, curl_multi_info_read, (CURLM* multi, int* queued), (multi, queued))                             \
    X(Curl, CURLMcode, curl_multi_wakeup, (CURLM* multi), (multi))                                                    \
    X(Ssl, long, SSL_CTX_ctrl, (SSL_CTX* context, int command, long larg, void* parg), (context, command, larg, parg)) \
    X(Ssl, void, SSL_CTX_set_cert_store, (SSL_CTX* context, X509_STORE* store), (context, store))                    \
    X(Ssl, int, SSL_CTX_use_certificate, (SSL_CTX* context, X509* certificate), (context, certificate))              \
    X(Ssl, int, SSL_CTX_use_PrivateKey, (SSL_CTX* context, EVP_PKEY* key), (context, key))
// clang-format on

#define ORVO_CURL_INDEX(library, result, name, parameters, arguments) k_##name,
enum Function : size_t { ORVO_CURL_FUNCTIONS(ORVO_CURL_INDEX) k_curl_easy_setopt, k_curl_easy_getinfo, kFunctionCount };

#define ORVO_CURL_SYMBOL(library, result, name, parameters, arguments) {library, #name},
constexpr fnd::SharedLibrary::Symbol kFunctions[] = {ORVO_CURL_FUNCTIONS(ORVO_CURL_SYMBOL){Curl, "curl_easy_setopt"},
                                                     {Curl, "curl_easy_getinfo"}};
static_assert(std::size(kFunctions) == kFunctionCount);

// libcurl's soname has stayed at 4 through every 7.x and 8.x release; libssl's follows the headers' major version.
fnd::SharedLibrary& libraries() {
    static fnd::SharedLibrary& shared = fnd::SharedLibrary::forProcess(
        "net", CurlLibrary::kUnavailablePrefix, {{"libcurl.so.4"}, {"libssl.so." OPENSSL_MSTR(OPENSSL_SHLIB_VERSION)}},
        {std::begin(kFunctions), std::end(kFunctions)});
    return shared;
}

// What a forwarder answers should libcurl be missing and a caller not have asked load() first: the libraries' own
// failure values, so that the caller takes its error path instead of crashing.
template <class Result> Result unavailableResult() {
    if constexpr (std::is_void_v<Result>) {
        return;
    } else if constexpr (std::is_same_v<Result, CURLcode>) {
        return CURLE_FAILED_INIT;
    } else if constexpr (std::is_same_v<Result, CURLMcode>) {
        return CURLM_INTERNAL_ERROR;
    } else {
        return Result{};
    }
}

} // namespace

const std::string& CurlLibrary::load() {
    return libraries().load();
}

void* CurlLibrary::function(size_t index) {
    return libraries().symbol(index);
}

std::string CurlLibrary::openLibraries(const std::vector<std::string>& names, std::vector<void*>& handles) {
    std::vector<std::vector<std::string>> libraries;
    for (const std::string& name : names) {
        libraries.push_back({name});
    }
    return fnd::SharedLibrary::openLibraries(kUnavailablePrefix, libraries, handles);
}

} // namespace net

#define ORVO_CURL_FORWARD(library, result, name, parameters, arguments)                                                \
    ORVO_SHARED_LIBRARY_FORWARDER(net::CurlLibrary::function(net::k_##name), net::unavailableResult<result>(), result, \
                                  name, parameters, arguments)
ORVO_CURL_FUNCTIONS(ORVO_CURL_FORWARD)

// libcurl reads an option's one argument by the option's number range (long, object or function pointer, curl_off_t,
// blob pointer); the forwarder reads it the same way and hands it on with its own type.
extern "C" __attribute__((visibility("hidden"))) CURLcode(curl_easy_setopt)(CURL* curl, CURLoption option, ...) {
    auto real = reinterpret_cast<decltype(&::curl_easy_setopt)>(net::CurlLibrary::function(net::k_curl_easy_setopt));
    if (!real) {
        return CURLE_FAILED_INIT;
    }
    va_list arguments;
    va_start(arguments, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        result = real(curl, option, va_arg(arguments, long));
    } else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) {
        result = real(curl, option, va_arg(arguments, curl_off_t));
    } else {
        result = real(curl, option, va_arg(arguments, void*));
    }
    va_end(arguments);
    return result;
}

// Every query takes one pointer to where its answer goes.
extern "C" __attribute__((visibility("hidden"))) CURLcode(curl_easy_getinfo)(CURL* curl, CURLINFO info, ...) {
    auto real = reinterpret_cast<decltype(&::curl_easy_getinfo)>(net::CurlLibrary::function(net::k_curl_easy_getinfo));
    if (!real) {
        return CURLE_FAILED_INIT;
    }
    va_list arguments;
    va_start(arguments, info);
    void* answer = va_arg(arguments, void*);
    va_end(arguments);
    return real(curl, info, answer);
}
