/*
 * Checks the gain model against the fixture's audio system, counting owner callbacks and recording
 * the executors and phone packets. The first two tests use the fixture's services, with and
 * without a pre-amplifier; the last uses default services and the action behind them.
 */
#include "app/effectspanels/OVPreampGainVM.h"

#include "app/effectspanels/testsupport/EffectsPanelsTest.h"

#include <gtest/gtest.h>

namespace {

using effectspanels::test::EffectsPanelsTest;
using effectspanels::test::postActionEvent;

using OVPreampGainVMTest = EffectsPanelsTest;

// One running count covers the whole sequence, so each step adds 1 or must leave it unchanged.
TEST_F(OVPreampGainVMTest, ReadsTheProfilesPreampAndHearsEachPreampActionOnce) {
    OVPreampGainVM model(services());
    int calls = 0;
    model.setValueChangeCallback([&](OVPreampGainVMEvent e) {
        EXPECT_EQ(e, OVPreampGainVMEvent::gainchangeEvent);
        ++calls;
    });
    EXPECT_TRUE(model.preampEffectState());
    EXPECT_FLOAT_EQ(model.preampGainLevel(), -3.0f);
    EXPECT_EQ(model.minimumGaonLevel(), -10.0f);
    EXPECT_EQ(model.maximumGainLevel(), 10.0f);

    model.setPreampGain(4.5f);
    EXPECT_EQ(calls, 1); // through the returning notification only
    // The model names itself as executor and still hears its own change, unlike the equalizer's
    // model.
    EXPECT_EQ(executors, std::vector<const void*>{&model});
    EXPECT_FLOAT_EQ(model.preampGainLevel(), 4.5f);

    postActionEvent(4); // a volume action
    postActionEvent(0); // an effect switch
    EXPECT_EQ(calls, 1);
    postActionEvent(15); // someone else's pre-amplifier change
    EXPECT_EQ(calls, 2);

    auto& center = fnd::NotificationCenter::defaultCenter();
    center.post("OVAudioProfileChangeNotification");
    EXPECT_EQ(calls, 3);
    center.post("DeviceProfileDidChangeNotification");
    EXPECT_EQ(calls, 4);
    EXPECT_TRUE(packets.empty()); // no phone
    // Connecting comes after the silent checks, so the two notices can be repeated with only the
    // phone's presence changed.
    phoneConnected = true;
    center.post("OVAudioProfileChangeNotification");
    EXPECT_TRUE(packets.empty()); // a profile switch never tells the phone
    center.post("DeviceProfileDidChangeNotification");
    ASSERT_EQ(packets.size(), 1u);
    // Minimum, maximum and current gain in that order; 4.5 is the value set earlier, not the
    // starting -3.
    EXPECT_EQ(packets[0], std::make_tuple(-10.0f, 10.0f, 4.5f));
}

TEST_F(OVPreampGainVMTest, WithoutAPreampTheReadersAnswerNothingAndThePhoneKeepsItsValues) {
    // The system is rebuilt before the model is made, so the model never sees the one with a
    // pre-amplifier.
    system.reset();
    build(false);
    ASSERT_FALSE(system->preampGainConfig());
    OVPreampGainVM model(services());
    int calls = 0;
    model.setValueChangeCallback([&](OVPreampGainVMEvent) { ++calls; });
    EXPECT_FALSE(model.preampEffectState());
    EXPECT_EQ(model.preampGainLevel(), 0.0f);
    EXPECT_EQ(model.minimumGaonLevel(), 0.0f);
    EXPECT_EQ(model.maximumGainLevel(), 0.0f);

    phoneConnected = true;
    fnd::NotificationCenter::defaultCenter().post("DeviceProfileDidChangeNotification");
    // The owner is still told of the output change, although the gain and both limits read 0.
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(packets.size(), 1u);
    // The phone gets 1 for all three values, not the 0 that the readers answer.
    EXPECT_EQ(packets[0], std::make_tuple(1.0f, 1.0f, 1.0f));
}

// A second callback from setPreampGain itself would show here as a count of 2.
TEST_F(OVPreampGainVMTest, WithTheRealActionTheOwnerHearsEachChangeOnce) {
    installEffectsEnvironment();
    OVPreampGainVM model({});
    int calls = 0;
    model.setValueChangeCallback([&](OVPreampGainVMEvent) { ++calls; });
    model.setPreampGain(-6.0f);
    EXPECT_EQ(calls, 1);
    EXPECT_FLOAT_EQ(model.preampGainLevel(), -6.0f);
}

} // namespace
