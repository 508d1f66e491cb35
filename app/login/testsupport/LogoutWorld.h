/*
 * Sets up what a sign-out test needs before the test body runs, so that the test itself only has
 * to start a logout and look at the outcome. SetUp prepares the token and logout answers first,
 * then the gate, the main window and one signed-in account. A test takes requestLinks and the
 * accounts store for its action, and asks stored whether an account outlived it.
 */
#pragma once

#include "app/accounts/LTAccountsManager.h"
#include "app/accounts/LTAuthInfo.h"
#include "app/accounts/OVAPIPrevalidationService.h"
#include "app/accounts/OVAPITokenService.h"
#include "app/accounts/OVProfileController.h"
#include "app/accounts/testsupport/AccountServerWorld.h"
#include "app/login/OVLogoutActionRequest.h"

#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <memory>
#include <string>

namespace login::test {

// A signed-in user on the headless window server: the loopback account server (token and logout routes), a token
// service and request gate of the test's own, an accounts store holding one account, and a main window to attach
// the sign-out windows to.
class LogoutWorld : public ui::test::UiTest {
protected:
    static constexpr const char* kLogoutPath = "/users/logout/";

    void SetUp() override {
        // The base is set up first and torn down last, so the window is made and closed between
        // the two.
        UiTest::SetUp();
        tokens = std::make_shared<OVAPITokenService>(OVConfig::Build{});
        tokens->setIdentitySource([] {
            return OVAPITokenService::Identity{"com.lumentide.orvo3dweb", "C02TEST0001", "erin-device", "orvo3d",
                                               std::nullopt};
        });
        world.answerTokens({fnd::Value{{"appaccesstoken", "tok-api"}}});
        world.server().answerJson(kLogoutPath, fnd::Value{{"status", 1}});
        gate = std::make_unique<OVAPIPrevalidationService>(tokens);
        mainWindow = std::make_shared<ui::Window>(ui::Rect(200, 150, 800, 560), ui::Window::kTitled);
        mainWindow->makeKeyAndOrderFront();
        account = signIn("u-42", "sess-42");
    }

    void TearDown() override {
        mainWindow->close();
        UiTest::TearDown();
    }

    // The session string becomes the access token. Each call adds one more user to the store, so a
    // test can hold several accounts at once.
    std::shared_ptr<LTUserAccount> signIn(const std::string& userId, const std::string& session) {
        auto made = std::make_shared<LTUserAccount>();
        made->setUserId(userId);
        auto auth = std::make_shared<LTAuthInfo>();
        auth->setAccessToken(session);
        made->setAuthInfo(auth);
        accounts.add(made);
        return made;
    }

    // The gate goes in as a bare pointer, so these links must not be used once the fixture is
    // gone.
    OVLogoutActionRequest::Links requestLinks() {
        return {gate.get(), [] { return OVProfileController::make(); }, tokens};
    }

    std::shared_ptr<ui::Window> window() const { return mainWindow; }
    // Looks the user up by id, not by object; a null account or one without an id counts as not
    // stored.
    bool stored(const std::shared_ptr<LTUserAccount>& which) const {
        return which && which->userId() && accounts.accountWithWithuserId(*which->userId()) != nullptr;
    }

    // Declared first and so destroyed last, after the gate and the token service.
    accounts::test::AccountServerWorld world;
    std::shared_ptr<OVAPITokenService> tokens;
    std::unique_ptr<OVAPIPrevalidationService> gate;
    std::shared_ptr<ui::Window> mainWindow;
    LTAccountsManager accounts;
    std::shared_ptr<LTUserAccount> account;
};

} // namespace login::test
