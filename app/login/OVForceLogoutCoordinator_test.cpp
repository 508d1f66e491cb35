/*
 * Runs the forced sign-out from trigger to closed window, against a fake account server and a real
 * main window. The fixture starts from the coordinator's standard links, swaps in its own
 * accounts, window and session check, and records the reasons, alert titles and opened pages. An
 * alert blocks in its own modal loop, so its answer is queued with answerAlert before the trigger
 * goes off. Later steps arrive through the run loop: wait for the sign-out window with running(),
 * then close it with finishAction(). The last case drives the sign-out action alone, without a
 * coordinator.
 */
#include "app/login/OVForceLogoutCoordinator.h"

#include "app/accounts/OVAccountSessionRefusal.h"
#include "app/accounts/OVUserProfileFetchRequest.h"
#include "app/alerts/OVAlertWindowController.h"
#include "app/alerts/OVAlerts.h"
#include "app/controls/OVStrokeButton.h"
#include "app/core/LTInterAppNotification.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/login/OVForceLogoutAction.h"
#include "app/login/OVSessionEndCheck.h"
#include "app/login/testsupport/LogoutWorld.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using accounts::test::AccountServerWorld;
using Reason = OVForceLogoutCoordinator::Reason;

std::string L(const std::string& key) {
    return fnd::Bundle::main()->localizedString(key);
}

class OVForceLogoutTest : public login::test::LogoutWorld {
protected:
    // The base goes first, since the profile request is built on the tokens it provides. From here
    // on a page to be opened is only written to opened, so the cases can look at its address.
    void SetUp() override {
        LogoutWorld::SetUp();
        profiles = std::make_unique<OVUserProfileFetchRequest>(tokens);
        OVEffectsEnvironment::setOpenURL([this](const std::string& url) { opened.push_back(url); });
    }

    // The coordinator goes before the rest: its links capture this fixture, and it follows the
    // notifications until it is destroyed. The handler for opened pages also captures the fixture
    // and is taken out before the base is torn down.
    void TearDown() override {
        coordinator.reset();
        OVEffectsEnvironment::setOpenURL(nullptr);
        OVAlerts::reset();
        LogoutWorld::TearDown();
    }

    OVForceLogoutAction::Links actionLinks() {
        return {requestLinks(), &accounts, [this] { return window(); }};
    }

    // Only the links replaced below belong to the fixture. The help link stays the standard one
    // and the alert is merely wrapped, so the cases run the real alert and the real help page
    // address.
    void makeCoordinator() {
        OVForceLogoutCoordinator::Links links = OVForceLogoutCoordinator::standardLinks();
        links.accounts = &accounts;
        // Copied out before the slot is overwritten: the wrapper notes the reason and then still
        // has the standard alert to call.
        auto alert = links.showAlert;
        links.showAlert = [this, alert](Reason reason) {
            reasons.push_back(reason);
            return alert(reason);
        };
        links.isMainWindowVisible = [this] { return mainWindow->isVisible(); };
        links.showMainWindow = [this] { mainWindow->makeKeyAndOrderFront(); };
        links.makeAction = [this] { return OVForceLogoutAction::make(actionLinks()); };
        // The real session check runs on the fixture's gate and profile request. The answer is
        // counted before it is passed on, so a case can wait for it even when the coordinator then
        // does nothing visible.
        links.confirmSessionEnded = [this](const std::shared_ptr<LTUserAccount>& which,
                                           std::function<void(bool)> completion) {
            OVSessionEndCheck::run({gate.get(), profiles.get()}, which, [this, completion](bool ended) {
                ++linkAnswers;
                completion(ended);
            });
        };
        coordinator = std::make_unique<OVForceLogoutCoordinator>(links);
        coordinator->start();
    }

    // Presses a button of the next account alert once it runs and writes down its title.
    void answerAlert(bool help) {
        // Queued for the modal panel mode only, so the block rests until the alert's own loop
        // runs. It must be queued before the trigger: once the alert is up, the caller is stuck
        // inside it and could not press anything.
        fnd::RunLoop::main().perform(
            [this, help] {
                ui::Window* shown = ui::Application::shared().modalWindow();
                ASSERT_NE(shown, nullptr);
                auto* alert = dynamic_cast<OVAlertWindowController*>(shown->delegate());
                ASSERT_NE(alert, nullptr);
                titles.push_back(alert->titleField->stringValue());
                EXPECT_TRUE(mainWindow->childWindows().empty()) << "the alert comes before the sign-out window";
                (help ? alert->alternateButtons : alert->defaultButtons).at(0)->performClick(nullptr);
            },
            {fnd::kModalPanelRunLoopMode});
    }

    // Stricter than the coordinator's isRunning(): the action must exist and its window must be
    // up, which is not yet so while the alert is showing.
    bool running() const { return coordinator->action() && coordinator->action()->logoutWindow; }

    // Waits for the forced-logout window's completion screen and presses OK.
    void finishAction() {
        // Works the same whether the server answered, failed or could not be reached, because the
        // window ends on the completion screen in each of those cases. Cancel is disabled by then,
        // so OK is the button left to press.
        ASSERT_TRUE(
            AccountServerWorld::pumpUntil([&] { return running() && coordinator->action()->isShowingCompletion(); }));
        auto action = coordinator->action();
        auto message = action->statusMessage.lock();
        ASSERT_TRUE(message);
        EXPECT_EQ(message->stringValue(), L("Force Logout Completion Message"));
        EXPECT_FALSE(action->cancelStageButton.lock()->isEnabled());
        action->statusOKButton.lock()->performClick(nullptr);
        // Checked without turning the run loop: the click itself ends the sign-out, and the
        // coordinator is free for the next trigger as soon as it returns.
        EXPECT_FALSE(coordinator->isRunning());
    }

    static constexpr const char* kProfilePath = "/users/userinfo";

    std::unique_ptr<OVUserProfileFetchRequest> profiles;
    // Answers of the session check so far, whether it said ended or not.
    int linkAnswers = 0;
    std::unique_ptr<OVForceLogoutCoordinator> coordinator;
    std::vector<Reason> reasons;
    std::vector<std::string> titles;
    std::vector<std::string> opened;
};

TEST_F(OVForceLogoutTest, EachTriggerShowsItsAlertThenSignsOutOnCloseEvenWithTheServerUnreachable) {
    makeCoordinator();
    struct Row {
        const char* name;
        std::function<void()> post;
        Reason reason;
        const char* titleKey;
    };
    // Both refusals share the domain and differ in the code alone: 3 has to lead to invalidSession
    // and 7 to userBlocked.
    const fnd::Value session{{"domain", "LTAPIErrorDomainParameter"}, {"code", 3}};
    const fnd::Value blocked{{"domain", "LTAPIErrorDomainParameter"}, {"code", 7}};
    const Row rows[] = {
        {"session invalid",
         [&] {
             fnd::NotificationCenter::defaultCenter().post(OVAccountSessionRefusal::OVAccountSessionRefusedNotification,
                                                           nullptr, session);
         },
         Reason::invalidSession, "Invalid Login Session Error Title"},
        {"user blocked",
         [&] {
             fnd::NotificationCenter::defaultCenter().post(OVAccountSessionRefusal::OVAccountSessionRefusedNotification,
                                                           nullptr, blocked);
         },
         Reason::userBlocked, "User Blocked Error Title"},
    };
    // With the network down no logout request can reach the server, which the zero count after the
    // loop confirms. Signing out on this device must not depend on it.
    world.network().set({false, false});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The row before ended with the account removed, and the coordinator ignores triggers
        // while nobody is signed in.
        if (!stored(account)) {
            account = signIn("u-42", "sess-42");
        }
        mainWindow->orderOut();
        reasons.clear();
        titles.clear();
        answerAlert(false);
        row.post();
        ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return running(); }));
        EXPECT_EQ(reasons, std::vector<Reason>{row.reason});
        EXPECT_EQ(titles, std::vector<std::string>{L(row.titleKey)});
        EXPECT_TRUE(mainWindow->isVisible()) << "the main window is shown for the sign-out window";
        EXPECT_EQ(coordinator->action()->logoutWindow->parentWindow(), mainWindow.get());
        // The window being up does not remove the account yet; that happens when it is closed with
        // OK.
        EXPECT_TRUE(stored(account));
        finishAction();
        EXPECT_FALSE(stored(account));
        EXPECT_FALSE(tokens->getDeviceToken());
        EXPECT_TRUE(mainWindow->childWindows().empty());
    }
    EXPECT_EQ(world.server().count(kLogoutPath), 0u);
    EXPECT_TRUE(opened.empty());
}

TEST_F(OVForceLogoutTest, ASignOutLinkSignsOutOnlyOnceTheServerSaysThisDevicesSessionEnded) {
    makeCoordinator();
    struct Row {
        const char* link;
        const char* server; // what the account server says of the session
        std::function<void()> arrange;
        bool signsOut;
    };
    // The profile request decides. A profile with an address means the session is valid, status
    // 1003 means it has ended, and neither status 1000 nor an unreachable server counts as proof
    // of an end. The links also vary in upper and lower case, and each must be recognised.
    const Row rows[] = {
        {"ltorvo3d://logout", "still valid",
         [&] {
             world.server().answerJson(kProfilePath, fnd::Value{{"emailid", "erin@x.de"}});
         },
         false},
        {"ltOrvo3D://currentdevicelogout", "still valid",
         [&] {
             world.server().answerJson(kProfilePath, fnd::Value{{"emailid", "erin@x.de"}});
         },
         false},
        {"ltorvo3d://logout", "nothing: unreachable",
         [&] {
             world.network().set({false, false});
         },
         false},
        {"ltorvo3d://logout", "some other failure",
         [&] {
             world.server().answerJson(kProfilePath, fnd::Value{{"status", 1000}});
         },
         false},
        {"ltOrvo3D://currentdevicelogout", "ended",
         [&] {
             world.server().answerJson(kProfilePath, fnd::Value{{"status", 1003}});
         },
         true},
        {"ltorvo3d://logout", "ended",
         [&] {
             world.server().answerJson(kProfilePath, fnd::Value{{"status", 1003}});
         },
         true},
    };
    LTInterAppNotification linkHandler;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.link) + ", the server: " + row.server);
        // Undoes the unreachable row, which would otherwise leave the later ones without a server.
        world.network().set({true, false});
        if (!stored(account)) {
            account = signIn("u-42", "sess-42");
        }
        row.arrange();
        reasons.clear();
        titles.clear();
        const size_t checks = world.server().count(kProfilePath);
        const size_t logouts = world.server().count(kLogoutPath);
        // Queued only where an alert is expected. In the other rows no modal loop would run it,
        // and it would lie in wait for the alert of a later row.
        if (row.signsOut) {
            answerAlert(false);
        }
        ASSERT_EQ(linkHandler.didTriggerURLSchemeEvent(row.link), LTInterAppNotification::kAutoLogoutNotification);
        // Read after the link was handled, so the wait below needs an answer that comes later, out
        // of the run loop.
        const int answered = linkAnswers;
        ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return linkAnswers > answered; }));
        if (!row.signsOut) {
            // A few turns let anything still queued run, so that the checks for nothing having
            // happened mean something.
            for (int i = 0; i < 5; ++i) {
                fnd::RunLoop::main().runOnce();
            }
            EXPECT_TRUE(reasons.empty());
            EXPECT_FALSE(coordinator->isRunning());
            EXPECT_FALSE(coordinator->isCheckingLink());
            EXPECT_TRUE(stored(account)) << "still signed in";
            EXPECT_EQ(world.server().count(kLogoutPath), logouts) << "no logout request";
            continue;
        }
        EXPECT_EQ(world.server().count(kProfilePath), checks + 1);
        ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return running(); }));
        EXPECT_EQ(reasons, std::vector<Reason>{Reason::deviceRemoved}) << "one sign-out, with the link's alert";
        EXPECT_EQ(titles, std::vector<std::string>{L("Current Device logged out Title")});
        finishAction();
        EXPECT_FALSE(stored(account));
        EXPECT_EQ(world.server().count(kLogoutPath), logouts + 1);
    }
}

TEST_F(OVForceLogoutTest, OneAtATimeAndOnlyForTheSignedInAccount) {
    makeCoordinator();
    world.server().answerJson(kProfilePath, fnd::Value{{"status", 1003}});
    // Holding back the logout answer keeps the first sign-out from finishing, so the triggers
    // below meet one that is really under way.
    world.server().holdAnswers(kLogoutPath);
    answerAlert(false);
    fnd::NotificationCenter::defaultCenter().post(LTInterAppNotification::kAutoLogoutNotification);
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return running(); }));
    // Further triggers while it runs change nothing: no second alert, no second window.
    fnd::NotificationCenter::defaultCenter().post(LTInterAppNotification::kAutoLogoutNotification);
    EXPECT_FALSE(coordinator->trigger(Reason::invalidSession));
    fnd::RunLoop::main().runOnce();
    EXPECT_EQ(reasons.size(), 1u);
    EXPECT_EQ(mainWindow->childWindows().size(), 1u);
    // Comes before finishAction(), which waits for the completion screen and needs the held answer
    // for it.
    world.server().releaseHeld();
    finishAction();
    EXPECT_FALSE(stored(account));

    // Nobody signed in, or a refusal that is not about the session: nothing at all.
    EXPECT_FALSE(coordinator->trigger(Reason::deviceRemoved));
    account = signIn("u-42", "sess-42");
    // Three near misses: the right domain with code 5, code 3 under another domain, and no
    // information at all. Domain and code must both match, so reasons stays at the one entry from
    // before.
    for (const fnd::Value& info : {fnd::Value{{"domain", "LTAPIErrorDomainParameter"}, {"code", 5}},
                                   fnd::Value{{"domain", "LTAPIErrorDomainServer"}, {"code", 3}}, fnd::Value()}) {
        fnd::NotificationCenter::defaultCenter().post(OVAccountSessionRefusal::OVAccountSessionRefusedNotification,
                                                      nullptr, info);
    }
    for (int i = 0; i < 5; ++i) {
        fnd::RunLoop::main().runOnce();
    }
    EXPECT_EQ(reasons.size(), 1u);
    EXPECT_TRUE(stored(account));
}

TEST_F(OVForceLogoutTest, ABlockedUserAskingForHelpGetsTheHelpPageWithNothingOfTheSession) {
    makeCoordinator();
    answerAlert(true);
    // The trigger returns only after the alert has been answered, so the window and the opened
    // page can be checked right away without pumping.
    EXPECT_TRUE(coordinator->trigger(Reason::userBlocked));
    EXPECT_TRUE(running()) << "the sign-out has started before the help page opens";
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find("Subject="), std::string::npos) << opened[0];
    EXPECT_EQ(opened[0].find("tok-api"), std::string::npos) << opened[0];
    EXPECT_EQ(opened[0].find("sess-42"), std::string::npos) << opened[0];
    finishAction();
    EXPECT_FALSE(stored(account));
}

TEST_F(OVForceLogoutTest, WhateverTheServerAnswersTheAccountGoesOnClose) {
    struct Row {
        const char* name;
        std::function<void()> arrange;
        // Requests this row alone may cause. Status 1001 gives 1 and 2: the logout goes out once
        // and is not repeated, but a second token is fetched. Without a token it is 0 and 1, as
        // there is nothing to send the logout with.
        size_t logoutRequests;
        size_t tokenRequests;
    };
    const Row rows[] = {
        {"logged out", [] {}, 1, 1},
        {"API token refused",
         [&] {
             world.server().answerJson(kLogoutPath, fnd::Value{{"status", 1001}});
         },
         1, 2},
        {"server error",
         [&] {
             world.server().answerJson(kLogoutPath, fnd::Value{{"status", 500}});
         },
         1, 1},
        {"no token",
         [&] {
             world.answerTokens({fnd::Value{{"status", 1500}}});
         },
         0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fetch a row before set off ends first, so each row counts only its own.
        ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return !tokens->isFetchingInProcess(); }));
        // A token left from the row before would spare the fetch and make the token count one too
        // low.
        tokens->clearToken();
        const size_t tokensBefore = world.tokenRequests();
        const size_t logoutsBefore = world.server().count(kLogoutPath);
        if (!stored(account)) {
            account = signIn("u-42", "sess-42");
        }
        // The answers for a plain success are set first; arrange() then replaces the one its row
        // is about.
        world.server().answerJson(kLogoutPath, fnd::Value{{"status", 1}});
        world.answerTokens({fnd::Value{{"appaccesstoken", "tok-api"}}});
        row.arrange();
        auto action = OVForceLogoutAction::make(actionLinks());
        bool completed = false;
        action->handleLogoutAction(account, [&] { completed = true; });
        ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return action->isShowingCompletion(); }));
        // The second token fetch may come after the completion screen, so it gets time here. The
        // result is not looked at, because the comparison below reports a missing request with its
        // numbers.
        AccountServerWorld::pumpUntil([&] { return world.tokenRequests() - tokensBefore >= row.tokenRequests; });
        EXPECT_EQ(world.server().count(kLogoutPath) - logoutsBefore, row.logoutRequests);
        EXPECT_EQ(world.tokenRequests() - tokensBefore, row.tokenRequests);
        EXPECT_TRUE(stored(account));
        action->statusOKButton.lock()->performClick(nullptr);
        EXPECT_TRUE(completed);
        EXPECT_FALSE(stored(account));
        EXPECT_TRUE(mainWindow->childWindows().empty());
    }
}

} // namespace
