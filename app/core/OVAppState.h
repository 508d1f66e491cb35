#pragma once

#include "platform/foundation/UserDefaults.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Whether this is the first launch, the first after a version change or an ordinary one, compared with the versions
// remembered from earlier launches; and the relaunch of the application. Main thread only.
class OVAppState {
public:
    static constexpr int64_t kSameVersion = 1;
    static constexpr int64_t kVersionChanged = 2;
    static constexpr int64_t kFirstLaunch = 3;

    static constexpr const char* kLastActiveVersionKey = "LTLastActiveVersion";
    static constexpr const char* kUILastActiveVersionKey = "LTUILastActiveVersion";
    static constexpr const char* kPreviousActiveVersionKey = "LTPreviousActiveVersion";

    // The program's one instance, over the standard user defaults and the main bundle's version.
    static OVAppState& sharedAppState();
    static OVAppState& appState() { return sharedAppState(); }

    // An instance over other defaults and another running version (tests); null defaults means the standard ones.
    OVAppState(std::shared_ptr<fnd::UserDefaults> defaults, std::function<std::string()> runningVersion);
    OVAppState(const OVAppState&) = delete;
    OVAppState& operator=(const OVAppState&) = delete;

    // Computed on first request, then fixed for the instance.
    int64_t launchType();
    // The same against the version the first-run and what's-new screens last saw.
    int64_t launchTypeForUI();

    // Asks the application to quit and, once the quit is confirmed, starts it again. A cancelled quit cancels the
    // relaunch, so two copies never run.
    void relaunchApp();
    bool isRelaunchPending() const { return relaunchPending_; }
    void cancelRelaunch() { relaunchPending_ = false; }
    // Replaces this process with a new copy of the program started from the argument vector (no shell), from the
    // path the program was started from, so that an updated program starts its new file. Returns only when that
    // failed.
    static void execRelaunch(const std::vector<std::string>& arguments);
    // Where this program's file was when it started.
    static const std::string& launchedExecutablePath();

    void setAppStatus(uint32_t bits) { status_ |= bits; }
    void resetAppStatus(uint32_t bits) { status_ ^= bits; }
    uint32_t getAppStatus() const { return status_; }

private:
    int64_t computeLaunchType(const char* lastVersionKey);
    std::shared_ptr<fnd::UserDefaults> defaults() const;

    std::shared_ptr<fnd::UserDefaults> defaults_;
    std::function<std::string()> runningVersion_;
    std::optional<int64_t> launchType_;
    std::optional<int64_t> launchTypeForUI_;
    uint32_t status_ = 1;
    bool relaunchPending_ = false;
};
