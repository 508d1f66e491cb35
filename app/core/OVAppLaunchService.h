#pragma once

#include "app/core/ApplicationService.h"

// First-run bookkeeping, the router's launchApp, the launched stage and, where the edition asks for it, switching
// the product on. It comes after the installation screen, so it runs once the virtual device is installed.
class OVAppLaunchService : public ApplicationService {
public:
    static constexpr const char* kOrvoStateKey = "kOrvoState";
    static constexpr const char* kInstallationCompletedKey = "InstallationCompleted";
    static constexpr const char* kInstallationSuccessScreenShownKey = "InstallationSuccessScreenShown";
    static constexpr const char* kOnboardingWelcomeScreenShownKey = "OnboardingWelcomeScreenShown";
    static constexpr const char* kOnboardingOrvoOffTutorialShownKey = "OnboardingOrvoOffTutorialShown";

    std::string_view serviceName() const override { return "OVAppLaunchService"; }
    void applicationDidFinishLaunching(const Notification& notification, Completion completion) override;
};
