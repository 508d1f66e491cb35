/*
 * Tells a first launch, a version change and an ordinary launch apart by comparing the running
 * version with one kept in user defaults, and restarts the program. Computing a launch type also
 * stores the running version, so the answer is cached: a second comparison would find the two
 * equal. A relaunch takes two steps, a pending flag raised around the quit and an exec that
 * replaces the process.
 */
#include "app/core/OVAppState.h"

#include "app/core/OVAppInfo.h"
#include "app/core/OrvoApplication.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Process.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

constexpr const char* kLogComponent = "OVAppState";

// Taken when the program loads: an update renames the running file aside and removes it, after which the kernel's
// link names the removed copy, not the installed one a relaunch must start.
const std::string kLaunchedExecutablePath = fnd::Process::executablePath();

} // namespace

const std::string& OVAppState::launchedExecutablePath() {
    return kLaunchedExecutablePath;
}

OVAppState& OVAppState::sharedAppState() {
    static OVAppState shared(nullptr, [] { return OVAppInfo::applicationVersionString(); });
    return shared;
}

OVAppState::OVAppState(std::shared_ptr<fnd::UserDefaults> defaults, std::function<std::string()> runningVersion)
    : defaults_(std::move(defaults)), runningVersion_(std::move(runningVersion)) {}

std::shared_ptr<fnd::UserDefaults> OVAppState::defaults() const {
    return defaults_ ? defaults_ : fnd::UserDefaults::standardUserDefaults();
}

int64_t OVAppState::launchType() {
    if (!launchType_) {
        launchType_ = computeLaunchType(kLastActiveVersionKey);
    }
    return *launchType_;
}

int64_t OVAppState::launchTypeForUI() {
    if (!launchTypeForUI_) {
        launchTypeForUI_ = computeLaunchType(kUILastActiveVersionKey);
    }
    return *launchTypeForUI_;
}

// With "2.1" stored and "2.2" running, this stores "2.2" under the given key and "2.1" as the
// previous version, then returns kVersionChanged. Equal versions write nothing, so the previous
// one stays.
int64_t OVAppState::computeLaunchType(const char* lastVersionKey) {
    const auto store = defaults();
    const std::optional<std::string> stored = store->stringForKey(lastVersionKey);
    const std::string running = runningVersion_();
    if (stored && *stored == running) {
        return kSameVersion;
    }
    store->setString(lastVersionKey, running);
    if (stored) {
        store->setString(kPreviousActiveVersionKey, *stored);
        return kVersionChanged;
    }
    store->removeObject(kPreviousActiveVersionKey);
    return kFirstLaunch;
}

void OVAppState::relaunchApp() {
    // Raised before the quit so that code running during termination can already see it.
    relaunchPending_ = true;
    OrvoApplication::sharedApplication().terminate();
    if (!OrvoApplication::sharedApplication().hasTerminated()) {
        relaunchPending_ = false;
    }
}

void OVAppState::execRelaunch(const std::vector<std::string>& arguments) {
    const std::string& program = launchedExecutablePath();
    // These pointers borrow the caller's strings, which outlive the call; execv does not modify
    // them, hence the casts.
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    // By convention argv[0] names the program, so an empty vector gets its path.
    if (argv.empty()) {
        argv.push_back(const_cast<char*>(program.c_str()));
    }
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    fnd::Log::info(kLogComponent, "relaunching");
    execv(program.c_str(), argv.data());
    fnd::Log::writef(fnd::LogLevel::Error, kLogComponent, "relaunch failed: %s", std::strerror(errno));
}
