#include "app/settingspanels/OVAudioSettingsViewController.h"

#include "app/alerts/OVAlerts.h"
#include "app/controls/HelpButton.h"
#include "app/controls/OVCheckBox.h"
#include "app/controls/OVHorizontalOnePixelLine.h"
#include "app/controls/OVSmallStrokeButton.h"
#include "app/devices/DeviceFunctions.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/devices/testsupport/SimulatedDevices.h"
#include "app/devicespanels/OVMultiChannelComponentInstallController.h"
#include "app/devicespanels/OVStereoComponentInstallController.h"
#include "app/mainwindow/OVRouterEnvironment.h"
#include "app/settingspanels/OVAudioSettingsEnvironment.h"
#include "app/settingspanels/testsupport/SettingsPanelsWorld.h"
#include "frameworks/audiohelper/LTVolumeLeveller.h"

#include "platform/audio/units/FourCC.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/PlatformVersion.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Panel = OVAudioSettingsViewController;
using alerts::test::SeenAlert;
using alerts::test::Step;
using devicestest::SimulatedDevices;
using hal::ObjectID;

constexpr const char* kPlaythroughChange = "OVPlaythroughApproachDidChangeNotification";
constexpr const char* kPreventSleepChange = "kPreventSleepStateChange";
constexpr const char* kBalanceFixChange = "OVBalanceFixStatusChangeNotification";
constexpr const char* kAutoSwitchChange = "OVAutoSwitchStereoSpatial3DNotification";

// Counts the window's showings, as the router's permission window would be shown.
class CountingNotice : public OVPermissionNotice {
public:
    explicit CountingNotice(int& shown) : shown_(shown) {}
    void showUI() override { ++shown_; }

private:
    int& shown_;
};

// The Audio tab in a window of its own over the settings world: the virtual device is simulated (its channel count
// and, where a test asks, the driver's balance fix), the access state is what a test says, and the notifications the
// panel posts are recorded.
class AudioSettingsTest : public settingspanelstest::SettingsPanelsWorld {
protected:
    void SetUp() override {
        SettingsPanelsWorld::SetUp();
        Panel::registerNib();
        OVAudioSettingsEnvironment::current().accessState = [this] { return access; };
        OVAudioSettingsEnvironment::current().volumeLeveller = [this] { return leveller.get(); };
        OVRouterEnvironment::setMakePermissionNotice(
            [this](bool, std::function<void()>) { return std::make_shared<CountingNotice>(permissionShown); });
        for (const char* name : {kPlaythroughChange, kPreventSleepChange, kBalanceFixChange, kAutoSwitchChange}) {
            observations.push_back(fnd::NotificationCenter::defaultCenter().addObserver(
                name, nullptr, nullptr, [this, name](const fnd::NotificationCenter::Notification& notification) {
                    posted[name].push_back(notification.userInfo);
                }));
        }
    }
    void TearDown() override {
        if (window) {
            window->orderOut();
            window->setContentViewController(nullptr);
            window.reset();
        }
        panel.reset();
        leveller.reset();
        observations.clear();
        OrvoDeviceManager::shared()->setOrvoDeviceId(0);
        OrvoDeviceManager::shared()->setActiveDeviceId(0);
        OVRouterEnvironment::setMakePermissionNotice({});
        OVAudioSettingsEnvironment::reset();
        sys::PlatformVersion::setOverride(std::nullopt);
        SettingsPanelsWorld::TearDown();
    }

    // The virtual device with that many output channels; the balance fix when asked.
    ObjectID installVirtualDevice(uint32_t channels, bool withBalanceFix = false) {
        // Each its own name: the simulated back end tells devices apart by their UIDs.
        auto d = SimulatedDevices::output("OrvoAudio " + std::to_string(++virtualDevices),
                                          hal::kAudioDeviceTransportTypeVirtual);
        d.outputStreams = {channels};
        if (withBalanceFix) {
            hal::CustomProperty fix;
            fix.address = {au::fourcc("blFx"), hal::kAudioObjectPropertyScopeGlobal, hal::kAudioObjectPropertyElementMain};
            fix.value = fnd::Value("0");
            d.customProperties.push_back(fix);
        }
        const ObjectID device = devices.sim->addDevice(d);
        OrvoDeviceManager::shared()->setOrvoDeviceId(device);
        return device;
    }

    // The panel as the settings page makes it (by name), on screen.
    std::shared_ptr<Panel> open() {
        if (window) {
            window->orderOut();
            window->setContentViewController(nullptr);
        }
        panel = ui::ClassRegistry::make<Panel>(Panel::kNibName);
        EXPECT_NE(panel, nullptr);
        window = std::make_shared<ui::Window>(ui::Rect{0, 0, Panel::kWidth, Panel::kHeight}, ui::Window::kBorderless);
        window->setContentViewController(panel);
        window->makeKeyAndOrderFront();
        render(*window);
        return panel;
    }

    static fnd::Value storedValue(const char* key) {
        return fnd::UserDefaults::standardUserDefaults()->object(key);
    }
    static void store(const char* key, bool value) { fnd::UserDefaults::standardUserDefaults()->setBool(key, value); }
    size_t count(const char* name) const {
        const auto it = posted.find(name);
        return it == posted.end() ? 0 : it->second.size();
    }
    static int state(const std::weak_ptr<OVCheckBox>& box) { return box.lock()->state(); }

    // Closes whatever alert comes up, so that a question that should not be asked fails the test rather than
    // waiting for a user; `ask` runs in between. Answers how many alerts were closed.
    int closingAnyAlert(const std::function<void()>& ask) {
        int closed = 0;
        const uint64_t guard = fnd::RunLoop::main().performAfterDelay(
            0,
            [&closed] {
                if (OVCustomAlertWindowController* alert = runningAlert()) {
                    ++closed;
                    alert->window()->performClose();
                }
            },
            {fnd::kModalPanelRunLoopMode});
        ask();
        fnd::RunLoop::main().cancelPerform(guard);
        return closed;
    }

    SimulatedDevices devices;
    int virtualDevices = 0;
    OVDeviceAccessState access = OVDeviceAccessState::enabled;
    std::unique_ptr<LTVolumeLeveller> leveller;
    int permissionShown = 0;
    std::map<std::string, std::vector<fnd::Value>> posted;
    std::vector<std::shared_ptr<fnd::NotificationCenter::Observation>> observations;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<Panel> panel;
};

TEST_F(AudioSettingsTest, FirstOpeningStoresTheDefaultsOfWhatItReads) {
    open();
    const std::vector<std::pair<const char*, bool>> defaults = {
        {"ShouldHideDriverOnAppQuit", true},           {"KeepHelperRunningState", true},
        {"ShouldUseTapPlaythrough", false},            {"EnablePreventSleep", false},
        {"ShowVoiceIsolationNotification", true},      {"AutoSwitchingStereoAndSpatial3D", false},
        {"EnableOrvoAudioMicrohoneRecording", false},  {"SupportsOrvoAudioMicrohoneRecording", false},
        {"IsBalanceIssueExist", false},                {"LockCenterBalanceState", false},
    };
    for (const auto& [key, value] : defaults) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(storedValue(key).isBool() || storedValue(key).isNumber());
        EXPECT_EQ(storedValue(key).boolValue(), value);
    }
    EXPECT_EQ(state(panel->hideDriverCheckBox), 1);
    EXPECT_EQ(state(panel->keepHelperRunningCheckBox), 1);
    EXPECT_EQ(state(panel->showVoiceIsolationNotifyCheckbox), 1);
    EXPECT_EQ(state(panel->hideMicrophoneIndicatorCheckbox), 0);
    EXPECT_EQ(state(panel->switchToStereoCheckbox), 0);
}

// Tap capture disables the rows that only matter for the virtual device; hiding the driver at quit disables
// keeping the helper. Disabled rows are drawn at half opacity, and prevent sleep shows off under tap capture
// whatever is stored.
TEST_F(AudioSettingsTest, EnablementTable) {
    struct Case {
        bool tap;
        bool hideDriver;
        bool keepHelperEnabled;
        bool othersEnabled;
    };
    for (const Case c : {Case{false, true, false, true}, Case{false, false, true, true}, Case{true, false, false, false},
                         Case{true, true, false, false}}) {
        SCOPED_TRACE(testing::Message() << "tap " << c.tap << ", hide driver " << c.hideDriver);
        store("ShouldUseTapPlaythrough", c.tap);
        store("ShouldHideDriverOnAppQuit", c.hideDriver);
        store("EnablePreventSleep", true);
        open();
        const auto expectRow = [](const auto& box, const auto& title, bool enabled) {
            for (ui::Control* control : {static_cast<ui::Control*>(box.get()), static_cast<ui::Control*>(title.get())}) {
                EXPECT_EQ(control->isEnabled(), enabled);
                EXPECT_DOUBLE_EQ(control->alphaValue(), enabled ? 1.0 : 0.5);
            }
        };
        expectRow(panel->keepHelperRunningCheckBox.lock(), panel->keepHelperRunningButton.lock(), c.keepHelperEnabled);
        expectRow(panel->hideDriverCheckBox.lock(), panel->hideDriverButton.lock(), c.othersEnabled);
        expectRow(panel->switchToStereoCheckbox.lock(), panel->switchToStereoButton.lock(), c.othersEnabled);
        expectRow(panel->preventSleepCheckBox, panel->preventSleepButton, c.othersEnabled);
        EXPECT_EQ(panel->preventSleepHelpButton->isEnabled(), c.othersEnabled);
        EXPECT_EQ(panel->preventSleepCheckBox->state(), c.tap ? 0 : 1);
    }
}

TEST_F(AudioSettingsTest, ClearingHideDriverEnablesKeepHelperAtOnce) {
    open();
    ASSERT_FALSE(panel->keepHelperRunningCheckBox.lock()->isEnabled());
    panel->hideDriverCheckBox.lock()->performClick(nullptr);
    EXPECT_FALSE(storedValue("ShouldHideDriverOnAppQuit").boolValue());
    EXPECT_EQ(state(panel->hideDriverCheckBox), 0);
    EXPECT_TRUE(panel->keepHelperRunningCheckBox.lock()->isEnabled());
    EXPECT_TRUE(panel->keepHelperRunningButton.lock()->isEnabled());

    panel->hideDriverButton.lock()->performClick(nullptr);
    EXPECT_TRUE(storedValue("ShouldHideDriverOnAppQuit").boolValue());
    EXPECT_FALSE(panel->keepHelperRunningCheckBox.lock()->isEnabled());
}

// The microphone-indicator row exists where the platform offers process taps (15.0 on); the recording row where the
// installed driver supports it. The balance-fix row and the reinstall button are never shown.
TEST_F(AudioSettingsTest, RowsFollowThePlatformAndTheDriver) {
    struct Case {
        int64_t platform;
        bool recordingSupported;
    };
    for (const Case c : {Case{26, false}, Case{15, true}, Case{14, true}}) {
        SCOPED_TRACE(testing::Message() << "platform " << c.platform << ", recording " << c.recordingSupported);
        sys::PlatformVersion::setOverride(sys::PlatformVersion::Version{c.platform, 0, 0});
        store("SupportsOrvoAudioMicrohoneRecording", c.recordingSupported);
        open();
        const bool taps = c.platform >= 15;
        EXPECT_EQ(panel->hideMicrophoneIndicatorCheckbox.lock()->isHidden(), !taps);
        EXPECT_EQ(panel->hideMicrophoneIndicatorButton.lock()->isHidden(), !taps);
        EXPECT_EQ(panel->microphoneIndicatorInfoButton->isHidden(), !taps);
        EXPECT_EQ(panel->hideDriverTopConstraintDefault.lock()->priority(), taps ? 750 : 250);
        EXPECT_EQ(panel->hideDriverTopConstraintSecondary.lock()->priority(), taps ? 250 : 750);
        // Without the indicator row the hide-driver row takes its place.
        const double hideDriverY = panel->hideDriverCheckBox.lock()->frame().origin.y;
        const double indicatorY = panel->hideMicrophoneIndicatorCheckbox.lock()->frame().origin.y;
        EXPECT_EQ(hideDriverY == indicatorY, !taps);

        for (ui::View* view :
             {static_cast<ui::View*>(panel->enableMicrophoneRecordingUsingOrvoAudioCheckbox.get()),
              static_cast<ui::View*>(panel->enableMicrophoneRecordingUsingOrvoAudioButton.get()),
              static_cast<ui::View*>(panel->enableMicrophoneRecordingUsingOrvoAudioInfoButton.get())}) {
            EXPECT_EQ(view->isHidden(), !c.recordingSupported);
        }
        EXPECT_EQ(panel->autoSwitchMicrophoneOptionConstraint.lock()->priority(), c.recordingSupported ? 750 : 250);
        EXPECT_EQ(panel->autoSwitchBottomLineConstraint.lock()->priority(), c.recordingSupported ? 250 : 750);
        // The line under the general rows sits under the last row shown.
        const double lineY = panel->horizontalSeparator1->frame().origin.y;
        const double recordingBottom = panel->enableMicrophoneRecordingUsingOrvoAudioCheckbox->frame().maxY();
        EXPECT_EQ(lineY > recordingBottom, c.recordingSupported);

        EXPECT_TRUE(panel->balanceShiftNotifyCheckBox.lock()->isHidden());
        EXPECT_TRUE(panel->balanceShiftNotifyButton.lock()->isHidden());
        EXPECT_TRUE(panel->balanceFixNotifyHelpButton.lock()->isHidden());
        EXPECT_TRUE(panel->reinstallButton.lock()->isHidden());
        EXPECT_FALSE(panel->uninstallButton.lock()->isHidden());
    }
}

// Turning tap capture on asks first. "Proceed" stores both keys, announces the new capture way once and relaunches
// (here the quit is refused, so the test process stays); any other answer stores nothing and leaves the box off.
TEST_F(AudioSettingsTest, TapCaptureOnAsksThenStoresAnnouncesAndRelaunches) {
    struct Case {
        const char* what;
        Step step;
        bool proceeds;
    };
    for (const Case& c : {Case{"Proceed", Step::press(0), true}, Case{"Cancel", Step::press(1), false},
                          Case{"closed", Step::close(), false}}) {
        SCOPED_TRACE(c.what);
        fnd::UserDefaults::standardUserDefaults()->removeObject("kUserActionStateUseTapPlaythrough");
        store("ShouldUseTapPlaythrough", false);
        posted.clear();
        quitRequests = 0;
        open();
        SeenAlert seen;
        script(c.step, &seen);
        panel->hideMicrophoneIndicatorCheckbox.lock()->performClick(nullptr);
        settle();

        EXPECT_EQ(seen.buttons, (std::vector<std::string>{OVAlerts::localized("Proceed"), OVAlerts::localized("Cancel")}));
        EXPECT_EQ(storedValue("ShouldUseTapPlaythrough").boolValue(), c.proceeds);
        EXPECT_EQ(storedValue("kUserActionStateUseTapPlaythrough").isNull(), !c.proceeds);
        EXPECT_EQ(storedValue("kUserActionStateUseTapPlaythrough").boolValue(), c.proceeds);
        EXPECT_EQ(state(panel->hideMicrophoneIndicatorCheckbox), c.proceeds ? 1 : 0);
        EXPECT_EQ(count(kPlaythroughChange), c.proceeds ? 1u : 0u);
        EXPECT_EQ(quitRequests, c.proceeds ? 1 : 0);
        EXPECT_EQ(panel->hideDriverCheckBox.lock()->isEnabled(), !c.proceeds);
        EXPECT_EQ(panel->preventSleepCheckBox->isEnabled(), !c.proceeds);
    }
}

// Turning tap capture off never asks and never relaunches; what follows depends on what the virtual device needs.
TEST_F(AudioSettingsTest, TapCaptureOffFollowsTheAccessState) {
    struct Case {
        const char* what;
        OVDeviceAccessState access;
        bool tapStaysOn;
        bool installerShown;
        int permissionWindows;
        size_t announcements;
    };
    installVirtualDevice(2);
    for (const Case& c :
         {Case{"driver missing", OVDeviceAccessState::driverUnavailable, true, true, 0, 0},
          Case{"access denied", OVDeviceAccessState::microphoneDenied, false, false, 1, 0},
          Case{"access not asked", OVDeviceAccessState::microphoneNotDetermined, false, false, 1, 0},
          Case{"access granted", OVDeviceAccessState::enabled, false, false, 0, 1}}) {
        SCOPED_TRACE(c.what);
        access = c.access;
        store("ShouldUseTapPlaythrough", true);
        store("kUserActionStateUseTapPlaythrough", true);
        posted.clear();
        quitRequests = 0;
        permissionShown = 0;
        open();
        const int asked = closingAnyAlert([&] { panel->hideMicrophoneIndicatorButton.lock()->performClick(nullptr); });

        EXPECT_EQ(asked, 0);
        EXPECT_EQ(quitRequests, 0);
        EXPECT_FALSE(storedValue("kUserActionStateUseTapPlaythrough").boolValue());
        EXPECT_EQ(storedValue("ShouldUseTapPlaythrough").boolValue(), c.tapStaysOn);
        EXPECT_EQ(state(panel->hideMicrophoneIndicatorCheckbox), 0);
        EXPECT_EQ(panel->multiChannelInstaller != nullptr, c.installerShown);
        EXPECT_EQ(permissionShown, c.permissionWindows);
        EXPECT_EQ(count(kPlaythroughChange), c.announcements);
        if (c.access == OVDeviceAccessState::enabled) {
            // The stereo box is brought in line with the installed component.
            EXPECT_EQ(state(panel->switchToStereoCheckbox), 1);
            EXPECT_TRUE(panel->hideDriverCheckBox.lock()->isEnabled());
        }
        if (panel->multiChannelInstaller) {
            panel->multiChannelInstaller->cancelAction(nullptr);
        }
    }
}

// The first enabling explains prevent sleep; the option is stored (and announced) only once the notice's button was
// pressed, and the box shows on only then. Ticking "Do not show this again." spares later enablings the notice.
TEST_F(AudioSettingsTest, PreventSleepIsStoredOnlyAfterTheNotice) {
    open();
    SeenAlert seen;
    script(Step::close(), &seen);
    panel->preventSleepCheckBox->performClick(nullptr);
    settle();
    EXPECT_EQ(seen.title, OVAlerts::localized("Prevent Sleep"));
    EXPECT_TRUE(seen.box.has_value());
    EXPECT_FALSE(storedValue("EnablePreventSleep").boolValue());
    EXPECT_EQ(panel->preventSleepCheckBox->state(), 0);
    EXPECT_EQ(count(kPreventSleepChange), 0u);

    script(Step::press(0));
    panel->preventSleepButton->performClick(nullptr);
    settle();
    EXPECT_TRUE(storedValue("EnablePreventSleep").boolValue());
    EXPECT_EQ(panel->preventSleepCheckBox->state(), 1);
    EXPECT_EQ(count(kPreventSleepChange), 1u);
    EXPECT_FALSE(storedValue("ShownPreventSleepAlert").boolValue());

    panel->preventSleepCheckBox->performClick(nullptr);
    EXPECT_FALSE(storedValue("EnablePreventSleep").boolValue());
    EXPECT_EQ(panel->preventSleepCheckBox->state(), 0);
    EXPECT_EQ(count(kPreventSleepChange), 2u);

    script(Step::press(0, true));
    panel->preventSleepCheckBox->performClick(nullptr);
    settle();
    EXPECT_TRUE(storedValue("ShownPreventSleepAlert").boolValue());
    panel->preventSleepCheckBox->performClick(nullptr);
    EXPECT_EQ(closingAnyAlert([&] { panel->preventSleepCheckBox->performClick(nullptr); }), 0);
    EXPECT_TRUE(storedValue("EnablePreventSleep").boolValue());
    EXPECT_EQ(panel->preventSleepCheckBox->state(), 1);
}

// The balance-fix row changes the stored flag, and tells the balance monitor, only where the virtual device offers
// the fix; elsewhere the click is undone and nothing is announced.
TEST_F(AudioSettingsTest, BalanceFixIsAnnouncedOnlyWhenStored) {
    struct Case {
        const char* what;
        bool device;
        bool fix;
    };
    for (const Case& c : {Case{"fix offered", true, true}, Case{"driver without the fix", true, false},
                          Case{"no virtual device", false, false}}) {
        SCOPED_TRACE(c.what);
        OrvoDeviceManager::shared()->setOrvoDeviceId(0);
        if (c.device) {
            installVirtualDevice(6, c.fix);
        }
        store("IsBalanceIssueExist", false);
        posted.clear();
        open();
        auto box = panel->balanceShiftNotifyCheckBox.lock();
        box->setEnabled(true);
        box->performClick(nullptr);
        EXPECT_EQ(storedValue("IsBalanceIssueExist").boolValue(), c.fix);
        EXPECT_EQ(box->state(), c.fix ? 1 : 0);
        ASSERT_EQ(count(kBalanceFixChange), c.fix ? 1u : 0u);
        if (c.fix) {
            EXPECT_TRUE(posted[kBalanceFixChange][0]["BalanceFixStatus"].boolValue());
            // The title is the bundle's wording of its key, whichever words the texts give it.
            const std::string key = "Turn off this if you are facing issue related to output device balance shifting.";
            EXPECT_EQ(panel->balanceShiftNotifyButton.lock()->title(), fnd::Bundle::main()->localizedString(key, key));
        }
    }
}

// The component row presents the other component's window; its end sets the box from what the device now has, so a
// cancelled switch shows the component still installed, and an unknown count leaves the box as the click left it.
TEST_F(AudioSettingsTest, InstallerEndsSetTheStereoBoxFromTheChannelCount) {
    struct Case {
        const char* what;
        uint32_t channels;
        bool upgrade;
        bool stereoWindow;
        int boxBefore;
        int boxAfter;
    };
    for (const Case& c : {Case{"stereo window, 6 channels", 6, false, true, 1, 0},
                          Case{"stereo window, 2 channels", 2, true, true, 0, 0},
                          Case{"multi-channel window, 2 channels", 2, false, false, 0, 1},
                          Case{"multi-channel window, 6 channels", 6, true, false, 1, 1},
                          Case{"no virtual device", 0, false, true, 1, 1}}) {
        SCOPED_TRACE(c.what);
        OrvoDeviceManager::shared()->setOrvoDeviceId(0);
        if (c.channels != 0) {
            installVirtualDevice(c.channels);
        }
        open();
        auto box = panel->switchToStereoCheckbox.lock();
        box->setState(c.boxBefore);
        if (c.upgrade) {
            panel->upgradeToPreferredAudioComonentVersion(nullptr);
        } else {
            panel->switchToStereoAudioComponent(box.get());
        }
        ASSERT_EQ(panel->stereoInstaller != nullptr, c.stereoWindow);
        ASSERT_EQ(panel->multiChannelInstaller != nullptr, !c.stereoWindow);
        ASSERT_EQ(panel->presentedViewControllers().size(), 1u);
        EXPECT_EQ(box->state(), c.boxBefore);

        if (c.stereoWindow) {
            panel->stereoInstaller->cancelAction(nullptr);
        } else {
            panel->multiChannelInstaller->cancelAction(nullptr);
        }
        EXPECT_EQ(box->state(), c.boxAfter);
        EXPECT_EQ(panel->stereoInstaller, nullptr);
        EXPECT_EQ(panel->multiChannelInstaller, nullptr);
        EXPECT_TRUE(panel->presentedViewControllers().empty());
    }
}

TEST_F(AudioSettingsTest, TheOpeningStereoBoxShowsTheInstalledComponent) {
    for (const uint32_t channels : {2u, 6u}) {
        SCOPED_TRACE(channels);
        installVirtualDevice(channels);
        open();
        EXPECT_EQ(state(panel->switchToStereoCheckbox), channels == 2 ? 1 : 0);
    }
}

// The lock row stores the lock and hands it to the system-wide player's leveller, which centres what it plays.
TEST_F(AudioSettingsTest, LockRowLocksTheLevellerAndCentresThePlayedDevice) {
    auto d = SimulatedDevices::output("Speakers", hal::kAudioDeviceTransportTypeUSB);
    d.stereoPan = 0.3f;
    const ObjectID played = devices.sim->addDevice(d);
    leveller = std::make_unique<LTVolumeLeveller>(installVirtualDevice(2), played);
    open();
    panel->lockCenterBalanceButton.lock()->performClick(nullptr);
    EXPECT_TRUE(storedValue("LockCenterBalanceState").boolValue());
    EXPECT_EQ(state(panel->lockCenterBalanceCheckBox), 1);
    EXPECT_TRUE(leveller->lockBalanceToCenter());
    EXPECT_NEAR(balanceOfDevice(played), 0.5, 1e-6);

    panel->lockCenterBalanceCheckBox.lock()->performClick(nullptr);
    EXPECT_FALSE(storedValue("LockCenterBalanceState").boolValue());
    EXPECT_FALSE(leveller->lockBalanceToCenter());
}

// The plain options flip their stored value on each click of the box or the title; autoswitch also announces.
TEST_F(AudioSettingsTest, PlainOptionsFlipTheirStoredValue) {
    open();
    struct Case {
        const char* key;
        std::shared_ptr<ui::Button> control;
        bool initially;
    };
    const std::vector<Case> cases = {
        {"KeepHelperRunningState", panel->keepHelperRunningButton.lock(), true},
        {"ShowVoiceIsolationNotification", panel->showVoiceIsolationNotifyCheckbox.lock(), true},
        {"AutoSwitchingStereoAndSpatial3D", panel->autoSwitchStereoSpatialButton.lock(), false},
        {"EnableOrvoAudioMicrohoneRecording", panel->enableMicrophoneRecordingUsingOrvoAudioCheckbox, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        c.control->setEnabled(true);
        c.control->performClick(nullptr);
        EXPECT_EQ(storedValue(c.key).boolValue(), !c.initially);
        c.control->performClick(nullptr);
        EXPECT_EQ(storedValue(c.key).boolValue(), c.initially);
    }
    EXPECT_EQ(count(kAutoSwitchChange), 2u);
}

// This copy of the program is not the installed one, so removal says so and does nothing else.
TEST_F(AudioSettingsTest, UninstallStartsTheRemovalFlow) {
    open();
    SeenAlert seen;
    script(Step::press(0), &seen);
    panel->uninstallButton.lock()->performClick(nullptr);
    settle();
    EXPECT_EQ(seen.title, OVAlerts::localized("Uninstall Orvo 3D"));
    EXPECT_EQ(quitRequests, 0);
}

} // namespace
