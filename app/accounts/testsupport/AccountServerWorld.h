#pragma once

#include "app/settings/testsupport/TemporaryHome.h"
#include "frameworks/communicator/testsupport/RequestRecorder.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/Value.h"
#include "platform/net/testsupport/FakeReachability.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace accounts::test {

// A fresh program world whose account server is a loopback HTTPS recorder: temporary home, empty defaults, a
// memory secret store, a deployment file naming the recorder as both account bases (with its certificate as the
// trust anchor and a made-up application secret), a switchable network and a manual clock.
class AccountServerWorld {
public:
    static constexpr const char* kAppSecret = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    static constexpr const char* kTokenPath = "/users/appauthentication/";

    explicit AccountServerWorld(std::map<std::string, std::string> extraSettings = {});
    ~AccountServerWorld();
    AccountServerWorld(const AccountServerWorld&) = delete;
    AccountServerWorld& operator=(const AccountServerWorld&) = delete;

    comm::test::RequestRecorder& server() { return server_; }
    net::test::FakeReachability& network() { return network_; }
    fnd::ManualClock& clock() { return clock_.clock(); }
    const settings::test::TemporaryHome& home() const { return home_; }

    // Answers every token request with these answers in turn, then with the last.
    void answerTokens(std::vector<fnd::Value> answers);
    size_t tokenRequests() { return server_.count(kTokenPath); }

    // Runs the main loop until the condition holds (false after a generous wall-time limit).
    static bool pumpUntil(const std::function<bool()>& condition);

private:
    settings::test::TemporaryHome home_;
    fnd::ScopedManualClock clock_;
    net::test::FakeReachability network_;
    comm::test::RequestRecorder server_;
};

} // namespace accounts::test
