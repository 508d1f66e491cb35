/*
 * Runs HTTP transfers on one engine thread with libcurl's multi interface. Callers queue commands;
 * the thread takes them, drives libcurl, collects finished handles and fires retry timers, so
 * transfers and timers need no lock. begin adapts a request and launch sends one hop of it.
 * completed then launches the next hop, asks the retrier, or goes to finish, which calls the
 * completion. Redirects are followed here, hop by hop, rather than inside libcurl. The destructor
 * joins the thread before it lets go of the state that the thread uses.
 */
#include "platform/net/TransferEngine.h"

#include "platform/net/CurlSupport.h"
#include "platform/net/RedirectPolicy.h"
#include "platform/net/TlsSettings.h"
#include "platform/net/UrlError.h"

#include <chrono>
#include <condition_variable>
#include <curl/curl.h>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace net {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Adds half a millisecond before the cut, so a product that lands just under a whole number is not
// a millisecond short: 2.5 s gives 2500.5 and then 2500.
long milliseconds(double seconds) {
    return static_cast<long>(seconds * 1000.0 + 0.5);
}

} // namespace

// The configuration, `tls` and `self` are set before the thread starts and stay unchanged. The
// other members belong to the mutex or to the engine thread, as marked.
struct TransferEngine::State {
    // One order from start to completion, across redirects and retries. libcurl holds raw pointers
    // to it for the callbacks and the error buffer, so it must not move while `easy` exists; the
    // map therefore keeps it behind a unique_ptr.
    struct Transfer {
        uint64_t id = 0;
        Order order;
        // The request as the adapter left it, without the session's default fields. This is what
        // the retrier is shown.
        HttpRequest sent;
        // What the current hop sends: `sent` with the session's default fields, then each redirect's changes.
        HttpRequest hop;
        int redirects = 0;
        // This hop's answer is a redirect to follow: its body goes nowhere.
        bool redirecting = false;
        // Where the redirect leads, absolute.
        std::optional<std::string> redirectTo;
        CURL* easy = nullptr;
        curl_slist* headerList = nullptr;
        HttpResponse response;
        int64_t received = 0;
        // The most body bytes one hop may bring; 0 or less means no limit.
        int64_t cap = 0;
        // A callback can do no more than make libcurl stop with a general write error. This flag
        // and the next one let completed name the real cause.
        bool capExceeded = false;
        bool sinkFailed = false;
        // Between the start of a hop (or a status line) and the blank line that ends its header.
        bool readingHeader = true;
        char errorBuffer[CURL_ERROR_SIZE] = {};
        // True while the retrier has the transfer; a decision that arrives at any other time is
        // ignored.
        bool awaitingDecision = false;
        // Counts the retries decided on so far and is handed to the retrier. Redirects do not add
        // to it.
        int retryCount = 0;
        State* engine = nullptr;

        // May be called repeatedly. The handle leaves the multi handle before it is cleaned up,
        // and the header list is freed last because libcurl uses it without copying it.
        void release() {
            if (easy) {
                curl_multi_remove_handle(engine->multi, easy);
                curl_easy_cleanup(easy);
                easy = nullptr;
            }
            curl_slist_free_all(headerList);
            headerList = nullptr;
        }
    };

    HttpSessionConfiguration configuration;
    std::shared_ptr<const TlsSettings> tls;
    // Made by the engine thread for its first transfer: a session made at start maps no libcurl until it fetches.
    CURLM* multi = nullptr;
    std::thread thread;

    std::mutex mutex;
    std::condition_variable idle;                // wakes the engine thread while it has no multi handle to poll
    CURLM* wakeable = nullptr;                   // under mutex: `multi` once it exists
    std::vector<std::function<void()>> commands; // under mutex
    bool stopping = false;                       // under mutex
    uint64_t nextId = 1;                         // under mutex

    // Engine thread only.
    std::map<uint64_t, std::unique_ptr<Transfer>> transfers;
    std::multimap<SteadyClock::time_point, uint64_t> timers;

    // Commands run on the engine thread in the order posted. The lock is dropped before wake,
    // which takes the same mutex again.
    void post(std::function<void()> command) {
        {
            std::lock_guard lock(mutex);
            commands.push_back(std::move(command));
        }
        wake();
    }

    // The thread sleeps in one of two places, so the wake-up must go to the right one.
    // curl_multi_wakeup may be called from any thread, and one sent before the poll begins makes
    // that poll return at once.
    void wake() {
        CURLM* handle;
        {
            std::lock_guard lock(mutex);
            handle = wakeable;
        }
        if (handle)
            curl_multi_wakeup(handle);
        else
            idle.notify_one();
    }

    // Engine thread only. False when libcurl cannot be opened.
    bool ensureMulti() {
        if (multi)
            return true;
        if (!CurlSupport::initialize().empty())
            return false;
        multi = curl_multi_init();
        if (!multi)
            return false;
        // From here on wake goes to the poll instead of the condition, so the pointer is published
        // under the mutex that wake reads it with.
        std::lock_guard lock(mutex);
        wakeable = multi;
        return true;
    }

    void run() {
        for (;;) {
            std::vector<std::function<void()>> pending;
            bool stop;
            {
                std::lock_guard lock(mutex);
                // Taken out under the lock and run without it, because a command may end in a
                // completion that starts another transfer and so posts again.
                pending.swap(commands);
                stop = stopping;
            }
            // The commands run even when `stop` is set, so a transfer started just before it gets
            // into the map and is told of its cancellation below.
            for (auto& command : pending)
                command();
            if (stop)
                break;
            if (!multi) {
                waitIdle();
                fireTimers();
                continue;
            }
            int running = 0;
            curl_multi_perform(multi, &running);
            collectFinished();
            fireTimers();
            long waitMs = 1000;
            // Asked after the steps above, since they may have added handles. A new handle makes
            // libcurl ask for a timeout of zero, so its first I/O does not wait for a poll to run
            // out.
            curl_multi_timeout(multi, &waitMs);
            if (waitMs < 0 || waitMs > 1000)
                waitMs = 1000;
            if (!timers.empty()) {
                // With 1000 ms from libcurl and a retry due in 240 ms the poll lasts 240 ms. A
                // retry already overdue gives a negative number, which is raised to 0.
                auto untilTimer =
                    std::chrono::duration_cast<std::chrono::milliseconds>(timers.begin()->first - SteadyClock::now())
                        .count();
                waitMs = std::max<long>(0, std::min<long>(waitMs, static_cast<long>(untilTimer)));
            }
            {
                // A command posted before `multi` was published woke the condition, not the poll.
                std::lock_guard lock(mutex);
                if (!commands.empty())
                    waitMs = 0;
            }
            curl_multi_poll(multi, nullptr, 0, static_cast<int>(waitMs), nullptr);
        }
        // Whatever is left is told it was cancelled, exactly as an explicit cancel would.
        std::vector<uint64_t> ids;
        // The ids are gathered first because cancelNow erases from the map that this loop walks.
        for (auto& [id, transfer] : transfers)
            ids.push_back(id);
        for (uint64_t id : ids)
            cancelNow(id);
    }

    void waitIdle() {
        std::unique_lock lock(mutex);
        // Tested under the lock before sleeping, so a command posted after run took its batch is
        // not slept through.
        auto ready = [this] { return !commands.empty() || stopping; };
        if (timers.empty())
            idle.wait(lock, ready);
        else
            idle.wait_until(lock, timers.begin()->first, ready);
    }

    void fireTimers() {
        auto now = SteadyClock::now();
        while (!timers.empty() && timers.begin()->first <= now) {
            uint64_t id = timers.begin()->second;
            // Erased before begin, which can end the transfer and make finish remove timers
            // itself. The loop asks for the first timer afresh each round for the same reason.
            timers.erase(timers.begin());
            auto it = transfers.find(id);
            if (it != transfers.end())
                begin(*it->second);
        }
    }

    // The one place that calls a completion. The transfer leaves the map first, so a second finish
    // for the same id finds nothing and the completion runs at most once.
    void finish(uint64_t id, HttpResponse response) {
        auto it = transfers.find(id);
        if (it == transfers.end())
            return;
        // The local pointer keeps the transfer alive until the completion returns. After that a
        // caller's Transfer reference is dangling and must not be touched.
        std::unique_ptr<Transfer> transfer = std::move(it->second);
        transfers.erase(it);
        transfer->release();
        // Drops a retry that is still waiting for its time.
        for (auto timer = timers.begin(); timer != timers.end();)
            timer = timer->second == id ? timers.erase(timer) : std::next(timer);
        // Runs on the engine thread, so a slow completion holds up the other transfers.
        if (transfer->order.completion)
            transfer->order.completion(std::move(response));
    }

    void cancelNow(uint64_t id) {
        auto it = transfers.find(id);
        if (it == transfers.end())
            return;
        HttpResponse response;
        response.url = it->second->sent.url;
        response.error = makeUrlError(kUrlErrorCancelled, "cancelled", it->second->order.request.url.absoluteString());
        finish(id, std::move(response));
    }

    // Adapts the original request and hands it to libcurl; a refused scheme or a failing adapter ends the transfer
    // here, before any I/O.
    void begin(Transfer& transfer) {
        transfer.release();
        transfer.awaitingDecision = false;
        // Each attempt starts from the order's own request, so a retry runs the adapter again and
        // follows redirects from the first address with a fresh count.
        HttpRequest request = transfer.order.request;
        // Goes straight to finish: a request that was never sent is not shown to the retrier.
        // `transfer` no longer exists afterwards, so each use returns at once.
        auto failUnsent = [&](fnd::Error error) {
            HttpResponse response;
            response.url = transfer.order.request.url;
            response.error = std::move(error);
            finish(transfer.id, std::move(response));
        };
        auto unsupported = [&] {
            return makeUrlError(kUrlErrorUnsupportedUrl, "unsupported URL",
                                transfer.order.request.url.absoluteString());
        };
        if (!CurlSupport::isAllowedScheme(request.url))
            return failUnsent(unsupported());
        if (transfer.order.useHooks && configuration.adapter) {
            auto adapted = configuration.adapter(std::move(request));
            if (!adapted)
                return failUnsent(adapted.error());
            request = std::move(adapted.value());
            // An adapter may rewrite the address; the rule holds for what is actually sent.
            if (!CurlSupport::isAllowedScheme(request.url))
                return failUnsent(unsupported());
        }
        transfer.sent = std::move(request);
        transfer.hop = transfer.sent;
        // The request's fields replace defaults of the same name. Removal is finished before
        // anything is added: in a single loop, the second of two equally named fields in the
        // request would remove the first.
        HttpHeaders headers = configuration.defaultHeaders;
        for (const auto& [name, value] : transfer.sent.headers.fields())
            headers.remove(name);
        for (const auto& [name, value] : transfer.sent.headers.fields())
            headers.add(name, value);
        transfer.hop.headers = std::move(headers);
        transfer.redirects = 0;
        launch(transfer);
    }

    // Hands the current hop to libcurl.
    void launch(Transfer& transfer) {
        // On a redirect the previous hop's handle is still here and goes now. Its connection stays
        // with the multi handle, where the next hop can pick it up.
        transfer.release();
        transfer.response = HttpResponse{};
        transfer.received = 0;
        transfer.capExceeded = false;
        transfer.sinkFailed = false;
        transfer.redirecting = false;
        transfer.redirectTo.reset();
        const HttpRequest& sent = transfer.hop;
        // The request's own limit goes before the session's.
        transfer.cap = sent.maxResponseBytes > 0 ? sent.maxResponseBytes : configuration.maxResponseBytes;

        CURL* curl = ensureMulti() ? curl_easy_init() : nullptr;
        if (!curl) {
            HttpResponse response;
            response.url = transfer.order.request.url;
            response.error = CurlSupport::unavailableError(transfer.order.request.url.absoluteString());
            return finish(transfer.id, std::move(response));
        }
        transfer.easy = curl;
        CurlSupport::applyCommonOptions(curl);
        // libcurl copies strings given as options, so the temporary may end here. The body, the
        // header list and the error buffer are not copied.
        curl_easy_setopt(curl, CURLOPT_URL, sent.url.absoluteString().c_str());
        curl_easy_setopt(curl, CURLOPT_PRIVATE, &transfer);
        double connectTimeout = sent.connectTimeout > 0 ? sent.connectTimeout : configuration.connectTimeout;
        double timeout = sent.timeout > 0 ? sent.timeout : configuration.timeout;
        if (connectTimeout > 0)
            curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(connectTimeout));
        if (timeout > 0) {
            curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, milliseconds(timeout));
        } else {
            // Without a limit on the whole exchange, a server that stops sending would hold it for ever.
            curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
            // Less than one byte a second for this many seconds ends the transfer.
            curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(HttpRequest::kDefaultTimeout));
        }
        // Catches a length that the server announces. Where none is announced, the count in onBody
        // applies the limit.
        if (transfer.cap > 0)
            curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer.cap));

        if (sent.method == "GET") {
            curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        } else if (sent.method == "HEAD") {
            curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        } else {
            // POSTFIELDS by itself makes libcurl send a POST; for any other method the custom name
            // replaces that word on the request line. Without a body, a DELETE sets the name
            // alone.
            if (sent.method != "POST")
                curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, sent.method.c_str());
            if (sent.method == "POST" || !sent.body.empty()) {
                // Given explicitly so that libcurl does not measure the body up to its first zero
                // byte.
                curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(sent.body.size()));
                // Points into transfer.hop, which stays as it is while this hop runs.
                curl_easy_setopt(curl, CURLOPT_POSTFIELDS, sent.body.data());
            }
        }

        const HttpHeaders& headers = sent.headers;
        curl_slist* list = nullptr;
        for (const auto& [name, value] : headers.fields()) {
            // "Name;" is libcurl's way of sending a field whose value is empty.
            std::string line = value.empty() ? name + ";" : name + ": " + value;
            list = curl_slist_append(list, line.c_str());
        }
        // libcurl's own defaults that the caller did not ask for.
        if (!headers.contains("Accept"))
            list = curl_slist_append(list, "Accept:");
        // A name with a colon and nothing behind it makes libcurl leave out the field it would add
        // itself.
        if (!headers.contains("Expect"))
            list = curl_slist_append(list, "Expect:");
        // libcurl would otherwise label the body as application/x-www-form-urlencoded.
        if (!sent.body.empty() && !headers.contains("Content-Type"))
            list = curl_slist_append(list, "Content-Type:");
        transfer.headerList = list;
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);

        transfer.readingHeader = true;
        transfer.errorBuffer[0] = '\0';
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, transfer.errorBuffer);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &onHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &onBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
        if (transfer.order.progress) {
            curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &onProgress);
            curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
        }
        // Repeated for each hop, as each has a new easy handle.
        if (tls)
            tls->install(curl);
        // Nothing is sent yet: the I/O begins with the next curl_multi_perform in run.
        curl_multi_add_handle(multi, curl);
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* user) {
        auto* transfer = static_cast<Transfer*>(user);
        std::string_view line(data, size * count);
        if (line.starts_with("HTTP/")) {
            // An interim answer (100 Continue) comes before the real one; the answer holds the last one's fields.
            transfer->response.headers = HttpHeaders();
            transfer->readingHeader = true;
        } else if (line == "\r\n" || line == "\n") {
            transfer->readingHeader = false;
            // The status is known at the blank line, before any body byte, so onBody can already
            // tell whether this body is to be hidden.
            long status = 0;
            curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
            transfer->redirecting =
                RedirectPolicy::follows(static_cast<int>(status)) && transfer->response.headers.contains("Location");
        } else {
            transfer->response.headers.addLine(line);
        }
        return size * count;
    }

    static size_t onBody(char* data, size_t size, size_t count, void* user) {
        auto* transfer = static_cast<Transfer*>(user);
        size_t bytes = size * count;
        // Body bytes (or a raw answer without any header): whatever fails from here is not the header's.
        transfer->readingHeader = false;
        // With a cap of 1000 and 900 bytes received, a piece of 100 passes and a piece of 101 is
        // refused whole. Returning fewer bytes than were offered makes libcurl end the transfer.
        if (transfer->cap > 0 && transfer->received + static_cast<int64_t>(bytes) > transfer->cap) {
            transfer->capExceeded = true;
            return 0;
        }
        // The sink is shown the response while it is still arriving, so the status has to be in
        // place before the first piece. For an answer without a body, completed fills it in.
        if (transfer->received == 0) {
            long status = 0;
            curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
            transfer->response.statusCode = static_cast<int>(status);
        }
        transfer->received += static_cast<int64_t>(bytes);
        if (transfer->redirecting) {
            // Read to its end, so the connection serves the next hop, but shown to no one.
        } else if (transfer->order.sink) {
            if (!transfer->order.sink(transfer->response, data, bytes)) {
                transfer->sinkFailed = true;
                return 0;
            }
        } else {
            transfer->response.body.append(data, bytes);
        }
        return bytes;
    }

    static int onProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
        auto* transfer = static_cast<Transfer*>(user);
        if (now > 0 && !transfer->redirecting) {
            curl_off_t expected = -1;
            curl_easy_getinfo(transfer->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
            // libcurl reports a total of 0 when it does not know the length; the order's callback
            // gets -1 for that.
            transfer->order.progress(now, total > 0 ? expected : -1);
        }
        return 0;
    }

    void collectFinished() {
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            Transfer* transfer = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
            // completed may free the easy handle, and the message is not valid after that, so the
            // result is passed by value and the message is not used again.
            completed(*transfer, message->data.result);
        }
    }

    // What is needed from the easy handle is read before launch or the clean-up below destroys it.
    // The callbacks' flags are tested before the plain result, because libcurl reports their
    // refusals as an ordinary write error.
    void completed(Transfer& transfer, CURLcode result) {
        HttpResponse& response = transfer.response;
        long status = 0;
        curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
        response.statusCode = static_cast<int>(status);
        char* effective = nullptr;
        curl_easy_getinfo(transfer.easy, CURLINFO_EFFECTIVE_URL, &effective);
        auto finalUrl = effective ? fnd::Url::parse(effective) : std::nullopt;
        response.url = finalUrl ? *finalUrl : transfer.hop.url;
        std::string address = transfer.order.request.url.absoluteString();
        // A redirect whose own body broke off or went over the cap is not followed; it falls
        // through to the errors below.
        if (result == CURLE_OK && transfer.redirecting) {
            // libcurl resolves the Location against the address (it knows once the answer is complete).
            char* location = nullptr;
            curl_easy_getinfo(transfer.easy, CURLINFO_REDIRECT_URL, &location);
            // If libcurl offers no address, the raw field is passed on, and nextHop turns it into
            // an error when it does not parse.
            transfer.redirectTo = location ? std::string(location) : response.headers.value("Location").value_or("");
        }
        if (transfer.redirectTo) {
            auto next = nextHop(transfer, response.statusCode);
            if (next) {
                ++transfer.redirects;
                transfer.hop = std::move(next.value());
                launch(transfer);
                return;
            }
            response.error = next.error();
        } else if (transfer.capExceeded || result == CURLE_FILESIZE_EXCEEDED) {
            response.error = makeUrlError(
                kUrlErrorDataLengthExceedsMaximum,
                "The resource is larger than the " + std::to_string(transfer.cap) + " bytes allowed.", address);
        } else if (transfer.sinkFailed) {
            response.error = makeUrlError(kUrlErrorCannotWriteToFile, "The download could not be written.", address);
        } else if (result != CURLE_OK) {
            long osErrno = 0;
            curl_easy_getinfo(transfer.easy, CURLINFO_OS_ERRNO, &osErrno);
            response.error =
                CurlSupport::errorFor(result, osErrno, address, transfer.errorBuffer, transfer.readingHeader);
        }
        // Freed before the retrier is asked, so a transfer that waits for a decision or a delay
        // holds no libcurl handle.
        if (transfer.easy) {
            curl_multi_remove_handle(multi, transfer.easy);
            curl_easy_cleanup(transfer.easy);
            transfer.easy = nullptr;
        }
        // A status of 400 or more is put to the retrier but is not made an error: without a
        // retrier, a 404 reaches the completion with its body and no error set.
        bool failed = response.error.has_value() || response.statusCode >= 400;
        if (failed && transfer.order.useHooks && configuration.retrier) {
            askRetrier(transfer);
            return;
        }
        finish(transfer.id, std::move(response));
    }

    fnd::Expected<HttpRequest> nextHop(const Transfer& transfer, int statusCode) {
        // Compared before the count goes up, so exactly kMaxRedirects redirects are followed and
        // the next one is refused.
        if (transfer.redirects >= HttpRequest::kMaxRedirects)
            return makeUrlError(kUrlErrorHttpTooManyRedirects, "too many HTTP redirects",
                                transfer.order.request.url.absoluteString());
        auto target = fnd::Url::parse(*transfer.redirectTo);
        if (!target)
            return makeUrlError(kUrlErrorUnsupportedUrl, "unsupported URL", *transfer.redirectTo);
        return RedirectPolicy::next(transfer.hop, statusCode, *target);
    }

    void askRetrier(Transfer& transfer) {
        transfer.awaitingDecision = true;
        uint64_t id = transfer.id;
        // Copies of `decide` share this flag, so the first decision counts and later ones do
        // nothing.
        auto decided = std::make_shared<std::once_flag>();
        // The state outlives every decision: the engine joins its thread before the state goes.
        std::weak_ptr<State> weakSelf = self;
        RetryCompletion decide = [weakSelf, id, decided](RetryDecision decision) {
            std::call_once(*decided, [&] {
                if (auto state = weakSelf.lock())
                    state->post([raw = state.get(), id, decision] { raw->applyDecision(id, decision); });
            });
        };
        // The retrier may answer during this call or later from another thread. Either way the
        // decision is posted, so the transfer does not change while its references are in use
        // here.
        configuration.retrier(transfer.sent, transfer.response, transfer.retryCount, std::move(decide));
    }

    void applyDecision(uint64_t id, RetryDecision decision) {
        auto it = transfers.find(id);
        // The transfer may have been cancelled while the retrier was deciding.
        if (it == transfers.end() || !it->second->awaitingDecision)
            return;
        Transfer& transfer = *it->second;
        transfer.awaitingDecision = false;
        switch (decision.kind) {
        case RetryDecision::Kind::DoNotRetry:
            // The completion gets the failed answer that was kept while the decision was pending.
            finish(id, std::move(transfer.response));
            break;
        case RetryDecision::Kind::Retry:
            ++transfer.retryCount;
            begin(transfer);
            break;
        case RetryDecision::Kind::RetryAfterDelay:
            ++transfer.retryCount;
            // A negative delay counts as 0. The transfer stays in the map while it waits, so a
            // cancel still finds it and also removes this timer.
            timers.emplace(SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                                    std::chrono::duration<double>(std::max(0.0, decision.delay))),
                           id);
            break;
        }
    }

    // Weak, so that the state does not keep itself alive.
    std::weak_ptr<State> self;

    // Runs after the thread has been joined. By then run has released the remaining easy handles,
    // which libcurl wants removed before the multi handle is cleaned up.
    ~State() {
        if (multi)
            curl_multi_cleanup(multi);
    }
};

TransferEngine::TransferEngine(HttpSessionConfiguration configuration) : state_(std::make_shared<State>()) {
    // Reads the configuration before the next line moves it away. The thread is started last, once
    // the fields it reads are set.
    state_->tls = TlsSettings::make(configuration.additionalTrustAnchorsPem, configuration.clientIdentity);
    state_->configuration = std::move(configuration);
    state_->self = state_;
    state_->thread = std::thread([state = state_.get()] { state->run(); });
}

// Must not run on the engine thread, for instance inside a completion, because a thread cannot
// join itself. Transfers still in the map get their cancellation before join returns.
TransferEngine::~TransferEngine() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake();
    state_->thread.join();
}

uint64_t TransferEngine::start(Order order) {
    // libcurl's global set-up initialises OpenSSL, which must not race the program's exit handlers: done here, on
    // the asking thread, a quit right after the first request never meets the engine thread half-way through it.
    // libcurl is still mapped only once something is asked.
    CurlSupport::initialize();
    uint64_t id;
    {
        std::lock_guard lock(state_->mutex);
        // Handed out before the transfer begins. A cancel posted after start returns is queued
        // behind the start command, so it finds the transfer in the map.
        id = state_->nextId++;
    }
    auto transfer = std::make_unique<State::Transfer>();
    transfer->id = id;
    transfer->order = std::move(order);
    transfer->engine = state_.get();
    // std::function needs a callable that can be copied, so the transfer travels in a shared_ptr.
    // The engine thread then moves its contents into the map's own object, before libcurl is given
    // any pointer to it.
    state_->post([state = state_.get(), transfer = std::shared_ptr<State::Transfer>(std::move(transfer))]() mutable {
        uint64_t id = transfer->id;
        auto [it, inserted] = state->transfers.emplace(id, std::make_unique<State::Transfer>(std::move(*transfer)));
        state->begin(*it->second);
    });
    return id;
}

// Returns without waiting: the completion is called later on the engine thread. An id that has
// already finished is ignored there.
void TransferEngine::cancel(uint64_t id) {
    state_->post([state = state_.get(), id] { state->cancelNow(id); });
}

void TransferEngine::cancelAll() {
    state_->post([state = state_.get()] {
        // Covers what is in the map when the command runs. A transfer started by one of these
        // completions is posted for later and is not cancelled with them.
        std::vector<uint64_t> ids;
        for (auto& [id, transfer] : state->transfers)
            ids.push_back(id);
        for (uint64_t id : ids)
            state->cancelNow(id);
    });
}

// Needs no lock, since the configuration does not change after the constructor.
const HttpSessionConfiguration& TransferEngine::configuration() const {
    return state_->configuration;
}

} // namespace net
