/*
 * Runs three account alerts as real modal sessions and checks what each showed and which code it
 * returned. Since the alert call blocks until it is answered, act() queues a block beforehand that
 * runs inside the modal loop, copies the window's contents into a Seen and then clicks or closes.
 * The table-driven test makes the call and compares the Seen with the row. It also gathers the
 * localization keys looked up along the way and checks them at the end.
 */
#include "app/alerts/OVAlertWindowController.h"
#include "app/alerts/OVAlerts.h"
#include "app/alerts/testsupport/AlertSession.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"

#include <functional>
#include <set>
#include <string>

namespace {

std::string L(const std::string& key) {
    return fnd::Bundle::main()->localizedString(key);
}

class OVAccountAlertsTest : public alerts::test::AlertSession {
protected:
    // What the user does to the running account alert.
    enum class Act { GotIt, Help, Close };

    // Holds copies taken while the alert is up, so the checks after the call need not touch its
    // controller. If the block never gets that far, the false flags and empty strings fail the
    // expectations.
    struct Seen {
        std::string title;
        std::string message;
        bool errorIcon = false;
        bool redTitle = false;
        std::vector<std::string> defaults;
        size_t alternates = 0;
    };

    // Acts on the account alert once its modal session runs and writes down what it showed.
    static void act(Act what, Seen& seen) {
        // Queued for the modal panel mode only, so the block waits for the alert's own loop. It
        // writes through a reference, so the Seen must outlive the blocking call. A failing ASSERT
        // leaves just this block, before any click.
        fnd::RunLoop::main().perform(
            [what, &seen] {
                ui::Window* window = ui::Application::shared().modalWindow();
                ASSERT_NE(window, nullptr);
                auto* alert = dynamic_cast<OVAlertWindowController*>(window->delegate());
                ASSERT_NE(alert, nullptr) << "not the simple alert window";
                seen.title = alert->titleField->stringValue();
                seen.message = alert->descriptionField->stringValue();
                seen.errorIcon = alert->alertIconView->image() == ui::Image::named("Error");
                const auto& title = alert->titleField->attributedStringValue();
                // The length check comes first because an empty title has no attributes at index
                // 0. The colour parts are whole 256ths, such as 221/256 = 0.86328125, so they are
                // exact in binary and can be compared with ==.
                seen.redTitle = title.length() > 0 && title.attributesAtIndex(0).foregroundColor ==
                                                          ui::Color::rgb(0.86328125, 0.359375, 0.4765625, 1);
                for (const auto& button : alert->defaultButtons) {
                    seen.defaults.push_back(button->title());
                }
                seen.alternates = alert->alternateButtons.size();
                switch (what) {
                case Act::GotIt:
                    alert->defaultButtons.at(0)->performClick(nullptr);
                    break;
                case Act::Help:
                    // The index below is unchecked, so the count is confirmed first; rows without
                    // an alternate button never use Help.
                    ASSERT_EQ(alert->alternateButtons.size(), 1u);
                    alert->alternateButtons[0]->performClick(nullptr);
                    break;
                case Act::Close:
                    // Takes the window's close route instead of a button; the rows expect it to
                    // answer like "Got it".
                    window->performClose();
                    break;
                }
            },
            {fnd::kModalPanelRunLoopMode});
    }
};

TEST_F(OVAccountAlertsTest, EachAlertSaysWhyAndOnlyTheBlockedUsersHelpAnswersSupport) {
    std::set<std::string> looked;
    // Set before the first call so that the keys of every row are gathered; the set keeps a
    // repeated key once.
    OVAlerts::setLocalizationObserver([&looked](const std::string& key) { looked.insert(key); });
    struct Row {
        const char* name;
        std::function<int64_t()> call;
        const char* titleKey;
        const char* messageKey;
        size_t alternates;
        Act act;
        int64_t answer;
    };
    const Row rows[] = {
        {"blocked, got it", &OVAlerts::OVUserBlockedErrorNotification, "User Blocked Error Title",
         "User Blocked Error Message", 1, Act::GotIt, OVAlerts::OVAlertButtonReturnCodeClose},
        {"blocked, help", &OVAlerts::OVUserBlockedErrorNotification, "User Blocked Error Title",
         "User Blocked Error Message", 1, Act::Help, OVAlerts::OVAlertButtonReturnCodeSupport},
        {"blocked, closed", &OVAlerts::OVUserBlockedErrorNotification, "User Blocked Error Title",
         "User Blocked Error Message", 1, Act::Close, OVAlerts::OVAlertButtonReturnCodeClose},
        {"session, got it", &OVAlerts::OVInvalidLoginSessionErrorNotification, "Invalid Login Session Error Title",
         "Invalid Login Session Error Message", 0, Act::GotIt, OVAlerts::OVAlertButtonReturnCodeClose},
        {"session, closed", &OVAlerts::OVInvalidLoginSessionErrorNotification, "Invalid Login Session Error Title",
         "Invalid Login Session Error Message", 0, Act::Close, OVAlerts::OVAlertButtonReturnCodeClose},
        {"device removed, got it", &OVAlerts::OVShowInvalidLoginSessionOnDeviceRemoval,
         "Current Device logged out Title", "Current Device logged out Message", 0, Act::GotIt,
         OVAlerts::OVAlertButtonReturnCodeClose},
        {"device removed, closed", &OVAlerts::OVShowInvalidLoginSessionOnDeviceRemoval,
         "Current Device logged out Title", "Current Device logged out Message", 0, Act::Close,
         OVAlerts::OVAlertButtonReturnCodeClose},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Seen seen;
        // Must precede row.call(), which returns only after the queued block has answered the
        // alert.
        act(row.act, seen);
        EXPECT_EQ(row.call(), row.answer);
        EXPECT_EQ(seen.title, L(row.titleKey));
        EXPECT_EQ(seen.message, L(row.messageKey));
        EXPECT_TRUE(seen.errorIcon);
        EXPECT_TRUE(seen.redTitle);
        EXPECT_EQ(seen.defaults, std::vector<std::string>{L("Got it")});
        EXPECT_EQ(seen.alternates, row.alternates);
        settle();
        // A window still modal here could be the one the next row's block finds.
        EXPECT_EQ(ui::Application::shared().modalWindow(), nullptr);
    }
    // Comparing a shown text with L() could pass even for a key without a translation, as both
    // sides come from the same lookup. The fallback text here tells a missing entry from a real
    // one.
    for (const std::string& key : looked) {
        EXPECT_NE(fnd::Bundle::main()->localizedString(key, "\x01missing"), "\x01missing") << key;
    }
}

} // namespace
