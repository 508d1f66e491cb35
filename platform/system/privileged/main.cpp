// The privileged helper: run by pkexec for the polkit action of the product, it performs one fixed operation and
// reports failures on standard error for the caller to show. It takes its locations from the build; only the tests'
// build of it (never installed) reads them from its environment. Nothing the caller sets moves the installed one:
// not the driver-folder override the program's tests use, nor any other variable.
#include "platform/security/Encoding.h"
#include "platform/system/PrivilegedOperations.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

sys::PrivilegedLocations locations() {
#ifdef ORVO_PRIVILEGED_TEST_LOCATIONS
    sys::PrivilegedLocations test = sys::PrivilegedLocations::fromBuild();
    const char* root = std::getenv("ORVO_TEST_PRIVILEGED_ROOT");
    const std::string base = root ? root : "/nonexistent";
    test.sourceFolder = base + "/source";
    test.driverFolder = base + "/driver";
    test.pluginFolder = base + "/plugins";
    test.prefix = base + "/prefix";
    test.packageDatabase = base + "/dpkg";
    test.trustedOwner = getuid();
    test.restartAudioHost = {"true"};
    return test;
#else
    return sys::PrivilegedLocations::fromBuild();
#endif
}

// The installed helper works on a tree only an administrator may change: every update it installs must be signed with
// the build's key. The tests' build takes its key and rules from its environment.
sys::PrivilegedOperations::UpdatePolicy updatePolicy() {
#ifdef ORVO_PRIVILEGED_TEST_LOCATIONS
    sys::PrivilegedOperations::UpdatePolicy policy;
    if (const char* key = std::getenv("ORVO_TEST_UPDATE_SIGNING_KEY")) {
        auto bytes = sec::Encoding::fromHex(key);
        if (bytes) {
            policy.signingKey = *bytes;
        }
    }
    const char* required = std::getenv("ORVO_TEST_REQUIRE_SIGNATURE");
    policy.requireSignature = required && std::string(required) == "1";
    return policy;
#else
    return {sys::PrivilegedOperations::buildSigningKey(), true};
#endif
}

} // namespace

int main(int argc, char** argv) {
#ifndef ORVO_PRIVILEGED_TEST_LOCATIONS
    // pkexec is the only way in: it authorised the user for this program and names them. A root process that was
    // not started by pkexec (or a user running it directly) gets nothing done here.
    if (geteuid() != 0 || getuid() != 0 || !std::getenv("PKEXEC_UID")) {
        std::fputs("this program runs only through pkexec\n", stderr);
        return sys::PrivilegedOperations::kRefused;
    }
#endif
    umask(022);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string message;
    sys::PrivilegedOperations operations(locations(), updatePolicy());
#ifdef ORVO_PRIVILEGED_TEST_LOCATIONS
    if (const char* index = std::getenv("ORVO_TEST_FAIL_UPDATE_RENAME")) {
        operations.failUpdateRenameForTesting(std::atoi(index));
    }
#endif
    const int status = operations.run(arguments, &message);
    if (status != sys::PrivilegedOperations::kSucceeded) {
        std::fprintf(stderr, "%s\n", message.c_str());
    }
    return status;
}
