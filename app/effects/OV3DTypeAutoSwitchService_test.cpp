/*
 * Drives the automatic surround type switch with a hand-moved clock and a fake system-wide player,
 * and checks when the type changes, when the user is asked instead and what holds a change back.
 * The rig replaces the environment's hooks with lambdas that read its public fields or record
 * calls in them, then starts a real service. A test sets those fields, advances the clock by whole
 * check intervals and compares what was recorded with the stored mode and the service's cached
 * state. The manual clock has to exist before the rig, because the service starts its timer inside
 * the rig's constructor.
 */
#include "app/effects/OV3DTypeAutoSwitchService.h"

#include "app/devices/OVMacDevice.h"
#include "app/devices/OVOrvoDeviceProfile.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVEffectsNotice.h"
#include "app/effects/OVSurroundEffect.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/effects/OrvoEffectslist.h"
#include "app/effects/testsupport/ActionsTestHome.h"
#include "engine/units/OrvoEffect.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/ManagedObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace oveffects;

constexpr int64_t kStereo = 2;
// Equals kSurroundContentSourceType but is written out as a number, so a change of the service's
// constant makes these tests fail.
constexpr int64_t kFiveOne = 3;

// Counts how often it is shown, which tells an offer that was merely built from one that was also
// put on screen.
class OfferNotice : public OVEffectsNotice {
public:
    void showNotice() override { ++shown; }
    void hideNotice() override {}
    int shown = 0;
};

// The action test home with a playing system-wide player whose content type the test sets, the surround type
// switches it was asked for, the notices it was asked to show and a started service.
class SwitchRig {
public:
    // The model name is a parameter because the device is complete before the service receives it.
    // Everything else can be changed through the fields after construction, since the hooks read
    // them at the moment of the call. They capture this, so the rig must stay at its address while
    // checks run.
    explicit SwitchRig(const char* model = "MacBookPro16,1") {
        OVEffectsEnvironment::setIsSystemPlayerSilent([this] { return silent; });
        OVEffectsEnvironment::setSystemPlayerContentSourceType([this] { return content; });
        OVEffectsEnvironment::setAreEffectsInterrupted([this] { return interrupted; });
        OVEffectsEnvironment::setShowInterruptNotice([this] { ++interruptNotices; });
        // Calls done before returning, so whatever the service does after the player has switched
        // is finished by the time the clock's advance returns.
        OVEffectsEnvironment::setSwitchSystemPlayerSurroundMode([this](int64_t mode, std::function<void()> done) {
            playerModes.push_back(mode);
            done();
        });
        // Keeps both answers, so a test can play the user later by calling them. The notice is
        // kept as well, with one entry for each offer the service asks for.
        OVEffectsEnvironment::setMakeSurroundTypeSwitchOffer(
            [this](std::function<void()> toggle, std::function<void()> dismiss) {
                toggleOffer = std::move(toggle);
                dismissOffer = std::move(dismiss);
                offers.push_back(std::make_shared<OfferNotice>());
                return offers.back();
            });
        // Set in the body, when home is already constructed, and before the service starts. Tests
        // that need automatic switching off turn it off afterwards.
        fnd::UserDefaults::standardUserDefaults()->setBool("AutoSwitchingStereoAndSpatial3D", true);
        // Registered before the service starts, so a type change announced during launch would be
        // recorded too and upset the expected list.
        observation = fnd::NotificationCenter::defaultCenter().addObserver(
            "3DSurroundTypeChange", nullptr, nullptr, [this](const fnd::NotificationCenter::Notification& posted) {
                announced.push_back(posted.userInfo["3DSurroundType"].boolValue());
            });
        auto device = std::make_shared<OVMacDevice>(3);
        device->setModelName(model);
        service = std::make_unique<OV3DTypeAutoSwitchService>(device);
        // A local flag is enough because the service has to complete during the call; a completion
        // left for later would fail the expectation below.
        bool completed = false;
        service->applicationDidFinishLaunching({}, [&] { completed = true; });
        EXPECT_TRUE(completed);
    }

    OVSurroundEffect& surround() { return *home.audioSystem().activeList().surroundUnit(); }
    // Reads the mode from the profile setting rather than from the player, so a switch that
    // reached the player but was not saved is noticed.
    int64_t storedMode() {
        return surround()
            .effectSetting()
            ->settingValueForKey(std::to_string(OVSurroundEffect::kSurroundModeKey))
            .intValue();
    }

    // Members are destroyed in reverse order: the service goes first, while the observation, the
    // recorded lists and home still exist. Keep home first and the service last.
    effectstest::ActionsTestHome home;
    bool silent = false;
    // Starts as stereo, which agrees with the stored mode 0, so no change is due until a test sets
    // other content. An empty value stands for no player.
    std::optional<int64_t> content = kStereo;
    bool interrupted = false;
    int interruptNotices = 0;
    std::vector<int64_t> playerModes;
    std::vector<bool> announced;
    std::vector<std::shared_ptr<OfferNotice>> offers;
    std::function<void()> toggleOffer;
    std::function<void()> dismissOffer;
    std::shared_ptr<fnd::NotificationCenter::Observation> observation;
    std::unique_ptr<OV3DTypeAutoSwitchService> service;
};

TEST(OV3DTypeAutoSwitchService, SwitchesOnTheSecondCheckThatSeesTheNewContent) {
    fnd::ScopedManualClock clock;
    SwitchRig rig;
    // Sets the content first and then moves exactly one interval, so each call is one check that
    // sees the given content.
    const auto check = [&](std::optional<int64_t> content) {
        rig.content = content;
        clock->advance(OV3DTypeAutoSwitchService::kCheckInterval);
    };
    ASSERT_EQ(rig.storedMode(), 0);

    check(kFiveOne);
    EXPECT_TRUE(rig.playerModes.empty());
    // The first 5.1 check only makes spatial surround the candidate; the type in force is still
    // stereo.
    EXPECT_TRUE(rig.service->newSurroundSourceState());
    check(kFiveOne);
    EXPECT_EQ(rig.playerModes, std::vector<int64_t>{1});
    EXPECT_EQ(rig.storedMode(), 1);
    EXPECT_TRUE(rig.service->cachedSurroundSourceState());
    EXPECT_EQ(rig.announced, std::vector<bool>{true});
    EXPECT_TRUE(rig.home.shouldShowTempProfile());

    // No player counts as stereo content; back to the stereo type on the second check again.
    check(std::nullopt);
    EXPECT_EQ(rig.playerModes.size(), 1u);
    check(std::nullopt);
    EXPECT_EQ(rig.playerModes, (std::vector<int64_t>{1, 0}));
    EXPECT_EQ(rig.storedMode(), 0);

    // A check that finds the type in force keeps the candidate: 5.1, stereo, 5.1 switches on the third.
    check(kFiveOne);
    // This stereo check matches the type in force and leaves the 5.1 candidate from the check
    // before. The next 5.1 check then meets its own candidate and switches at once.
    check(kStereo);
    EXPECT_EQ(rig.playerModes.size(), 2u);
    check(kFiveOne);
    EXPECT_EQ(rig.playerModes, (std::vector<int64_t>{1, 0, 1}));

    // The user's own choice becomes the type to compare against.
    rig.surround().applySurroundMode(0);
    // Changing the mode alone does not tell the service; the notification makes it read the type
    // again. Without that it would still hold spatial surround and switch on the second stereo
    // check below.
    fnd::NotificationCenter::defaultCenter().post(OV3DTypeAutoSwitchService::kFXSelectionNotification);
    EXPECT_FALSE(rig.service->cachedSurroundSourceState());
    check(kStereo);
    check(kStereo);
    EXPECT_EQ(rig.playerModes.size(), 3u);
}

TEST(OV3DTypeAutoSwitchService, WithoutAutomaticSwitchingTheOfferIsMadeOnce) {
    fnd::ScopedManualClock clock;
    SwitchRig rig;
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    // Turned off after the service has started, so the setting must be read at each check and not
    // just at launch.
    defaults->setBool("AutoSwitchingStereoAndSpatial3D", false);
    rig.content = kFiveOne;
    // Sixty seconds hold twelve checks, all of them with 5.1 content, yet one offer is expected.
    clock->advance(60);
    ASSERT_EQ(rig.offers.size(), 1u);
    EXPECT_EQ(rig.offers[0]->shown, 1);
    EXPECT_TRUE(rig.playerModes.empty());
    EXPECT_FALSE(rig.service->cachedSurroundSourceState());

    // OK switches automatic switching on and closes the offer for good.
    int announcedToggles = 0;
    auto toggled = fnd::NotificationCenter::defaultCenter().addObserver(
        "OVAutoSwitchStereoSpatial3DNotification", nullptr, nullptr, [&](const auto&) { ++announcedToggles; });
    // Pressing OK both toggles and closes, so the two callbacks run in that order here. The toggle
    // flips the setting from false to true.
    rig.toggleOffer();
    rig.dismissOffer();
    EXPECT_TRUE(defaults->boolForKey("AutoSwitchingStereoAndSpatial3D"));
    EXPECT_EQ(announcedToggles, 1);
    EXPECT_TRUE(defaults->boolForKey("SurroundModeAutoSwitchNotificationState"));
    EXPECT_EQ(rig.service->surroundTypeAutoSwitchNotificationController(), nullptr);

    // With the setting off and 5.1 content again, only the stored answer keeps the next twelve
    // checks from making a second offer.
    defaults->setBool("AutoSwitchingStereoAndSpatial3D", false);
    clock->advance(60);
    EXPECT_EQ(rig.offers.size(), 1u);
}

TEST(OV3DTypeAutoSwitchService, NothingSwitchesWhileSomethingStandsInTheWay) {
    struct Case {
        const char* name;
        std::function<void(SwitchRig&)> arrange;
        const char* model;
        // Whether the due change is taken as made, so it is not tried again.
        bool takenAsMade;
        int interruptNotices;
    };
    // Each arrangement runs after the service has started, so the obstacle has to be noticed at
    // check time. In the cases not taken as made the cached state stays false; in the others it
    // turns true although the stored mode stays 0.
    const std::vector<Case> cases = {
        {"silent player", [](SwitchRig& rig) { rig.silent = true; }, "MacBookPro16,1", false, 0},
        {"process-tap capture",
         [](SwitchRig&) { fnd::UserDefaults::standardUserDefaults()->setBool("ShouldUseTapPlaythrough", true); },
         "MacBookPro16,1", false, 0},
        {"muted surround unit", [](SwitchRig& rig) { rig.surround().effect()->setMute(true); }, "MacBookPro16,1", false,
         0},
        {"legacy laptop's speakers",
         [](SwitchRig&) {
             // The speaker profile is set here, while the older model name comes from the case's
             // next field and goes in through the rig's constructor.
             OVOrvoDeviceProfile::sharedDeviceProfile().setDeviceProfile(DeviceProfile::internalSpeaker);
         },
         "MacBookPro8,1", true, 0},
        {"surround switched off",
         [](SwitchRig& rig) { rig.surround().effectSetting()->setting()->setValue("state", false); }, "MacBookPro16,1",
         true, 0},
        {"effects interrupted", [](SwitchRig& rig) { rig.interrupted = true; }, "MacBookPro16,1", true, 1},
        {"effects interrupted, notice suppressed",
         [](SwitchRig& rig) {
             rig.interrupted = true;
             fnd::UserDefaults::standardUserDefaults()->setInteger("SuppressEffectInterruptionAlertState", 1);
         },
         "MacBookPro16,1", true, 0},
    };
    for (const Case& c : cases) {
        fnd::ScopedManualClock clock;
        SwitchRig rig(c.model);
        c.arrange(rig);
        rig.content = kFiveOne;
        // Four checks: the change is due on the second, and the other two show whether it is tried
        // again. A retried interruption case would count three notices instead of one.
        clock->advance(4 * OV3DTypeAutoSwitchService::kCheckInterval);
        EXPECT_TRUE(rig.playerModes.empty()) << c.name;
        EXPECT_EQ(rig.storedMode(), 0) << c.name;
        EXPECT_EQ(rig.service->cachedSurroundSourceState(), c.takenAsMade) << c.name;
        EXPECT_EQ(rig.interruptNotices, c.interruptNotices) << c.name;
    }
}

} // namespace
