/*
 * Exercises the helper utility against the virtual device's driver and a simulated audio system.
 * Requests go out as property writes, which the tests read back from the driver or catch on a
 * recording device. Changes come back as callbacks on the main queue, so a test has to settle
 * before it looks at what was heard, and clear earlier reports before it makes the next change.
 */
#include "frameworks/audiohelper/OVAudioHelperUtility.h"

#include "driver/testsupport/DriverTestFixture.h"
#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace hal;
using au::fourcc;

class OVAudioHelperUtilityTest : public drivertest::DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        sim = SimulatedBackend::install();
    }
    void TearDown() override {
        // The utility goes while the backend is still installed, and the queues are drained before
        // the base class tears down, since settling needs the host.
        utility.reset();
        sim->uninstall();
        settle();
        DriverTest::TearDown();
    }
    // Lets the host's reports reach the main queue, then runs it.
    void settle() {
        // The flush comes first because it is what puts the reports on the main queue. Several
        // passes follow, so that work queued by one pass is run by a later one.
        host().flush();
        for (int i = 0; i < 5; ++i) {
            fnd::RunLoop::main().runOnce();
        }
    }
    // A real output device whose copies of the virtual device's properties record what is written to them.
    ObjectID recordingRealDevice() {
        DeviceDescription d;
        d.name = "Built-in Output";
        for (const char* selector : {"hpac", "hbid", "gaav"}) {
            CustomProperty p;
            p.address = {fourcc(selector), kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
            p.value = fnd::Value("");
            // Capturing the selector by value is enough, as it points to a string literal.
            // Returning success makes the device accept the write, so an empty record means
            // nothing was sent, not that it was refused.
            p.onSet = [this, selector](const fnd::Value&) {
                realWrites.push_back(selector);
                return kAudioHardwareNoError;
            };
            d.customProperties.push_back(p);
        }
        return sim->addDevice(d);
    }

    std::shared_ptr<SimulatedBackend> sim;
    std::unique_ptr<OVAudioHelperUtility> utility = std::make_unique<OVAudioHelperUtility>();
    std::vector<std::string> realWrites;
};

TEST_F(OVAudioHelperUtilityTest, EachRequestIsOneWriteOnTheDevice) {
    utility->updateIOState(1, device());
    EXPECT_EQ(ownString(fourcc("ioac")), "1");
    utility->updateHostPlayerActiveState(0, device());
    EXPECT_EQ(ownString(fourcc("hpac")), "0");
    utility->updateHostInfoForDevice(device());
    EXPECT_EQ(ownString(fourcc("hbid")), fnd::Bundle::main()->bundleIdentifier());
    // The value written is the reverse of the argument: hiding stores "0" and showing stores "1".
    utility->hideDevice(true, device());
    EXPECT_EQ(ownString(fourcc("gaav")), "0");
    utility->hideDevice(false, device());
    EXPECT_EQ(ownString(fourcc("gaav")), "1");
    utility->setDeviceLatency(256, device());
    EXPECT_EQ(ownString(fourcc("dlty")), "256");
    utility->setLeftVolume(0.25f, 0.75f, device());
    EXPECT_EQ(own(fourcc("svls")), (fnd::Value(fnd::Array{0.25f, 0.75f})));
    utility->resetBufferDataForDevice(device());

    // The player and host facts are for the virtual device only; the real device hears only the hide request.
    const ObjectID real = recordingRealDevice();
    // The real device has all three recorded properties, so the two requests missing from the
    // record were held back by the utility and not by the device.
    utility->updateHostPlayerActiveState(1, real);
    utility->updateHostInfoForDevice(real);
    utility->hideDevice(true, real);
    utility->setLeftVolume(0.5f, 0.5f, real);
    EXPECT_EQ(realWrites, (std::vector<std::string>{"gaav"}));
}

// The match is on a prefix: "OrvoAudioDevice" passes because it begins with the full name, while
// "OrvoAudi" is one letter short and fails. The id 0 is refused as well.
TEST_F(OVAudioHelperUtilityTest, RecognisesTheVirtualDeviceByTheStartOfItsName) {
    EXPECT_TRUE(OVAudioHelperUtility::isOrvoDeviceId(device()));
    EXPECT_FALSE(OVAudioHelperUtility::isOrvoDeviceId(0));
    EXPECT_FALSE(OVAudioHelperUtility::isOrvoDeviceId(recordingRealDevice()));
    DeviceDescription longer;
    longer.name = "OrvoAudioDevice";
    EXPECT_TRUE(OVAudioHelperUtility::isOrvoDeviceId(sim->addDevice(longer)));
    longer.name = "OrvoAudi";
    EXPECT_FALSE(OVAudioHelperUtility::isOrvoDeviceId(sim->addDevice(longer)));
}

TEST_F(OVAudioHelperUtilityTest, ListenersKeepOneRegistrationEachAndAnswerOnTheMainQueue) {
    std::vector<std::string> heard;
    // Builds a callback that notes its label and state and checks its thread. It holds the list by
    // reference, so the list has to outlive the registrations.
    auto record = [&](const char* what) {
        return [&heard, what](bool state) {
            EXPECT_TRUE(fnd::DispatchQueue::isMainThread());
            heard.push_back(std::string(what) + (state ? ":yes" : ":no"));
        };
    };
    // The second registration replaces the first: the later change is heard once as "io:yes", with
    // nothing from "first io".
    utility->addIOStateChangeCallback(record("first io"), device());
    utility->addIOStateChangeCallback(record("io"), device());
    utility->addHideStateChangeCallback(record("hidden"), device());
    utility->addRunningStateChangeListeners(record("alive"), device());
    EXPECT_TRUE(utility->deviceStateChangeCallback());
    // Drains whatever adding the listeners has reported, so the lists compared below hold the
    // reports of one change each.
    settle();
    heard.clear();

    utility->updateIOState(1, device());
    EXPECT_TRUE(heard.empty()) << "callbacks wait for the main queue";
    settle();
    EXPECT_EQ(heard, (std::vector<std::string>{"io:yes"}));

    heard.clear();
    utility->hideDevice(true, device());
    settle();
    EXPECT_EQ(heard, (std::vector<std::string>{"hidden:yes"}));

    heard.clear();
    utility->removeIOStateChangeCallback(device());
    utility->removeHideStateChangeCallback(device());
    utility->removeRunningStateChangeListeners(device());
    EXPECT_FALSE(utility->deviceStateChangeCallback());
    EXPECT_FALSE(utility->hideStateChangeCallback());
    EXPECT_FALSE(utility->runningStateListenerBlock());
    // Both writes reverse the earlier values, io from 1 to 0 and hidden to shown, so they are real
    // changes that a leftover listener would have reported.
    utility->updateIOState(0, device());
    utility->hideDevice(false, device());
    settle();
    EXPECT_TRUE(heard.empty());
}

TEST_F(OVAudioHelperUtilityTest, HideListenerIsOnlyRegisteredOnTheVirtualDevice) {
    // This device has the hide property and accepts writes to it, so a count of 0 means that no
    // listener was attached, not that nothing changed.
    const ObjectID real = recordingRealDevice();
    int calls = 0;
    utility->addHideStateChangeCallback([&](bool) { ++calls; }, real);
    utility->hideDevice(true, real);
    settle();
    EXPECT_EQ(calls, 0);
    // Removal on a real device still has to leave the utility without a stored callback.
    utility->removeHideStateChangeCallback(real);
    EXPECT_FALSE(utility->hideStateChangeCallback());
}

} // namespace
