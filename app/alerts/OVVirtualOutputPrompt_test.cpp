/*
 * Drives the prompt from outside: it posts the director's notice, finds the question among the
 * application's windows and answers it as a user would. The action given to install only raises a
 * counter, which shows whether an answer allowed the switch.
 */
#include "app/alerts/OVVirtualOutputPrompt.h"

#include "app/alerts/OVCustomAlertWindowController.h"
#include "app/alerts/testsupport/AlertSession.h"
#include "app/director/OrvoDirector.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string L(const std::string& key) {
    return fnd::Bundle::main()->localizedString(key);
}

class OVVirtualOutputPromptTest : public alerts::test::AlertSession {
protected:
    void SetUp() override {
        OVVirtualOutputPrompt::install([this] { ++allowed; });
    }
    // The installed action captures this fixture, so the observer has to go before the fixture
    // does.
    void TearDown() override {
        OVVirtualOutputPrompt::uninstall();
        AlertSession::TearDown();
    }

    void tell(const std::string& device) {
        fnd::NotificationCenter::defaultCenter().post(
            OrvoDirector::kVirtualOutputNeedsSwitchPermissionNotification, nullptr,
            fnd::Value(fnd::Dictionary{{OrvoDirector::kDeviceIDKey, fnd::Value(int64_t{42})},
                                       {OrvoDirector::kDeviceNameKey, fnd::Value(device)}}));
        settle();
    }

    // Finds questions by their window's delegate and localized title, so other alerts do not
    // count. The pointers are borrowed; fetch them again after an answer instead of keeping them.
    static std::vector<OVCustomAlertWindowController*> shownQuestions() {
        std::vector<OVCustomAlertWindowController*> shown;
        for (ui::Window* window : ui::Application::shared().windows()) {
            auto* alert = window && window->isVisible()
                              ? dynamic_cast<OVCustomAlertWindowController*>(window->delegate())
                              : nullptr;
            if (alert && alert->alertTitle() == L("Virtual Output Switch Question Title")) {
                shown.push_back(alert);
            }
        }
        return shown;
    }

    int allowed = 0;
};

TEST_F(OVVirtualOutputPromptTest, TheQuestionNamesTheOutputIsAskedOnceAtATimeAndOnlyAllowingLetsProcessingStart) {
    enum class Act { Allow, NotNow, Close };
    const struct {
        const char* what;
        Act act;
        int allows;
    } cases[] = {{"Allow Switching", Act::Allow, 1}, {"Not Now", Act::NotNow, 0}, {"closed", Act::Close, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        allowed = 0;
        tell("Loopback Sink");
        // The second notice arrives while the first question is visible, so ask returns early and
        // one window remains.
        tell("Loopback Sink");
        const auto questions = shownQuestions();
        ASSERT_EQ(questions.size(), 1u) << "one question at a time";
        OVCustomAlertWindowController& question = *questions.front();
        EXPECT_EQ(ui::Application::shared().modalWindow(), nullptr) << "the question must not block the program";
        EXPECT_NE(question.alertDescription().find("Loopback Sink"), std::string::npos);
        // A leftover %@ would mean the device name was not put into the localized text.
        EXPECT_EQ(question.alertDescription().find("%@"), std::string::npos);
        std::vector<std::string> buttons;
        for (const auto& button : question.buttonsArray) {
            // Hidden buttons are left out, so the comparison covers just the choices the user
            // sees, in order.
            if (!button->isHidden()) {
                buttons.push_back(button->title());
            }
        }
        ASSERT_EQ(buttons, std::vector<std::string>({L("Allow Switching"), L("Not Now")}));
        EXPECT_EQ(allowed, 0) << "nothing happens before the answer";

        switch (c.act) {
        case Act::Allow:
            question.buttonsArray[0]->performClick(nullptr);
            break;
        case Act::NotNow:
            question.buttonsArray[1]->performClick(nullptr);
            break;
        case Act::Close:
            question.window()->performClose();
            break;
        }
        // Lets the click or close take effect before the counter and the windows are read.
        settle();
        EXPECT_EQ(allowed, c.allows);
        // The next case depends on this too: a question still on screen would swallow its notice.
        EXPECT_TRUE(shownQuestions().empty());
    }
}

} // namespace
