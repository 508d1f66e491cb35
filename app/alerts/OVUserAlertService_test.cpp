/*
 * Checks when the notice appears, when it stays away and what the service does next. Each test
 * launches a service whose access state comes from the fixture, moves the session's clock forward
 * and runs the main loop so that due steps take effect. Results are read from three places: the
 * notice, the stored flag and whether the service observes state changes. State and defaults may
 * be changed after the launch, since the service reads them anew at each check.
 */
#include "app/alerts/OVUserAlertService.h"

#include "app/alerts/OVMicrophoneIndicatorNotificationController.h"
#include "app/alerts/testsupport/AlertSession.h"
#include "app/controls/OVSmallStrokeButton.h"
#include "app/devices/OrvoDeviceManager.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/PlatformVersion.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// Written as literals, so a stored key that changes its name in the defaults makes these tests
// fail.
constexpr const char* kShownKey = "IsMontereyMicrophoneIndicationAlertShown";
constexpr const char* kTapKey = "ShouldUseTapPlaythrough";

class OVUserAlertServiceTest : public alerts::test::AlertSession {
protected:
    void TearDown() override {
        // The override is static and would otherwise carry over into the next test.
        sys::PlatformVersion::setOverride(std::nullopt);
        AlertSession::TearDown();
    }
    // The state source reads the fixture's member through the captured pointer, so a test can
    // assign a new state after the launch. The completion writes to a local by reference, which
    // works because it is called before the launch step returns.
    std::shared_ptr<OVUserAlertService> launch() {
        auto service = std::make_shared<OVUserAlertService>([this] { return state; });
        bool completed = false;
        service->applicationDidFinishLaunching({}, [&] { completed = true; });
        EXPECT_TRUE(completed) << "the chain goes on before the launch step returns";
        return service;
    }
    // Returns the stored value itself, so a test can tell an absent key from a stored NO.
    static fnd::Value stored(const char* key) { return fnd::UserDefaults::standardUserDefaults()->object(key); }
    static void store(const char* key, bool value) { fnd::UserDefaults::standardUserDefaults()->setBool(key, value); }
    static void deviceStateChanged() {
        fnd::NotificationCenter::defaultCenter().post(OrvoDeviceManager::kOrvoDeviceStateChangeNotification);
    }
    static bool noticeUp(const OVUserAlertService& service) {
        // The pointer is tested first, as it is null before the notice is shown and after it
        // closes.
        return service.microphoneIndicationAlert() && service.microphoneIndicationAlert()->window()->isVisible();
    }
    void runMain() {
        // Several passes let work that one pass queues run in a later one.
        for (int pass = 0; pass < 5; ++pass) {
            fnd::RunLoop::main().runOnce();
        }
    }

    OVDeviceAccessState state = OVDeviceAccessState::enabled;
};

TEST_F(OVUserAlertServiceTest, TheLaunchSchedulesTheNoticeOnlyWhereTheIndicatorLightsForTheProduct) {
    // Absent differs from No: the key is missing from the defaults, and the service's own check
    // has to store it.
    enum class Tap { Absent, No, Yes };
    // The last two columns tell the outcomes apart. With both false, the launch step stopped at
    // the version or the stored flag; with only observing true, it went on to the conditions and
    // they failed.
    const struct {
        const char* what;
        sys::PlatformVersion::Version version;
        std::optional<bool> shownBefore;
        OVDeviceAccessState state;
        Tap tap;
        bool shown;
        bool observing;
    } cases[] = {
        {"current platform, all set", {26, 0, 0}, std::nullopt, OVDeviceAccessState::enabled, Tap::Absent, true, false},
        {"first version with the indicator", {12, 0, 0}, false, OVDeviceAccessState::enabled, Tap::No, true, false},
        {"a version without the indicator", {11, 6, 0}, false, OVDeviceAccessState::enabled, Tap::No, false, false},
        {"already shown", {26, 0, 0}, true, OVDeviceAccessState::enabled, Tap::No, false, false},
        {"access not granted yet",
         {26, 0, 0},
         false,
         OVDeviceAccessState::microphoneNotDetermined,
         Tap::No,
         false,
         true},
        {"no virtual device", {26, 0, 0}, false, OVDeviceAccessState::driverUnavailable, Tap::No, false, true},
        {"a process tap lights no indicator", {26, 0, 0}, false, OVDeviceAccessState::enabled, Tap::Yes, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows share one defaults store, and a shown flag left by one row would stop the
        // launch step of the next.
        for (const char* key : {kShownKey, kTapKey}) {
            fnd::UserDefaults::standardUserDefaults()->removeObject(key);
        }
        sys::PlatformVersion::setOverride(c.version);
        if (c.shownBefore) {
            store(kShownKey, *c.shownBefore);
        }
        if (c.tap != Tap::Absent) {
            store(kTapKey, c.tap == Tap::Yes);
        }
        state = c.state;
        // The service belongs to one row; its destructor removes its observer before the next row
        // starts.
        auto service = launch();
        EXPECT_EQ(service->isObservingDeviceState(), c.observing);
        // Probes both sides of the delay: nothing at 299 seconds, the notice at 300.
        clock_->advance(OVUserAlertService::kLaunchDelay - 1);
        runMain();
        EXPECT_FALSE(service->microphoneIndicationAlert());
        clock_->advance(1);
        runMain();
        EXPECT_EQ(noticeUp(*service), c.shown);
        // The flag ends up set if this row showed the notice or it was set beforehand. For
        // "already shown" that is false or true, so it stays set though nothing appeared.
        EXPECT_EQ(stored(kShownKey).boolValue(false), c.shown || c.shownBefore.value_or(false));
        if (c.shown && c.tap == Tap::Absent) {
            EXPECT_EQ(stored(kTapKey), fnd::Value(false)) << "an absent tap key is stored as NO";
        }
    }
}

TEST_F(OVUserAlertServiceTest, EachDeviceStateChangeChecksAgainAndTheNoticeFollowsTenSecondsLater) {
    sys::PlatformVersion::setOverride(sys::PlatformVersion::Version{26, 0, 0});
    store(kTapKey, true);
    auto service = launch();
    ASSERT_TRUE(service->isObservingDeviceState());

    // Still on a process tap: the service waits for the next change.
    deviceStateChanged();
    // The change did end the observing, but the failed check registered again before the post
    // returned.
    EXPECT_TRUE(service->isObservingDeviceState());
    clock_->advance(OVUserAlertService::kPlaythroughDelay);
    runMain();
    EXPECT_FALSE(service->microphoneIndicationAlert());

    store(kTapKey, false);
    deviceStateChanged();
    // The conditions now hold, so the service waits on the ten-second delay and no longer on
    // changes.
    EXPECT_FALSE(service->isObservingDeviceState());
    // Only one schedule comes of it, however often the state changes meanwhile.
    deviceStateChanged();
    clock_->advance(OVUserAlertService::kPlaythroughDelay - 1);
    runMain();
    EXPECT_FALSE(service->microphoneIndicationAlert());
    clock_->advance(1);
    runMain();
    EXPECT_TRUE(noticeUp(*service));
    EXPECT_TRUE(stored(kShownKey).boolValue(false));
}

TEST_F(OVUserAlertServiceTest, ConditionsLostDuringTheDelayShowNothingAndTheServiceWaitsAgain) {
    sys::PlatformVersion::setOverride(sys::PlatformVersion::Version{26, 0, 0});
    auto service = launch();
    ASSERT_FALSE(service->isObservingDeviceState());
    clock_->advance(200);
    state = OVDeviceAccessState::microphoneDenied;
    // 200 and 100 seconds make up the full launch delay, so the second check runs with access
    // denied.
    clock_->advance(100);
    runMain();
    EXPECT_FALSE(service->microphoneIndicationAlert());
    // The flag must stay unset here, or the notice would count as shown without having been seen.
    EXPECT_FALSE(stored(kShownKey).boolValue(false));
    EXPECT_TRUE(service->isObservingDeviceState());

    state = OVDeviceAccessState::enabled;
    deviceStateChanged();
    // The retry waits ten seconds, not another five minutes.
    clock_->advance(OVUserAlertService::kPlaythroughDelay);
    runMain();
    EXPECT_TRUE(noticeUp(*service));
}

TEST_F(OVUserAlertServiceTest, OkClosesTheNoticeAndReleasesIt) {
    sys::PlatformVersion::setOverride(sys::PlatformVersion::Version{26, 0, 0});
    auto service = launch();
    clock_->advance(OVUserAlertService::kLaunchDelay);
    runMain();
    ASSERT_TRUE(noticeUp(*service));
    // Held weakly, so that the test itself does not keep the notice alive and the expiry check
    // below means something.
    std::weak_ptr<OVMicrophoneIndicatorNotificationController> notice = service->microphoneIndicationAlert();
    const auto window = notice.lock()->window();
    EXPECT_EQ(notice.lock()->notificationTitle()->attributedStringValue().string(),
              OVNoticeWindowController::localized(OVMicrophoneIndicatorNotificationController::kTitleKey));
    notice.lock()->okButon()->performClick(nullptr);
    EXPECT_FALSE(service->microphoneIndicationAlert());
    EXPECT_FALSE(window->isVisible());
    settle();
    EXPECT_TRUE(notice.expired());
    // The service is gone before a pending show comes due: nothing happens.
    fnd::UserDefaults::standardUserDefaults()->removeObject(kShownKey);
    service->applicationDidFinishLaunching({}, [] {});
    service.reset();
    clock_->advance(OVUserAlertService::kLaunchDelay);
    runMain();
    // A show that ran would have stored the flag, so its absence proves that the delayed step did
    // nothing.
    EXPECT_FALSE(stored(kShownKey).boolValue(false));
}

} // namespace
