/*
 * Switches the process to the test account's user and group when the first scope opens, and back
 * when the last one closes. A mutex guards the count and the saved root groups, which all scopes
 * share.
 */
#include "platform/audio/hal/testsupport/ActingAsTestAccount.h"

#include "platform/audio/hal/testsupport/TestAccount.h"

#include <grp.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <mutex>
#include <vector>

namespace hal::test {

namespace {

std::mutex switching;
int scopes = 0;
bool switched = false;
std::vector<gid_t> rootGroups;
gid_t rootGroup = 0;

} // namespace

ActingAsTestAccount::ActingAsTestAccount() {
    const TestAccount& account = TestAccount::current();
    if (!account.isOther()) {
        acting_ = true;
        return;
    }
    // acting_ stays false here, so the destructor leaves the count alone.
    if (!account.unavailableReason().empty()) {
        return;
    }
    std::lock_guard lock(switching);
    if (scopes == 0) {
        const int count = ::getgroups(0, nullptr);
        rootGroups.assign(count > 0 ? size_t(count) : 0, 0);
        if (count > 0) {
            ::getgroups(count, rootGroups.data());
        }
        rootGroup = ::getgid();
        // Groups go first and the user last, because changing groups needs the root privilege that
        // the user switch gives up.
        const gid_t group = account.gid();
        // The ids change for every thread of the process (the C library passes it on to each).
        switched = ::setgroups(1, &group) == 0 && ::setresgid(group, group, static_cast<gid_t>(-1)) == 0 &&
                   ::setresuid(account.uid(), account.uid(), static_cast<uid_t>(-1)) == 0;
        // Undoes a partial switch in reverse: root's user id comes back first, since restoring the
        // groups depends on it. The count stays 0, so the next scope tries again.
        if (!switched) {
            ::setresuid(0, 0, static_cast<uid_t>(-1));
            ::setresgid(rootGroup, rootGroup, static_cast<gid_t>(-1));
            ::setgroups(rootGroups.size(), rootGroups.data());
            return;
        }
        // A change of ids makes the process undumpable, which would hide a crash's core from whoever debugs it.
        ::prctl(PR_SET_DUMPABLE, 1);
    }
    ++scopes;
    acting_ = true;
}

ActingAsTestAccount::~ActingAsTestAccount() {
    if (!acting_ || !TestAccount::current().isOther()) {
        return;
    }
    std::lock_guard lock(switching);
    // With two scopes open, the first to end takes the count from 2 to 1 and changes no ids; the
    // second reaches 0 and restores root.
    if (--scopes == 0 && switched) {
        ::setresuid(0, 0, static_cast<uid_t>(-1));
        ::setresgid(rootGroup, rootGroup, static_cast<gid_t>(-1));
        ::setgroups(rootGroups.size(), rootGroups.data());
        ::prctl(PR_SET_DUMPABLE, 1);
        switched = false;
    }
}

} // namespace hal::test
