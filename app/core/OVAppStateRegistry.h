#pragma once

#include "app/core/OVServiceStage.h"

#include "platform/foundation/Value.h"

#include <optional>

// Where the launch sequence stands, the signed-in account and the auto-login flag. Main thread only.
class OVAppStateRegistry {
public:
    static constexpr const char* kActiveAccountSetNotification = "OVActiveAccountSetNotification";

    static OVAppStateRegistry& appStateRegistry();
    static const char* activeAccountSetNotificationName() { return kActiveAccountSetNotification; }

    // None until the first stage is written; stages are never unset.
    std::optional<OVServiceStage> launchState() const { return launchState_; }
    void setLaunchState(OVServiceStage stage) { launchState_ = stage; }
    bool hasLaunched() const { return launchState_ == OVServiceStage::eLaunchApp; }

    bool isAutoLogin() const { return isAutoLogin_; }
    void setIsAutoLogin(bool autoLogin) { isAutoLogin_ = autoLogin; }

    // The signed-in account. The accounts subsystem supplies the account store; until it does there is none.
    fnd::Value activeUserAccount() const;

    // Back to the state of a fresh process, for tests.
    void reset();

private:
    std::optional<OVServiceStage> launchState_;
    bool isAutoLogin_ = false;
};
