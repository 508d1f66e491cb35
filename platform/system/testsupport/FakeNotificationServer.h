#pragma once

#include "platform/system/testsupport/BusServiceThread.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sys::test {

// A notification server on a test's private bus: records what is posted and closed, and plays the user's clicks
// and dismissals.
class FakeNotificationServer {
public:
    struct Posted {
        uint32_t identifier = 0;
        std::string applicationName;
        std::string summary;
        std::string body;
        std::vector<std::string> actions;
    };

    explicit FakeNotificationServer(const std::string& address);
    ~FakeNotificationServer();

    bool ready() const { return ready_; }
    std::vector<Posted> posted();
    std::vector<uint32_t> closed();
    void invokeAction(uint32_t identifier, const std::string& action);
    void dismiss(uint32_t identifier);

    struct State;

private:
    std::shared_ptr<State> state_;
    std::unique_ptr<BusServiceThread> service_;
    bool ready_ = false;
};

} // namespace sys::test
