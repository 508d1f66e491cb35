/*
 * Turns each operation into an argument list, the operation's name first, and hands it to the
 * runner. run() then folds every way that can end (not started, not finished, prompt dismissed,
 * refused, failed, done) into one status and message. No state is kept between calls besides the
 * runner, which also supplies the folders that the path getters answer from.
 */
#include "platform/system/PrivilegedHelper.h"

#include "platform/system/PrivilegedOperations.h"
#include "platform/system/UserTreeRunner.h"

namespace sys {
namespace {

// pkexec's status when the user dismissed the prompt, and when the authorisation failed or the helper could not
// be run.
constexpr int kPkexecDismissed = 126;
constexpr int kPkexecNotRun = 127;

} // namespace

PrivilegedHelper::PrivilegedHelper(std::shared_ptr<PrivilegedRunner> runner) : runner_(std::move(runner)) {}

std::shared_ptr<PrivilegedRunner> PrivilegedHelper::defaultRunner() {
    return UserTreeRunner::forPrefix(PrivilegedLocations::runningPrefix());
}

// The list must not be empty, as its first element names the operation in the messages.
PrivilegedHelper::Outcome PrivilegedHelper::run(std::vector<std::string> arguments) {
    const std::string operation = arguments.front();
    fnd::Expected<fnd::Process::Result> result = runner_->run(arguments);
    if (!result) {
        return {PrivilegedOperations::kFailed,
                operation + ": the helper could not be started: " + result.error().localizedDescription()};
    }
    // Looked at before the exit status, which means nothing for a process that was stopped or
    // killed.
    if (result->timedOut || result->terminationSignal != 0) {
        return {PrivilegedOperations::kFailed, operation + ": the helper did not finish"};
    }
    // The helper's error output becomes the message, without its closing newlines so that it fits
    // into a longer text. On success too, whatever the helper wrote there is passed on.
    std::string message = result->standardError;
    while (!message.empty() && message.back() == '\n') {
        message.pop_back();
    }
    // 126 is turned into -128, so the caller can tell a user who said no from a failure; any error
    // output is dropped.
    if (result->exitStatus == kPkexecDismissed) {
        return {kUserCancelled, operation + ": the authorisation was dismissed"};
    }
    // 127 keeps its value but gets a text of its own, with the error output added when there is
    // some.
    if (result->exitStatus == kPkexecNotRun) {
        return {kPkexecNotRun, operation + ": the authorisation failed or the helper could not run" +
                                   (message.empty() ? std::string() : ": " + message)};
    }
    // A helper that fails without a word still gets a message with its status, so a failure does
    // not reach the caller with an empty text.
    if (result->exitStatus != 0 && message.empty()) {
        message = operation + ": the helper failed with status " + std::to_string(result->exitStatus);
    }
    // Whatever ran, a status that is not a success is never taken for one.
    return {result->exitStatus == 0 ? 0 : result->exitStatus, std::move(message)};
}

// A channel count of 0 means the variant is unknown. Refusing it here spares the user an
// authorisation prompt for a request that cannot succeed.
PrivilegedHelper::Outcome PrivilegedHelper::installDriver(const std::string& source, const std::string& variant) {
    if (PrivilegedOperations::channelCountOfVariant(variant) == 0) {
        return {PrivilegedOperations::kRefused, std::string(PrivilegedOperations::kInstallDriver) +
                                                    ": choosing the variant: not a driver variant: " + variant};
    }
    return run({PrivilegedOperations::kInstallDriver, source, variant});
}

PrivilegedHelper::Outcome PrivilegedHelper::removeProduct() {
    return run({PrivilegedOperations::kRemoveProduct});
}

PrivilegedHelper::Outcome PrivilegedHelper::removeDriver() {
    return run({PrivilegedOperations::kRemoveDriver});
}

// The sources follow the operation in the order given, and none of them is checked on this side.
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

PrivilegedHelper::Outcome PrivilegedHelper::installUpdate(const std::string& archive, const std::string& sha256,
                                                          const std::string& signature) {
    std::vector<std::string> arguments{PrivilegedOperations::kInstallUpdate, archive, sha256};
    // An empty signature is left out, not passed as an empty argument, so the helper gets either
    // three or four arguments.
    if (!signature.empty()) {
        arguments.push_back(signature);
    }
    return run(std::move(arguments));
}

// The locations are asked from the runner on each call, so the path follows the tree that runner
// works on.
std::string PrivilegedHelper::driverSource() const {
    const PrivilegedLocations locations = runner_->locations();
    return locations.sourceFolder + "/" + locations.driverBundleName;
}

std::string PrivilegedHelper::installedDriver() const {
    const PrivilegedLocations locations = runner_->locations();
    return locations.driverFolder + "/" + locations.driverBundleName;
}

std::string PrivilegedHelper::productPrefix() const {
    return runner_->locations().prefix;
}

} // namespace sys
