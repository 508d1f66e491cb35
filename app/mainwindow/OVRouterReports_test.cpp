// The playback sessions and the reports sent when they end.
#include "app/mainwindow/RouterTest.h"

#include "app/mainwindow/OVStatusItemController.h"

namespace {

using namespace routertest;

// ---- Reports.

TEST_F(RouterTest, PlaybackSessionsEndOneByOneOrAllAtOnceAndResumeAfterAShortPause) {
    router->beginSession("Music");
    router->beginSession("Radio");
    // Both sessions began at 0, so Radio ends at 40 while Music runs on.
    clock->advance(40);
    router->endSession("Radio");
    // Ending an unknown player must be harmless and must not create an entry, as the count below
    // confirms.
    router->endSession("Nobody");
    EXPECT_FALSE(router->playbackSessions().at("Radio").isRunning());
    EXPECT_TRUE(router->playbackSessions().at("Music").isRunning());
    EXPECT_EQ(router->playbackSessions().count("Nobody"), 0u);

    clock->advance(20);
    // The clock stands at 60. Music ends now, while Radio, already ended, keeps 40; if it were
    // ended again, its reported duration would grow by the pause.
    router->concludeEndSessions();
    EXPECT_EQ(router->playbackSessions().at("Music").endTime(), 60.0);
    EXPECT_EQ(router->playbackSessions().at("Radio").endTime(), 40.0) << "an ended session keeps its end";

    clock->advance(10);
    // At 70 the pause has lasted 10, short enough to resume the same session. Its duration still
    // reads 60, without the pause.
    router->beginSession("Music");
    EXPECT_TRUE(router->playbackSessions().at("Music").isRunning());
    EXPECT_EQ(router->playbackSessions().at("Music").duration(), 60.0);
    // Radio has been silent since 40 and the clock now stands at 71 plus the gap, so its pause is
    // too long to resume. Starting it again reports the old session.
    clock->advance(OVPlayBackSession::kSessionGap + 1);
    router->beginSession("Radio");
    // Exactly one event: neither ending the sessions nor resuming Music sent anything. The
    // duration is the 40 that Radio played, with the long pause left out.
    ASSERT_EQ(tracked.size(), 1u);
    EXPECT_EQ(tracked[0].first, OVPlayBackSession::kPlaybackSessionEvent);
    EXPECT_EQ(tracked[0].second.at("Player Name").stringValue(), "Radio");
    EXPECT_DOUBLE_EQ(tracked[0].second.at("Duration").doubleValue(), 40.0);
}

// Order matters as well as content: the report is a sequence, and its keys are compared as a list
// before it is turned into a dictionary for the single values.
TEST_F(RouterTest, BothSessionReportsCarryTheStateKeyForKeyInOrder) {
    defaults()->setBool("kOrvoState", true);
    // This flag makes the equalizer type "31 Band"; the next test leaves it unset and gets "10
    // Band".
    defaults()->setBool("hasAdvancedEQMode", true);
    // Showing the window loads the equalizer panel, which supplies the slider value. The next test
    // shows no window and has no such key.
    router->showMainWindow();
    // The system-wide state and the slider value are left unset on purpose of coverage:
    // sessionState then fills them from the audio side and the equalizer panel.
    OVSessionStateReport::Sources sources;
    sources.volumeLevel = [] { return 1.5; };
    sources.controlledBoostOn = [] { return true; };
    sources.systemVolume = [] { return 0.25; };
    sources.headphoneType = [] { return std::string("Generic"); };
    sources.activeEffects = [] {
        return std::vector<OVSessionStateReport::ActiveEffect>{{"Reverb", 0.5}, {"Pitch", 2.0}};
    };
    sources.equalizerOn = [] { return true; };
    sources.activePresetName = [] { return std::string("Rock"); };
    router->setSessionSources(sources);

    const OVSessionReport report = router->sessionState();
    // Each active effect adds an intensity key of its own, between the count and the list of
    // names, in the order the source returns them. With Reverb and Pitch that makes 18 keys.
    const std::vector<std::string> keys = {"SystemWide Enabled State",
                                           "Orvo Effect State",
                                           "Orvo Volume Level",
                                           "Controlled Boost State",
                                           "EQ Type",
                                           "Soft Rendering State",
                                           "Queue Shuffle State",
                                           "Queue Repeat State",
                                           "EQ Constraint Slider Value",
                                           "Vendor Name",
                                           "System Volume Level",
                                           "HeadPhone Type",
                                           "Effects Count",
                                           "Reverb_Intensity",
                                           "Pitch_Intensity",
                                           "Effect Name",
                                           "EQ State",
                                           "Active Preset"};
    EXPECT_EQ(keysOf(report), keys);
    const fnd::Dictionary values = OVSessionStateReport::dictionary(report);
    EXPECT_EQ(values.at("SystemWide Enabled State").stringValue(), "ON");
    EXPECT_TRUE(values.at("Orvo Effect State").boolValue());
    // Levels travel as text with six decimals, so 1.5 becomes "1.500000"; comparing them as
    // numbers would not match what is sent.
    EXPECT_EQ(values.at("Orvo Volume Level").stringValue(), "1.500000");
    EXPECT_EQ(values.at("EQ Type").stringValue(), "31 Band");
    EXPECT_EQ(values.at("Queue Repeat State").stringValue(), "OFF");
    EXPECT_EQ(values.at("System Volume Level").stringValue(), "0.250000");
    EXPECT_EQ(values.at("Effects Count").intValue(), 2);
    EXPECT_EQ(values.at("Pitch_Intensity").stringValue(), "2.000000");
    // Checked first because the next line dereferences the array.
    ASSERT_TRUE(values.at("Effect Name").asArray());
    EXPECT_EQ(values.at("Effect Name").asArray()->size(), 2u);
    EXPECT_EQ(values.at("EQ State").stringValue(), "ON");
    EXPECT_EQ(values.at("Active Preset").stringValue(), "Rock");

    // The menu's report carries the same facts, with its own on/off words and the effects named only.
    router->startAudioServices();
    OVStatusItemController::Sources itemSources;
    itemSources.bundleLocation = [this] { return home.path(); };
    router->statusItemController()->setSources(itemSources);
    router->statusItemController()->reportStatusWindowSession();
    ASSERT_FALSE(tracked.empty());
    EXPECT_EQ(tracked.back().first, OVRouter::kStatusWindowSessionClosedEvent);
    // Refers into the last tracked event, so nothing more may be tracked while it is in use.
    const fnd::Dictionary& status = tracked.back().second;
    // The same setting is a boolean in the main window's report and the word "ON" here, which is
    // why it is checked by itself and not in the shared list below.
    EXPECT_EQ(status.at("Orvo Effect State").stringValue(), "ON");
    EXPECT_EQ(status.at("Controlled Boost State").stringValue(), "ON");
    EXPECT_TRUE(status.at("Advanced Mode State").boolValue());
    EXPECT_EQ(status.at("Effect Name"), values.at("Effect Name"));
    // These values must be equal in type as well as content, so a change to how one report formats
    // them has to be made in the other too.
    for (const char* shared : {"SystemWide Enabled State", "Orvo Volume Level", "EQ Type", "Queue Repeat State",
                               "EQ Constraint Slider Value", "Vendor Name", "System Volume Level", "HeadPhone Type",
                               "EQ State", "Active Preset"}) {
        EXPECT_EQ(status.at(shared), values.at(shared)) << shared;
    }
    for (const char* mainWindowOnly : {"Effects Count", "Reverb_Intensity", "Pitch_Intensity"}) {
        EXPECT_FALSE(status.count(mainWindowOnly)) << mainWindowOnly;
    }
}

// Compared with the full report, 5 of the 18 keys are missing: the slider value, the effects
// count, the two intensities and the effect names. The other 13 keep their order.
TEST_F(RouterTest, ASessionWithoutEffectsOrEqualizerPanelLeavesTheirKeysOut) {
    // Only the enabled state counts as on, so a denied microphone is reported as "OFF".
    access = OVDeviceAccessState::microphoneDenied;
    const std::vector<std::string> keys = {"SystemWide Enabled State",
                                           "Orvo Effect State",
                                           "Orvo Volume Level",
                                           "Controlled Boost State",
                                           "EQ Type",
                                           "Soft Rendering State",
                                           "Queue Shuffle State",
                                           "Queue Repeat State",
                                           "Vendor Name",
                                           "System Volume Level",
                                           "HeadPhone Type",
                                           "EQ State",
                                           "Active Preset"};
    // No sources are installed here, yet keys such as the volume level remain. A missing source
    // does not by itself remove a key; only the effects and the slider drop out.
    const OVSessionReport report = router->sessionState();
    EXPECT_EQ(keysOf(report), keys);
    EXPECT_EQ(OVSessionStateReport::dictionary(report).at("SystemWide Enabled State").stringValue(), "OFF");
    EXPECT_EQ(OVSessionStateReport::dictionary(report).at("EQ Type").stringValue(), "10 Band");
}

} // namespace
