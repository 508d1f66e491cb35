/*
 * Drives the balance panel against simulated devices and checks both its controls and the balance
 * each device ends up with. The fixture registers the panel, adds three devices and points the
 * environment's hooks at its own fields. A test sets up balances, mute, tap and rendering flags
 * first, then calls open(), which builds a fresh panel that reads them, and then works the
 * controls or calls their actions. The result is read back from the devices, so a write to the
 * wrong device shows up as a failure.
 */
#include "app/settingspanels/OVBalanceSettingsViewController.h"

#include "app/alerts/testsupport/AlertSession.h"
#include "app/controls/OVCheckBox.h"
#include "app/controls/OVCustomButton.h"
#include "app/devices/DeviceFunctions.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/devices/testsupport/SimulatedDevices.h"
#include "app/devicespanels/OVHeadphoneProfileController.h"
#include "app/settings/OVDefaults.h"
#include "app/settingspanels/OVAudioSettingsEnvironment.h"
#include "frameworks/audiohelper/LTVolumeLeveller.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Slider.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace {

using devicestest::SimulatedDevices;
using hal::ObjectID;

// The balance property itself, on the output scope. setBalance writes through it straight to a
// device, so a test can move the balance without going through the panel.
const hal::PropertyAddress kPan{hal::kAudioDevicePropertyStereoPan, hal::kAudioObjectPropertyScopeOutput, 0};

// The balance tab on simulated devices: an output and a capture device, each with a settable stereo pan at the
// centre, and the leveller's played device apart from both, so a test sees which device each step moves.
class BalanceSettingsTest : public alerts::test::AlertSession {
protected:
    // The three devices begin at the centre, unmuted and settable. Tests that need something else
    // change the balance or add further devices before open().
    void SetUp() override {
        OVBalanceSettingsViewController::registerNib();
        output = addPanned("Speakers");
        capture = addPanned("Capture");
        played = addPanned("Played");
        auto manager = OrvoDeviceManager::shared();
        manager->setActiveDeviceId(output);
        manager->setAudioCaptureDevice(capture);
        // Both hooks capture the fixture and read its fields when called, not now. A test can
        // therefore set softRendering or create the leveller after SetUp and the panel still sees
        // it; until useLeveller() runs the second hook answers null.
        OVAudioSettingsEnvironment::current().softRendering = [this] { return softRendering; };
        OVAudioSettingsEnvironment::current().volumeLeveller = [this] { return leveller.get(); };
    }
    // The panel and leveller go first, while the devices and hooks they use still exist. The hooks
    // hold a pointer to this fixture, so they must be reset before it is destroyed. The shared
    // manager outlives the test and must not keep ids of its devices.
    void TearDown() override {
        panel.reset();
        leveller.reset();
        OVAudioSettingsEnvironment::reset();
        auto manager = OrvoDeviceManager::shared();
        manager->setActiveDeviceId(0);
        manager->setAudioCaptureDevice(0);
        AlertSession::TearDown();
    }

    // The defaults give a device the panel can change; each argument takes away or alters one
    // condition. The device is configured before it is added.
    ObjectID addPanned(const char* name, float balance = 0.5f, bool muted = false, bool panSettable = true) {
        auto d = SimulatedDevices::output(name, hal::kAudioDeviceTransportTypeUSB);
        d.stereoPan = balance;
        d.stereoPanSettable = panSettable;
        d.mutes[0].muted = muted;
        return devices.sim->addDevice(d);
    }
    // A failed ASSERT here ends only this helper, not the test that called it; the test is marked
    // failed but runs on.
    static void setBalance(ObjectID device, float balance) {
        ASSERT_EQ(hal::System::shared().setProperty(device, kPan, balance), hal::kAudioHardwareNoError);
    }
    static void setTap(bool on) {
        fnd::UserDefaults::standardUserDefaults()->setBool("ShouldUseTapPlaythrough", on);
    }
    // The panel as the headphone pop-over makes it: by name, then its view.
    std::shared_ptr<OVBalanceSettingsViewController> open() {
        // Replaces the panel of an earlier call, so tests that loop over cases get a new one each
        // round. The view is loaded here because the tests go straight to the outlets.
        panel = ui::ClassRegistry::make<OVBalanceSettingsViewController>(OVBalanceSettingsViewController::kNibName);
        EXPECT_NE(panel, nullptr);
        if (panel) {
            panel->loadViewIfNeeded();
        }
        return panel;
    }
    // Moves the played device off the centre after creating the leveller. A later reading of 0.5
    // then proves that the lock centred it, since 0.3 is what it had before.
    void useLeveller() {
        leveller = std::make_unique<LTVolumeLeveller>(output, played);
        setBalance(played, 0.3f);
    }

    // Declared ahead of the leveller and panel, so it is destroyed after them.
    SimulatedDevices devices;
    ObjectID output = 0;
    ObjectID capture = 0;
    ObjectID played = 0;
    bool softRendering = false;
    std::unique_ptr<LTVolumeLeveller> leveller;
    std::shared_ptr<OVBalanceSettingsViewController> panel;
};

// SetUp has already registered the real panel, so this covers the order in which the pop-over's
// registration comes second.
TEST_F(BalanceSettingsTest, IsTheBalanceTabThePopOverMakesByName) {
    // The pop-over's registration keeps a stand-in only while no panel has the name, whichever runs first.
    OVHeadphoneProfileController::registerStoryboard();
    EXPECT_NE(ui::ClassRegistry::make<OVBalanceSettingsViewController>("OVBalanceSettingsView"), nullptr);
}

// The slider shows and sets the output's balance, except while the director renders in software without tap
// capture: the capture device then carries it.
TEST_F(BalanceSettingsTest, WorksOnTheDeviceThatCarriesTheBalance) {
    struct Case {
        bool tap;
        bool soft;
        bool onCapture;
    };
    // Only the last case moves to the capture device: soft rendering on and tap off. With both on,
    // tap wins and the output keeps the balance.
    for (const Case c : {Case{false, false, false}, Case{true, false, false}, Case{true, true, false},
                         Case{false, true, true}}) {
        SCOPED_TRACE(testing::Message() << "tap " << c.tap << ", soft rendering " << c.soft);
        setTap(c.tap);
        softRendering = c.soft;
        // Different values on the two devices let the slider's reading tell which one it came
        // from. They are written again each round because the previous round's reset left its
        // target at 0.5.
        setBalance(output, 0.3f);
        setBalance(capture, 0.7f);
        open();
        const ObjectID target = c.onCapture ? capture : output;
        const ObjectID other = c.onCapture ? output : capture;
        EXPECT_EQ(OVBalanceSettingsViewController::targetDevice(), target);
        EXPECT_NEAR(panel->balanceSlider->doubleValue(), c.onCapture ? 0.7 : 0.3, 1e-6);

        // 0.9 differs from both starting values, so the write must show on the target while the
        // other device keeps its 0.3 or 0.7. The tolerance absorbs the float storage: 0.9 kept as
        // a float is off by about 2e-8, well under 1e-6.
        panel->balanceSlider->setDoubleValue(0.9);
        panel->changeBalance(panel->balanceSlider.get());
        EXPECT_NEAR(balanceOfDevice(target), 0.9, 1e-6);
        EXPECT_NEAR(balanceOfDevice(other), c.onCapture ? 0.3 : 0.7, 1e-6);

        panel->resetBalance(panel->balanceResetButton.get());
        EXPECT_NEAR(balanceOfDevice(target), 0.5, 1e-6);
        EXPECT_FALSE(panel->balanceResetButton->isEnabled());
    }
}

// Muted devices and devices whose balance cannot be set leave nothing to change: every control is off, the slider
// in the middle. With software rendering both devices must allow it.
TEST_F(BalanceSettingsTest, DisablesEverythingWhereTheBalanceCannotChange) {
    struct Case {
        const char* what;
        bool outputMuted;
        bool outputSettable;
        bool captureMuted;
        bool soft;
        bool changeable;
    };
    // The fourth and fifth cases differ only in soft rendering: a muted capture device matters
    // only when it carries the balance. The last shows that the output's mute still counts then.
    for (const Case c : {Case{"usable output", false, true, false, false, true},
                         Case{"muted output", true, true, false, false, false},
                         Case{"fixed output", false, false, false, false, false},
                         Case{"muted capture, output plays", false, true, true, false, true},
                         Case{"muted capture, soft rendering", false, true, true, true, false},
                         Case{"muted output, soft rendering", true, true, false, true, false}}) {
        SCOPED_TRACE(c.what);
        softRendering = c.soft;
        // Both devices start at 0.3, off the centre. Reset is therefore enabled wherever changes
        // are allowed, and a slider at 0.5 can only come from the disabled state, not from the
        // device.
        output = addPanned((std::string(c.what) + " output").c_str(), 0.3f, c.outputMuted, c.outputSettable);
        capture = addPanned((std::string(c.what) + " capture").c_str(), 0.3f, c.captureMuted);
        OrvoDeviceManager::shared()->setActiveDeviceId(output);
        OrvoDeviceManager::shared()->setAudioCaptureDevice(capture);
        open();
        EXPECT_EQ(panel->balanceSlider->isEnabled(), c.changeable);
        EXPECT_EQ(panel->lockBalanceCheckButton->isEnabled(), c.changeable);
        EXPECT_EQ(panel->lockBalanceTextButton->isEnabled(), c.changeable);
        EXPECT_EQ(panel->balanceResetButton->isEnabled(), c.changeable);
        EXPECT_DOUBLE_EQ(panel->balanceResetButton->alphaValue(), c.changeable ? 1.0 : 0.5);
        EXPECT_NEAR(panel->balanceSlider->doubleValue(), c.changeable ? 0.3 : 0.5, 1e-6);
    }
}

TEST_F(BalanceSettingsTest, ResetIsOfferedOnlyOffCentre) {
    // 0.5 is exact as a float, so the comparison below is reliable. 0.51 checks that even a small
    // offset enables Reset.
    for (const float balance : {0.5f, 0.51f}) {
        SCOPED_TRACE(balance);
        setBalance(output, balance);
        open();
        const bool offCentre = balance != 0.5f;
        EXPECT_EQ(panel->balanceResetButton->isEnabled(), offCentre);
        EXPECT_DOUBLE_EQ(panel->balanceResetButton->alphaValue(), offCentre ? 1.0 : 0.5);
    }
}

// Locking centres the output where the output carries the balance, stores the lock at once and hands it to the
// system-wide player's leveller, which centres what it plays; unlocking leaves every balance where it is.
TEST_F(BalanceSettingsTest, LockCentresAndUnlockLeavesTheBalance) {
    setTap(true);
    setBalance(output, 0.3f);
    useLeveller();
    open();
    EXPECT_TRUE(panel->balanceSlider->isEnabled());

    // Clicking goes through the control's own target and action, so this also checks that the box
    // is wired to the lock.
    panel->lockBalanceCheckButton->performClick(nullptr);
    EXPECT_TRUE(fnd::UserDefaults::standardUserDefaults()->boolForKey("LockCenterBalanceState"));
    EXPECT_EQ(panel->lockBalanceCheckButton->state(), 1);
    EXPECT_FALSE(panel->balanceSlider->isEnabled());
    EXPECT_NEAR(balanceOfDevice(output), 0.5, 1e-6);
    EXPECT_TRUE(leveller->lockBalanceToCenter());
    EXPECT_NEAR(balanceOfDevice(played), 0.5, 1e-6);

    // Both devices are moved off the centre again while locked. Otherwise a final 0.5 could not
    // tell a balance left alone from one centred by unlocking.
    setBalance(output, 0.3f);
    setBalance(played, 0.3f);
    // The title is the second way to the same action; the box must follow to 0 although it was not
    // the control clicked.
    panel->lockBalanceTextButton->performClick(nullptr);
    EXPECT_FALSE(fnd::UserDefaults::standardUserDefaults()->boolForKey("LockCenterBalanceState"));
    EXPECT_EQ(panel->lockBalanceCheckButton->state(), 0);
    EXPECT_TRUE(panel->balanceSlider->isEnabled());
    EXPECT_FALSE(leveller->lockBalanceToCenter());
    EXPECT_NEAR(balanceOfDevice(output), 0.3, 1e-6);
}

// Here the capture device carries the balance, yet locking moves neither it nor the output: they
// stay at 0.7 and 0.3. Only the played device goes to 0.5, through the leveller.
TEST_F(BalanceSettingsTest, LockWithSoftRenderingLeavesTheDevicesToTheLeveller) {
    softRendering = true;
    setBalance(output, 0.3f);
    setBalance(capture, 0.7f);
    useLeveller();
    open();
    panel->didCheckLockBalance(panel->lockBalanceCheckButton.get());
    EXPECT_NEAR(balanceOfDevice(output), 0.3, 1e-6);
    EXPECT_NEAR(balanceOfDevice(capture), 0.7, 1e-6);
    EXPECT_TRUE(leveller->lockBalanceToCenter());
    EXPECT_NEAR(balanceOfDevice(played), 0.5, 1e-6);
}

TEST_F(BalanceSettingsTest, OpensLockedWhenTheLockIsStored) {
    OVDefaults::sharedDefaults()->setLockBalanceToCenterStateWithState(true);
    setBalance(output, 0.3f);
    open();
    EXPECT_EQ(panel->lockBalanceCheckButton->state(), 1);
    EXPECT_FALSE(panel->balanceSlider->isEnabled());
    // The lock box must stay enabled while the slider is off, or the user could not unlock again.
    EXPECT_TRUE(panel->lockBalanceCheckButton->isEnabled());
    // Opening under a stored lock does not centre the device: the slider shows its real 0.3,
    // unlike the unchangeable case, which shows 0.5.
    EXPECT_NEAR(panel->balanceSlider->doubleValue(), 0.3, 1e-6);
}

} // namespace
