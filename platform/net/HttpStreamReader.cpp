#include "platform/net/HttpStreamReader.h"

#include "platform/foundation/Value.h"
#include "platform/net/CurlSupport.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/RedirectPolicy.h"
#include "platform/net/StallWatch.h"
#include "platform/net/TlsSettings.h"
#include "platform/net/UrlError.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <curl/curl.h>
#include <mutex>

namespace net {

struct HttpStreamReader::Private {
    Options options;
    Delegate delegate;
    std::shared_ptr<const TlsSettings> tls;

    std::mutex mutex; // guards thread and the start
    std::thread thread;
    std::atomic<bool> started{false};
    std::atomic<bool> cancelled{false};
    std::atomic<bool> paused{false};
    std::atomic<State> state{State::Idle};
    CURLM* multi = nullptr; // lives as long as this state, so a late pause() never wakes a freed handle

    ~Private() {
        if (multi)
            curl_multi_cleanup(multi);
    }

    // Reader thread only.
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    // The current hop's answer is a redirect to follow: its body goes nowhere.
    bool redirecting = false;
    bool curlPaused = false;
    std::string pending; // taken from libcurl but not yet delivered because of a pause
    int statusCode = 0;
    bool sawStatusLine = false;
    // Between the start of a hop (or a status line) and the blank line that ends its header.
    bool readingHeader = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    HttpHeaders headers;
    bool responseDelivered = false;
    // Bytes taken from the connection over the last `stallTimeout` seconds.
    std::optional<StallWatch> watch;

    static double now() {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    void deliverResponse() {
        if (responseDelivered || !sawStatusLine)
            return;
        responseDelivered = true;
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        statusCode = static_cast<int>(code);
        if (delegate.response)
            delegate.response(statusCode, headers);
    }

    // Hands over whole pieces until a pause or cancel; what is left waits in `pending`.
    void drainPending() {
        size_t offset = 0;
        while (offset < pending.size() && !paused && !cancelled) {
            size_t size = std::min(kMaxPieceSize, pending.size() - offset);
            if (delegate.data)
                delegate.data(reinterpret_cast<const uint8_t*>(pending.data() + offset), size);
            offset += size;
        }
        pending.erase(0, offset);
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Private*>(user);
        std::string_view line(data, size * count);
        self->watch->count(now(), line.size());
        if (line.starts_with("HTTP/")) {
            self->sawStatusLine = true;
            self->readingHeader = true;
            self->headers = HttpHeaders();
        } else if (self->sawStatusLine && (line == "\r\n" || line == "\n")) {
            self->readingHeader = false;
            long status = 0;
            curl_easy_getinfo(self->easy, CURLINFO_RESPONSE_CODE, &status);
            self->redirecting = RedirectPolicy::follows(static_cast<int>(status)) && self->headers.contains("Location");
        } else {
            self->headers.addLine(line);
        }
        return size * count;
    }

    static size_t onBody(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Private*>(user);
        size_t bytes = size * count;
        // Body bytes (or a raw answer without any header): whatever fails from here is not the header's.
        self->readingHeader = false;
        if (self->cancelled)
            return 0;
        if (self->paused) {
            self->curlPaused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        if (self->redirecting) {
            // The caller sees only the answer at the end of the chain.
            self->watch->count(now(), bytes);
            return bytes;
        }
        self->deliverResponse();
        if (self->sawStatusLine && self->statusCode >= 300)
            return bytes;
        self->watch->count(now(), bytes);
        self->pending.append(data, bytes);
        self->drainPending();
        return bytes;
    }

    // True when, connected and not paused, the last `stallTimeout` seconds brought fewer bytes than the least rate:
    // a silent or trickling server ends the stream, so its listener reconnects instead of waiting for ever. The
    // milliseconds until the answer may change go to `waitMs`.
    bool stalled(int& waitMs) {
        const double at = now();
        curl_off_t connected = 0;
        curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connected);
        if (paused || connected <= 0) {
            // The connect time-out covers the time before the connection; a pause is the caller's own.
            watch->restart(at);
            return false;
        }
        if (watch->stalled(at))
            return true;
        const double left = std::ceil(watch->secondsUntilNextCheck(at) * 1000.0);
        waitMs = static_cast<int>(std::clamp<double>(left + 1, 1, waitMs));
        return false;
    }

    void fail(const fnd::Error& error) {
        state = State::Failed;
        if (delegate.failure)
            delegate.failure(error);
    }

    void run() {
        std::string address = options.url.absoluteString();
        if (!CurlSupport::isAllowedScheme(options.url)) {
            fail(makeUrlError(kUrlErrorUnsupportedUrl, "unsupported URL", address));
            return;
        }
        if (!multi) {
            fail(CurlSupport::unavailableError(address));
            return;
        }
        HttpRequest hop = HttpRequest::get(options.url);
        hop.headers = options.headers;
        if (options.offset != 0)
            hop.headers.set("Range", "bytes=" + std::to_string(options.offset) + "-");
        for (int redirects = 0;; ++redirects) {
            std::optional<CURLcode> result = transfer(hop);
            if (cancelled || !result || *result != CURLE_OK || !redirecting) {
                conclude(result, address);
                break;
            }
            auto next = nextHop(hop, redirects, address);
            if (!next) {
                fail(next.error());
                break;
            }
            hop = std::move(next.value());
            endHop();
        }
        if (cancelled)
            state = State::Cancelled;
        endHop();
    }

    fnd::Expected<HttpRequest> nextHop(const HttpRequest& hop, int redirects, const std::string& address) {
        if (redirects >= HttpRequest::kMaxRedirects)
            return makeUrlError(kUrlErrorHttpTooManyRedirects, "too many HTTP redirects", address);
        // libcurl resolves the Location against the address (it knows once the answer is complete).
        char* resolved = nullptr;
        curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &resolved);
        std::string location = resolved ? std::string(resolved) : headers.value("Location").value_or("");
        auto target = fnd::Url::parse(location);
        if (!target)
            return makeUrlError(kUrlErrorUnsupportedUrl, "unsupported URL", location);
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        return RedirectPolicy::next(hop, static_cast<int>(status), *target);
    }

    // Runs one hop until it ends or is cancelled; the handle stays for the caller to read from. Nothing when cancelled.
    std::optional<CURLcode> transfer(const HttpRequest& hop) {
        easy = curl_easy_init();
        if (!easy)
            return CURLE_FAILED_INIT;
        curlPaused = false;
        pending.clear();
        statusCode = 0;
        sawStatusLine = false;
        readingHeader = true;
        errorBuffer[0] = '\0';
        headers = HttpHeaders();
        responseDelivered = false;
        redirecting = false;
        CurlSupport::applyCommonOptions(easy);
        curl_easy_setopt(easy, CURLOPT_URL, hop.url.absoluteString().c_str());
        // A radio server may answer without any HTTP header; its bytes go to the caller as they are.
        curl_easy_setopt(easy, CURLOPT_HTTP09_ALLOWED, 1L);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeout * 1000));
        for (const auto& [name, value] : hop.headers.fields())
            headerList = curl_slist_append(headerList, (value.empty() ? name + ";" : name + ": " + value).c_str());
        if (!hop.headers.contains("Accept"))
            headerList = curl_slist_append(headerList, "Accept:");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        if (tls)
            tls->install(easy);

        CURLM* handle = multi;
        curl_multi_add_handle(handle, easy);
        watch->restart(now());
        std::optional<CURLcode> result;
        while (!cancelled && !result) {
            if (paused && !curlPaused) {
                curl_easy_pause(easy, CURLPAUSE_RECV);
                curlPaused = true;
            } else if (!paused && (curlPaused || !pending.empty())) {
                drainPending();
                if (!paused && curlPaused) {
                    curlPaused = false;
                    curl_easy_pause(easy, CURLPAUSE_CONT);
                }
            }
            if (!cancelled)
                state = paused ? State::Paused : State::Reading;
            int running = 0;
            curl_multi_perform(handle, &running);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(handle, &queued))
                if (message->msg == CURLMSG_DONE)
                    result = message->data.result;
            int waitMs = 1000;
            if (!result && !cancelled && stalled(waitMs))
                result = CURLE_OPERATION_TIMEDOUT;
            if (!result && !cancelled)
                curl_multi_poll(handle, nullptr, 0, waitMs, nullptr);
        }
        // Bytes held back by a pause still belong to the stream.
        while (result && *result == CURLE_OK && !pending.empty() && !cancelled) {
            if (paused) {
                curl_multi_poll(handle, nullptr, 0, 1000, nullptr);
                continue;
            }
            drainPending();
        }
        return result;
    }

    // Tells the delegate how the last hop ended.
    void conclude(std::optional<CURLcode> result, const std::string& address) {
        if (cancelled || !result)
            return;
        long osErrno = 0;
        if (easy)
            curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osErrno);
        if (*result == CURLE_OK) {
            deliverResponse();
            state = State::Ended;
            if (delegate.end)
                delegate.end();
            return;
        }
        if (*result == CURLE_FAILED_INIT)
            return fail(CurlSupport::unavailableError(address));
        fnd::Error urlError = CurlSupport::errorFor(*result, osErrno, address, errorBuffer, readingHeader);
        if (!CurlSupport::isNetworkFailure(urlError))
            return fail(urlError);
        fnd::Value info = fnd::Value::dictionary();
        info.set(fnd::Error::kLocalizedDescriptionKey, urlError.localizedDescription());
        fnd::Value underlying = fnd::Value::dictionary();
        underlying.set("domain", urlError.domain());
        underlying.set("code", urlError.code());
        info.set(fnd::Error::kUnderlyingErrorKey, underlying);
        info.set(kErrorFailingUrlStringKey, address);
        fail(fnd::Error(kNetworkFailureDomain, kNetworkFailureCode, info));
    }

    void endHop() {
        if (easy) {
            curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
            easy = nullptr;
        }
        curl_slist_free_all(headerList);
        headerList = nullptr;
    }
};

HttpStreamReader::HttpStreamReader(Options options, Delegate delegate) : p_(std::make_shared<Private>()) {
    const bool available = CurlSupport::initialize().empty();
    p_->tls = TlsSettings::make(options.additionalTrustAnchorsPem, options.clientIdentity);
    p_->options = std::move(options);
    p_->watch.emplace(p_->options.stallTimeout, p_->options.minimumBytesPerSecond);
    p_->delegate = std::move(delegate);
    p_->multi = available ? curl_multi_init() : nullptr;
}

HttpStreamReader::~HttpStreamReader() {
    cancel();
    std::lock_guard lock(p_->mutex);
    // Destroyed from its own delegate: the thread cannot join itself, so it is let go with the state it holds.
    if (p_->thread.joinable())
        p_->thread.detach();
}

void HttpStreamReader::start() {
    std::lock_guard lock(p_->mutex);
    if (p_->started.exchange(true) || p_->cancelled)
        return;
    p_->state = State::Reading;
    p_->thread = std::thread([p = p_] { p->run(); });
}

void HttpStreamReader::pause() {
    p_->paused = true;
    curl_multi_wakeup(p_->multi);
}

void HttpStreamReader::resume() {
    p_->paused = false;
    curl_multi_wakeup(p_->multi);
}

void HttpStreamReader::cancel() {
    if (!p_->cancelled.exchange(true)) {
        if (p_->state != State::Ended && p_->state != State::Failed)
            p_->state = State::Cancelled;
    }
    std::lock_guard lock(p_->mutex);
    if (!p_->started)
        return;
    if (std::this_thread::get_id() == p_->thread.get_id())
        return;
    if (p_->thread.joinable()) {
        curl_multi_wakeup(p_->multi);
        p_->thread.join();
    }
}

HttpStreamReader::State HttpStreamReader::state() const {
    return p_->state;
}

} // namespace net
