#include "platform/system/testsupport/FakePrivilegedRunner.h"

namespace sys::test {

fnd::Expected<fnd::Process::Result> FakePrivilegedRunner::run(const std::vector<std::string>& helperArguments) {
    runs_.push_back(helperArguments);
    if (dismissed_) {
        fnd::Process::Result result;
        result.exitStatus = 126;
        result.standardError = "Error executing command as another user: Request dismissed\n";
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
