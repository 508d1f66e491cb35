/*
 * Starts the helper through pkexec, passing its path and then the caller's arguments, and returns
 * the process result as it is.
 */
#include "platform/system/PrivilegedRunner.h"

namespace sys {

PkexecRunner::PkexecRunner(std::string helperPath)
    : helperPath_(helperPath.empty() ? std::string(ORVO_PRIVILEGED_HELPER) : std::move(helperPath)) {}

fnd::Expected<fnd::Process::Result> PkexecRunner::run(const std::vector<std::string>& helperArguments) {
    fnd::Process::Options options;
    // The option keeps pkexec from registering its own text-mode authentication agent.
    options.arguments = {"pkexec", "--disable-internal-agent", helperPath_};
    options.arguments.insert(options.arguments.end(), helperArguments.begin(), helperArguments.end());
    return fnd::Process::run(options);
}

} // namespace sys
