/*
 * Drives the e-mail code sign-in sheet through its own fields, buttons and keys against a scripted
 * account server, and checks the texts shown, the requests sent and how the caller is told of the
 * end. The fixture scripts default answers, opens a parent window and shows the sheet on it, with
 * two callbacks that record into registered and endings. A run has two steps: the address is
 * checked and a code requested, then the typed code is verified. Answers arrive later than the
 * press, so the tests pump until a visible sign of the result appears before they compare.
 */
#include "app/login/OVFBOTPLoginUIController.h"

#include "app/accounts/OVAPIPrevalidationService.h"
#include "app/accounts/OVAPITokenService.h"
#include "app/accounts/OVFBEmailOTPLogin.h"
#include "app/accounts/OVProfileController.h"
#include "app/accounts/testsupport/AccountServerWorld.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVInDeterminateCircularProgress.h"
#include "app/controls/OVStrokeButton.h"
#include "app/controls/OVTextLineField.h"
#include "frameworks/communicator/LTCommunicationManager.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/LocalizedFormat.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/TextField.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using accounts::test::AccountServerWorld;

// The same constants script the answers and count the requests, so the spelling, doubled slashes
// included, has to match what the client asks for. A count of zero proves something only because
// other tests see requests under the same path.
constexpr const char* kCheckPath = "/users/checkuser/";
constexpr const char* kSendPath = "//users/request-otp";
constexpr const char* kVerifyPath = "//users/login";
constexpr const char* kSocialPath = "/users/sociallogin/";

// Expected texts are looked up by key, so rewording a translation does not break a test.
std::string L(const std::string& key) {
    return fnd::Bundle::main()->localizedString(key);
}

std::string L(const std::string& key, int64_t number) {
    return fnd::LocalizedFormat::format(L(key), {fnd::Value(number)});
}

class OVFBOTPLoginUIControllerTest : public ui::test::UiTest {
protected:
    // An empty userId stands both for no account and for an account without an id.
    struct Ending {
        bool status = false;
        std::string userId;
        bool error = false;
    };

    void SetUp() override {
        UiTest::SetUp();
        tokens = std::make_shared<OVAPITokenService>(OVConfig::Build{});
        // A fixed identity keeps the token request independent of the machine the tests run on.
        tokens->setIdentitySource([] {
            return OVAPITokenService::Identity{"com.lumentide.orvo3dweb", "C02TEST0001", "dana-device", "orvo3d",
                                               std::nullopt};
        });
        world.answerTokens({fnd::Value{{"appaccesstoken", "tok-api"}}});
        gate = std::make_unique<OVAPIPrevalidationService>(tokens);
        // The defaults lead to the code screen and then refuse the code: 1014 lets the address
        // through, "1200" reports the code as sent, and 1032 marks a wrong entry. A test that
        // needs another course replaces the answer for that path before it presses.
        world.server().answerJson(kCheckPath, fnd::Value{{"status", 1014}});
        world.server().answerJson(kSendPath, fnd::Value{{"status", "1200"}});
        world.server().answerJson(kVerifyPath, fnd::Value{{"status", 1032}});
        parent = std::make_shared<ui::Window>(ui::Rect(100, 100, 700, 500), ui::Window::kTitled);
        parent->makeKeyAndOrderFront();
        // The sheet gets the gate as a raw pointer, so the gate has to outlive it.
        sheet = OVFBOTPLoginUIController::make({gate.get(), [] { return OVProfileController::make(); }});
        sheet->validateFacebookLoginWithParentWindow(
            *parent, [this] { ++registered; },
            [this](bool status, std::shared_ptr<LTUserAccount> account, std::optional<fnd::Error> error) {
                endings.push_back({status, account && account->userId() ? *account->userId() : "", error.has_value()});
            });
    }

    // The sheet goes first, while the parent window, the gate and the two recorders its callbacks
    // write to still exist. Left to member destruction, endings would be gone before the sheet,
    // since members are destroyed in reverse order.
    void TearDown() override {
        sheet.reset();
        parent->close();
        UiTest::TearDown();
    }

    // Replaces the text as a user would: focus, Command-A, Delete, then typing, so the field's own
    // change handling sets the buttons. A failed ASSERT here leaves the helper but not the calling
    // test.
    void type(const std::weak_ptr<OVTextLineField>& field, const std::string& text) {
        auto shown = field.lock();
        ASSERT_TRUE(shown);
        ASSERT_TRUE(sheet->otpWindow->makeFirstResponder(shown.get()));
        headless().pressKey(ui::KeyCodes::kA, "a", ui::Event::kCommandFlag);
        headless().pressKey(ui::KeyCodes::kDelete);
        headless().typeText(text);
        ASSERT_EQ(shown->stringValue(), text);
    }

    // False for a button that is gone, hidden or disabled alike. Where a test must tell disabled
    // from hidden, it asks the button directly.
    static bool enabled(const std::weak_ptr<OVStrokeButton>& button) {
        auto shown = button.lock();
        return shown && shown->isEnabled() && !shown->isHidden();
    }

    static void press(const std::weak_ptr<OVStrokeButton>& button) {
        auto shown = button.lock();
        // Checking the state before the click makes a button that cannot be pressed fail here, not
        // later as a wait that runs out.
        ASSERT_TRUE(shown);
        ASSERT_TRUE(shown->isEnabled());
        shown->performClick(nullptr);
    }

    // A field that is gone also reads as empty, so comparing with "" does not prove that the field
    // exists.
    static std::string text(const std::weak_ptr<ui::TextField>& field) {
        auto shown = field.lock();
        return shown ? shown->stringValue() : "";
    }

    // Waits until the first screen's spinner has stopped.
    bool sendSettled() {
        return AccountServerWorld::pumpUntil([&] { return sheet->generationProgressView->isHidden(); });
    }

    // The code screen counts as up once its view hangs in a view tree; the view itself exists
    // before that.
    bool onSecondScreen() const { return sheet->otpVerificationView->superview() != nullptr; }

    // Gets a Facebook account's code sent and the second screen up.
    void reachCodeEntry(const std::string& address = "dana@x.de") {
        type(sheet->emailField, address);
        press(sheet->generateOTPButton);
        ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return onSecondScreen(); }));
    }

    // Returns once the sheet has ended or the message is red. A second entry starts with the red
    // verdict of the first still on screen, so the wait relies on the message leaving that red
    // during the check.
    void verify(const std::string& code) {
        type(sheet->otpField, code);
        press(sheet->verifyButton);
        // The message dims while the server checks and turns red with its verdict.
        ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return !endings.empty() || settledAfterVerify(); }));
    }

    bool settledAfterVerify() {
        auto message = sheet->otpVerifyMessage.lock();
        // The length is tested first because empty text has no attributes at index 0. The red
        // component is 255/256, which binary floating point holds exactly, so plain equality is
        // enough.
        return message && message->attributedStringValue().length() > 0 &&
               message->attributedStringValue().attributesAtIndex(0).foregroundColor ==
                   ui::Color::rgb(0.99609375, 0, 0, 1);
    }

    AccountServerWorld world;
    std::shared_ptr<OVAPITokenService> tokens;
    std::unique_ptr<OVAPIPrevalidationService> gate;
    std::shared_ptr<ui::Window> parent;
    std::shared_ptr<OVFBOTPLoginUIController> sheet;
    int registered = 0;
    std::vector<Ending> endings;
};

// The first step: which addresses enable the button, which check results stop before a code is
// sent, and what the code screen shows on arrival.
TEST_F(OVFBOTPLoginUIControllerTest, OnlyAValidAddressOfAFacebookMadeAccountGetsACode) {
    ASSERT_TRUE(sheet->isSheetShown());
    EXPECT_EQ(sheet->otpWindow->parentWindow(), parent.get());
    EXPECT_EQ(text(sheet->messageField), L("Enter your Email ID to send OTP"));
    // The three refused addresses lack, in turn, the @ sign, the part before it and the part after
    // it. The valid one comes last and stays in the field for the checks that follow.
    for (const auto& [address, valid] : std::vector<std::pair<std::string, bool>>{
             {"dana", false}, {"@x.de", false}, {"dana@", false}, {"dana@x.de", true}}) {
        type(sheet->emailField, address);
        EXPECT_EQ(enabled(sheet->generateOTPButton), valid) << address;
    }

    struct Kind {
        int status;
        const char* messageKey;
    };
    // 1013 and 1015 have messages of their own, while 1005 and 1500 share one. Every round must
    // leave the button enabled, or the next press would fail.
    for (const Kind& kind : {Kind{1013, "Facebook OTP Google Account Type Message"},
                             Kind{1015, "Facebook OTP Lumentide Account Type Message"},
                             Kind{1005, "Facebook OTP Non-Existant Account Error Message"},
                             Kind{1500, "Facebook OTP Non-Existant Account Error Message"}}) {
        SCOPED_TRACE(kind.status);
        world.server().answerJson(kCheckPath, fnd::Value{{"status", kind.status}});
        press(sheet->generateOTPButton);
        // Read straight after the press, before any pumping, so the field must be locked by the
        // press itself and not by the answer.
        EXPECT_FALSE(sheet->emailField.lock()->isEnabled()) << "the checked address is the one that gets the code";
        ASSERT_TRUE(sendSettled());
        EXPECT_EQ(text(sheet->messageField), L(kind.messageKey));
        EXPECT_TRUE(enabled(sheet->generateOTPButton));
        EXPECT_FALSE(onSecondScreen());
    }
    // Four refused checks and no code requested: the second request depends on the outcome of the
    // first.
    EXPECT_EQ(world.server().count(kSendPath), 0u);

    // Return in the address field is Send Code.
    world.server().answerJson(kCheckPath, fnd::Value{{"status", 1014}});
    type(sheet->emailField, "dana@x.de");
    headless().pressKey(ui::KeyCodes::kReturn, "\r");
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return onSecondScreen(); }));
    EXPECT_EQ(world.server().requests(kSendPath).at(0).json["email"].stringValue(), "dana@x.de");
    EXPECT_EQ(sheet->emailID(), "dana@x.de");
    EXPECT_EQ(text(sheet->otpVerifyMessage),
              fnd::LocalizedFormat::format(L("An OTP is sent to %@"), {fnd::Value("dana@x.de")}));
    // Nothing has been typed yet, so there is no code to verify.
    EXPECT_FALSE(enabled(sheet->verifyButton));
    EXPECT_TRUE(sheet->resendOTPButton.lock()->isHidden());
    EXPECT_TRUE(endings.empty());
}

// Follows the code through three wrong entries, a new code and an accepted entry. The scripted
// refusal carries just status 1032 and no count, so the 2 and 1 tries left in the messages do not
// come from that answer.
TEST_F(OVFBOTPLoginUIControllerTest, TheServerCountsWrongEntriesAndAcceptedOneHandsTheAccountOver) {
    reachCodeEntry();
    // Five digits are too few and six enable the button.
    type(sheet->otpField, "12345");
    EXPECT_FALSE(enabled(sheet->verifyButton));
    type(sheet->otpField, "123456");
    EXPECT_TRUE(enabled(sheet->verifyButton));

    verify("111111");
    EXPECT_EQ(text(sheet->otpVerifyMessage), L("Facebook Wrong OTP Error Message", 2));
    EXPECT_TRUE(enabled(sheet->resendOTPButton));
    verify("222222");
    EXPECT_EQ(text(sheet->otpVerifyMessage), L("Facebook Wrong OTP Error Message", 1));
    // The third wrong entry uses up the last try: the message went from 2 left to 1, and now names
    // the limit instead of a number.
    verify("333333");
    EXPECT_EQ(text(sheet->otpVerifyMessage), L("Facebook Wrong OTP Max Limit Error Message"));
    EXPECT_FALSE(sheet->otpField.lock()->isEnabled());
    EXPECT_FALSE(sheet->verifyButton.lock()->isEnabled());
    EXPECT_TRUE(enabled(sheet->resendOTPButton)) << "only a new code helps now";

    press(sheet->resendOTPButton);
    // The second send request is this one; the first came from reachCodeEntry. A request is
    // counted before its answer has been handled, so the spinner has to be awaited as well.
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return world.server().count(kSendPath) == 2; }));
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return sheet->resendProgressView.lock()->isHidden(); }));
    EXPECT_EQ(text(sheet->otpField), "") << "the old entry belongs to a code that no longer counts";
    EXPECT_TRUE(sheet->otpField.lock()->isEnabled());

    world.server().answerJson(kVerifyPath, fnd::Value{{"status", 1}, {"session", "s-1"}, {"userid", "u-9"}});
    // Return in the code field is Verify.
    type(sheet->otpField, "493817");
    headless().pressKey(ui::KeyCodes::kReturn, "\r");
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return !endings.empty(); }));
    ASSERT_EQ(endings.size(), 1u);
    EXPECT_TRUE(endings[0].status);
    EXPECT_EQ(endings[0].userId, "u-9");
    EXPECT_FALSE(endings[0].error);
    EXPECT_EQ(registered, 1);
    EXPECT_FALSE(sheet->isSheetShown());
    EXPECT_TRUE(parent->childWindows().empty());
    // Three wrong entries and the accepted one make four: wrong entries are put to the server too.
    EXPECT_EQ(world.server().count(kVerifyPath), 4u);
    EXPECT_EQ(world.server().count(kSocialPath), 0u) << "no social login is made from the address";
    for (const auto& request : world.server().requests()) {
        EXPECT_EQ(request.path.find("emailotp"), std::string::npos);
    }
}

// A wrong entry comes first because the resend button is hidden when the code screen opens and
// shows after a refused code.
TEST_F(OVFBOTPLoginUIControllerTest, AFailedResendSaysSoOnTheCodeScreenAndLeavesItUsable) {
    reachCodeEntry();
    verify("111111");
    struct Failure {
        const char* what;
        std::function<void()> arrange;
        std::string message;
    };
    // The order matters: the refusal needs a working network, and nothing switches the network
    // back on after the offline case.
    const std::vector<Failure> failures = {
        {"server refuses",
         [&] {
             world.server().answerJson(kSendPath, fnd::Value{{"status", "1401"}});
         },
         L("Facebook OTP Generation Error Message wtih errorCode", 2)},
        {"offline",
         [&] {
             world.network().set({false, false});
         },
         L("Facebook OTP Network Error Message")},
    };
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.what);
        // Arranged right before the press, so a failure does not affect the round before it.
        failure.arrange();
        press(sheet->resendOTPButton);
        ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return sheet->resendProgressView.lock()->isHidden(); }));
        EXPECT_EQ(text(sheet->otpVerifyMessage), failure.message);
        EXPECT_TRUE(sheet->otpField.lock()->isEnabled());
        EXPECT_TRUE(sheet->verifyButton.lock()->isEnabled());
        EXPECT_TRUE(enabled(sheet->resendOTPButton));
        EXPECT_TRUE(onSecondScreen());
    }
    EXPECT_TRUE(endings.empty());
}

// The clock is moved one past the lifetime, so the entry is turned down without a request: the
// message turns red while the verify count stays 0.
TEST_F(OVFBOTPLoginUIControllerTest, AnExpiredCodeIsNotSentAndOnlyANewOneHelps) {
    reachCodeEntry();
    world.clock().advance(OVFBEmailOTPLogin::kCodeLifetime + 1);
    verify("493817");
    EXPECT_EQ(text(sheet->otpVerifyMessage), L("Facebook OTP Expired Error Message"));
    EXPECT_EQ(world.server().count(kVerifyPath), 0u);
    EXPECT_FALSE(sheet->verifyButton.lock()->isEnabled());
    EXPECT_TRUE(enabled(sheet->resendOTPButton));
    press(sheet->resendOTPButton);
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return sheet->resendProgressView.lock()->isHidden(); }));
    // The first code and its replacement.
    EXPECT_EQ(world.server().count(kSendPath), 2u);
    EXPECT_TRUE(sheet->otpField.lock()->isEnabled());
    EXPECT_TRUE(endings.empty());
}

// The check's answer is held back so that the close falls between request and answer. The ending
// is expected at once, without pumping, and it carries no account and no error.
TEST_F(OVFBOTPLoginUIControllerTest, ACloseEndsOnceWithNothingAndLateAnswersChangeNothing) {
    world.server().holdAnswers(kCheckPath);
    type(sheet->emailField, "dana@x.de");
    press(sheet->generateOTPButton);
    ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return world.server().count(kCheckPath) == 1; }));
    sheet->closeOTPVerification(nullptr);
    ASSERT_EQ(endings.size(), 1u);
    EXPECT_FALSE(endings[0].status);
    EXPECT_EQ(endings[0].userId, "");
    EXPECT_FALSE(endings[0].error);
    EXPECT_FALSE(sheet->isSheetShown());
    EXPECT_FALSE(sheet->otpWindow->isVisible());

    // The released answer is the default 1014, which would normally lead on to a code request; a
    // count of 0 shows that the closed sheet ignores it.
    world.server().releaseHeld();
    AccountServerWorld::pumpUntil([] { return LTCommunicationManager::liveSessionCount() == 0; });
    EXPECT_EQ(world.server().count(kSendPath), 0u);
    EXPECT_EQ(endings.size(), 1u);
    EXPECT_EQ(registered, 0);
}

} // namespace
