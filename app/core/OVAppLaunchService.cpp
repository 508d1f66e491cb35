/*
 * Runs the launch steps in a fixed order: onboarding flags, dates, the router's launch, the launch
 * stage, and last the optional switching on of the product. Settings are read through OVDefaults
 * but written to the standard user defaults.
 */
#include "app/core/OVAppLaunchService.h"

#include "app/core/OVAppInfo.h"
#include "app/core/OVAppState.h"
#include "app/core/OVAppStateRegistry.h"
#include "app/core/OVCoreEnvironment.h"
#include "app/core/OVRouterBase.h"
#include "app/settings/OVConfig.h"
#include "app/settings/OVDefaults.h"
#include "platform/foundation/Date.h"

#include "platform/foundation/UserDefaults.h"

void OVAppLaunchService::applicationDidFinishLaunching(const Notification&, Completion completion) {
    const auto defaults = OVDefaults::sharedDefaults();
    auto store = fnd::UserDefaults::standardUserDefaults();
    OVAppState& appState = OVAppState::sharedAppState();
    if (appState.launchType() != OVAppState::kFirstLaunch) {
        // After an update with the product off, a completed installation whose success screen has not been shown
        // keeps the welcome screen and the product-off tutorial to come.
        const bool keepOnboarding = !defaults->boolForKey(kOrvoStateKey, false) &&
                                    defaults->boolForKey(kInstallationCompletedKey, false) &&
                                    !defaults->boolForKey(kInstallationSuccessScreenShownKey, false);
        if (!keepOnboarding) {
            store->setBool(kOnboardingWelcomeScreenShownKey, true);
            store->setBool(kOnboardingOrvoOffTutorialShownKey, true);
        }
    }
    if (appState.launchTypeForUI() == OVAppState::kFirstLaunch) {
        // OVAppInfo::appLaunchSessionDuration counts its days from this date.
        store->setDate(OVAppInfo::kFirstLaunchDateKey, fnd::Date::now());
    }
    // Replaces a date that an earlier read may have set, so session time counts from here.
    OVAppInfo::setLaunchDate();
    OVRouterBase::shared().launchApp();
    OVAppStateRegistry::appStateRegistry().setLaunchState(OVServiceStage::eLaunchApp);
    // The hook is called only while the stored state is off, and an unset hook is skipped.
    if (OVConfig::enableOrvoOnLaunch() && !defaults->boolForKey(kOrvoStateKey, false)) {
        if (const auto& switchOn = OVCoreEnvironment::current().switchProductOn) {
            switchOn();
        }
    }
    // No branch above returns early, so the completion runs whichever steps applied.
    completion();
}
