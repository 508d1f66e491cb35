/*
 * Plays the push server over loopback TLS for tests, with one route for token registration and one
 * for long polls. Request handlers and the test's own calls meet in one shared state under a
 * mutex, and a condition variable wakes held polls when the test queues something or stops the
 * server. Each request is recorded before it is answered, so a test that has seen an answer can
 * also see its request. Notifications stay queued and are sent again until a poll acknowledges
 * them.
 */
#include "frameworks/pushkit/testsupport/LTPushServerFake.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/testsupport/LoopbackServer.h"
#include "platform/net/testsupport/TestCertificateAuthority.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

namespace {

constexpr const char* kBearerPrefix = "Bearer ";

std::optional<std::string> ackOf(const std::string& query) {
    // The query is put behind a placeholder address so that the URL parser splits it; nothing
    // connects there. An "ack" without a value is passed over.
    auto url = fnd::Url::parse("https://fake/?" + query);
    if (!url) {
        return std::nullopt;
    }
    for (const auto& item : url->queryItems()) {
        if (item.name == "ack" && item.value) {
            return item.value;
        }
    }
    return std::nullopt;
}

// Writes the whole queue with no cap, leaving the limit per answer to the client. The caller holds
// the state's mutex when it passes the live queue.
std::string answerOf(const std::vector<LTPushNotificationPayload>& queue) {
    fnd::Array list;
    for (const auto& payload : queue) {
        fnd::Value entry = fnd::Value::dictionary();
        entry.set("id", payload.id);
        entry.set("title", payload.title);
        entry.set("body", payload.body);
        if (payload.url) {
            entry.set("url", *payload.url);
        }
        list.push_back(std::move(entry));
    }
    fnd::Value answer = fnd::Value::dictionary();
    answer.set("notifications", fnd::Value(std::move(list)));
    return fnd::Json::stringify(answer).value();
}

const net::HttpHeaders kJson{{"Content-Type", "application/json"}};

} // namespace

// The mutex guards everything declared below it; the options, authority and server are set up
// before the routes are added.
struct LTPushServerFake::State {
    Options options;
    std::unique_ptr<net::test::TestCertificateAuthority> authority;
    std::unique_ptr<net::test::LoopbackServer> server;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool stopping = false;
    // The answer to every token request until a test replaces it; its status also decides whether
    // the registration takes effect.
    int tokenStatus = 200;
    std::string tokenBody = R"({"status":1})";
    std::set<std::string> registered;
    // Delivered until acknowledged, as a server keeps them.
    std::vector<LTPushNotificationPayload> queue;
    struct RawAnswer {
        int status = 200;
        std::string body;
        net::HttpHeaders headers;
    };
    // Each entry answers exactly one poll, whatever token or acknowledgement that poll carries.
    std::deque<RawAnswer> rawAnswers;
    std::vector<Request> requests;

    // Takes the mutex itself, so a caller must not hold it: the mutex is not recursive.
    void record(Request request) {
        std::lock_guard lock(mutex);
        requests.push_back(std::move(request));
        changed.notify_all();
    }

    void token(const net::test::LoopbackServer::Request& incoming, net::test::LoopbackServer::Exchange& exchange) {
        Request request;
        request.method = incoming.method;
        request.path = incoming.path;
        request.authorization = incoming.headers.value("Authorization").value_or("");
        auto json = fnd::Json::parse(incoming.body);
        request.json = json ? *json : fnd::Value();
        const std::string action = request.json["action"].stringValue();
        const std::string token = request.json["token"].stringValue();
        request.kind = action == "register"     ? Request::Kind::Register
                       : action == "unregister" ? Request::Kind::Unregister
                                                : Request::Kind::Other;
        int status = 0;
        std::string body;
        {
            // The lock ends with this block because record() takes it again.
            std::lock_guard lock(mutex);
            status = tokenStatus;
            body = tokenBody;
            // Only a 2xx answer changes the registered set. With the answer set to 500, a
            // "register" request is recorded but its token stays unknown to polls.
            if (status >= 200 && status <= 299 && !token.empty()) {
                if (request.kind == Request::Kind::Register) {
                    registered.insert(token);
                } else if (request.kind == Request::Kind::Unregister) {
                    registered.erase(token);
                }
            }
        }
        record(std::move(request));
        exchange.respond(status, kJson, body);
    }

    // The order of the steps decides the outcome: record, raw answer, token check,
    // acknowledgement, hold, then the list. A poll that gets a raw answer or a 401 here leaves the
    // queue as it was, even if it carried an acknowledgement.
    void poll(const net::test::LoopbackServer::Request& incoming, net::test::LoopbackServer::Exchange& exchange) {
        Request request;
        request.kind = Request::Kind::Poll;
        request.method = incoming.method;
        request.path = incoming.path;
        request.authorization = incoming.headers.value("Authorization").value_or("");
        request.ack = ackOf(incoming.query);
        // Copied because record() takes the request away by move.
        const std::string authorization = request.authorization;
        const std::optional<std::string> ack = request.ack;
        record(std::move(request));

        std::unique_lock lock(mutex);
        if (!rawAnswers.empty()) {
            RawAnswer answer = std::move(rawAnswers.front());
            rawAnswers.pop_front();
            // Released before answering so that network output does not keep other requests or the
            // test waiting for the mutex.
            lock.unlock();
            exchange.respond(answer.status, answer.headers, answer.body);
            return;
        }
        // The comparison is exact text: "Bearer 5a5a" looks up "5a5a", so the token must be
        // registered in the same hex spelling the client sends.
        const bool known = authorization.starts_with(kBearerPrefix) &&
                           registered.contains(authorization.substr(std::string_view(kBearerPrefix).size()));
        if (!known) {
            lock.unlock();
            exchange.respond(401, kJson, R"({"error":"unknown token"})");
            return;
        }
        if (ack) {
            // Removes everything up to and including the acknowledged id: with 1 to 7 queued, "5"
            // leaves 6 and 7. An id that is not queued, such as one acknowledged before, removes
            // nothing.
            auto acked = std::find_if(queue.begin(), queue.end(), [&](const auto& p) { return p.id == *ack; });
            if (acked != queue.end()) {
                queue.erase(queue.begin(), acked + 1);
            }
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(options.pollHoldSeconds);
        // The hold runs on real time, so a test's manual clock does not shorten it. The wait frees
        // the mutex, which lets the test queue something meanwhile.
        changed.wait_until(lock, deadline, [&] { return stopping || !queue.empty() || !rawAnswers.empty(); });
        // A raw answer may have been queued during the hold and again goes before the
        // notifications.
        if (!rawAnswers.empty()) {
            RawAnswer answer = std::move(rawAnswers.front());
            rawAnswers.pop_front();
            lock.unlock();
            exchange.respond(answer.status, answer.headers, answer.body);
            return;
        }
        // After a timeout or a stop the queue can be empty, and the answer is then a valid empty
        // list. What is sent stays queued for the acknowledgement.
        const std::string body = answerOf(queue);
        lock.unlock();
        exchange.respond(200, kJson, body);
    }
};

LTPushServerFake::LTPushServerFake() : LTPushServerFake(Options{}) {}

LTPushServerFake::LTPushServerFake(Options options) : state_(std::make_shared<State>()) {
    state_->options = options;
    // Each fake's authority has a name of its own: a client trusting two of them finds the issuer by name.
    static std::atomic<int> made{0};
    state_->authority =
        std::make_unique<net::test::TestCertificateAuthority>("Orvo Push Test Authority " + std::to_string(++made));
    // The self-signed certificate does not come from the authority that trustAnchorsPem() returns,
    // so a client trusting only that anchor has to reject it.
    auto issued = options.untrustedCertificate ? net::test::TestCertificateAuthority::selfSigned("localhost")
                                               : state_->authority->issueServer({"localhost"}, {"127.0.0.1"});
    state_->server = std::make_unique<net::test::LoopbackServer>(
        net::test::LoopbackServer::Tls{issued.certificatePem, issued.keyPem, {}});
    // A plain pointer, since the state owns the server that keeps these routes; a shared pointer
    // in them would form a cycle and keep the state alive.
    State* state = state_.get();
    state_->server->route(kRegisterPath,
                          [state](const auto& request, auto& exchange) { state->token(request, exchange); });
    state_->server->route(kPollPath, [state](const auto& request, auto& exchange) { state->poll(request, exchange); });
}

LTPushServerFake::~LTPushServerFake() {
    stop();
}

fnd::Url LTPushServerFake::registerURL() const {
    return *fnd::Url::parse(state_->server->url(kRegisterPath));
}

fnd::Url LTPushServerFake::pollURL() const {
    return *fnd::Url::parse(state_->server->url(kPollPath));
}

std::vector<std::string> LTPushServerFake::trustAnchorsPem() const {
    return {state_->authority->certificatePem()};
}

LTPushConfiguration LTPushServerFake::configuration() const {
    LTPushConfiguration configuration;
    configuration.tokenReceptorURL = registerURL();
    configuration.pollURL = pollURL();
    configuration.trustAnchorsPem = trustAnchorsPem();
    return configuration;
}

bool LTPushServerFake::writeTrustAnchor(const std::string& path) const {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << state_->authority->certificatePem();
    // A failed open or write leaves the stream in a failed state, so this one check covers both.
    return static_cast<bool>(file.flush());
}

void LTPushServerFake::setTokenAnswer(int httpStatus, std::string body) {
    std::lock_guard lock(state_->mutex);
    state_->tokenStatus = httpStatus;
    state_->tokenBody = std::move(body);
}

void LTPushServerFake::addRegisteredToken(const std::string& hexToken) {
    std::lock_guard lock(state_->mutex);
    state_->registered.insert(hexToken);
}

void LTPushServerFake::queueNotification(const LTPushNotificationPayload& payload) {
    std::lock_guard lock(state_->mutex);
    state_->queue.push_back(payload);
    state_->changed.notify_all();
}

// The given headers are set on top of the JSON content type, for instance a Location for a
// redirect.
void LTPushServerFake::queueRawPollAnswer(int httpStatus, std::string body,
                                          std::vector<std::pair<std::string, std::string>> headers) {
    net::HttpHeaders fields = kJson;
    for (const auto& [name, value] : headers) {
        fields.set(name, value);
    }
    std::lock_guard lock(state_->mutex);
    state_->rawAnswers.push_back({httpStatus, std::move(body), std::move(fields)});
    state_->changed.notify_all();
}

std::vector<LTPushServerFake::Request> LTPushServerFake::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

std::vector<LTPushServerFake::Request> LTPushServerFake::requests(Request::Kind kind) const {
    std::vector<Request> matching;
    // Iterates over a copy made under the lock, so its elements can be moved out without touching
    // the log.
    for (auto& request : requests()) {
        if (request.kind == kind) {
            matching.push_back(std::move(request));
        }
    }
    return matching;
}

std::vector<std::string> LTPushServerFake::registeredTokens() const {
    std::lock_guard lock(state_->mutex);
    return {state_->registered.begin(), state_->registered.end()};
}

// Does not run the main loop, unlike pumpMainUntil(). The condition is evaluated without the mutex
// held, so it may call requests() and the other locking methods.
bool LTPushServerFake::waitFor(const std::function<bool()>& condition, double limitSeconds) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::unique_lock lock(state_->mutex);
        // The 20 ms limit makes the condition be checked again even when it depends on something
        // that never signals this variable.
        state_->changed.wait_for(lock, std::chrono::milliseconds(20));
    }
    return true;
}

// Held polls are woken before the server is stopped, so it need not wait out their hold time. The
// mutex is released first because those handlers need it to finish. The flag stays set, so a later
// poll would not be held either.
void LTPushServerFake::stop() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        state_->changed.notify_all();
    }
    state_->server->stop();
}

// Runs the main loop on the calling thread, checking the condition between turns. The limit is
// real time and holds even while a manual clock stands still.
bool LTPushServerFake::pumpMainUntil(const std::function<bool()>& condition, double limitSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        fnd::RunLoop::main().runOnce();
        // Gives the server's threads time to work instead of spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
