#include "app/devicespanels/OVComponentInstallAttempt.h"

#include "app/devices/OVDeviceInstallationManager.h"
#include "app/devices/OVInternalDeviceInstaller.h"
#include "app/devicespanels/testsupport/FakeDeviceInstaller.h"
#include "app/settings/testsupport/TemporaryHome.h"

#include "platform/foundation/ManualClock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/PrivilegedOperations.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

using devicespanelstest::FakeDeviceInstaller;
using Component = OVComponentInstallAttempt::Component;
using Ending = OVComponentInstallAttempt::Ending;
using State = OVDeviceInstallerState;

constexpr const char* kKey = OVComponentInstallAttempt::kIsMultiChannelDriver;

std::optional<bool> storedChoice() {
    const fnd::Value value = fnd::UserDefaults::standardUserDefaults()->object(kKey);
    return value.isNull() ? std::nullopt : std::optional<bool>(value.boolValue());
}

// Runs what the main queue and run loop hold now, and what that queues in turn.
void drain(fnd::ScopedManualClock& clock) {
    for (int round = 0; round < 4; ++round) {
        fnd::RunLoop::main().runOnce();
        clock->advance(0);
    }
}

TEST(ComponentInstallAttemptTest, OneEndingAndTheChannelRecordMatchesWhatIsInstalled) {
    struct Case {
        const char* label;
        Component component;
        std::optional<bool> before;
        State state;
        Ending ending;
        std::optional<bool> after;
    };
    const Case cases[] = {
        {"stereo installed over the multi-channel device", Component::Stereo, true, State::succeeded, Ending::Installed,
         false},
        {"stereo declined", Component::Stereo, true, State::cancelled, Ending::Cancelled, true},
        {"stereo failed, nothing recorded yet", Component::Stereo, std::nullopt, State::failed, Ending::Failed,
         std::nullopt},
        {"multi-channel installed over the stereo device", Component::MultiChannel, false, State::succeeded,
         Ending::Installed, true},
        {"multi-channel with the old bundle left behind", Component::MultiChannel, false, State::succeededWithError,
         Ending::Installed, true},
        {"multi-channel declined", Component::MultiChannel, false, State::cancelled, Ending::Cancelled, false},
        {"multi-channel failed, nothing recorded yet", Component::MultiChannel, std::nullopt, State::failed,
         Ending::Failed, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fnd::ScopedManualClock clock{0.0};
        settings::test::TemporaryHome home;
        if (c.before) {
            fnd::UserDefaults::standardUserDefaults()->setBool(kKey, *c.before);
        }
        std::vector<Ending> endings;
        std::shared_ptr<OVComponentInstallAttempt> attempt;
        attempt = std::make_shared<OVComponentInstallAttempt>(c.component, [&](Ending ending) {
            endings.push_back(ending);
            // The window lets the attempt go as soon as it hears the ending.
            attempt.reset();
        });
        attempt->start();
        const std::shared_ptr<OVDeviceInstallationManager> manager = attempt->manager();
        auto installer = FakeDeviceInstaller::attach(*manager);
        drain(clock);
        ASSERT_TRUE(installer->started());
        if (c.component == Component::MultiChannel) {
            // While it runs, the installer's own rule picks multi-channel even over a stereo record.
            EXPECT_EQ(OVInternalDeviceInstaller::preferredVariant(), sys::PrivilegedOperations::kMultichannelVariant);
        }

        installer->finish(c.state);
        drain(clock);
        clock->advance(OVDeviceInstallationManager::kThresholdInterval + 1);
        drain(clock);
        EXPECT_EQ(endings, std::vector<Ending>{c.ending});
        EXPECT_EQ(attempt, nullptr);
        EXPECT_EQ(storedChoice(), c.after);
    }
}

} // namespace
