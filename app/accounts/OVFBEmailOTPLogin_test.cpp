/*
 * Drives the whole e-mail code sign-in against a scripted server, with the network state and the
 * clock under the test's control. The fixture starts from a server that accepts sends and refuses
 * entries; a test changes the answers as it goes. Heard turns delegate calls into short texts, and
 * expectNext acts, pumps the loop and compares the newest text, so the steps of a test run one
 * after another.
 */
#include "app/accounts/OVFBEmailOTPLogin.h"

#include "app/accounts/OVAPIPrevalidationService.h"
#include "app/accounts/OVAPITokenService.h"
#include "app/accounts/OVProfileController.h"
#include "app/accounts/testsupport/AccountServerWorld.h"
#include "platform/foundation/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using accounts::test::AccountServerWorld;

// Used both to script the server's answers and to look up the requests it received.
constexpr const char* kRequestPath = "//users/request-otp";
constexpr const char* kLoginPath = "//users/login";

// Writes down what the window would be told.
class Heard : public OVFBOTPVerificationDelegate {
public:
    void didSendOTP() override { said.push_back("sent"); }
    void didFailOTPGeneration(int64_t code) override { said.push_back("send failed " + std::to_string(code)); }
    void didFailOTPGenerationForNetwork() override { said.push_back("send offline"); }
    void didEnterWrongOTP(int64_t attempts) override { said.push_back("wrong " + std::to_string(attempts)); }
    void didReachWrongOTPLimit() override { said.push_back("limit"); }
    void didVerifyOTP(const std::shared_ptr<LTUserAccount>& account) override {
        said.push_back("signed in " + account->userId().value_or(""));
    }
    void didFailOTPVerification(const fnd::Error& error) override {
        said.push_back("verify failed " + error.domain() + " " + std::to_string(error.code()));
    }
    std::vector<std::string> said;
};

class OVFBEmailOTPLoginTest : public testing::Test {
protected:
    // Passes its own links instead of using the default constructor, so the login asks this
    // fixture's gate and not the shared one.
    OVFBEmailOTPLoginTest()
        : tokens(std::make_shared<OVAPITokenService>(OVConfig::Build{})), gate(tokens),
          login(std::make_shared<OVFBEmailOTPLogin>(
              OVFBEmailOTPLogin::Links{&gate, [] { return OVProfileController::make(); }})),
          heard(std::make_shared<Heard>()) {
        tokens->setIdentitySource([] {
            return OVAPITokenService::Identity{"com.lumentide.orvo3dweb", "C02TEST0001", "alice-device", "orvo3d",
                                               std::nullopt};
        });
        // The token that the first test later looks for in the log.
        world.answerTokens({fnd::Value{{"appaccesstoken", "tok-api"}}});
        // A send status of 1200, given as text, is heard as "sent"; a login status of 1032 is
        // heard as a wrong entry.
        world.server().answerJson(kRequestPath, fnd::Value{{"status", "1200"}});
        world.server().answerJson(kLoginPath, fnd::Value{{"status", 1032}});
        // The delegate is held weakly, so the fixture's own pointer is what keeps it alive.
        login->delegate = heard;
    }

    // Acts, then waits until the window has heard one more thing.
    void expectNext(const std::function<void()>& act, const std::string& expected) {
        // Noted before acting, because the limit, an expired code or a missing connection is told
        // before the call returns.
        const size_t before = heard->said.size();
        act();
        // A failed wait leaves only this helper, not the test, but it keeps back() from reading an
        // empty list.
        ASSERT_TRUE(AccountServerWorld::pumpUntil([&] { return heard->said.size() > before; })) << expected;
        EXPECT_EQ(heard->said.back(), expected);
    }

    // The order matters: the gate is built from the tokens, and the login holds a bare pointer to
    // the gate, so the gate must be destroyed after it.
    AccountServerWorld world;
    std::shared_ptr<OVAPITokenService> tokens;
    OVAPIPrevalidationService gate;
    std::shared_ptr<OVFBEmailOTPLogin> login;
    std::shared_ptr<Heard> heard;
};

TEST_F(OVFBEmailOTPLoginTest, TheServerChecksTheEntryAndThreeWrongEntriesEndTheTriesOfASend) {
    fnd::LogCapture log;
    expectNext([&] { login->sendOTP("Dana@X.de"); }, "sent");
    expectNext([&] { login->verifyOTP("111111"); }, "wrong 1");
    expectNext([&] { login->verifyOTP("222222"); }, "wrong 2");
    expectNext([&] { login->verifyOTP("333333"); }, "limit");
    expectNext([&] { login->verifyOTP("444444"); }, "limit");
    EXPECT_EQ(world.server().count(kLoginPath), 3u) << "nothing is sent past the limit";

    // A new send gives three more tries; the right entry signs in.
    world.server().answerJson(kLoginPath, fnd::Value{{"status", 1}, {"session", "s"}, {"userid", "u-9"}});
    expectNext([&] { login->sendOTP("Dana@X.de"); }, "sent");
    expectNext([&] { login->verifyOTP("493817"); }, "signed in u-9");

    const auto sends = world.server().requests(kRequestPath);
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_EQ(sends[0].json, (fnd::Value{{"email", "Dana@X.de"}, {"product", "orvo3d"}}));
    EXPECT_EQ(world.server().requests(kLoginPath).back().json["otp"].stringValue(), "493817");
    for (const auto& request : world.server().requests()) {
        EXPECT_EQ(request.path.find("emailotp"), std::string::npos) << "no code is made on this computer";
    }
    EXPECT_FALSE(log.contains("493817"));
    EXPECT_FALSE(log.contains("tok-api"));
}

TEST_F(OVFBEmailOTPLoginTest, OfflineOrTooLateNothingIsSentAndServerFailuresAreTold) {
    world.network().set({false, false});
    expectNext([&] { login->sendOTP("dana@x.de"); }, "send offline");
    // The failed send left no send time, so the entry is refused before any request.
    expectNext([&] { login->verifyOTP("493817"); }, "verify failed OVFBEmailOTPLoginErrorDomain 1");
    world.network().set({true, false});

    world.server().answerJson(kRequestPath, fnd::Value{{"status", "1401"}});
    expectNext([&] { login->sendOTP("nobody@x.de"); }, "send failed 2");
    world.server().answerJson(kRequestPath, fnd::Value{{"status", "1200"}});
    expectNext([&] { login->sendOTP("dana@x.de"); }, "sent");

    // One second past the 600 allowed, so the code just sent is now too old to be tried.
    world.clock().advance(OVFBEmailOTPLogin::kCodeLifetime + 1);
    expectNext([&] { login->verifyOTP("493817"); }, "verify failed OVFBEmailOTPLoginErrorDomain 1");
    world.server().answerJson(kLoginPath, fnd::Value{{"status", 1500}});
    expectNext([&] { login->sendOTP("dana@x.de"); }, "sent");
    expectNext([&] { login->verifyOTP("493817"); }, "verify failed LTAPIErrorDomainServer 15");
    // Of the three verifies, only the last had a fresh code, so only it reached the login path.
    EXPECT_EQ(world.server().count(kLoginPath), 1u);
    EXPECT_EQ(login->OTPVerifyFailCount, 0) << "only a refused entry counts";
}

} // namespace
