#pragma once

#include "platform/foundation/testsupport/PrivateSessionBus.h"

#include <string>
#include <sys/types.h>

namespace sec::test {

// A desktop keyring of the test's own: a private session bus and a keyring daemon serving secrets on it, unlocked
// with a made-up pass phrase. While it runs, DBUS_SESSION_BUS_ADDRESS points at its bus. HOME and the runtime
// folder must already point at a temporary folder (fnd::test::TemporaryHome); the daemon itself
// keeps its files in a private folder of its own.
class PrivateKeyring {
public:
    PrivateKeyring() = default;
    ~PrivateKeyring();
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

    // Empty when the keyring serves; else why it could not be started (for the test's skip message).
    std::string start();
    // The process's keyring, started at the first call and ended at exit; answers as start() did.
    static const std::string& shared();

private:
    fnd::test::PrivateSessionBus bus_;
    pid_t keyring_ = 0;
    std::string previousAddress_;
    std::string folder_;
    bool hadAddress_ = false;
};

} // namespace sec::test
