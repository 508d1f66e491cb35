/*
 * Answers requests on a loopback server through responders kept by path, and turns the server's
 * raw request log into parsed records when asked. Each route handler looks up its responder and
 * whether its path is held under the state's mutex, then waits and answers with the mutex free.
 * Parsing happens at reading time, so a key set after a request arrived still applies when the log
 * is read. Held paths share one atomic flag, which releaseHeld() sets and stop() sets through it.
 */
#include "frameworks/communicator/testsupport/RequestRecorder.h"

#include "platform/foundation/Json.h"
#include "platform/net/testsupport/LoopbackServer.h"
#include "platform/net/testsupport/TestCertificateAuthority.h"
#include "platform/security/Aes.h"

#include <atomic>
#include <map>
#include <mutex>
#include <set>

namespace comm::test {

// Shared ownership lets a handler on a server thread keep the state alive while it works. The
// mutex guards the responders, the held paths, the release pointer and the key; the server pointer
// and the anchor are set only in the constructor and read without it.
struct RequestRecorder::State {
    std::unique_ptr<net::test::LoopbackServer> server;
    std::string anchorPem;
    mutable std::mutex mutex;
    std::map<std::string, Responder, std::less<>> responders;
    std::set<std::string, std::less<>> held;
    // Handlers copy this pointer, so a later hold can install a fresh flag without resetting the
    // one that earlier waiters were released by.
    std::shared_ptr<std::atomic<bool>> release = std::make_shared<std::atomic<bool>>(false);
    std::optional<sec::SecretValue> key;

    // Takes the mutex to copy the key, so callers must not hold it. Decryption and parsing then
    // run on the copy without blocking other threads.
    Recorded record(const net::test::LoopbackServer::Request& request) const {
        Recorded recorded{request.method, request.path, request.query, request.headers, request.body, {}, {}};
        auto parsed = fnd::Json::parse(request.body);
        std::optional<sec::SecretValue> decryptionKey;
        {
            std::lock_guard lock(mutex);
            decryptionKey = key;
        }
        // Plain JSON is tried first, so unencrypted requests still read correctly while a key is
        // set. If deciphering or the second parse fails, the json field keeps its initial value
        // and the raw body is still recorded.
        if (!parsed && decryptionKey && !request.body.empty()) {
            auto plain = sec::Aes::decrypt128Ecb(fnd::Data(request.body.begin(), request.body.end()), *decryptionKey);
            if (plain)
                parsed = fnd::Json::parse(*plain);
        }
        if (parsed)
            recorded.json = std::move(parsed).value();
        auto contentType = request.headers.value("Content-Type").value_or("");
        // Matching only the start accepts a header with parameters, such as a charset after the
        // media type.
        if (contentType.starts_with("application/x-www-form-urlencoded") && !request.body.empty()) {
            std::string_view rest = request.body;
            // For "a=1&b", the first pass finds '&' at 3, takes "a=1" and leaves "b"; the second
            // finds none, records "b" with an empty value and stops. A trailing '&' leaves nothing
            // to read and adds no field.
            while (!rest.empty()) {
                auto end = rest.find('&');
                auto pair = rest.substr(0, end);
                auto equals = pair.find('=');
                // Splitting comes before unescaping, so an escaped '&' or '=' stays inside its
                // name or value. A part that can't be unescaped is recorded as an empty string.
                auto name = fnd::Url::removingPercentEncoding(pair.substr(0, equals)).value_or("");
                auto value = equals == std::string_view::npos
                                 ? std::string()
                                 : fnd::Url::removingPercentEncoding(pair.substr(equals + 1)).value_or("");
                recorded.form.emplace_back(std::move(name), std::move(value));
                if (end == std::string_view::npos)
                    break;
                rest.remove_prefix(end + 1);
            }
        }
        return recorded;
    }
};

RequestRecorder::RequestRecorder(Transport transport) : state_(std::make_shared<State>()) {
    if (transport == Transport::Https) {
        net::test::TestCertificateAuthority authority;
        // The certificate covers both the name and the address of the loopback host; url() uses
        // the name under TLS. Only the authority's certificate is kept, for clients to trust.
        auto issued = authority.issueServer({"localhost"}, {"127.0.0.1"});
        state_->anchorPem = authority.certificatePem();
        state_->server = std::make_unique<net::test::LoopbackServer>(
            net::test::LoopbackServer::Tls{issued.certificatePem, issued.keyPem, {}});
    } else {
        state_->server = std::make_unique<net::test::LoopbackServer>();
    }
}

RequestRecorder::~RequestRecorder() {
    stop();
}

void RequestRecorder::answerJson(const std::string& path, const fnd::Value& json, int status) {
    // A value that can't be written as JSON is answered with an empty body and the same status.
    auto text = fnd::Json::stringify(json);
    answer(path, Answer{status, text ? *text : std::string(), "application/json"});
}

void RequestRecorder::answer(const std::string& path, Answer answer) {
    answerWith(path, [answer](const Recorded&) { return answer; });
}

// Calling this again for a path replaces its responder, since the handler looks it up at each
// request. The responder is stored before the route exists, so the first request already finds it.
void RequestRecorder::answerWith(const std::string& path, Responder responder) {
    {
        std::lock_guard lock(state_->mutex);
        state_->responders[path] = std::move(responder);
    }
    // The state owns the server, which owns this handler; a strong pointer here would close a
    // cycle and the state would never be destroyed.
    std::weak_ptr<State> weak = state_;
    state_->server->route(path, [weak, path](const net::test::LoopbackServer::Request& request,
                                             net::test::LoopbackServer::Exchange& exchange) {
        auto state = weak.lock();
        if (!state)
            return;
        std::shared_ptr<std::atomic<bool>> release;
        Responder responder;
        {
            // Both are copied under the lock and used after it. Waiting with the mutex held would
            // block releaseHeld(), and record() would deadlock on it.
            std::lock_guard lock(state->mutex);
            if (state->held.contains(path))
                release = state->release;
            auto found = state->responders.find(path);
            if (found != state->responders.end())
                responder = found->second;
        }
        // The wait can also end without a release; the handler then gives up without answering.
        if (release && !exchange.waitUntil(*release))
            return;
        if (!responder) {
            exchange.respond(404);
            return;
        }
        Answer answer = responder(state->record(request));
        net::HttpHeaders headers;
        if (!answer.contentType.empty())
            headers.set("Content-Type", answer.contentType);
        exchange.respond(answer.status, headers, answer.body);
    });
}

void RequestRecorder::holdAnswers(const std::string& path) {
    // Noted under the lock but acted on after it, because answerWith() takes the same mutex.
    bool routed;
    {
        std::lock_guard lock(state_->mutex);
        // A flag that was released stays true, so a new hold needs a new one. If it is still
        // false, this path joins those already waiting on it.
        if (state_->release->load())
            state_->release = std::make_shared<std::atomic<bool>>(false);
        state_->held.insert(path);
        routed = state_->responders.contains(path);
    }
    // A held path needs a route of its own to be held at all.
    if (!routed)
        answerWith(path, [](const Recorded&) { return Answer{404, {}, {}}; });
}

void RequestRecorder::releaseHeld() {
    std::lock_guard lock(state_->mutex);
    // Requests arriving from now on are answered at once; setting the flag lets the waiting ones
    // go on.
    state_->held.clear();
    state_->release->store(true);
}

void RequestRecorder::setDecryptionKey(sec::SecretValue key) {
    std::lock_guard lock(state_->mutex);
    state_->key = std::move(key);
}

fnd::Url RequestRecorder::url(std::string_view path) const {
    // A stored anchor marks a TLS server, so no separate transport field is needed.
    bool tls = !state_->anchorPem.empty();
    return fnd::Url::parse(state_->server->url(path, tls ? "localhost" : "127.0.0.1")).value();
}

std::vector<std::string> RequestRecorder::trustAnchorsPem() const {
    if (state_->anchorPem.empty())
        return {};
    return {state_->anchorPem};
}

std::vector<RequestRecorder::Recorded> RequestRecorder::requests() const {
    std::vector<Recorded> out;
    // The state's mutex is left free here because record() takes it for each request.
    for (const auto& request : state_->server->requests())
        out.push_back(state_->record(request));
    return out;
}

std::vector<RequestRecorder::Recorded> RequestRecorder::requests(std::string_view path) const {
    std::vector<Recorded> out;
    for (const auto& request : state_->server->requests()) {
        if (request.path == path)
            out.push_back(state_->record(request));
    }
    return out;
}

size_t RequestRecorder::count(std::string_view path) const {
    size_t n = 0;
    for (const auto& request : state_->server->requests())
        n += request.path == path ? 1 : 0;
    return n;
}

size_t RequestRecorder::connectionsClosedByClient() const {
    return state_->server->connectionsClosedByClient();
}

bool RequestRecorder::waitFor(const std::function<bool()>& condition) const {
    return state_->server->waitFor(condition);
}

void RequestRecorder::stop() {
    // Held handlers are released before the server stops, so none is left waiting on the flag.
    releaseHeld();
    state_->server->stop();
}

} // namespace comm::test
