#include "platform/system/PrivilegedHelper.h"

#include "platform/system/PrivilegedOperations.h"

namespace sys {
namespace {

// pkexec's status when the user dismissed the prompt or was not authorised.
constexpr int kPkexecDismissed = 126;

} // namespace

PrivilegedHelper::PrivilegedHelper(std::shared_ptr<PrivilegedRunner> runner) : runner_(std::move(runner)) {}

PrivilegedHelper::Outcome PrivilegedHelper::run(std::vector<std::string> arguments) {
    fnd::Expected<fnd::Process::Result> result = runner_->run(arguments);
    if (!result) {
        return {PrivilegedOperations::kFailed, result.error().localizedDescription()};
    }
    if (result->timedOut || result->terminationSignal != 0) {
        return {PrivilegedOperations::kFailed, "the helper did not finish"};
    }
    if (result->exitStatus == kPkexecDismissed) {
        return {kUserCancelled, result->standardError};
    }
    std::string message = result->standardError;
    while (!message.empty() && message.back() == '\n') {
        message.pop_back();
    }
    return {result->exitStatus, std::move(message)};
}

PrivilegedHelper::Outcome PrivilegedHelper::installDriver(const std::string& source) {
    return run({PrivilegedOperations::kInstallDriver, source});
}

PrivilegedHelper::Outcome PrivilegedHelper::removeDriver() {
    return run({PrivilegedOperations::kRemoveDriver});
}

PrivilegedHelper::Outcome PrivilegedHelper::installPlugins(const std::vector<std::string>& sources) {
    std::vector<std::string> arguments{PrivilegedOperations::kInstallPlugins};
    arguments.insert(arguments.end(), sources.begin(), sources.end());
    return run(std::move(arguments));
}

PrivilegedHelper::Outcome PrivilegedHelper::removePlugins() {
    return run({PrivilegedOperations::kRemovePlugins});
}

PrivilegedHelper::Outcome PrivilegedHelper::restartAudioHost() {
    return run({PrivilegedOperations::kRestartAudioHost});
}

} // namespace sys
