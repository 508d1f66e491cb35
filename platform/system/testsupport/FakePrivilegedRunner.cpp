/*
 * Records each helper call, then either answers with a made-up failure or starts the helper binary
 * and returns its result. Both methods depend on root_: run passes it to the helper in the
 * environment, and locations puts its folders below it.
 */
#include "platform/system/testsupport/FakePrivilegedRunner.h"

#include <unistd.h>

namespace sys::test {

fnd::Expected<fnd::Process::Result> FakePrivilegedRunner::run(const std::vector<std::string>& helperArguments) {
    runs_.push_back(helperArguments);
    // The call is already logged at this point. If both flags are set, dismissed_ wins and the
    // status is 126.
    if (dismissed_ || unrunnable_) {
        fnd::Process::Result result;
        result.exitStatus = dismissed_ ? 126 : 127;
        result.standardError = dismissed_ ? "Error executing command as another user: Request dismissed\n"
                                          : "Error executing command as another user: Not authorized\n";
        return result;
    }
    fnd::Process::Options options;
    options.arguments = {ORVO_PRIVILEGED_TESTHELPER};
    options.arguments.insert(options.arguments.end(), helperArguments.begin(), helperArguments.end());
    options.environment = {{"ORVO_TEST_PRIVILEGED_ROOT", root_}};
    options.timeout = 60;
    return fnd::Process::run(options);
}

} // namespace sys::test

namespace sys::test {

PrivilegedLocations FakePrivilegedRunner::locations() const {
    // Starts from the build's values, so a location not replaced below keeps its built-in one.
    PrivilegedLocations locations = PrivilegedLocations::fromBuild();
    locations.sourceFolder = root_ + "/source";
    locations.driverFolder = root_ + "/driver";
    locations.pluginFolder = root_ + "/plugins";
    locations.prefix = root_ + "/prefix";
    locations.packageDatabase = root_ + "/dpkg";
    locations.trustedOwner = getuid();
    return locations;
}

} // namespace sys::test
