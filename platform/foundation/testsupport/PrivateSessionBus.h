#pragma once

#include <string>
#include <sys/types.h>

namespace fnd::test {

// A D-Bus session bus of the test's own (dbus-daemon --session), so that tests of desktop services never touch the
// user's bus. Ended with the object.
class PrivateSessionBus {
public:
    PrivateSessionBus() = default;
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // False when dbus-daemon cannot be started here.
    bool start();
    const std::string& address() const { return address_; }

private:
    pid_t pid_ = 0;
    std::string address_;
    std::string configPath_;
};

} // namespace fnd::test
