#pragma once

#include "platform/foundation/Url.h"
#include "platform/foundation/Value.h"
#include "platform/net/HttpHeaders.h"
#include "platform/security/SecretValue.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace comm::test {

// A loopback server standing in for the maker's services: it answers canned JSON (or anything else) by path and
// records every request, its body read back as JSON (enciphered bodies deciphered with the key given), as form
// fields, or as raw bytes. Over TLS its certificate is issued by a test authority whose certificate the client
// trusts through trustAnchorsPem().
class RequestRecorder {
public:
    enum class Transport { Http, Https };

    struct Answer {
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
    };

    struct Recorded {
        std::string method;
        std::string path;
        std::string query;
        net::HttpHeaders headers;
        std::string body;
        // The body read as JSON (after deciphering, when a key was set and the body is not JSON itself); a null
        // value when it does not read.
        fnd::Value json;
        // The body read as a form ("a=1&b=2"), unescaped; empty when it is not one.
        std::vector<std::pair<std::string, std::string>> form;
    };

    using Responder = std::function<Answer(const Recorded&)>;

    explicit RequestRecorder(Transport transport = Transport::Http);
    ~RequestRecorder();
    RequestRecorder(const RequestRecorder&) = delete;
    RequestRecorder& operator=(const RequestRecorder&) = delete;

    // Every request to the path gets this JSON (status 200 unless given). Unrouted paths answer 404 with no body.
    void answerJson(const std::string& path, const fnd::Value& json, int status = 200);
    void answer(const std::string& path, Answer answer);
    // Answers made per request, on the server's thread.
    void answerWith(const std::string& path, Responder responder);
    // Requests to the path are recorded and then left unanswered until releaseHeld() (then answered as routed)
    // or the recorder stops: a silent server.
    void holdAnswers(const std::string& path);
    void releaseHeld();
    // Deciphers enciphered bodies for Recorded::json.
    void setDecryptionKey(sec::SecretValue key);

    fnd::Url url(std::string_view path) const;
    // The certificate to trust under TLS; empty over plain HTTP.
    std::vector<std::string> trustAnchorsPem() const;

    std::vector<Recorded> requests() const;
    std::vector<Recorded> requests(std::string_view path) const;
    size_t count(std::string_view path) const;
    // Connections the client closed while the server held them (a cancelled transfer).
    size_t connectionsClosedByClient() const;
    // Waits on the server's side (no main-queue pumping) for at most 10 s.
    bool waitFor(const std::function<bool()>& condition) const;
    void stop();

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace comm::test
