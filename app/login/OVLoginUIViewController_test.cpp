/*
 * Drives the login window controller against a scripted account server and checks the stack of
 * stages, the status text, the signed-in account and how often the owner was told. A base fixture
 * builds the server, the token and account services and a shown window; two derived fixtures add
 * links returning from the web login and sign-ins finished in a browser. A typical test files the
 * server's answer, types and presses through the controller's own methods, pumps the main loop
 * until the progress overlay is gone, and then compares. Time comes from the server world's clock,
 * and the active account is process-wide, so it is reset for each new window. Later tests hold
 * answers back to check that a closed showing takes no effect from them.
 */
#include "app/login/OVLoginUIViewController.h"

#include "app/accounts/LTAccountsManager.h"
#include "app/accounts/LTAuthInfo.h"
#include "app/accounts/LTUserAccount.h"
#include "app/accounts/OVAPIPrevalidationService.h"
#include "app/accounts/OVAPITokenService.h"
#include "app/accounts/OVProfileController.h"
#include "app/accounts/OVSocialSignIn.h"
#include "app/accounts/OVUserProfileFetchRequest.h"
#include "app/accounts/testsupport/AccountServerWorld.h"
#include "app/alerts/OVCustomAlertWindowController.h"
#include "app/controls/OVChildWindow.h"
#include "app/controls/OVLoginViewHoverButton.h"
#include "app/controls/OVProgressController.h"
#include "app/controls/OVSecureTextField.h"
#include "app/controls/OVStrokeButton.h"
#include "app/controls/OVTextLineField.h"
#include "app/core/LTInterAppNotification.h"
#include "app/core/LTWebLoginState.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/login/OVFBOTPLoginUIController.h"
#include "app/settings/OVConfig.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using accounts::test::AccountServerWorld;
using Stage = OVLoginStage;
using Stack = std::vector<OVLoginStage>;

// These strings are the keys under which answers are filed and requests counted, so each has to
// match the requested path to the slash. "/users/login/" and "//users/login" are two different
// entries: the first takes password logins, the second codes.
constexpr const char* kCheckPath = "/users/checkuser/";
constexpr const char* kLoginPath = "/users/login/";
constexpr const char* kSignupPath = "/registerencryp/";
constexpr const char* kResendPath = "/users/resend-email/";
constexpr const char* kForgotPath = "/users/forgot-password/";
constexpr const char* kRequestOTPPath = "//users/request-otp";
constexpr const char* kOTPLoginPath = "//users/login";
constexpr const char* kProfilePath = "/users/userinfo";

// Expected texts are looked up by key in the main bundle, so a test names the key and holds when
// the wording of that entry changes.
std::string L(const std::string& key) {
    return fnd::Bundle::main()->localizedString(key);
}

// The owner as the radio gate will be: it counts what it is told.
class Owner : public OVLoginUIViewControllerDelegate {
public:
    void didCompleteLogin() override { ++told; }
    // Nothing sets this back to zero; a new Owner is made for each new window instead, so a count
    // of 1 means one call since that window was made.
    int told = 0;
};

// Base fixture for the window tests. The controller gets plain pointers to gate and profiles,
// which the fixture owns, so the window has to be gone before those two are destroyed.
class LoginWindowTest : public ui::test::UiTest {
public:
    void SetUp() override {
        ui::test::UiTest::SetUp();
        // The world comes first because the token answers filed below and the clock used by
        // advance() belong to it.
        world = std::make_unique<AccountServerWorld>();
        tokens = std::make_shared<OVAPITokenService>(OVConfig::Build{});
        // A fixed identity keeps token requests independent of the machine the tests run on.
        tokens->setIdentitySource([] {
            return OVAPITokenService::Identity{"com.lumentide.orvo3dweb", "C02TEST0001", "alice-device", "orvo3d",
                                               std::nullopt};
        });
        // Filed before the first window exists, so whichever request needs the API token first
        // finds an answer. The support page test later searches for this exact value.
        world->answerTokens({fnd::Value{{"appaccesstoken", "tok-api"}}});
        gate = std::make_unique<OVAPIPrevalidationService>(tokens);
        profiles = std::make_unique<OVUserProfileFetchRequest>(tokens);
        freshWindow();
    }

    // Takes things down from the user to the used: the window is closed and released first, then
    // the two services it points to, then the server. The shared accounts manager is reset last so
    // that no account reaches the next test.
    void TearDown() override {
        if (login) {
            login->closeLoginWindow();
        }
        login.reset();
        profiles.reset();
        gate.reset();
        world.reset();
        LTAccountsManager::resetShared();
        ui::test::UiTest::TearDown();
    }

    // A new controller shown on the initial screen, with nobody signed in.
    void freshWindow() {
        // Null on the first call from SetUp; later calls, such as one for each table row, close
        // the previous window before it is replaced.
        if (login) {
            login->closeLoginWindow();
        }
        // The accounts manager outlives a window, so without this an account stored by an earlier
        // row would be counted in the next one.
        LTAccountsManager::resetShared();
        OVLoginUIViewController::Dependencies dependencies;
        dependencies.gate = gate.get();
        dependencies.profiles = profiles.get();
        dependencies.makeProfileController = [] { return OVProfileController::make(); };
        // Records the address in place of opening a browser and reports success. The list is not
        // emptied here, so a test that reads it by position has to clear it after making a new
        // window.
        dependencies.openURL = [this](const std::string& url) {
            opened.push_back(url);
            return true;
        };
        login = OVLoginUIViewController::make(dependencies);
        // A new owner starts at zero calls. The fixture's own shared pointer keeps it alive for as
        // long as the tests read it.
        owner = std::make_shared<Owner>();
        login->setDelegate(owner);
        login->setScreenTitle("Internet radio");
        login->setScreenDescription("Sign in to listen to stations.");
        // Shown last, when delegate and texts are set; showing is what puts the initial stage on
        // the stack.
        login->showLoginWindowWithFrame({100, 100, 720, 440});
    }

    // The process clock is the account world's.
    void advance(double seconds) { world->clock().advance(seconds); }

    // Setting the text alone is not enough here: the controller is told by a direct call with the
    // field as the notification's object, and that call is what brings button states and text
    // colours up to date.
    static void type(OVLoginUIViewController& window, ui::TextField& field, const std::string& text) {
        field.setStringValue(text);
        window.controlTextDidChange({"NSControlTextDidChangeNotification", &field, {}});
    }
    void type(ui::TextField& field, const std::string& text) { type(*login, field, text); }

    // Waits until the request under way has answered (the overlay has gone).
    bool settle() {
        // True as soon as there is no overlay, which also holds before a request has put one up.
        // Call it only once the action has started its work, or it returns too early.
        return AccountServerWorld::pumpUntil([this] { return !login->progressController(); });
    }

    // The status line of the active screen as the user reads it; empty while hidden.
    std::string message() const {
        // A missing field and a hidden one both read as empty, so a comparison with "" means that
        // the user sees no message, not that the field's text was cleared.
        ui::TextField* field = login->activeStageStatusField();
        return field && !field->isHidden() ? field->stringValue() : std::string();
    }

    // Whether the active stage's view is the one in the content area.
    bool activeViewShown() const {
        // Asks for two levels of parents: a view whose direct parent is itself attached to nothing
        // does not count as shown.
        ui::View* view = login->activeStageView();
        return view && view->superview() && view->superview()->superview();
    }

    // Gives answers that should change nothing every chance to arrive: the loop runs for a while of wall time (a
    // bound on waiting, not an expectation of speed).
    static void drain() {
        // Measured with steady_clock because the world's clock is moved by advance() and would not
        // end the wait. The condition turns true only after the three seconds, so the loop is
        // pumped for that whole time.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        AccountServerWorld::pumpUntil([until] { return std::chrono::steady_clock::now() > until; });
    }

    // Tells whether there is an active account, as 0 or 1; it does not count several stored
    // accounts.
    size_t accounts() const { return LTAccountsManager::shared().activeUserAccount() ? 1 : 0; }

    std::unique_ptr<AccountServerWorld> world;
    std::shared_ptr<OVAPITokenService> tokens;
    std::unique_ptr<OVAPIPrevalidationService> gate;
    std::unique_ptr<OVUserProfileFetchRequest> profiles;
    // Replaced by each call of freshWindow(), so a reference to one of its fields must not be kept
    // across that call.
    std::shared_ptr<OVLoginUIViewController> login;
    std::shared_ptr<Owner> owner;
    // Addresses the controller asked to open, oldest first, across all windows made by
    // freshWindow().
    std::vector<std::string> opened;
};

// ---- The transition table, as one script: from a stage, an event with the fake server's answer, to a stack and a
// message.

TEST_F(LoginWindowTest, TheTransitionTableHolds) {
    using Act = std::function<void(LoginWindowTest&)>;
    // One transition: the answer is filed under path, arrange brings the window to the starting
    // stage, act triggers the request, and stack and message are what must be left when it is
    // over.
    struct Row {
        const char* name;
        Act arrange;
        Act act;
        const char* path;
        fnd::Value answer;
        // Bottom to top, as loginStages() gives it. Empty marks a finished sign-in, and the loop
        // derives the expected account and owner counts from that.
        Stack stack;
        std::string message;
    };
    const Act initial = [](LoginWindowTest&) {};
    // Goes through the real check action, unlike the arrangements below, which load their screens
    // directly and ask the server nothing.
    const Act check = [](LoginWindowTest& t) {
        t.type(*t.login->initialEmailField, "Dana@X.de");
        t.login->checkAccountStatusAction(nullptr);
    };
    // The new window already has the initial screen on its stack, so this gives initial, login.
    const Act onLogin = [](LoginWindowTest& t) { t.login->loadLoginScreen("dana@x.de"); };
    const Act logIn = [](LoginWindowTest& t) {
        t.type(*t.login->loginScreenPasswordField, "secret-1");
        t.login->customLoginAction(nullptr);
    };
    // The code screen is loaded over the login screen, which gives the three-stage stack that the
    // code rows expect to keep.
    const Act onCode = [](LoginWindowTest& t) {
        t.login->loadLoginScreen("dana@x.de");
        t.login->loadOTPLoginScreen("dana@x.de");
    };
    // The user name is filled in here and the passwords in the act, so that the create button's
    // conditions are complete only when the act presses.
    const Act onCreate = [](LoginWindowTest& t) {
        t.login->loadCreateAccountScreen(std::string("dana@x.de"), false);
        t.type(*t.login->createAccountUserNameField, "dana");
    };
    // "password-8" has ten characters, above the minimum of eight, and both fields get the same
    // text, so the request really goes out.
    const Act create = [](LoginWindowTest& t) {
        t.type(*t.login->createAccountPasswordField, "password-8");
        t.type(*t.login->createAccountPasswordConfirmField, "password-8");
        t.login->handleCreateAccountAction(nullptr);
    };
    // The callback screen is placed over the create-account screen, the same stack that a
    // successful sign-up leaves.
    const Act onCallback = [](LoginWindowTest& t) {
        t.login->loadCreateAccountScreen(std::string("dana@x.de"), false);
        t.login->loadCallbackScreen("dana@x.de", false);
    };
    const std::string serverDomain = "LTAPIErrorDomainServer";
    // A status has meaning only together with its path: 1003 for a sign-up leads to the callback
    // screen, while for a resend it is an error text. A login answered 1005 or 1007 puts the new
    // screen in place of the login screen, not above it. The two sign-up rows around code 7 show
    // that an error is judged by domain and code together: (Response, 7) moves on, (Server, 7) is
    // shown as an error. Unmapped answers end in a general text followed by domain and code.
    const Row rows[] = {
        {"check: a Google account",
         initial,
         check,
         kCheckPath,
         fnd::Value{{"status", 1013}},
         {Stage::eInitialScreen, Stage::eGoogleLoginScreen},
         ""},
        {"check: a Facebook account",
         initial,
         check,
         kCheckPath,
         fnd::Value{{"status", 1014}},
         {Stage::eInitialScreen, Stage::eFacebookLoginScreen},
         ""},
        {"check: a password account",
         initial,
         check,
         kCheckPath,
         fnd::Value{{"status", 1015}},
         {Stage::eInitialScreen, Stage::eLoginScreen},
         ""},
        {"check: no account",
         initial,
         check,
         kCheckPath,
         fnd::Value{{"status", 1005}},
         {Stage::eInitialScreen, Stage::eCreateAccountScreen},
         ""},
        {"check: refused token",
         initial,
         check,
         kCheckPath,
         fnd::Value{{"status", 1001}},
         {Stage::eInitialScreen},
         L("Login Invalid Token Error Message") + " (LTAPIErrorDomainParameter:  1)"},
        {"check: unknown answer",
         initial,
         check,
         kCheckPath,
         fnd::Value{{"status", 4242}},
         {Stage::eInitialScreen},
         L("Login Internal Error Message") + " (" + serverDomain + ":  6)"},
        {"login: wrong password",
         onLogin,
         logIn,
         kLoginPath,
         fnd::Value{{"status", 1004}},
         {Stage::eInitialScreen, Stage::eLoginScreen},
         L("Login Password Incorrect Message")},
        {"login: no such account",
         onLogin,
         logIn,
         kLoginPath,
         fnd::Value{{"status", 1005}},
         {Stage::eInitialScreen, Stage::eCreateAccountScreen},
         ""},
        {"login: not verified",
         onLogin,
         logIn,
         kLoginPath,
         fnd::Value{{"status", 1007}},
         {Stage::eInitialScreen, Stage::eAccountCallbackScreen},
         ""},
        {"login: signed in",
         onLogin,
         logIn,
         kLoginPath,
         fnd::Value{{"status", 1}, {"session", "sess-1"}, {"userid", "u-1"}},
         {},
         ""},
        {"forgot password: mailed",
         onLogin,
         [](LoginWindowTest& t) { t.login->forgotPasswordAction(nullptr); },
         kForgotPath,
         fnd::Value{{"status", 1}},
         {Stage::eInitialScreen, Stage::eLoginScreen},
         L("Recovery Email Success Message")},
        {"forgot password: no account",
         onLogin,
         [](LoginWindowTest& t) { t.login->forgotPasswordAction(nullptr); },
         kForgotPath,
         fnd::Value{{"status", 1002}},
         {Stage::eInitialScreen, Stage::eLoginScreen},
         L("Recovery Password Incorrect Message")},
        {"code requested",
         onLogin,
         [](LoginWindowTest& t) { t.login->didTapLoginWithOTP(nullptr); },
         kRequestOTPPath,
         fnd::Value{{"status", "1200"}},
         {Stage::eInitialScreen, Stage::eLoginScreen, Stage::eOTPLoginScreen},
         L("OTP Login Verify Message")},
        {"code refused",
         onCode,
         [](LoginWindowTest& t) { t.login->didTapOTPLogin(nullptr); },
         kOTPLoginPath,
         fnd::Value{{"status", 1032}},
         {Stage::eInitialScreen, Stage::eLoginScreen, Stage::eOTPLoginScreen},
         L("Invalid OTP Message")},
        {"code asked again",
         onCode,
         [](LoginWindowTest& t) { t.login->didTapRequestAgain(nullptr); },
         kRequestOTPPath,
         fnd::Value{{"status", "1200"}},
         {Stage::eInitialScreen, Stage::eLoginScreen, Stage::eOTPLoginScreen},
         L("OTP Login Verify Message")},
        {"create: made",
         onCreate,
         create,
         kSignupPath,
         fnd::Value{{"status", 1}},
         {Stage::eInitialScreen, Stage::eCreateAccountScreen, Stage::eAccountCallbackScreen},
         ""},
        {"create: verification pending (Response, 7)",
         onCreate,
         create,
         kSignupPath,
         fnd::Value{{"status", 1003}},
         {Stage::eInitialScreen, Stage::eCreateAccountScreen, Stage::eAccountCallbackScreen},
         ""},
        {"create: (Server, 7) is a plain error",
         onCreate,
         create,
         kSignupPath,
         fnd::Value{{"status", 7}},
         {Stage::eInitialScreen, Stage::eCreateAccountScreen},
         L("Login Internal Error Message") + " (" + serverDomain + ":  7)"},
        {"create: the address has an account",
         onCreate,
         create,
         kSignupPath,
         fnd::Value{{"status", 1002}},
         {Stage::eInitialScreen, Stage::eCreateAccountScreen},
         L("SignUp Account Exists Message")},
        {"resend: unknown address",
         onCallback,
         [](LoginWindowTest& t) { t.login->resendEmail(nullptr); },
         kResendPath,
         fnd::Value{{"status", 1003}},
         {Stage::eInitialScreen, Stage::eCreateAccountScreen, Stage::eAccountCallbackScreen},
         L("Verification Email not exist error code")},
    };
    // Each row gets its own window, account state and owner, while the one server serves the whole
    // table.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        freshWindow();
        // Filed before arrange and act, since the request may go out during the act itself.
        world->server().answerJson(row.path, row.answer);
        row.arrange(*this);
        row.act(*this);
        // resend starts on the next turn of the main queue.
        fnd::RunLoop::main().runOnce();
        // The loop turn above matters for this wait: a resend that has not started shows no
        // overlay yet, and settle() would return before the request. A failure here ends the whole
        // table, not just the row.
        ASSERT_TRUE(settle());
        EXPECT_EQ(login->loginStages(), row.stack);
        EXPECT_EQ(message(), row.message);
        // With an empty stack there is no stage whose view would have to be shown, so the check is
        // left out for the signed-in row.
        EXPECT_TRUE(row.stack.empty() || activeViewShown());
        // For the row "login: signed in" the stack is {}, so one account and one call to the owner
        // are expected; for the other rows both must stay 0, also where a new screen was reached.
        const bool signedIn = row.stack.empty();
        EXPECT_EQ(accounts(), signedIn ? 1u : 0u);
        EXPECT_EQ(owner->told, signedIn ? 1 : 0);
    }
}

// The stack alone does not tell why a screen was opened. Status 1011 leads to the same
// create-account screen as 1005 but with a different description, and an unverified login gets its
// own text on the callback screen.
TEST_F(LoginWindowTest, ScreensReachedByAnAnswerShowWhatTheAnswerMeant) {
    // No account yet, but the address is known from the other platform.
    world->server().answerJson(kCheckPath, fnd::Value{{"status", 1011}});
    type(*login->initialEmailField, "dana@x.de");
    login->checkAccountStatusAction(nullptr);
    ASSERT_TRUE(settle());
    EXPECT_EQ(login->createAccountScreenDescriptionField->stringValue(),
              L("Signup screen iOS platform account description"));
    EXPECT_FALSE(login->createAccountEmailField->isEditable()) << "the checked address is fixed";
    EXPECT_EQ(login->createAccountEmailField->stringValue(), "dana@x.de");

    // A login answered "not verified" replaces the login screen by the pending callback screen.
    login->goBackToPreviousScreen();
    // The create-account screen was left just before, so the login screen lies directly on the
    // initial one again.
    login->loadLoginScreen("dana@x.de");
    world->server().answerJson(kLoginPath, fnd::Value{{"status", 1007}});
    type(*login->loginScreenPasswordField, "secret-1");
    login->customLoginAction(nullptr);
    ASSERT_TRUE(settle());
    EXPECT_EQ(login->callbackScreenDescriptionField->stringValue(),
              L("SignUp Account Email Verification Pending Message"));
    // The callback screen's own address, not the create-account field's, is what its buttons use.
    login->createAccountEmailField->setStringValue("");
    // The create-account field was emptied first. If the callback screen read its address from
    // there, this would give an empty text.
    EXPECT_EQ(login->callbackEmail(), "dana@x.de");
    // Going on to the login screen has to carry the callback screen's address over into the login
    // field.
    login->handleCallbackScreenLoginAction(nullptr);
    EXPECT_EQ(login->loginScreenEmailField->stringValue(), "dana@x.de");
}

// The length rule is applied in the action itself and not only by disabling the button, because
// the action is called directly here.
TEST_F(LoginWindowTest, AShortPasswordNeverReachesTheServer) {
    login->loadCreateAccountScreen(std::string("dana@x.de"), false);
    type(*login->createAccountUserNameField, "dana");
    // Seven characters, one below the minimum. The confirmation stays empty, yet the message is
    // the one about length.
    type(*login->createAccountPasswordField, "1234567");
    login->handleCreateAccountAction(nullptr);
    EXPECT_EQ(message(), L("Signup Password Length Error Message"));
    // No loop is run in between: the refusal happens within the call, so neither an overlay nor a
    // request may exist right after it.
    EXPECT_FALSE(login->progressController());
    EXPECT_EQ(world->server().count(kSignupPath), 0u);
}

// ---- The stack, the left pane and the overlay.

TEST_F(LoginWindowTest, TheStackDrivesBackButtonSignUpButtonAndTheShownView) {
    EXPECT_EQ(login->loginStages(), Stack{Stage::eInitialScreen});
    EXPECT_TRUE(login->backButton->isHidden());
    EXPECT_FALSE(login->signupButton->isHidden()) << "sign-up shows on the initial screen";

    // A second stage on the stack turns both buttons round: back appears because there is
    // somewhere to return to, and sign-up goes because the initial screen is no longer on top.
    login->loadLoginInitialSignupScreen();
    EXPECT_FALSE(login->backButton->isHidden());
    EXPECT_TRUE(login->signupButton->isHidden());
    EXPECT_TRUE(activeViewShown());

    // The first step back removes the sign-up stage and the second removes the initial stage too,
    // which leaves the stack empty while the window stays open.
    login->goBack(nullptr);
    login->goBack(nullptr);
    EXPECT_TRUE(login->loginStages().empty());
    EXPECT_EQ(login->activeStage(), Stage::eInitialScreen) << "an empty stack reads as the initial screen";
    EXPECT_EQ(login->activeStageView(), login->loginInitialView.get());
    EXPECT_TRUE(activeViewShown()) << "the initial screen's view shows again";
    EXPECT_TRUE(login->signupButton->isHidden()) << "but sign-up is only for a stack topped by the initial screen";

    // A short stage view is stretched to the content area.
    login->loadLoginScreen("dana@x.de");
    // At least as high, not equal: a stage view taller than the content area may keep its height
    // and scroll.
    EXPECT_GE(login->customLoginView->frame().size.height, login->loginContentScrollView->frame().size.height);
}

// Covers two properties of the overlay: a repeated show leaves the running message alone, and the
// position depends on the active screen.
TEST_F(LoginWindowTest, TheOverlayKeepsItsFirstMessageAndFollowsTheCallbackScreen) {
    login->showProgressWithMessage("Continue in your browser");
    login->showProgressWithMessage("Register Facebook Login process message");
    ASSERT_TRUE(login->progressController());
    EXPECT_EQ(login->progressController()->message, L("Continue in your browser"));
    EXPECT_EQ(login->progressController()->bottomSpacing, OVLoginUIViewController::kProgressBottomSpacing);
    // The constants used on the initial screen; the callback screen below computes its own from
    // its fields.
    EXPECT_EQ(login->progressTopConstraint->constant(), 45);
    EXPECT_EQ(login->progressBottomConstraint->constant(), -1);
    // One hide undoes both shows above: shows are not counted, so whoever hides first takes the
    // overlay away.
    login->showProgress(false);
    EXPECT_FALSE(login->progressController());
    EXPECT_TRUE(login->progressView->isHidden());

    login->loadCallbackScreen("dana@x.de", false);
    // Shown only after the callback screen is up, because the position is worked out from that
    // screen's fields at the time of showing.
    login->showProgress(true);
    const double height = login->loginCreateAccountCallbackView->frame().size.height;
    const ui::Rect description = login->callbackScreenDescriptionField->frame();
    const ui::Rect loginLine = login->callbackScreenLoginDescriptionField->frame();
    // The screen counts from its top: the overlay starts 20 under the description and ends 20 above the login line.
    EXPECT_EQ(login->progressTopConstraint->constant(), description.origin.y + description.size.height + 20);
    // The bottom constant is negative because it counts upwards from the lower edge. With a height
    // of 440 and the login line at 300 it would be -(440 - 300 + 20) = -160, so the overlay ends
    // at 280, which is 20 above the line.
    EXPECT_EQ(login->progressBottomConstraint->constant(), -(height - loginLine.origin.y + 20));
    EXPECT_EQ(login->progressController()->bottomSpacing, 20);
}

// ---- Buttons and the Return key.

TEST_F(LoginWindowTest, MainButtonsFollowTheirRules) {
    struct EmailCase {
        const char* text;
        bool enabled;
    };
    // The rule is an @ with something on both sides, not a full address check: "a@b@c" passes with
    // its second @, while "@b" and "a@" each lack one side.
    for (const EmailCase& c : {EmailCase{"a@b", true}, EmailCase{"a@b@c", true}, EmailCase{"", false},
                               EmailCase{"@b", false}, EmailCase{"a@", false}, EmailCase{"ab", false}}) {
        type(*login->initialEmailField, c.text);
        EXPECT_EQ(login->initialContinueButton->isEnabled(), c.enabled) << c.text;
    }

    login->loadCreateAccountScreen(std::nullopt, false);
    struct CreateCase {
        const char* name;
        const char* user;
        const char* password;
        const char* confirmation;
        bool enabled;
    };
    // "é" is one UTF-16 unit, a character beyond the basic plane two.
    for (const CreateCase& c : {
             // The minimum of eight counts UTF-16 units. Seven "é" take 14 bytes in UTF-8 but only
             // 7 units, so they are refused; four wide characters are only 4 code points but 4 x 2
             // = 8 units, so they pass. Counting bytes or code points would break one of these two
             // rows.
             CreateCase{"seven", "dana", "1234567", "1234567", false},
             CreateCase{"eight", "dana", "12345678", "12345678", true},
             CreateCase{"seven accented letters", "dana", "ééééééé", "ééééééé", false},
             CreateCase{"four wide characters", "dana", "\U0001F600\U0001F600\U0001F600\U0001F600",
                        "\U0001F600\U0001F600\U0001F600\U0001F600", true},
             CreateCase{"confirmation differs", "dana", "12345678", "12345679", false},
             CreateCase{"no user name", "", "12345678", "12345678", false},
         }) {
        // All three fields are typed for each row because they keep the previous row's text. The
        // button is judged again after each one, and only its state after the third is compared.
        type(*login->createAccountUserNameField, c.user);
        type(*login->createAccountPasswordField, c.password);
        type(*login->createAccountPasswordConfirmField, c.confirmation);
        EXPECT_EQ(login->createAccountButton->isEnabled(), c.enabled) << c.name;
    }
    type(*login->createAccountPasswordField, "");
    type(*login->createAccountPasswordConfirmField, "");
    // The two colours answer different questions: the password is red because it is too short,
    // while the confirmation only says whether it equals the password.
    EXPECT_EQ(login->createAccountPasswordField->textColor(), ui::Color::red());
    EXPECT_EQ(login->createAccountPasswordConfirmField->textColor(), ui::Color::green()) << "two empty texts match";

    login->loadLoginScreen("dana@x.de");
    // The minimum length applies to new passwords only; logging in asks for no more than a
    // non-empty text.
    type(*login->loginScreenPasswordField, "");
    EXPECT_FALSE(login->loginScreenButton->isEnabled());
    type(*login->loginScreenPasswordField, "x");
    EXPECT_TRUE(login->loginScreenButton->isEnabled()) << "one character is enough";
}

TEST_F(LoginWindowTest, TheReturnKeyActsByField) {
    // Ends editing by a direct call. The movement code in the user info is what marks the end as a
    // Return key and not as some other way of leaving the field.
    const auto returnIn = [this](ui::TextField& field) {
        login->controlTextDidEndEditing({"NSControlTextDidEndEditingNotification", &field,
                                         fnd::Value{{"NSTextMovement", OVLoginUIViewController::kReturnTextMovement}}});
    };
    login->loadCreateAccountScreen(std::string("dana@x.de"), false);
    returnIn(*login->createAccountUserNameField);
    // While a text field is edited the window's first responder is its editor, not the field, so
    // the comparison is made with currentEditor().
    EXPECT_EQ(login->loginWindow()->firstResponder(), login->createAccountPasswordField->currentEditor());
    returnIn(*login->createAccountPasswordField);
    EXPECT_NE(login->loginWindow()->firstResponder(), login->createAccountPasswordConfirmField->currentEditor())
        << "the confirmation field is focused one main-queue hop later";
    // Moves the process clock on a little so that the deferred focus change can fall due; the loop
    // is then pumped until it has happened.
    advance(0.001);
    AccountServerWorld::pumpUntil([this] {
        return login->loginWindow()->firstResponder() == login->createAccountPasswordConfirmField->currentEditor();
    });
    // The result of the wait above is not looked at, so this comparison is what fails the test if
    // the focus did not arrive.
    EXPECT_EQ(login->loginWindow()->firstResponder(), login->createAccountPasswordConfirmField->currentEditor());

    // Return in the confirmation creates the account only when the button is enabled.
    returnIn(*login->createAccountPasswordConfirmField);
    // Both password fields are still empty, so the button is disabled and Return must neither show
    // an overlay nor send a request.
    EXPECT_FALSE(login->progressController());
    EXPECT_EQ(world->server().count(kSignupPath), 0u);

    // Return in the password field logs in even with the field empty.
    world->server().answerJson(kLoginPath, fnd::Value{{"status", 1004}});
    login->loadLoginScreen("dana@x.de");
    // Unlike the confirmation field above, this one does not ask the button: the password is
    // empty, the button is disabled, and the login request goes out all the same.
    returnIn(*login->loginScreenPasswordField);
    ASSERT_TRUE(settle());
    EXPECT_EQ(world->server().count(kLoginPath), 1u);
}

// ---- Errors become messages.

TEST_F(LoginWindowTest, ErrorsBecomeMessagesAndTheNeedHelpButtonFollowsThem) {
    struct Case {
        fnd::Error error;
        std::string message;
        bool needHelp;
    };
    // Messages that carry a cause end in the domain and code, with one space after the colon for
    // the network domain and two for the LTAPI domains, so the expected texts keep that spacing.
    // Need help is offered for the Server and Parameter errors listed, not for a network failure.
    // (Response, 2) stays silent altogether.
    const Case cases[] = {
        {fnd::Error("NSURLErrorDomain", -1009), L("Login Network Error Message") + " (NSURLErrorDomain: -1009)", false},
        {fnd::Error("LTAPIErrorDomainParameter", 4),
         L("Login Internal Error Message") + " (LTAPIErrorDomainParameter:  4)", true},
        {fnd::Error("LTAPIErrorDomainServer", 1),
         L("Login Token Generation Error Message") + " (LTAPIErrorDomainServer:  1)", true},
        {fnd::Error("LTAPIErrorDomainServer", 9), L("Login Internal Error Message") + " (LTAPIErrorDomainServer:  9)",
         true},
        {fnd::Error("LTAPIErrorDomainParameter", 6),
         L("Login Unknown Error Message") + " (LTAPIErrorDomainParameter:  6)", true},
        {fnd::Error("LTAPIErrorDomainResponse", 2), "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error.domain() + " " + std::to_string(c.error.code()));
        // Clears the previous row's message and error. Without it the last row, which expects no
        // text and no button, would still see what the row before it left.
        login->discardStatus();
        login->handleError(c.error);
        EXPECT_EQ(message(), c.message);
        EXPECT_EQ(!login->needHelpButton->isHidden(), c.needHelp);
    }

    // The social buttons' field takes messages of a social sign-in; the status constraint makes room.
    login->discardStatus();
    // With association 1 the same kind of error goes to the field beside the social buttons and
    // leaves the ordinary status field hidden.
    login->setErrorAssociation(1);
    login->handleError(fnd::Error("LTAPIErrorDomainServer", 9));
    EXPECT_FALSE(login->initialViewSocialLoginStatusField->isHidden());
    EXPECT_TRUE(login->initialViewStatusField->isHidden());
    // The two constraints are alternatives: while the social message shows, the status one is
    // active and the default one is not; the discard at the end swaps them back.
    EXPECT_TRUE(login->initialSocialStatusConstraint->isActive());
    EXPECT_FALSE(login->initialSocialDefaultConstraint->isActive());
    // A success message keeps the error for the need-help button; a discard drops both.
    login->showSuccessMessage("done");
    // The message on screen and the stored error are separate: a success text replaces the first
    // and leaves the second.
    EXPECT_TRUE(login->stageError().has_value());
    login->discardStatus();
    EXPECT_FALSE(login->stageError().has_value());
    EXPECT_TRUE(login->initialSocialDefaultConstraint->isActive());
}

TEST_F(LoginWindowTest, TheSupportPageGetsTheErrorButNeverTheToken) {
    std::vector<std::string> browser;
    // The hook is process-wide and refers to a local list, which is why it is taken out again at
    // the end of the test.
    OVEffectsEnvironment::setOpenURL([&browser](const std::string& url) { browser.push_back(url); });
    // A token must really have been fetched first. Without one, the search for it in the address
    // below would succeed without proving anything.
    ASSERT_TRUE(AccountServerWorld::pumpUntil([this] {
        tokens->beginFetchingToken();
        return tokens->getDeviceToken().has_value();
    }));
    login->handleError(fnd::Error("LTAPIErrorDomainServer", 9));
    login->contactSupport(nullptr);
    // Ends the test if no page was opened, since the next lines read the first entry.
    ASSERT_EQ(browser.size(), 1u);
    EXPECT_NE(browser[0].find("ErrorCode=9"), std::string::npos) << browser[0];
    EXPECT_NE(browser[0].find("LTAPIErrorDomainServer"), std::string::npos) << browser[0];
    EXPECT_EQ(browser[0].find("tok-api"), std::string::npos) << "the API token never leaves in an address";

    // The button works from the stored error, so after the discard it has nothing to report and
    // the count stays at 1.
    login->discardStatus();
    login->contactSupport(nullptr);
    EXPECT_EQ(browser.size(), 1u) << "without an error the button does nothing";
    OVEffectsEnvironment::setOpenURL(nullptr);
}

// ---- The web login: only a sign-in this window started, confirmed by the account server.

class WebLoginTest : public LoginWindowTest {
public:
    void SetUp() override {
        LoginWindowTest::SetUp();
        // The link handler needs to know which host may send the user back; links naming another
        // one are ignored, as a case further down checks.
        links.setWebLoginHost(OVConfig::webLoginHost());
        waitOnCallbackScreen();
    }

    // A fresh window on the callback screen whose web-login page was opened.
    void waitOnCallbackScreen() {
        freshWindow();
        // Emptied before the page is opened, so that entry 0 is the page of this window and not
        // one from an earlier case.
        opened.clear();
        // Filed anew for each window, because one of the cases replaces it with a refusal that
        // would otherwise last.
        world->server().answerJson(kProfilePath, fnd::Value{{"emailid", "dana@x.de"}, {"username", "dana"}});
        login->loadCreateAccountScreen(std::string("dana@x.de"), false);
        login->loadCallbackScreen("dana@x.de", false);
        // This step issues the state and opens the page that carries it; before it there is no
        // state that a link could match.
        login->continueInBrowser(nullptr);
    }

    // The state the opened web-login page carries.
    std::string issuedState() const {
        const std::string& page = opened.at(0);
        // Skips the six characters of "state=" and takes everything to the end, so it relies on
        // the state being the last parameter of the page's address.
        return page.substr(page.find("state=") + 6);
    }

    // The defaults give a link that is accepted, so a caller replaces only the part it wants to
    // test. The session and user id are fixed and show up again in the stored account.
    std::string link(const std::string& state, const std::string& host = OVConfig::webLoginHost(),
                     const std::string& scheme = "ltOrvo3D") const {
        return scheme + "://" + host + "/?session=sess-9&userid=u-9&state=" + state;
    }

    // Feeds the link as the program's URL handler does; answers whether an account was stored.
    bool follow(const std::string& url) {
        // An ignored link puts up no overlay, so the wait below ends at once for it; for an
        // accepted one it lasts until the profile request is answered.
        links.didTriggerURLSchemeEvent(url);
        AccountServerWorld::pumpUntil([this] { return !login->progressController(); });
        return accounts() == 1;
    }

    // One handler serves all windows of a test, as in the running program; freshWindow() does not
    // replace it.
    LTInterAppNotification links;
};

TEST_F(WebLoginTest, TheLinkWithTheIssuedStateSignsInAfterTheServerConfirmsTheSession) {
    ASSERT_EQ(opened.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix:
    // the page must be https on the configured host.
    EXPECT_EQ(opened[0].rfind("https://" + OVConfig::webLoginHost() + "/", 0), 0u) << opened[0];
    // The state is written with two characters for each random byte.
    EXPECT_EQ(issuedState().size(), 2 * LTWebLoginState::kValueBytes);

    EXPECT_TRUE(follow(link(issuedState())));
    EXPECT_EQ(world->server().count(kProfilePath), 1u);
    // The account is put together from two sources: user id and session come from the link, the
    // e-mail address from the server's profile answer.
    const auto account = LTAccountsManager::shared().activeUserAccount();
    EXPECT_EQ(account->userId().value_or(""), "u-9");
    EXPECT_EQ(account->accessToken().value_or(""), "sess-9");
    EXPECT_EQ(account->email().value_or(""), "dana@x.de");
    EXPECT_EQ(owner->told, 1);
    EXPECT_TRUE(login->loginStages().empty()) << "stage 7 shown on the way to the finish";
    // The return value is ignored because the account stored by the first link would make it true.
    // The unchanged request count is what shows that the state was used up.
    follow(link(issuedState()));
    EXPECT_EQ(world->server().count(kProfilePath), 1u) << "a state is used once";
    EXPECT_EQ(owner->told, 1);
}

// The mail sent again carries the new state, so its link signs in where the first mail's no longer does.
TEST_F(WebLoginTest, AResentMailCarriesTheStateItsLinkNeeds) {
    // Read before the resend, so that the old and the new state can be compared.
    const std::string first = issuedState();
    login->resendEmail(nullptr);
    // The resend starts on a later turn of the loop, so the test waits for the request itself to
    // reach the server and not just for the overlay to be gone.
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return world->server().count(kResendPath) == 1; }));
    settle();
    const fnd::Value body = world->server().requests(kResendPath).front().json;
    const std::string sent = body["state"].stringValue();
    EXPECT_EQ(sent.size(), 2 * LTWebLoginState::kValueBytes);
    EXPECT_NE(sent, first);
    // The old link has to be tried first: follow() reports whether an account is stored, which
    // would be true for any link after the good one. It also shows that a failed try does not use
    // up the valid state.
    EXPECT_FALSE(follow(link(first)));
    EXPECT_TRUE(follow(link(sent)));
}

TEST_F(WebLoginTest, AnyOtherLinkOrMomentChangesNothing) {
    struct Case {
        const char* name;
        // Gets the fixture because some cases change the window, the clock or the accounts before
        // they return the link to follow.
        std::function<std::string(WebLoginTest&)> prepare;
    };
    // Each case departs from the working flow in one point: the state, the host, the scheme, the
    // time, the screen, the window, the signed-in user or the server's answer.
    const Case cases[] = {
        {"wrong state", [](WebLoginTest& t) { return t.link("0123456789abcdef0123456789abcdef"); }},
        {"no state", [](WebLoginTest& t) { return t.link(""); }},
        {"reused state",
         [](WebLoginTest& t) {
             const std::string state = t.issuedState();
             t.login->resendEmail(nullptr);
             fnd::RunLoop::main().runOnce();
             t.settle();
             return t.link(state);
         }},
        {"expired state",
         [](WebLoginTest& t) {
             // One second past the lifetime, with the state itself correct, so that age alone
             // decides.
             t.advance(LTWebLoginState::kLifetime + 1);
             return t.link(t.issuedState());
         }},
        {"wrong host", [](WebLoginTest& t) { return t.link(t.issuedState(), "evil.example"); }},
        {"wrong scheme", [](WebLoginTest& t) { return t.link(t.issuedState(), OVConfig::webLoginHost(), "http"); }},
        {"callback screen no longer shown",
         [](WebLoginTest& t) {
             t.login->goBackToPreviousScreen();
             return t.link(t.issuedState());
         }},
        {"window closed",
         [](WebLoginTest& t) {
             t.login->closeLoginWindow();
             return t.link(t.issuedState());
         }},
        {"someone signed in",
         [](WebLoginTest& t) {
             // Another account is already active. The link is otherwise valid, and it must neither
             // replace that account nor ask the server.
             auto other = std::make_shared<LTUserAccount>();
             other->setUserId("u-other");
             auto auth = std::make_shared<LTAuthInfo>();
             auth->setAccessToken("sess-other");
             other->setAuthInfo(auth);
             LTAccountsManager::shared().add(other);
             return t.link(t.issuedState());
         }},
        {"profile refused",
         [](WebLoginTest& t) {
             // The one case where the link is accepted and the server then says no, so a profile
             // request is expected here.
             t.world->server().answerJson(kProfilePath, fnd::Value{{"status", 1005}});
             return t.link(t.issuedState());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        waitOnCallbackScreen();
        // The server counts over the whole test, so each case compares with the number before its
        // own link.
        const size_t profileRequests = world->server().count(kProfilePath);
        const std::string url = c.prepare(*this);
        // Taken after prepare, because a case may sign somebody in there; the comparison then asks
        // that exactly this account, or none, is still active.
        const auto before = LTAccountsManager::shared().activeUserAccount();
        links.didTriggerURLSchemeEvent(url);
        AccountServerWorld::pumpUntil([this] { return !login->progressController(); });
        EXPECT_EQ(LTAccountsManager::shared().activeUserAccount(), before);
        EXPECT_EQ(owner->told, 0);
        if (std::string(c.name) != "profile refused") {
            EXPECT_EQ(world->server().count(kProfilePath), profileRequests) << "nothing is asked of the server";
        }
    }
}

// Follows the refused profile through to the user: the request is made, nothing is stored, and the
// callback screen stays up with a message.
TEST_F(WebLoginTest, ARefusedSessionShowsAnError) {
    world->server().answerJson(kProfilePath, fnd::Value{{"status", 1005}});
    EXPECT_FALSE(follow(link(issuedState())));
    EXPECT_EQ(world->server().count(kProfilePath), 1u);
    EXPECT_EQ(login->activeStage(), Stage::eAccountCallbackScreen);
    EXPECT_FALSE(message().empty());
}

// ---- Late answers belong to the showing that asked.

TEST_F(LoginWindowTest, ALoginAnsweredAfterTheWindowClosedStoresNothing) {
    world->server().answerJson(kLoginPath, fnd::Value{{"status", 1}, {"session", "sess-1"}, {"userid", "u-1"}});
    // The server takes and counts the request but keeps its answer until releaseHeld(), which lets
    // the test act while the login is under way.
    world->server().holdAnswers(kLoginPath);
    login->loadLoginScreen("dana@x.de");
    type(*login->loginScreenPasswordField, "secret-1");
    login->customLoginAction(nullptr);
    // The window must not be closed before the request has arrived, or there would be no late
    // answer to test.
    ASSERT_TRUE(AccountServerWorld::pumpUntil([this] { return world->server().count(kLoginPath) == 1; }));
    // The user's close tells the owner at once; the window itself is closed by the separate call
    // below, which must not tell the owner again.
    login->closeLoginUI(nullptr);
    EXPECT_EQ(owner->told, 1);
    login->closeLoginWindow();
    world->server().releaseHeld();
    // A missing effect cannot be waited for, so the loop is run for a fixed time before the counts
    // are compared.
    drain();
    EXPECT_FALSE(login->progressController());
    EXPECT_EQ(accounts(), 0u);
    EXPECT_EQ(owner->told, 1) << "the owner hears didCompleteLogin once per showing";
}

TEST_F(LoginWindowTest, ASecondShowingIgnoresTheFirstShowingsAnswers) {
    world->server().answerJson(kLoginPath, fnd::Value{{"status", 1}, {"session", "sess-1"}, {"userid", "u-1"}});
    world->server().holdAnswers(kLoginPath);
    login->loadLoginScreen("dana@x.de");
    type(*login->loginScreenPasswordField, "secret-1");
    login->customLoginAction(nullptr);
    ASSERT_TRUE(AccountServerWorld::pumpUntil([this] { return world->server().count(kLoginPath) == 1; }));
    // Closing the window directly, without closeLoginUI, does not tell the owner, so the count is
    // still 0 at the end.
    login->closeLoginWindow();
    // The same controller is shown again, so the late answer meets a living object with an open
    // window. It has to be told apart by showing, not by whether the window exists.
    login->showLoginWindowWithFrame({100, 100, 720, 440});
    EXPECT_EQ(login->loginStages(), Stack{Stage::eInitialScreen});
    world->server().releaseHeld();
    drain();
    EXPECT_EQ(accounts(), 0u);
    EXPECT_EQ(owner->told, 0);
    EXPECT_EQ(login->loginStages(), Stack{Stage::eInitialScreen});
}

// ---- Social sign-ins in the browser.

// The browser half of a social sign-in, answered by the test.
class FakeSignIn : public OVSocialSignIn {
public:
    // Keeps the completion and does nothing else, so a test decides when the browser answers and
    // with what.
    void start(ui::Window*, Completion completion) override { pending = std::move(completion); }
    // Empty until start() is called; browserOpened() takes a set value as the sign that the
    // controller has asked for the browser.
    Completion pending;
};

// Replaces the base fixture's window by one whose Facebook and Google sign-ins are the fake, and
// which can also open the e-mail code window.
class SocialLoginTest : public LoginWindowTest {
public:
    void SetUp() override {
        LoginWindowTest::SetUp();
        OVLoginUIViewController::Dependencies dependencies;
        dependencies.gate = gate.get();
        dependencies.profiles = profiles.get();
        // The inner functions read signIn when they are called, not now. A test can therefore put
        // in a new fake before pressing a button, and the next sign-in uses it.
        dependencies.makeProfileController = [this] {
            OVProfileController::Dependencies client = OVProfileController::standardDependencies();
            client.makeFacebookSignIn = [this] { return signIn; };
            client.makeGoogleSignIn = [this] { return signIn; };
            return OVProfileController::make(client);
        };
        dependencies.makeFBOTPLoginController = [this] {
            return OVFBOTPLoginUIController::make({gate.get(), [] { return OVProfileController::make(); }});
        };
        // The base window is closed before the pointer to it is replaced; the owner is kept, and
        // its count is still 0.
        login->closeLoginWindow();
        login = OVLoginUIViewController::make(dependencies);
        login->setDelegate(owner);
        login->showLoginWindowWithFrame({100, 100, 720, 440});
    }

    void TearDown() override {
        // The flag is stored in the user defaults and would outlast the test, sending later
        // Facebook sign-ins away from the browser.
        fnd::UserDefaults::standardUserDefaults()->removeObject("FacebookLoginFails");
        LoginWindowTest::TearDown();
    }

    // Waits until the browser half has started.
    bool browserOpened() {
        return AccountServerWorld::pumpUntil([this] { return static_cast<bool>(signIn->pending); });
    }

    std::shared_ptr<FakeSignIn> signIn = std::make_shared<FakeSignIn>();
};

TEST_F(SocialLoginTest, TheBrowserAnswerDecidesWhatTheScreenShows) {
    struct Case {
        const char* name;
        bool onFacebookScreen;
        int64_t status;
        std::optional<fnd::Error> error;
        std::string label;
        bool messageUnderSocialButtons;
        bool messageShown;
    };
    const Case cases[] = {
        {"failed on the Facebook screen", true, 0, fnd::Error("LTAPIErrorDomainServer", 9), L("Try Again"), false,
         true},
        {"failed from the initial screen's button", false, 0, fnd::Error("LTAPIErrorDomainServer", 9), "", true, true},
        {"closed by the user", true, 0, std::nullopt, L("Login with"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake has no completion yet. With the old one, browserOpened() would be true from
        // the case before.
        signIn = std::make_shared<FakeSignIn>();
        // The cases share one window, so the stack is emptied and the initial screen loaded again
        // before each of them.
        login->flushLoginStage();
        login->loadLoginInitialScreen();
        if (c.onFacebookScreen) {
            login->loadFacebookLoginScreen(std::string("dana@x.de"));
            login->fbloginScreenclicked(nullptr);
        } else {
            login->fbloginclicked(nullptr);
        }
        ASSERT_TRUE(browserOpened());
        ASSERT_TRUE(login->progressController());
        EXPECT_EQ(login->progressController()->message, L("Continue in your browser"));
        // Plays the browser's answer. An error brings a message, and on the Facebook screen the
        // label to try again; status 0 without an error means the user closed it, so the label
        // goes back and no message shows.
        signIn->pending(c.status, std::nullopt, c.error);
        ASSERT_TRUE(settle());
        EXPECT_EQ(!message().empty(), c.messageShown);
        if (c.onFacebookScreen) {
            EXPECT_EQ(login->loginWithFaceBookField->stringValue(), c.label);
        } else {
            EXPECT_FALSE(login->initialViewSocialLoginStatusField->isHidden());
        }
        EXPECT_EQ(accounts(), 0u);
        EXPECT_EQ(owner->told, 0);
    }
}

TEST_F(SocialLoginTest, AnAccountFromTheBrowserFinishesButNotAfterTheWindowClosed) {
    world->server().answerJson("/users/sociallogin/",
                               fnd::Value{{"status", 1}, {"session", "sess-g"}, {"userid", "u-g"}});
    login->handleGoogleLoginAction(nullptr);
    ASSERT_TRUE(browserOpened());
    SocialUserDetails details;
    details.email = "dana@x.de";
    details.userId = "g-1";
    signIn->pending(1, details, std::nullopt);
    // Waits for the owner and not for the overlay, since telling the owner is the end of a
    // successful sign-in.
    ASSERT_TRUE(AccountServerWorld::pumpUntil([this] { return owner->told == 1; }));
    EXPECT_EQ(accounts(), 1u);

    // A second showing whose sign-in answers after the window was closed stores nothing.
    LTAccountsManager::resetShared();
    // A second show is ignored while the window is open, so it has to be closed to begin a new
    // showing.
    login->closeLoginWindow();
    login->showLoginWindowWithFrame({100, 100, 720, 440});
    signIn = std::make_shared<FakeSignIn>();
    login->handleGoogleLoginAction(nullptr);
    ASSERT_TRUE(browserOpened());
    login->closeLoginUI(nullptr);
    login->closeLoginWindow();
    // The browser answers with a full success, but the showing that asked is over. No account may
    // appear, and the server must not be asked to exchange the details either.
    signIn->pending(1, details, std::nullopt);
    drain();
    EXPECT_EQ(accounts(), 0u);
    EXPECT_EQ(owner->told, 2) << "once per showing";
    EXPECT_EQ(world->server().count("/users/sociallogin/"), 1u) << "a finished showing goes no further";
}

TEST_F(SocialLoginTest, AFailedFacebookSignInHandsOverToTheEmailCodeWindow) {
    // With this flag set, the Facebook button goes straight to the e-mail code window.
    fnd::UserDefaults::standardUserDefaults()->setBool("FacebookLoginFails", true);
    login->fbloginclicked(nullptr);
    ASSERT_TRUE(AccountServerWorld::pumpUntil([this] { return static_cast<bool>(login->fbOTPLoginController()); }));
    EXPECT_TRUE(login->fbOTPLoginController()->isSheetShown());
    EXPECT_FALSE(signIn->pending) << "the browser is not asked";

    // Closing the sheet without an account only takes the overlay away.
    login->fbOTPLoginController()->closeOTPVerification(nullptr);
    // The overlay stays up behind the sheet and goes when the sheet is closed, so its absence
    // marks the end of the hand-over.
    ASSERT_TRUE(settle());
    EXPECT_EQ(login->loginStages(), Stack{Stage::eInitialScreen});
    EXPECT_EQ(owner->told, 0);
}

// Presses a button of the next custom alert window once its modal session runs; records its title.
void pressInNextAlert(size_t button, std::string* title) {
    // Has to be queued before the call that raises the alert, because that call does not return
    // until the alert is answered. Performing it in the modal panel mode keeps it waiting until
    // the modal session runs the loop. The title pointer must stay valid until then.
    fnd::RunLoop::main().perform(
        [button, title] {
            ui::Window* window = ui::Application::shared().modalWindow();
            // Without a modal window the cast is skipped, so a missing alert fails the check below
            // with a message and is not dereferenced.
            auto* alert = window ? dynamic_cast<OVCustomAlertWindowController*>(window->delegate()) : nullptr;
            ASSERT_NE(alert, nullptr) << "no alert is running";
            *title = alert->alertTitle();
            ASSERT_LT(button, alert->buttonsArray.size());
            alert->buttonsArray[button]->performClick(nullptr);
        },
        {fnd::kModalPanelRunLoopMode});
}

TEST_F(SocialLoginTest, TheFacebookDeveloperErrorOffersTheEmailCodeWindow) {
    std::string title;
    // Button 0 is "Proceed" and button 1 is "Close"; the second half of the test presses the other
    // one.
    pressInNextAlert(0, &title);
    // Returns only after the queued press has ended the alert, so the title can be compared on the
    // next line.
    login->handleError(fnd::Error("FBDeveloeprErrorDomain", 5));
    EXPECT_EQ(title, L("Facebook developer Error Alert Title"));
    EXPECT_EQ(message(), L("Facebook developer Error message")) << "shown without domain and code";
    ASSERT_TRUE(login->fbOTPLoginController()) << "\"Proceed\" opens the e-mail code window";
    EXPECT_TRUE(login->fbOTPLoginController()->isSheetShown());
    login->fbOTPLoginController()->closeOTPVerification(nullptr);
    // Waits until the first code window is released; otherwise the later check that "Close" opens
    // none would find the old one.
    AccountServerWorld::pumpUntil([this] { return !login->fbOTPLoginController(); });

    pressInNextAlert(1, &title);
    login->handleError(fnd::Error("FBDeveloeprErrorDomain", 5));
    EXPECT_FALSE(login->fbOTPLoginController()) << "\"Close\" does nothing more";
    EXPECT_EQ(message(), L("Facebook developer Error message"));
}

TEST_F(LoginWindowTest, AFailedEmailChangeOffersSupportWithoutTheSession) {
    std::vector<std::string> browser;
    OVEffectsEnvironment::setOpenURL([&browser](const std::string& url) { browser.push_back(url); });
    // Without an active account the change is dropped before an overlay is shown; the same call is
    // repeated below with somebody signed in.
    login->handleChangeEmail("new@x.de");
    EXPECT_FALSE(login->progressController()) << "nobody signed in: nothing happens";

    auto account = std::make_shared<LTUserAccount>();
    account->setUserId("u-1");
    auto auth = std::make_shared<LTAuthInfo>();
    // A recognisable session value, so that its absence from the support address can be checked by
    // a plain search.
    auth->setAccessToken("sess-secret");
    account->setAuthInfo(auth);
    LTAccountsManager::shared().add(account);
    world->server().answerJson("/users/change-email/", fnd::Value{{"status", 1005}});
    std::string title;
    // In this alert button 1 is the one that leads to the support page.
    pressInNextAlert(1, &title);
    login->handleChangeEmail("new@x.de");
    // The failed answer, the alert and the opened page follow one another while the loop is
    // pumped, so the opened address is the last step to wait for.
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return !browser.empty(); }));
    EXPECT_EQ(title, L("Email Change failed!"));
    EXPECT_NE(browser[0].find("Change"), std::string::npos) << browser[0];
    EXPECT_EQ(browser[0].find("sess-secret"), std::string::npos);
    EXPECT_FALSE(login->progressController());
    OVEffectsEnvironment::setOpenURL(nullptr);
}

// ---- The class is reached by name.

TEST_F(LoginWindowTest, TheWindowIsMadeByItsRegisteredName) {
    // The class has to be registered before it can be made by name; the caller then needs only the
    // OVLoginWindow interface.
    OVLoginUIViewController::registerClass();
    auto window = ui::ClassRegistry::make<OVLoginWindow>("OVLoginUIViewController");
    ASSERT_TRUE(window);
    auto shared = std::make_shared<Owner>();
    window->setDelegate(shared);
    window->showLoginWindowWithFrame({0, 0, 720, 440});
    // The interface does not offer the stack or the window, so the test goes to the concrete
    // controller for them.
    auto* controller = dynamic_cast<OVLoginUIViewController*>(window.get());
    ASSERT_NE(controller, nullptr);
    ASSERT_TRUE(controller->loginWindow());
    EXPECT_TRUE(controller->loginWindow()->isVisible());
    window->showLoginWindowWithFrame({0, 0, 720, 440});
    EXPECT_EQ(controller->loginStages().size(), 1u) << "a second show is ignored";
    // Closing by the user's action tells the owner once, and the window object stays until
    // closeLoginWindow() below releases it.
    controller->closeLoginUI(nullptr);
    EXPECT_EQ(shared->told, 1);
    window->closeLoginWindow();
    EXPECT_FALSE(controller->loginWindow());
}

} // namespace
