/*
 * Fills the settings classes' hooks with functions from the application core. install() only hands
 * over callbacks; system facts, service lists and the application object are looked up inside
 * them, when they run. An opt-in or opt-out goes through tell(), which passes it on to each
 * service registered at that moment.
 */
#include "app/core/OVSettingsSources.h"

#include "app/core/OVAnalyticsBehavior.h"
#include "app/core/OVDataStore.h"
#include "app/core/OVNotificationService.h"
#include "app/core/OVServiceLocator.h"
#include "app/core/OVUtilities.h"
#include "app/core/OrvoApplication.h"
#include "app/core/SystemInformation.h"
#include "app/settings/OVSettingsEnvironment.h"

#include <cstdlib>

namespace {

// Works for both lists, whose element types need only share the two method names; an empty list
// does nothing.
template <typename Service> void tell(const std::vector<Service*>& services, bool optedOut) {
    // A copy: a service may leave the list while it is told.
    const std::vector<Service*> snapshot = services;
    for (Service* service : snapshot) {
        if (optedOut) {
            service->optOutService();
        } else {
            service->optInService();
        }
    }
}

} // namespace

void OVSettingsSources::install() {
    // Copied field by field, since the core and the settings classes each have a version type of
    // their own.
    OVSettingsEnvironment::setOperatingSystemVersion([] {
        const OperatingSystemVersion version = currentOperatingSystemVersion();
        return OVSettingsEnvironment::OperatingSystemVersion{version.major, version.minor, version.patch};
    });
    OVSettingsEnvironment::setIsAppleSiliconSystem([] { return OVUtilities::isAppleSiliconSystem(); });
    // A store of its own: the configuration may be read first on any thread, and the shared one is the main
    // thread's.
    OVSettingsEnvironment::setVendorConfig([] { return OVDataStore().vendorConfig(); });
    OVSettingsEnvironment::setNotificationServicesOptOut(
        [](bool optedOut) { tell(OVServiceLocator::sharedServiceLocator().notificationServices(), optedOut); });
    OVSettingsEnvironment::setAnalyticsServicesOptOut(
        [](bool optedOut) { tell(OVServiceLocator::sharedServiceLocator().analyticsServices(), optedOut); });
    OVSettingsEnvironment::setMacSerialNumber([] { return macSerialNumber(); });
    OVSettingsEnvironment::setHardwareModel([] { return currentHardwareModel(); });
    OVSettingsEnvironment::setPresentError([](const fnd::Error& error, bool fatal) {
        OrvoApplication::sharedApplication().presentError(error);
        // exit() does not return, so the error has to be presented before it.
        if (fatal) {
            std::exit(EXIT_FAILURE);
        }
    });
}
