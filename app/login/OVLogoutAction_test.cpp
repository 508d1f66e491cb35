/*
 * Plays the logout dialog from confirmation to closing against a scripted server, pressing its
 * buttons and reading its labels as a user would. Each test starts an action through the fixture
 * or by hand, then checks what the callback reported, whether the account is still stored and how
 * many logout requests reached the server. Network steps are awaited with pumpUntil(), while the
 * effects of closing the dialog are checked straight after the press. The fixture's `completed`
 * carries the callback's answer and is cleared by start().
 */
#include "app/login/OVLogoutAction.h"

#include "app/accounts/LTReachability.h"
#include "app/controls/OVBlurBackgroundViewController.h"
#include "app/controls/OVHorizontalStoreProgressController.h"
#include "app/controls/OVStrokeButton.h"
#include "app/login/testsupport/LogoutWorld.h"
#include "frameworks/communicator/LTCommunicationManager.h"
#include "frameworks/communicator/LTCommunicationTask.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace {

using accounts::test::AccountServerWorld;

// Expected texts come from the same string table as the dialog's, so the tests do not depend on
// the wording.
std::string L(const std::string& key) {
    return fnd::Bundle::main()->localizedString(key);
}

// A label that no longer exists reads as an empty string, so a comparison fails instead of
// crashing.
std::string text(const std::weak_ptr<ui::TextField>& field) {
    auto shown = field.lock();
    return shown ? shown->stringValue() : "";
}

// An ASSERT here leaves only this helper: the calling test is marked as failed but carries on with
// its next line.
void press(const std::weak_ptr<OVStrokeButton>& button) {
    auto shown = button.lock();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(shown->isEnabled());
    shown->performClick(nullptr);
}

class OVLogoutActionTest : public login::test::LogoutWorld {
protected:
    // Wires the action to the fixture's request links, accounts and window, then opens the dialog.
    // The returned pointer must be kept by the test while it works with the screens.
    std::shared_ptr<OVLogoutAction> start(const std::shared_ptr<LTUserAccount>& who) {
        OVLogoutAction::Links links;
        links.request = requestLinks();
        links.accounts = &accounts;
        links.mainWindow = [this] { return window(); };
        links.isInternetReachable = [] { return LTReachability::sharedReachability().isInternetReachable(); };
        auto action = OVLogoutAction::make(links);
        // Cleared before the call, because the action may answer before handleLogoutAction()
        // returns.
        completed.reset();
        action->handleLogoutAction(who, [this](bool loggedOut) { completed = loggedOut; });
        return action;
    }

    // Counts a screen as shown when it sits in a parent view; the hidden flag is not looked at.
    static bool shows(const std::shared_ptr<ui::View>& screen) { return screen && screen->superview(); }

    // Empty until the callback runs, then true for signed out and false for kept. This tells "not
    // answered yet" from "answered no".
    std::optional<bool> completed;
};

TEST_F(OVLogoutActionTest, TheWindowConfirmsOverTheBlurredMainWindowAndCancelChangesNothing) {
    // Counted before the dialog opens, to be compared after it has closed.
    const size_t pins = mainWindow->contentView()->constraints().size();
    auto action = start(account);
    ASSERT_TRUE(action->logoutWindow);
    EXPECT_EQ(action->logoutWindow->parentWindow(), mainWindow.get());
    EXPECT_FALSE(action->logoutWindow->isMovable());
    EXPECT_EQ(action->backgroundViewController()->view()->superview(), mainWindow->contentView().get());
    // No container was passed in, so the action has to settle on the main window's content view.
    EXPECT_EQ(action->containerView, mainWindow->contentView());
    const ui::Rect frame = action->logoutWindow->frame();
    // The dialog is placed by halving the spare space, so one point of slack is allowed.
    EXPECT_NEAR(frame.midX(), mainWindow->frame().midX(), 1.0);
    EXPECT_NEAR(frame.midY(), mainWindow->frame().midY(), 1.0);
    EXPECT_TRUE(shows(action->confirmationView));
    EXPECT_EQ(text(action->confirmationTitle), L("Logout confirmation title"));
    EXPECT_EQ(action->confirmButton.lock()->title(), L("Proceed Logout Title"));
    EXPECT_EQ(action->stage(), OVLogoutActionStage::confirming);

    press(action->cancelButton);
    // Nothing is pumped in between: cancelling at the confirmation stage has to answer within the
    // click.
    EXPECT_EQ(completed, std::optional<bool>(false));
    EXPECT_EQ(action->stage(), OVLogoutActionStage::closed);
    EXPECT_TRUE(stored(account));
    EXPECT_TRUE(mainWindow->childWindows().empty());
    EXPECT_EQ(action->backgroundViewController(), nullptr);
    EXPECT_EQ(mainWindow->contentView()->constraints().size(), pins) << "the backdrop leaves no pins behind";
    EXPECT_EQ(world.server().count(kLogoutPath), 0u);
}

TEST_F(OVLogoutActionTest, TheAnswerDecidesTheScreenAndWhetherTheAccountGoes) {
    const std::string parameter = "LTAPIErrorDomainParameter";
    // One server or network situation with its expected result. `arrange` departs from the working
    // defaults that the loop sets first, and `logoutRequests` is the number of logout calls this
    // row alone may cause. An empty `message` means that only the beginning of the text is
    // checked.
    struct Row {
        const char* name;
        std::function<void()> arrange;
        bool signedOut;
        std::string title;
        std::string message;
        size_t logoutRequests;
    };
    const std::string failed = L("Logout Failed Message");
    const Row rows[] = {
        {"status 1", [&] {}, true, L("Logout Status title"), L("Logout Completion Message"), 1},
        {"1003: the session is gone already",
         [&] {
             // Expected to end like status 1: the user is told the logout worked and the account
             // is removed.
             world.server().answerJson(kLogoutPath, fnd::Value{{"status", 1003}});
         },
         true, L("Logout Status title"), L("Logout Completion Message"), 1},
        {"1001: the API token is refused",
         [&] {
             // The error text ends in "(domain:code)"; here status 1001 must appear as code 1 of
             // the parameter domain, not as 1001.
             world.server().answerJson(kLogoutPath, fnd::Value{{"status", 1001}});
         },
         false, L("Logout Failed Network Error Title"),
         L("Logout Failed Internal Error Message") + "(" + parameter + ":1)", 1},
        {"500",
         [&] {
             // This status keeps its number and appears under the server domain.
             world.server().answerJson(kLogoutPath, fnd::Value{{"status", 500}});
         },
         false, L("Logout Failed Title"), failed + "(LTAPIErrorDomainServer:500)", 1},
        {"offline",
         [&] {
             // Without a stored token the run would have to fetch one, which cannot work offline,
             // so no logout request may arrive.
             tokens->clearToken();
             world.network().set({false, false});
         },
         false, L("Logout Failed Network Error Title"), L("Logout Failed Network Error Message"), 0},
        {"no token to be had",
         [&] {
             // The token answer carries a status but no token, so the run ends at the gate. That
             // explains both the "Token:" prefix checked below and the count of 0.
             tokens->clearToken();
             world.answerTokens({fnd::Value{{"status", 1500}}});
         },
         false, L("Logout Failed Title"), "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The first two rows remove the account, so the second and third begin with a new sign-in.
        // Later rows keep it and reuse it.
        if (!stored(account)) {
            account = signIn("u-42", "sess-42");
        }
        // Restores the working answers and the network, undoing what the previous row arranged.
        world.server().answerJson(kLogoutPath, fnd::Value{{"status", 1}});
        world.answerTokens({fnd::Value{{"appaccesstoken", "tok-api"}}});
        world.network().set({true, false});
        // A fetch a row before set off ends first, so each row starts from a known token.
        ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return !tokens->isFetchingInProcess(); }));
        // Comes after the wait, or a fetch still under way could bring back the token that a row
        // has just cleared.
        row.arrange();
        // The server's count runs on across the rows, so only the difference belongs to this one.
        const size_t logoutsBefore = world.server().count(kLogoutPath);

        auto action = start(account);
        press(action->confirmButton);
        EXPECT_EQ(action->stage(), OVLogoutActionStage::loggingOut);
        // Waits for either screen, so a wrong outcome fails at the checks below instead of running
        // into the timeout.
        ASSERT_TRUE(
            AccountServerWorld::pumpUntil([&] { return shows(action->statusView) || shows(action->errorView); }));
        EXPECT_EQ(action->progressController(), nullptr);
        EXPECT_EQ(world.server().count(kLogoutPath) - logoutsBefore, row.logoutRequests);
        if (row.signedOut) {
            EXPECT_TRUE(shows(action->statusView));
            EXPECT_EQ(text(action->statusTitle), row.title);
            EXPECT_EQ(text(action->statusMessage), row.message);
            EXPECT_TRUE(stored(account)) << "nothing goes before the window closes";
            press(action->statusOKButton);
        } else {
            EXPECT_TRUE(shows(action->errorView));
            EXPECT_EQ(text(action->errorTitle), row.title);
            if (!row.message.empty()) {
                EXPECT_EQ(text(action->errorMessage), row.message);
            } else {
                // rfind() with position 0 tests for a prefix: the text must begin with the failure
                // message and "(Token:", while the domain and code behind it are left open.
                EXPECT_EQ(text(action->errorMessage).rfind(failed + "(Token:", 0), 0u) << text(action->errorMessage);
            }
            EXPECT_EQ(action->errorOKButton.lock()->title(), L("Got it"));
            press(action->errorOKButton);
        }
        EXPECT_EQ(completed, std::optional<bool>(row.signedOut));
        // Checked only after the OK press, since a successful logout removes the account when the
        // dialog closes.
        EXPECT_EQ(stored(account), !row.signedOut);
        if (row.signedOut) {
            EXPECT_FALSE(tokens->getDeviceToken()) << "the API token goes with the account";
        }
        EXPECT_TRUE(mainWindow->childWindows().empty());
    }
}

TEST_F(OVLogoutActionTest, ARefusedAPITokenIsFetchedAgain) {
    world.server().answerJson(kLogoutPath, fnd::Value{{"status", 1001}});
    auto action = start(account);
    press(action->confirmButton);
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return shows(action->errorView); }));
    // One request obtained the token that was refused, the second replaces it. This wait is
    // separate because the error screen can appear before the new fetch has started.
    EXPECT_TRUE(AccountServerWorld::pumpUntil([&] { return world.tokenRequests() == 2; }));
    press(action->errorOKButton);
    // A refused API token says nothing about the user's session, so the account has to stay.
    EXPECT_TRUE(stored(account));
}

TEST_F(OVLogoutActionTest, AnAccountWithoutItsSessionCannotBeUsedAndIsSignedOutHere) {
    // Has a user id but no session, so send() ends with notSent. The dialog is expected to treat
    // that as a finished logout: status screen, callback with true, token dropped, and no request
    // on the server.
    auto broken = std::make_shared<LTUserAccount>();
    broken->setUserId("u-7");
    auto action = start(broken);
    press(action->confirmButton);
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return shows(action->statusView); }));
    press(action->statusOKButton);
    EXPECT_EQ(completed, std::optional<bool>(true));
    EXPECT_EQ(world.server().count(kLogoutPath), 0u);
    EXPECT_FALSE(tokens->getDeviceToken());
    EXPECT_TRUE(stored(account)) << "only the account given goes";
}

TEST_F(OVLogoutActionTest, CancelWhileTheRequestRunsCancelsItAndKeepsTheAccount) {
    // Holding the answer keeps the request in flight, so the cancel press is sure to meet a
    // running one.
    world.server().holdAnswers(kLogoutPath);
    auto action = start(account);
    press(action->confirmButton);
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return world.server().count(kLogoutPath) == 1; }));
    // The server can see the request before the id is readable here, so both are awaited.
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return action->logoutRequestId().has_value(); }));
    EXPECT_EQ(*action->logoutRequestId(), "LogoutRequest");
    ASSERT_TRUE(action->progressController());
    // Client and task are fetched before the press, so the task can still be examined once the
    // dialog has closed.
    const auto client = action->request()->client();
    ASSERT_TRUE(client && client->logoutRequest());
    const auto task = client->logoutRequest();
    press(action->cancelStageButton);
    EXPECT_TRUE(task->isCancelled());
    EXPECT_EQ(completed, std::optional<bool>(false));
    EXPECT_TRUE(stored(account));
    EXPECT_TRUE(tokens->getDeviceToken());
    // The held answer is let go after the cancel and the sessions are given time to end. A late
    // answer must neither change `completed` nor remove the account.
    world.server().releaseHeld();
    AccountServerWorld::pumpUntil([] { return LTCommunicationManager::liveSessionCount() == 0; });
    EXPECT_EQ(completed, std::optional<bool>(false));
    EXPECT_TRUE(stored(account));
}

// Built by hand because start() always supplies the fixture's window. With no window to attach to,
// the action must answer false within the call and leave the account stored.
TEST_F(OVLogoutActionTest, WithoutAMainWindowNothingHappens) {
    OVLogoutAction::Links links;
    links.request = requestLinks();
    links.accounts = &accounts;
    links.mainWindow = [] { return nullptr; };
    auto action = OVLogoutAction::make(links);
    action->handleLogoutAction(account, [this](bool loggedOut) { completed = loggedOut; });
    EXPECT_EQ(completed, std::optional<bool>(false));
    EXPECT_TRUE(stored(account));
}

} // namespace
