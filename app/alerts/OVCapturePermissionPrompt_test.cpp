/*
 * Follows the capture answer from the question window to the saved defaults, the live permission
 * and the requests waiting for it. The permission, the defaults and the environments are shared by
 * the whole process, so the fixture sets them before each test and clears its hooks afterwards.
 * Requests and answers pass through the main queue, which is why the first test calls settle()
 * before it looks at windows or results. That test ends the question in three ways; the second
 * grants from the audio-access window, where no question is asked.
 */
#include "app/alerts/OVCapturePermissionPrompt.h"

#include "app/alerts/OVAlertsStartup.h"
#include "app/alerts/OVCustomAlertWindowController.h"
#include "app/alerts/OVDevicePermissionDeniedAlert.h"
#include "app/alerts/testsupport/AlertSession.h"
#include "app/controls/OVSmallStrokeButton.h"
#include "app/controls/PrivacyURL.h"
#include "app/core/OVCoreEnvironment.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/mainwindow/OVRouterEnvironment.h"
#include "app/volume/OVVolumeEnvironment.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/CapturePermission.h"

#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Status = sys::CapturePermission::Status;

std::string L(const std::string& key) {
    return fnd::Bundle::main()->localizedString(key);
}

// The stored answer as the next start reads it: from the saved file, not from this process's memory.
std::optional<int64_t> savedAnswer() {
    // Reading the file also proves that store() synchronized: a value set only in memory would not
    // be found here.
    const auto saved = fnd::PropertyList::readFile(fnd::UserDefaults::standardUserDefaults()->path());
    if (!saved || !saved->isDictionary()) {
        return std::nullopt;
    }
    const fnd::Value* value = saved->find(OVCapturePermissionPrompt::kCapturePermissionStatusKey);
    // A missing key and a value that is not an integer both count as no answer.
    return value && value->isInteger() ? std::optional<int64_t>(value->intValue()) : std::nullopt;
}

class OVCapturePermissionPromptTest : public alerts::test::AlertSession {
protected:
    void SetUp() override {
        // The status lives in a shared object and outlasts a single test, so each test starts
        // again from the state in which a request has to ask.
        sys::CapturePermission::shared().setStatus(Status::NotDetermined);
        OVAlertsStartup::install();
        // Takes the place of the real routing of system sound, so a test can count how often
        // grant() asks for it.
        OVEffectsEnvironment::setUpdateSystemWidePlayback([this] { ++playbackUpdates; });
    }
    // The playback hook captures this fixture, which is destroyed after the test, so the
    // environments are reset here, before the base class tears down its own part.
    void TearDown() override {
        sys::CapturePermission::shared().setPrompt(nullptr);
        sys::CapturePermission::shared().setStatus(Status::NotDetermined);
        PrivacyURL::setAudioAccessSettingOpener(nullptr);
        OVCoreEnvironment::reset();
        OVEffectsEnvironment::reset();
        OVVolumeEnvironment::reset();
        OVRouterEnvironment::reset();
        AlertSession::TearDown();
    }

    // The capture questions on screen now.
    static std::vector<OVCustomAlertWindowController*> shownQuestions() {
        // loadWindow() makes the controller its window's delegate, so the controller is reached
        // through the window. Windows with another kind of delegate fail the cast, and other
        // alerts fail the title test.
        std::vector<OVCustomAlertWindowController*> shown;
        for (ui::Window* window : ui::Application::shared().windows()) {
            auto* alert = window && window->isVisible()
                              ? dynamic_cast<OVCustomAlertWindowController*>(window->delegate())
                              : nullptr;
            if (alert && alert->alertTitle() == L("Capture Permission Question Title")) {
                shown.push_back(alert);
            }
        }
        return shown;
    }

    int playbackUpdates = 0;
};

TEST_F(OVCapturePermissionPromptTest, TheAnswerIsStoredGivenToEveryWaitingRequestAndNotAskedAgain) {
    enum class Act { Allow, NotNow, Close };
    const struct {
        const char* what;
        Act act;
        bool granted;
        Status status;
        std::optional<int64_t> saved;
    } cases[] = {
        {"Allow", Act::Allow, true, Status::Authorized, 3},
        {"Not Now", Act::NotNow, false, Status::Denied, 2},
        // No answer: nothing kept for the next start, which asks again; no capture for now.
        {"closed", Act::Close, false, Status::Denied, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The answer of the case before is still in the file: without this, the closed case would
        // find the 2 that "Not Now" stored and not the expected nothing.
        fnd::UserDefaults::standardUserDefaults()->removeObject(OVCapturePermissionPrompt::kCapturePermissionStatusKey);
        fnd::UserDefaults::standardUserDefaults()->synchronize();
        auto& permission = sys::CapturePermission::shared();
        permission.setStatus(Status::NotDetermined);
        std::vector<bool> answers;
        const auto record = [&answers](bool granted) { answers.push_back(granted); };
        // Two requests are made before anyone answers, one from this thread and one from another.
        // They must share one question and each get its answer, hence one window and two recorded
        // values below.
        permission.requestAccess(fnd::DispatchQueue::main(), record);
        // The device side asks from wherever it happens to be; the question is the same one.
        std::thread([&] { permission.requestAccess(fnd::DispatchQueue::main(), record); }).join();
        settle();

        const auto questions = shownQuestions();
        // An assertion that ends the test, because front() on an empty list is undefined.
        ASSERT_EQ(questions.size(), 1u);
        OVCustomAlertWindowController& question = *questions.front();
        EXPECT_EQ(ui::Application::shared().modalWindow(), nullptr) << "the question must not block the program";
        EXPECT_EQ(question.window()->title(), L("Capture Permission Question Title"));
        EXPECT_EQ(question.alertDescription(), L("Capture Permission Question Message"));
        std::vector<std::string> buttons;
        // The array also holds the layout's buttons that got no title; those stay hidden and are
        // left out of the comparison.
        for (const auto& button : question.buttonsArray) {
            if (!button->isHidden()) {
                buttons.push_back(button->title());
            }
        }
        ASSERT_EQ(buttons, std::vector<std::string>({L("Allow"), L("Not Now")}));
        EXPECT_TRUE(answers.empty());

        switch (c.act) {
        case Act::Allow:
            // A button's place in the array is the number ask() receives: 0 allows and 1 is "Not
            // Now".
            question.buttonsArray[0]->performClick(nullptr);
            break;
        case Act::NotNow:
            question.buttonsArray[1]->performClick(nullptr);
            break;
        case Act::Close:
            // Closing reports neither 0 nor 1, so ask() stores nothing and still answers false.
            question.window()->performClose();
            break;
        }
        settle();
        EXPECT_EQ(answers, std::vector<bool>({c.granted, c.granted}));
        EXPECT_EQ(permission.status(), c.status);
        EXPECT_EQ(savedAnswer(), c.saved);
        EXPECT_TRUE(shownQuestions().empty());

        // Answered: a later request gets the same answer without a question.
        answers.clear();
        permission.requestAccess(fnd::DispatchQueue::main(), record);
        settle();
        EXPECT_TRUE(shownQuestions().empty());
        EXPECT_EQ(answers, std::vector<bool>({c.granted}));
    }
    EXPECT_EQ(playbackUpdates, 0) << "the first answer reaches the director through the router's start";
}

TEST_F(OVCapturePermissionPromptTest, TheAudioAccessWindowsButtonGrantsAnnouncesAndCloses) {
    auto& permission = sys::CapturePermission::shared();
    permission.setStatus(Status::Denied);
    int announced = 0;
    const auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        OrvoDeviceManager::kOrvoDeviceStateChangeNotification, nullptr, nullptr,
        [&](const fnd::NotificationCenter::Notification&) {
            // Whoever hears of the change finds the new answer in place.
            EXPECT_EQ(permission.status(), Status::Authorized);
            ++announced;
        });
    int routerTold = 0;
    auto alert = std::make_shared<OVDevicePermissionDeniedAlert>(true, [&] { ++routerTold; });
    alert->showUI();

    // No settle() follows: grant() does its work inside the click, so the checks below hold as
    // soon as it returns.
    alert->systemPreferencesButton()->performClick(nullptr);
    EXPECT_EQ(permission.status(), Status::Authorized);
    EXPECT_EQ(savedAnswer(), 3);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(playbackUpdates, 1);
    EXPECT_FALSE(alert->window()->isVisible());
    EXPECT_EQ(routerTold, 1);
    // The observer refers to local variables of this test and must be gone before they are.
    fnd::NotificationCenter::defaultCenter().remove(observation);
}

} // namespace
