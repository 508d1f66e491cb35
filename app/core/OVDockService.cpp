/*
 * Sets the activation policy at launch from the stored Dock setting, then calls the completion; a
 * later change of the setting is not picked up here.
 */
#include "app/core/OVDockService.h"

#include "app/core/OrvoApplication.h"
#include "app/settings/OVDefaults.h"

void OVDockService::applicationDidFinishLaunching(const Notification&, Completion completion) {
    const bool hidden = OVDefaults::sharedDefaults()->isDockModeHidden();
    OrvoApplication::sharedApplication().setActivationPolicy(hidden ? ui::Application::ActivationPolicy::Accessory
                                                                    : ui::Application::ActivationPolicy::Regular);
    completion();
}
