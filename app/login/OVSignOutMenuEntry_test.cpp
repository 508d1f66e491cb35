/*
 * Runs the sign-out entry with real logout actions against the fixture's accounts, main window and
 * server. One test takes a flow from the confirm button to the end and tries to start others
 * before, during and after it; the other starts a flow that has no window.
 */
#include "app/login/OVSignOutMenuEntry.h"

#include "app/controls/OVStrokeButton.h"
#include "app/login/OVLogoutAction.h"
#include "app/login/testsupport/LogoutWorld.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using accounts::test::AccountServerWorld;

// Locking keeps the button alive through its own click, which may take down the view that holds
// it.
void press(const std::weak_ptr<OVStrokeButton>& button) {
    auto shown = button.lock();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(shown->isEnabled());
    shown->performClick(nullptr);
}

class OVSignOutMenuEntryTest : public login::test::LogoutWorld {
protected:
    OVSignOutMenuEntry::Links links() {
        OVSignOutMenuEntry::Links links;
        links.accounts = &accounts;
        links.makeAction = [this] {
            OVLogoutAction::Links action;
            action.request = requestLinks();
            action.accounts = &accounts;
            action.mainWindow = [this] { return window(); };
            action.isInternetReachable = [] { return true; };
            return OVLogoutAction::make(action);
        };
        // Read afresh at each call, so a test can flip the flag after the entry has been made.
        links.isForcedLogoutRunning = [this] { return forcedLogoutRunning; };
        return links;
    }

    bool forcedLogoutRunning = false;
};

// The entry runs one logout flow on the signed-in account and lets it go once it has ended; nobody signed in, a flow
// under way or the service's forced sign-out running start nothing.
TEST_F(OVSignOutMenuEntryTest, SignsTheActiveAccountOutOnceAtATime) {
    OVSignOutMenuEntry entry(links());
    EXPECT_TRUE(entry.isSignedIn());

    forcedLogoutRunning = true;
    EXPECT_FALSE(entry.signOut());
    EXPECT_TRUE(mainWindow->childWindows().empty());
    forcedLogoutRunning = false;

    ASSERT_TRUE(entry.signOut());
    // A copy, not the reference `action()` returns: it keeps the flow and its buttons within reach
    // after the entry has let go.
    const std::shared_ptr<OVLogoutAction> running = entry.action();
    ASSERT_TRUE(running && running->logoutWindow);
    EXPECT_EQ(running->logoutWindow->parentWindow(), mainWindow.get());
    EXPECT_FALSE(entry.signOut()) << "a second flow over the first";
    EXPECT_EQ(entry.action(), running);

    press(running->confirmButton);
    // The server's answer comes later, so events are pumped until the status view is on screen.
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return running->statusView && running->statusView->superview(); }))
        << "the logout never answered";
    press(running->statusOKButton);
    EXPECT_FALSE(stored(account));
    EXPECT_FALSE(entry.isSignedIn());
    // Already null here: the completion empties `action_` at once and leaves only the release of
    // the flow to the main queue.
    EXPECT_EQ(entry.action(), nullptr);
    // The refused attempts sent nothing; the one confirmed flow made the only request.
    EXPECT_EQ(world.server().count(kLogoutPath), 1u);

    EXPECT_FALSE(entry.signOut()) << "nobody is signed in";
    EXPECT_TRUE(mainWindow->childWindows().empty());
}

// Without a main window the flow cannot show: the entry reports that it did nothing and is free for the next try.
TEST_F(OVSignOutMenuEntryTest, AFlowThatCannotShowLeavesTheEntryFree) {
    OVSignOutMenuEntry::Links withoutWindow = links();
    withoutWindow.makeAction = [this] {
        OVLogoutAction::Links action;
        action.request = requestLinks();
        action.accounts = &accounts;
        action.mainWindow = [] { return std::shared_ptr<ui::Window>(); };
        action.isInternetReachable = [] { return true; };
        return OVLogoutAction::make(action);
    };
    OVSignOutMenuEntry entry(withoutWindow);
    // The flow completes inside `handleLogoutAction`, so `action_` is empty again when `signOut`
    // looks at it for its result.
    EXPECT_FALSE(entry.signOut());
    EXPECT_EQ(entry.action(), nullptr);
    EXPECT_TRUE(stored(account));
}

} // namespace
