#include "app/devicespanels/OVComponentInstallAttempt.h"

#include "app/devices/OVDeviceInstallationManager.h"
#include "app/devices/OVInternalDeviceInstaller.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/devicespanels/testsupport/FakeDeviceInstaller.h"
#include "app/settings/testsupport/TemporaryHome.h"

#include "platform/foundation/ManualClock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/PrivilegedOperations.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

namespace {

using devicespanelstest::FakeDeviceInstaller;
using Component = OVComponentInstallAttempt::Component;
using Ending = OVComponentInstallAttempt::Ending;
using State = OVDeviceInstallerState;

constexpr const char* kChannels = OrvoDeviceManager::kIsMultiChannelDriver;
constexpr const char* kStereoChoice = OrvoDeviceManager::kHasOptedToDownloadStereoDriver;

std::optional<bool> stored(const char* key) {
    const fnd::Value value = fnd::UserDefaults::standardUserDefaults()->object(key);
    return value.isNull() ? std::nullopt : std::optional<bool>(value.boolValue());
}

// Runs what the main queue and run loop hold now, and what that queues in turn.
void drain(fnd::ScopedManualClock& clock) {
    for (int round = 0; round < 4; ++round) {
        fnd::RunLoop::main().runOnce();
        clock->advance(0);
    }
}

// The two stored choices the installer reads.
struct Choices {
    std::optional<bool> stereo;
    std::optional<bool> channels;
    bool operator==(const Choices&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Choices& choices) {
    const auto text = [](std::optional<bool> value) { return value ? (*value ? "YES" : "NO") : "absent"; };
    return out << "stereo " << text(choices.stereo) << ", multi-channel " << text(choices.channels);
}

TEST(ComponentInstallAttemptTest, OneEndingAndTheStoredChoicesMatchWhatIsInstalled) {
    struct Case {
        const char* label;
        Component component;
        Choices before;
        State state;
        Ending ending;
        Choices after;
    };
    constexpr std::nullopt_t absent = std::nullopt;
    const Case cases[] = {
        {"stereo installed over the multi-channel device",
         Component::Stereo,
         {absent, true},
         State::succeeded,
         Ending::Installed,
         {true, false}},
        {"stereo declined", Component::Stereo, {false, true}, State::cancelled, Ending::Cancelled, {false, true}},
        {"stereo failed, nothing stored yet",
         Component::Stereo,
         {absent, absent},
         State::failed,
         Ending::Failed,
         {absent, absent}},
        {"multi-channel installed over the stereo device",
         Component::MultiChannel,
         {true, false},
         State::succeeded,
         Ending::Installed,
         {false, true}},
        {"multi-channel with the old bundle left behind",
         Component::MultiChannel,
         {absent, false},
         State::succeededWithError,
         Ending::Installed,
         {false, true}},
        {"multi-channel declined",
         Component::MultiChannel,
         {true, false},
         State::cancelled,
         Ending::Cancelled,
         {true, false}},
        {"multi-channel failed, nothing stored yet",
         Component::MultiChannel,
         {absent, absent},
         State::failed,
         Ending::Failed,
         {absent, absent}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fnd::ScopedManualClock clock{0.0};
        settings::test::TemporaryHome home;
        auto defaults = fnd::UserDefaults::standardUserDefaults();
        for (const auto& [key, value] :
             {std::pair{kStereoChoice, c.before.stereo}, std::pair{kChannels, c.before.channels}}) {
            if (value) {
                defaults->setBool(key, *value);
            }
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
        // While it runs, the installer's own rule picks the window's variant, whatever was stored before.
        EXPECT_EQ(OVInternalDeviceInstaller::preferredVariant(), c.component == Component::Stereo
                                                                     ? sys::PrivilegedOperations::kStereoVariant
                                                                     : sys::PrivilegedOperations::kMultichannelVariant);

        installer->finish(c.state);
        drain(clock);
        clock->advance(OVDeviceInstallationManager::kThresholdInterval + 1);
        drain(clock);
        EXPECT_EQ(endings, std::vector<Ending>{c.ending});
        EXPECT_EQ(attempt, nullptr);
        EXPECT_EQ((Choices{stored(kStereoChoice), stored(kChannels)}), c.after);
    }
}

} // namespace
