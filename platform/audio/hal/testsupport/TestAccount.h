#pragma once

#include <sys/types.h>

#include <string>

namespace hal::test {

// The account the desktop tests run their sound servers, tools and programs as. Users never run any of it as root, and
// root hides faults (it reads every file, ignores quotas and limits), so when the tests run as root the account is
// "orvotest": a system account without a home or a login, made the first time any test needs it. When the tests run
// as an ordinary user, it is that user.
class TestAccount {
public:
    static constexpr const char* kName = "orvotest";

    // The account for this process, found (or made) once.
    static const TestAccount& current();

    // Empty when the account can be used; else why not (it could not be made).
    const std::string& unavailableReason() const { return reason_; }
    uid_t uid() const { return uid_; }
    gid_t gid() const { return gid_; }
    // Whether the account is another than the one this process started as (the tests run as root).
    bool isOther() const { return other_; }

    // Gives `folder` and everything in it to the account (symbolic links are not followed); true when it is the
    // account's. Nothing to do when the account is this process's own.
    bool handOver(const std::string& folder) const;

private:
    TestAccount();

    uid_t uid_ = 0;
    gid_t gid_ = 0;
    bool other_ = false;
    std::string reason_;
};

} // namespace hal::test
