/*
 * Asks the shared router for the notice when the launch type is kVersionChanged, and calls the
 * completion in every case so that the next service can start.
 */
#include "app/core/OVSurroundExtensionCommunicationService.h"

#include "app/core/OVAppState.h"
#include "app/core/OVRouterBase.h"

OVSurroundExtensionCommunicationService::OVSurroundExtensionCommunicationService(OVAppState* appState)
    : appState_(appState) {}

void OVSurroundExtensionCommunicationService::applicationDidFinishLaunching(const Notification&,
                                                                            Completion completion) {
    // A null state is resolved here, not in the constructor.
    OVAppState& appState = appState_ ? *appState_ : OVAppState::sharedAppState();
    if (appState.launchType() == OVAppState::kVersionChanged) {
        OVRouterBase::shared().showSurroundExtensionCommunicationWindowAt(ui::Point(), kLaunchAppearanceMode);
    }
    completion();
}
