/*
 * Installs the volume factories, builds an AppDelegate and looks its services up by name. The
 * factories are static and outlive a test, so they are reset before and after.
 */
#include "app/volume/OVVolumeStartup.h"

#include "app/core/AppDelegate.h"
#include "app/core/testsupport/CoreTestHome.h"
#include "app/volume/OVAppPresetRememberNotifyService.h"
#include "app/volume/OVAppWideVolumeControlStateService.h"
#include "app/volume/OVBalanceMonitorService.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Returns the first service with the name, or null when the chain has none.
std::shared_ptr<ApplicationService> serviceNamed(AppDelegate& delegate, const std::string& name) {
    for (const auto& service : delegate.serviceList()) {
        if (service->serviceName() == name) {
            return service;
        }
    }
    return nullptr;
}

TEST(OVVolumeStartupTest, TheChainHoldsTheVolumeServicesInTheirPlaces) {
    core::test::CoreTestHome home;
    AppDelegate::resetServiceFactories();
    OVVolumeStartup::install();
    // The delegate is made after install(), so that its chain can use the factories.
    AppDelegate delegate;
    // The cast gives null for a missing service as well as for one of another type, so one check
    // covers both.
    EXPECT_NE(std::dynamic_pointer_cast<OVAppWideVolumeControlStateService>(
                  serviceNamed(delegate, "OVAppWideVolumeControlStateService")),
              nullptr);
    // The one balance monitor, so that a reset asked for elsewhere reaches the running service.
    EXPECT_EQ(serviceNamed(delegate, "OVBalanceMonitorService"), OVBalanceMonitorService::shared());
    EXPECT_NE(std::dynamic_pointer_cast<OVAppPresetRememberNotifyService>(
                  serviceNamed(delegate, "OVAppPresetRememberNotifyService")),
              nullptr);
    AppDelegate::resetServiceFactories();
}

} // namespace
