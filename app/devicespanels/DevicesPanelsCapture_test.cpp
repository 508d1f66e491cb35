// Where the install flow ends: the virtual device is in place, and the user allows capture inside the product, from
// the question asked while no answer is stored or later from the permission window's button. Either way the answer
// is saved for the next start, the device state is announced and system-wide enhancement becomes available.

#include "app/alerts/OVAlertsStartup.h"
#include "app/alerts/OVCapturePermissionPrompt.h"
#include "app/alerts/OVCustomAlertWindowController.h"
#include "app/alerts/OVDevicePermissionDeniedAlert.h"
#include "app/alerts/testsupport/AlertSession.h"
#include "app/controls/OVSmallStrokeButton.h"
#include "app/controls/PrivacyURL.h"
#include "app/core/OVCoreEnvironment.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/devices/testsupport/SimulatedDevices.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/mainwindow/OVRouterEnvironment.h"
#include "app/volume/OVVolumeEnvironment.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/CapturePermission.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Status = sys::CapturePermission::Status;

// Expected texts go through the main bundle's strings, so the comparisons below hold in whatever
// language that bundle resolves to.
std::string L(const std::string& key) {
    return fnd::Bundle::main()->localizedString(key);
}

// The stored answer as the next start reads it: from the saved file, not from this process's memory.
std::optional<int64_t> savedAnswer() {
    // Each call reads the file again, so an answer that has been set but not yet written out
    // counts as absent.
    const auto saved = fnd::PropertyList::readFile(fnd::UserDefaults::standardUserDefaults()->path());
    if (!saved || !saved->isDictionary()) {
        return std::nullopt;
    }
    const fnd::Value* value = saved->find(OVCapturePermissionPrompt::kCapturePermissionStatusKey);
    // A missing key and a value of another type both give nullopt, so comparing the result with 3
    // simply fails instead of reading a wrong type.
    return value && value->isInteger() ? std::optional<int64_t>(value->intValue()) : std::nullopt;
}

// Returns void because gtest's ASSERT_ macros leave the function with a plain return.
void writePlist(const std::string& path, const fnd::Value& value) {
    ASSERT_TRUE(fnd::FileSystem::createDirectories(fnd::Paths::deletingLastComponent(path)));
    const auto bytes = fnd::PropertyList::encode(value, fnd::PropertyList::Format::Xml);
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(fnd::FileSystem::writeAtomically(path, *bytes));
}

// Sets up an installed but not yet permitted device for each test. The simulated back end is a
// member, so it is in place before SetUp runs and is taken down only after TearDown has released
// the manager.
class DevicesPanelsCaptureTest : public alerts::test::AlertSession {
protected:
    void SetUp() override {
        // The permission object is shared by the whole process, so its status is set here and
        // again in TearDown; otherwise one test's grant would decide the next one's start.
        sys::CapturePermission::shared().setStatus(Status::NotDetermined);
        OVAlertsStartup::install();
        // The callback captures this fixture and must not be called once it is gone; TearDown
        // resets the effects environment.
        OVEffectsEnvironment::setUpdateSystemWidePlayback([this] { ++playbackUpdates; });
        // The device as an install leaves it: the bundle in the driver folder and its device published.
        const std::string bundle = home_.path() + "/drivers/OrvoAudio.driver";
        // Both property lists are written before the manager is given the bundle's path, so it is
        // never pointed at a half-made bundle.
        writePlist(bundle + "/Info.plist", fnd::Value{{"CFBundleShortVersionString", "1.2.0"}});
        writePlist(bundle + "/Resources/Channels.plist", fnd::Value{{"channelCount", int64_t{6}}});
        manager = OrvoDeviceManager::create();
        manager->setDriverBundlePath(bundle);
        auto device = devicestest::SimulatedDevices::output("OrvoAudio", hal::kAudioDeviceTransportTypeVirtual);
        // output() derives the UID from the name, here "OrvoAudio-uid"; the manager's own constant
        // replaces it so that the device carries the virtual device's identity.
        device.uid = OrvoDeviceManager::kVirtualDeviceUID;
        devices.sim->addDevice(device);
        // Registered last, so that notifications posted earlier in SetUp are not recorded and the
        // tests can expect an exact list.
        observation = fnd::NotificationCenter::defaultCenter().addObserver(
            OrvoDeviceManager::kOrvoDeviceStateChangeNotification, nullptr, nullptr,
            [this](const fnd::NotificationCenter::Notification&) {
                // Whoever hears of the change finds the new state in place.
                statesAnnounced.push_back(manager->isSystemwideEnabled());
            });
    }
    void TearDown() override {
        // Goes first: the handler dereferences manager, which is released further down.
        fnd::NotificationCenter::defaultCenter().remove(observation);
        sys::CapturePermission::shared().setPrompt(nullptr);
        sys::CapturePermission::shared().setStatus(Status::NotDetermined);
        PrivacyURL::setAudioAccessSettingOpener(nullptr);
        manager.reset();
        OVCoreEnvironment::reset();
        OVEffectsEnvironment::reset();
        OVVolumeEnvironment::reset();
        OVRouterEnvironment::reset();
        AlertSession::TearDown();
    }

    // The capture questions on screen now.
    static std::vector<OVCustomAlertWindowController*> shownQuestions() {
        // The pointers are borrowed from the windows' delegates, so ask again after a click
        // instead of keeping an earlier result.
        std::vector<OVCustomAlertWindowController*> shown;
        for (ui::Window* window : ui::Application::shared().windows()) {
            // A hidden window, or one whose delegate is of another kind, gives null and is passed
            // over.
            auto* alert = window && window->isVisible()
                              ? dynamic_cast<OVCustomAlertWindowController*>(window->delegate())
                              : nullptr;
            // Other alerts may use the same controller class, so the title picks out the capture
            // question.
            if (alert && alert->alertTitle() == L("Capture Permission Question Title")) {
                shown.push_back(alert);
            }
        }
        return shown;
    }

    devicestest::SimulatedDevices devices;
    std::shared_ptr<OrvoDeviceManager> manager;
    std::shared_ptr<fnd::NotificationCenter::Observation> observation;
    // One entry for each notification, in order, so comparing the whole list also checks how many
    // were sent.
    std::vector<OVDeviceAccessState> statesAnnounced;
    int playbackUpdates = 0;
};

TEST_F(DevicesPanelsCaptureTest, WithNoStoredAnswerTheQuestionAsksAndAllowMakesTheDeviceUsable) {
    ASSERT_FALSE(savedAnswer());
    ASSERT_EQ(manager->isSystemwideEnabled(), OVDeviceAccessState::microphoneNotDetermined);
    std::vector<bool> refusals;
    // The callback's argument is true for a refusal. Collecting the calls shows both that none
    // comes before the answer and that exactly one comes after it.
    manager->requestMicrophoneAccess([&](bool denied) { refusals.push_back(denied); });
    settle();

    const auto questions = shownQuestions();
    ASSERT_EQ(questions.size(), 1u) << "no stored answer must ask the question once";
    OVCustomAlertWindowController& question = *questions.front();
    ASSERT_FALSE(question.buttonsArray.empty());
    EXPECT_EQ(question.buttonsArray[0]->title(), L("Allow"));
    EXPECT_TRUE(refusals.empty()) << "nothing is decided before the user answers";

    question.buttonsArray[0]->performClick(nullptr);
    settle();
    // 3 is the stored form of a grant, matching the Authorized status checked next; the other test
    // stores 2 for a refusal.
    EXPECT_EQ(savedAnswer(), 3);
    EXPECT_EQ(sys::CapturePermission::shared().status(), Status::Authorized);
    EXPECT_EQ(refusals, std::vector<bool>({false}));
    EXPECT_EQ(statesAnnounced, std::vector<OVDeviceAccessState>({OVDeviceAccessState::enabled}));
    EXPECT_EQ(manager->isSystemwideEnabled(), OVDeviceAccessState::enabled);
    EXPECT_TRUE(shownQuestions().empty());
}

TEST_F(DevicesPanelsCaptureTest, ThePermissionWindowsAllowDoesTheSameAndCloses) {
    // Refused earlier ("Not Now"): the device is there, capture is not.
    fnd::UserDefaults::standardUserDefaults()->setInteger(OVCapturePermissionPrompt::kCapturePermissionStatusKey, 2);
    // The stored answer and the live status are set separately, so the refusal is written to both.
    sys::CapturePermission::shared().setStatus(Status::Denied);
    ASSERT_EQ(manager->isSystemwideEnabled(), OVDeviceAccessState::microphoneDenied);
    int routerTold = 0;
    for (const bool fromAlert : {false, true}) {
        SCOPED_TRACE(fromAlert ? "the long form" : "the short form");
        // Emptied on each pass, before the status is put back, so the single announcement expected
        // below belongs to this pass alone.
        statesAnnounced.clear();
        // The first pass ends with capture granted, so the second needs the refusal restored. The
        // saved answer is not put back and stays 3.
        sys::CapturePermission::shared().setStatus(Status::Denied);
        auto window = std::make_shared<OVDevicePermissionDeniedAlert>(fromAlert, [&] { ++routerTold; });
        window->showUI();
        ASSERT_TRUE(window->window()->isVisible());
        EXPECT_EQ(window->systemPreferencesButton()->attributedTitle().string(), "Allow");

        // Despite the accessor's name, this click grants capture in place: the state turns to
        // enabled without a visit to the system settings.
        window->systemPreferencesButton()->performClick(nullptr);
        settle();
        EXPECT_EQ(savedAnswer(), 3);
        EXPECT_EQ(statesAnnounced, std::vector<OVDeviceAccessState>({OVDeviceAccessState::enabled}));
        EXPECT_EQ(manager->isSystemwideEnabled(), OVDeviceAccessState::enabled);
        // The test's shared pointer keeps the alert alive after it closes, so its window can still
        // be asked.
        EXPECT_FALSE(window->window()->isVisible());
    }
    // Neither this counter nor playbackUpdates is cleared between passes: one call for each of the
    // two forms makes 2.
    EXPECT_EQ(routerTold, 2);
    EXPECT_EQ(playbackUpdates, 2) << "each grant lets system-wide processing start";
}

} // namespace
