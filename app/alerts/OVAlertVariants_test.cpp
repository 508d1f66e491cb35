/*
 * Builds the upgrade, system-wide and rate alert windows and checks their help area, buttons,
 * layout and the choice between them. The conditions are simulated: a driver bundle on disk, audio
 * devices, stored preferences and the capture permission. A test first puts these in place, then
 * constructs a window or asks OVAlerts for one, and reads its views without running it modally.
 * The manager made in SetUp is handed to the windows that depend on the component's state.
 */
#include "app/alerts/OVAlerts.h"
#include "app/alerts/OVExperienceMoreAlertWindowController.h"
#include "app/alerts/OVOrvoUpgradeWindowController.h"
#include "app/alerts/OVRateAlert.h"
#include "app/alerts/testsupport/AlertSession.h"
#include "app/controls/OVFont.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/devices/testsupport/SimulatedDevices.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/CapturePermission.h"

namespace {

using devicestest::SimulatedDevices;

class OVAlertVariantsTest : public alerts::test::AlertSession {
protected:
    void SetUp() override {
        manager = OrvoDeviceManager::create();
        // The path is fixed once, before any bundle exists there. installDriver later fills or
        // clears the same place, so the cases can share one manager.
        manager->setDriverBundlePath(bundle());
    }
    void TearDown() override {
        manager.reset();
        // The permission object is shared by the whole process, so an Authorized status set by one
        // test would otherwise carry over into the next.
        sys::CapturePermission::shared().setStatus(sys::CapturePermission::Status::NotDetermined);
        AlertSession::TearDown();
    }
    std::string bundle() const { return home_.path() + "/lib/orvo3d/OrvoAudio.driver"; }
    // A driver bundle of that version with a stereo channel file, or none at all.
    void installDriver(std::optional<std::string> version) {
        // Clears what the previous case installed, so a case without a version really has no
        // component and no old file survives beside the new ones.
        fnd::FileSystem::remove(bundle());
        if (!version) {
            return;
        }
        // Creating the inner folder also creates the bundle folder, which Info.plist needs before
        // it can be written.
        ASSERT_TRUE(fnd::FileSystem::createDirectories(bundle() + "/Resources"));
        auto info = fnd::PropertyList::encode(fnd::Value{{"CFBundleShortVersionString", fnd::Value(*version)}},
                                              fnd::PropertyList::Format::Xml);
        ASSERT_TRUE(info && fnd::FileSystem::writeAtomically(bundle() + "/Info.plist", *info));
        // The stored flag is cleared along with writing a channel count of 2, so that preference
        // and file both describe a stereo driver.
        fnd::UserDefaults::standardUserDefaults()->setBool(OrvoDeviceManager::kIsMultiChannelDriver, false);
        auto channels = fnd::PropertyList::encode(fnd::Value{{"channelCount", fnd::Value(int64_t{2})}},
                                                  fnd::PropertyList::Format::Xml);
        ASSERT_TRUE(channels && fnd::FileSystem::writeAtomically(bundle() + "/Resources/Channels.plist", *channels));
    }
    // Adds a device with no output streams, so it counts as an input only. The UID follows from
    // the name, "Orvo2Device" giving "Orvo2Device-uid", so names must differ among devices present
    // together. The caller needs the returned ID to remove it.
    hal::ObjectID addInput(const std::string& name) {
        hal::DeviceDescription d;
        d.name = name;
        d.uid = name + "-uid";
        d.inputStreams = {2};
        d.outputStreams = {};
        return devices.sim->addDevice(d);
    }
    hal::ObjectID addVirtualDevice() {
        auto d = SimulatedDevices::output("OrvoAudio", hal::kAudioDeviceTransportTypeVirtual);
        // Replaces the UID that the helper gave with the one the manager defines for its virtual
        // device.
        d.uid = OrvoDeviceManager::kVirtualDeviceUID;
        return devices.sim->addDevice(d);
    }

    // Declared before the manager, so it is destroyed after it and the simulated devices outlast
    // their user.
    SimulatedDevices devices;
    std::shared_ptr<OrvoDeviceManager> manager;
};

TEST_F(OVAlertVariantsTest, TheHelpAreaShowsOnlyForAMatchingComponentThatDoesNotWork) {
    // The first and last rows differ only in the playthrough preference: version 1.2.0 shows the
    // help with it off and hides it with it on. An outdated or absent component hides the help
    // too.
    const struct {
        const char* what;
        std::optional<std::string> version;
        bool tapPlaythrough;
        bool shown;
    } cases[] = {
        {"matching, state 0", "1.2.0", false, true},
        {"outdated", "1.1.0", false, false},
        {"no component", std::nullopt, false, false},
        {"state 3 through playthrough", "1.2.0", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        installDriver(c.version);
        fnd::UserDefaults::standardUserDefaults()->setBool(OrvoDeviceManager::kShouldUseTapPlaythrough,
                                                           c.tapPlaythrough);
        // A new controller for each case, because the help area is read straight after
        // construction with no call to refresh it.
        auto window = std::make_shared<OVOrvoUpgradeWindowController>(manager);
        EXPECT_EQ(!window->helpTextView->isHidden(), c.shown);
        EXPECT_EQ(!window->helpBackgroundView->isHidden(), c.shown);
    }
    // With the virtual device present and access granted the component works: no help.
    installDriver("1.2.0");
    // The last row left playthrough on, which alone hides the help. Turning it off makes the
    // result depend on the device and the permission.
    fnd::UserDefaults::standardUserDefaults()->setBool(OrvoDeviceManager::kShouldUseTapPlaythrough, false);
    addVirtualDevice();
    sys::CapturePermission::shared().setStatus(sys::CapturePermission::Status::Authorized);
    EXPECT_TRUE(std::make_shared<OVOrvoUpgradeWindowController>(manager)->helpTextView->isHidden());
}

TEST_F(OVAlertVariantsTest, OnlyTheFirstArticleWordLinksToTheArticle) {
    auto window = std::make_shared<OVOrvoUpgradeWindowController>(manager);
    const ui::AttributedString& help = window->helpTextView->attributedString();
    const std::string word = fnd::Bundle::main()->localizedString("article.");
    const size_t at = help.string().find(word);
    ASSERT_NE(at, std::string::npos);
    // find() counts bytes, while attribute ranges count UTF-16 units, so the offset has to be
    // converted. One "é" before the word takes two bytes but one unit, which makes the index one
    // less than the offset.
    const size_t index = ui::AttributedString::utf16Index(help.string(), at);
    ui::AttributedString::Range range;
    const auto linked = help.attributesAtIndex(index, &range);
    ASSERT_TRUE(linked.link);
    // The range is the run that shares the link. Matching both its start and its length shows that
    // the link covers the word and neither begins earlier nor runs on.
    EXPECT_EQ(range.location, index);
    EXPECT_EQ(range.length, ui::AttributedString::utf16Length(word));
    EXPECT_FALSE(help.attributesAtIndex(0).link);
}

TEST_F(OVAlertVariantsTest, TheSecondButtonIsBoldInBothVariants) {
    std::vector<std::shared_ptr<OVCustomAlertWindowController>> windows = {
        std::make_shared<OVOrvoUpgradeWindowController>(manager),
        std::make_shared<OVExperienceMoreAlertWindowController>()};
    for (const auto& window : windows) {
        window->setAlertButtonTitles({"Cancel", "OK"});
        const auto bold = window->button2->attributedTitle().attributesAtIndex(0);
        EXPECT_EQ(bold.font, OVFont::alertButtonBoldFont());
        EXPECT_EQ(bold.foregroundColor, ui::Color::rgb(1, 1, 1));
        EXPECT_EQ(window->button1->attributedTitle().attributesAtIndex(0).font, OVFont::alertButtonFont());
        // Setting the titles again with a single entry must hide the second button that the first
        // call filled.
        window->setAlertButtonTitles({"OK"});
        EXPECT_TRUE(window->button2->isHidden());
    }
    auto rate = std::make_shared<OVRateAlert>();
    rate->setAlertButtonTitles({"Rate", "Later"});
    // The rate alert is the contrast: its second button keeps the regular font.
    EXPECT_EQ(rate->button2->attributedTitle().attributesAtIndex(0).font, OVFont::alertButtonFont());
    EXPECT_EQ(rate->getAlertXib(), "OVRateAlert");
}

TEST_F(OVAlertVariantsTest, TheBoxSitsCentredBetweenTheMessageAndTheFirstButton) {
    auto window = std::make_shared<OVExperienceMoreAlertWindowController>();
    window->setAlertTitle("System-wide Audio Enhancement");
    window->setAlertDescription("A message");
    window->setAlertButtonTitles({"Cancel", "OK"});
    // Asked for last, once the message and the buttons that its position is measured against have
    // their content.
    window->showSuppressButtonWithTitle("Start Orvo 3D at login ", 0);
    const ui::Rect box = window->suppressCheckboxButton->frame();
    // The y axis points up, so minY is a lower edge and maxY an upper one. With the message ending
    // at 200, the top of the box belongs at 192; with the button's top at 100, the bottom of the
    // box belongs at 133. The centring concerns the horizontal middle.
    EXPECT_NEAR(window->descriptionField->frame().minY() - box.maxY(), 8.0, 0.5);
    EXPECT_NEAR(box.minY() - window->button1->frame().maxY(), 33.0, 0.5);
    EXPECT_NEAR(box.midX(), window->backgroundView->frame().midX(), 0.5);
    EXPECT_EQ(window->suppressCheckboxButton->attributedTitle().attributesAtIndex(0).font,
              OVFont::experienceMoreAlertSupressButtonMsgFont());
}

TEST_F(OVAlertVariantsTest, HidingTheTitlePullsTheContentUp) {
    auto keeps = std::make_shared<OVExperienceMoreAlertWindowController>();
    keeps->setShouldHideTitle(false);
    EXPECT_DOUBLE_EQ(keeps->titleTopSpace(), 16.0);
    auto hides = std::make_shared<OVExperienceMoreAlertWindowController>();
    hides->setShouldHideTitle(true);
    // From 16 to -10 is a shift of 26, which takes up the room of the hidden title.
    EXPECT_DOUBLE_EQ(hides->titleTopSpace(), -10.0);
    hides->setAlertImage("SystemWide");
    EXPECT_EQ(hides->alertImage(), "SystemWide");
}

TEST_F(OVAlertVariantsTest, ThePromptChoosesItsWindowByTheComponentAndTheInputs) {
    // An installed component that does not work decides first and gives the upgrade window without
    // a box, even when one is offered. Next comes the earlier device, also with the upgrade
    // window, then the system-wide one; both show the box only on offer. In the first row the
    // missing box is what proves the order, since the earlier device alone would give the same
    // window with a box.
    const struct {
        const char* what;
        std::optional<std::string> version;
        bool earlierDevice;
        bool offer;
        const char* window;
        bool box;
    } cases[] = {
        {"outdated component beats the earlier device", "1.1.0", true, true, "upgrade", false},
        {"matching component that does not work", "1.2.0", false, true, "upgrade", false},
        {"earlier device, offer", std::nullopt, true, true, "upgrade", true},
        {"earlier device, no offer", std::nullopt, true, false, "upgrade", false},
        {"nothing installed, offer", std::nullopt, false, true, "system-wide", true},
        {"nothing installed", std::nullopt, false, false, "system-wide", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        installDriver(c.version);
        // 0 stands for no device and skips the removal at the end of the row.
        const hal::ObjectID earlier = c.earlierDevice ? addInput("Orvo2Device") : 0;
        // Present in every row, so that an ordinary input is seen not to count as the earlier
        // device.
        const hal::ObjectID other = addInput("USB Microphone");
        SimulatedDevices::settle();
        auto window = OVAlerts::showSystemWideEnhancementPrompt(c.offer, manager);
        ASSERT_TRUE(window);
        const bool upgrade = std::dynamic_pointer_cast<OVOrvoUpgradeWindowController>(window) != nullptr;
        EXPECT_EQ(upgrade ? "upgrade" : "system-wide", std::string(c.window));
        if (!upgrade) {
            EXPECT_TRUE(std::dynamic_pointer_cast<OVExperienceMoreAlertWindowController>(window));
        }
        // The checkbox object can be read in either case; being placed in a view is what tells
        // whether it is shown.
        const bool hasBox = window->suppressCheckboxButton->superview() != nullptr;
        EXPECT_EQ(hasBox, c.box);
        if (hasBox) {
            EXPECT_EQ(window->suppressCheckboxButton->attributedTitle().string(), "Start Orvo 3D at login ");
        }
        // The simulator outlives the row, so an earlier device left behind would turn the "nothing
        // installed" rows into upgrade ones.
        if (earlier) {
            devices.sim->removeDevice(earlier);
        }
        devices.sim->removeDevice(other);
        SimulatedDevices::settle();
    }
}

} // namespace
