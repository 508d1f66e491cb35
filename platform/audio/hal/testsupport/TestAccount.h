#pragma once

#include <sys/types.h>

#include <string>

namespace hal::test {

// The account the desktop tests run as. Users never run the desktop, its sound server or its programs as root, and
// root hides faults (every file is open to it, the client's ownership checks pass where a user's fail), so a test
// program started as root becomes "orvotest": a system account without a home or a login, made the first time any
// test needs it (under a lock, as tests start in parallel). Started as an ordinary user, it stays that user.
class TestAccount {
public:
    static constexpr const char* kName = "orvotest";

    // When this process runs as root, makes it the account for good (its ids and groups); nothing when it runs as
    // an ordinary user already. False (with the reason) when it stays root.
    static bool becomeIt(std::string* why = nullptr);

private:
    TestAccount();

    uid_t uid_ = 0;
    gid_t gid_ = 0;
    std::string reason_;
};

} // namespace hal::test
