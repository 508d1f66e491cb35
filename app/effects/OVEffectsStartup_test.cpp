/*
 * Runs install() and then builds an AppDelegate, which must list a real service, not a
 * placeholder, under each of the three names.
 */
#include "app/effects/OVEffectsStartup.h"

#include "app/core/AppDelegate.h"
#include "app/settings/testsupport/TemporaryHome.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(OVEffectsStartup, EachServiceTakesItsPlaceByName) {
    settings::test::TemporaryHome home;
    OVEffectsStartup::install();
    const std::set<std::string> ours = {"OVEffectsStateMonitorService", "OVPitchCorrectionService",
                                        "OV3DTypeAutoSwitchService"};
    std::set<std::string> found;
    AppDelegate delegate;
    for (const auto& service : delegate.services()) {
        const std::string name(service->serviceName());
        if (ours.count(name) > 0) {
            EXPECT_FALSE(service->isPlaceholder()) << name;
            found.insert(name);
        }
    }
    EXPECT_EQ(found, ours);
    // The factories are static state of AppDelegate, so they are reset here to keep them from
    // reaching later tests.
    AppDelegate::resetServiceFactories();
}

} // namespace
