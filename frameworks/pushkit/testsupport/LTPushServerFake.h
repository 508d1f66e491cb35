#pragma once

#include "frameworks/pushkit/LTPushConfiguration.h"
#include "frameworks/pushkit/LTPushNotificationPayload.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The product's push server for tests: a loopback HTTPS server with a certificate of a test authority made at
// construction, serving the token route (register and unregister) and the poll route. It keeps the set of
// registered tokens as a server would, refuses polls of other tokens with 401, holds polls until a notification is
// queued (or the hold runs out), and writes down every request.
class LTPushServerFake {
public:
    static constexpr const char* kRegisterPath = "/v1/tracking/web/notification/";
    static constexpr const char* kPollPath = "/v1/push/poll";

    struct Options {
        // A certificate no anchor vouches for: every client must refuse the server.
        bool untrustedCertificate = false;
        // Wall-clock seconds a poll is held before an empty answer (0: answer at once).
        double pollHoldSeconds = 2.0;
    };

    struct Request {
        enum class Kind { Register, Unregister, Poll, Other };
        Kind kind = Kind::Other;
        std::string method;
        std::string path;
        // The JSON body of token requests (null when it was not JSON).
        fnd::Value json;
        // The "Authorization" header as sent ("" when absent).
        std::string authorization;
        // The poll's "ack" parameter.
        std::optional<std::string> ack;
    };

    LTPushServerFake();
    explicit LTPushServerFake(Options options);
    ~LTPushServerFake();
    LTPushServerFake(const LTPushServerFake&) = delete;
    LTPushServerFake& operator=(const LTPushServerFake&) = delete;

    fnd::Url registerURL() const;
    fnd::Url pollURL() const;
    // The test authority's certificate, as a configuration's trust anchors.
    std::vector<std::string> trustAnchorsPem() const;
    // A configuration aimed at this server (secret store and defaults left to the caller).
    LTPushConfiguration configuration() const;
    // Writes the authority's certificate to `path` (for a deployment file's "TrustAnchors"); false on failure.
    bool writeTrustAnchor(const std::string& path) const;

    // The answer to token requests: HTTP status and body. Default 200 {"status": 1}.
    void setTokenAnswer(int httpStatus, std::string body);
    // As if this token (hex) had been registered.
    void addRegisteredToken(const std::string& hexToken);
    // Queued for the next poll of any registered token (answers carry everything queued, as the server sends it).
    void queueNotification(const LTPushNotificationPayload& payload);
    // The next poll gets exactly this answer (status, body and extra header fields such as "Location"), ahead of
    // queued notifications.
    void queueRawPollAnswer(int httpStatus, std::string body,
                            std::vector<std::pair<std::string, std::string>> headers = {});

    std::vector<Request> requests() const;
    std::vector<Request> requests(Request::Kind kind) const;
    // Hex tokens registered and not withdrawn.
    std::vector<std::string> registeredTokens() const;
    // Waits (on a condition, not by sleeping) until `condition` holds, for at most `limitSeconds` of wall time.
    bool waitFor(const std::function<bool()>& condition, double limitSeconds = 20.0) const;
    // Answers every held poll and refuses new connections.
    void stop();

    // Turns the main run loop until `condition` holds, without waiting on the process clock (which a manual clock
    // never moves); wall time bounds a broken test only. False when it did not hold in time.
    static bool pumpMainUntil(const std::function<bool()>& condition, double limitSeconds = 30.0);

    struct State;

private:
    std::shared_ptr<State> state_;
};
