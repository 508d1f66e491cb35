/*
 * Drives the boost model through its setters and through posted notifications, and checks the
 * events its owner hears, the actions run and the packets sent. The fixture's services() supplies
 * actions that post their event before they return, so expectations can directly follow a call.
 * One test leaves the services empty and runs the real actions instead. Records pile up across
 * calls, hence the clears between steps.
 */
#include "app/effectspanels/OVVolumeBoostVM.h"

#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVGainLift.h"
#include "app/effects/OrvoEffectslist.h"
#include "app/effectspanels/testsupport/EffectsPanelsTest.h"
#include "app/settings/OVDefaults.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/store/ManagedObject.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace oveffects;
using effectspanels::test::DistortionPlayer;
using effectspanels::test::EffectsPanelsTest;
using effectspanels::test::postActionEvent;

using OVVolumeBoostVMTest = EffectsPanelsTest;

TEST_F(OVVolumeBoostVMTest, LevelChangesCoupleTheBoostStateAndReportEachActionOnce) {
    OVVolumeBoostVM model(services());
    std::vector<OVVolumeBoostVMEvent> events;
    model.setValueChangeCallback([&](OVVolumeBoostVMEvent e) { events.push_back(e); });
    using E = OVVolumeBoostVMEvent;
    struct Case {
        double level;
        bool stateBefore;
        std::vector<std::string> actions;
        std::vector<E> events;
    };
    const std::vector<Case> cases = {
        // Off and raised: switched on after the level, so the owner hears the level first.
        {2.0, false, {"volume 2.000000", "boost on"}, {E::volumeChangeEvent, E::volumechangeEvent}},
        // Already on: only the level.
        {3.0, true, {"volume 3.000000"}, {E::volumeChangeEvent}},
        // Back to 1: switched off, whatever the state.
        {1.0, true, {"volume 1.000000", "boost off"}, {E::volumeChangeEvent, E::volumechangeEvent}},
        {1.0, false, {"volume 1.000000", "boost off"}, {E::volumeChangeEvent, E::volumechangeEvent}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // Written straight into the stored setting, without an action, so that a case starts from
        // its own state and not from what the one before it left.
        boostSetting().setting()->setValue("state", fnd::Value(c.stateBefore));
        actions.clear();
        events.clear();
        model.setVolumeLevel(c.level);
        // Compares the order as well as the content: the level action has to come before the
        // switch. The text has six decimals because std::to_string formats the float.
        EXPECT_EQ(actions, c.actions);
        EXPECT_EQ(events, c.events);
        // Can be compared with the double because 1, 2 and 3 are exact in float; a level such as
        // 1.1 would come back slightly changed.
        EXPECT_DOUBLE_EQ(model.volumeLevel(), c.level);
        EXPECT_EQ(model.volumeBoostState(), c.level != 1.0);
    }
    // The executors are not cleared between cases, so this covers 2 + 1 + 2 + 2 = 7 actions.
    for (const void* executor : executors) {
        EXPECT_EQ(executor, &model);
    }
    EXPECT_EQ(model.minimumVolumeLevel(), 1.0f);
    EXPECT_EQ(model.maximumVolumeLevel(), system->activeList().gainLift()->maximumValue());
}

TEST_F(OVVolumeBoostVMTest, OnlyBoostEventsAndTheBoostersProfileReloadReachTheOwner) {
    OVVolumeBoostVM model(services());
    std::vector<OVVolumeBoostVMEvent> events;
    model.setValueChangeCallback([&](OVVolumeBoostVMEvent e) { events.push_back(e); });
    using E = OVVolumeBoostVMEvent;

    model.setControlBoostState(true);
    postActionEvent(15); // a pre-amplifier change
    postActionEvent(7);  // a preset change
    auto& center = fnd::NotificationCenter::defaultCenter();
    // The text "0" holds the digit of the boost-switch event but is not an integer, so the model
    // must drop it.
    center.post("OVActionExecutedNotification", nullptr, fnd::Value{{"OVActionEventType", "0"}}); // not an event
    center.post("OVActionExecutedNotification");
    // Five posts went out, with types 5, 15, 7, the text and none; the first alone is a boost
    // event.
    EXPECT_EQ(events, (std::vector<E>{E::controlBoostEvent}));

    events.clear();
    center.post(kDeviceProfileUpdatedNotification, nullptr, fnd::Value{{kEffectIdentifierKey, kEqualizerIdentifier}});
    center.post(kDeviceProfileUpdatedNotification);
    EXPECT_TRUE(events.empty());
    center.post(kDeviceProfileUpdatedNotification, nullptr, fnd::Value{{kEffectIdentifierKey, kGainLiftIdentifier}});
    EXPECT_EQ(events, (std::vector<E>{E::volumeChangeEvent, E::controlBoostEvent}));
    EXPECT_TRUE(packets.empty()); // no phone

    phoneConnected = true;
    // Changes the setting without an action, so the 2.5 in the packet can only come from a read
    // made while the reload is handled. It is exact in float, which lets the tuple be compared
    // exactly.
    boostSetting().setSettingValue(fnd::Value(2.5), "0");
    center.post(kDeviceProfileUpdatedNotification, nullptr, fnd::Value{{kEffectIdentifierKey, kGainLiftIdentifier}});
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0], std::make_tuple(1.0f, model.maximumVolumeLevel(), 2.5f));
}

TEST_F(OVVolumeBoostVMTest, DistortionModeIsStoredAndHandedToTheActivePlayer) {
    OVVolumeBoostVM model(services());
    model.setDistortionMode(true); // no player: stored all the same
    EXPECT_TRUE(OVDefaults::sharedDefaults()->hasDistortionMode());
    DistortionPlayer systemPlayer;
    // The services look the player up on each call, so it can be set after the model was built.
    player = &systemPlayer;
    model.setDistortionMode(false);
    EXPECT_FALSE(OVDefaults::sharedDefaults()->hasDistortionMode());
    // A single entry: the earlier true found no player and is not replayed to one that comes
    // later.
    EXPECT_EQ(systemPlayer.distortion, std::vector<bool>{false});
}

TEST_F(OVVolumeBoostVMTest, WithTheRealActionsTheOwnerHearsTheLevelThenTheSwitch) {
    installEffectsEnvironment();
    // Empty services fall back to the effects environment, which therefore has to be installed
    // before the first level change.
    OVVolumeBoostVM model({});
    std::vector<OVVolumeBoostVMEvent> events;
    model.setValueChangeCallback([&](OVVolumeBoostVMEvent e) { events.push_back(e); });
    using E = OVVolumeBoostVMEvent;
    model.setVolumeLevel(2.0);
    EXPECT_EQ(events, (std::vector<E>{E::volumeChangeEvent, E::volumechangeEvent}));
    EXPECT_DOUBLE_EQ(model.volumeLevel(), 2.0);
    EXPECT_TRUE(model.volumeBoostState());
    events.clear();
    model.setVolumeLevel(1.0);
    EXPECT_EQ(events, (std::vector<E>{E::volumeChangeEvent, E::volumechangeEvent}));
    EXPECT_FALSE(model.volumeBoostState());

    phoneConnected = true;
    // Cleared so that the count of one below covers the reload alone.
    remotePackets.clear();
    fnd::NotificationCenter::defaultCenter().post(kDeviceProfileUpdatedNotification, nullptr,
                                                  fnd::Value{{kEffectIdentifierKey, kGainLiftIdentifier}});
    ASSERT_EQ(remotePackets.size(), 1u);
    EXPECT_NE(remotePackets[0].find("\"DeviceProfileSettings\""), std::string::npos);
    EXPECT_NE(remotePackets[0].find("\"MinOrvoVolume\""), std::string::npos);
}

TEST_F(OVVolumeBoostVMTest, ARemovedModelHearsNothing) {
    int calls = 0;
    {
        OVVolumeBoostVM model(services());
        model.setValueChangeCallback([&](OVVolumeBoostVMEvent) { ++calls; });
    }
    // Type 0 is one a living model reports, so a count of zero shows that the destructor
    // unregistered it.
    postActionEvent(0);
    EXPECT_EQ(calls, 0);
}

} // namespace
