#pragma once

#include "frameworks/pushkit/LTPushNotificationPayload.h"
#include "platform/foundation/Url.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The long poll of the product's push server: a GET of the poll address that the server holds open until it has
// notifications (60 s at most), authorised by the device token as a bearer credential, answered with
// {"notifications": [{"id", "title", "body", "url"}]}. The next poll acknowledges the last delivered id with the
// query parameter "ack". Failures back off from 30 s, doubling, to an hour; the network coming back polls at once.
// Main thread; nothing is delivered after stop() or destruction.
class LTPushTransport {
public:
    static constexpr int64_t kMaxAnswerBytes = 64 * 1024;
    static constexpr size_t kMaxNotificationsPerAnswer = 5;
    static constexpr size_t kMaxTitleCharacters = 200;
    static constexpr size_t kMaxBodyCharacters = 1000;
    static constexpr size_t kMaxIdBytes = 128;
    static constexpr size_t kMaxUrlBytes = 2048;
    // How long the server may hold a poll, and how long the client waits for its answer.
    static constexpr double kServerHoldSeconds = 60.0;
    static constexpr double kRequestTimeout = 90.0;
    static constexpr double kFirstBackOff = 30.0;
    static constexpr double kMaxBackOff = 3600.0;
    // An empty answer sooner than this after its poll started waits out the rest before the next poll, so that a
    // server that does not hold polls is not asked in a tight loop.
    static constexpr double kMinimumPollSpacing = 10.0;
    static constexpr const char* kAckParameter = "ack";

    struct Configuration {
        fnd::Url pollURL;
        fnd::Data token;
        std::vector<std::string> trustAnchorsPem;
    };
    using Delivery = std::function<void(const LTPushNotificationPayload&)>;

    LTPushTransport(Configuration configuration, Delivery delivery);
    ~LTPushTransport();
    LTPushTransport(const LTPushTransport&) = delete;
    LTPushTransport& operator=(const LTPushTransport&) = delete;

    // False when the poll address is not https or the token is empty.
    bool start();
    void stop();
    bool isRunning() const;

    // The wait before the next poll after the last failure; 0 while polls succeed.
    double currentBackOff() const;
    // A poll is on its way or held by the server (false while waiting for the next one).
    bool isPollInFlight() const;
    // The id the next poll acknowledges.
    std::optional<std::string> pendingAcknowledgement() const;

    // The notifications of one answer body, checked and cut to the limits above; nullopt when the body is not the
    // expected JSON.
    static std::optional<std::vector<LTPushNotificationPayload>> parseAnswer(std::string_view body);

    struct State;

private:
    std::shared_ptr<State> state_;
};
