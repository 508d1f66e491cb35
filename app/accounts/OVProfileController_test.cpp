/*
 * Checks the account client on two levels. The answer tests hand made-up responses straight to the
 * static readers and compare the resulting errors and accounts, with no traffic. The other tests
 * run whole operations against the server of an AccountServerWorld: they set its answer first,
 * start the operation, pump the main loop until the completion has recorded its result, and then
 * look at the requests the server received. The social tests also put fake outside sign-ins into
 * the client's dependencies, so the test decides when and how a sign-in ends. Errors are compared
 * as "domain code" text throughout.
 */
#include "app/accounts/OVProfileController.h"

#include "app/accounts/LTAPIFactory.h"
#include "app/accounts/testsupport/AccountServerWorld.h"
#include "frameworks/communicator/LTCommunicationResponse.h"
#include "frameworks/communicator/LTCommunicationTask.h"
#include "platform/foundation/Json.h"
#include "platform/security/Bcrypt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using accounts::test::AccountServerWorld;
using Recorded = comm::test::RequestRecorder::Recorded;

// A complete identity. Its values all differ, so a field sent under the wrong key shows up when a
// body is compared. Tests that need an incomplete identity clear the device token on a copy.
LTAPIInfo identity() {
    LTAPIInfo info;
    info.setDeviceToken("tok-api");
    info.setDeviceId("C02TEST0001");
    info.setAppType("mac");
    info.setCountryCode("DE");
    info.setUserDeviceId("alice-device");
    info.setProduct("com.lumentide.orvo3dweb");
    return info;
}

// A response with a body and no transport error, so the outcome depends on the body alone.
LTCommunicationResponse answer(const std::string& json) {
    return LTCommunicationResponse(json, std::nullopt);
}

// A transport failure in a domain that none of the expected status errors use, so a reader that
// passes it through can be told from one that puts its own error in its place.
const fnd::Error kTransport("NSURLErrorDomain", -1009);

// An error as the tables name it; "" for success.
std::string describe(const std::optional<fnd::Error>& error) {
    // The user info is left out of the text, so a test that cares about it has to compare it
    // separately.
    return error ? error->domain() + " " + std::to_string(error->code()) : "";
}

// The same status means different things per request, which is why the readers must not share one
// table: 1003 is Response 7 at sign-up, Response 5 at resend, Response 13 for a forgotten password
// and Parameter 3 at logout.
TEST(OVProfileControllerAnswers, EachRequestReadsItsStatusesByItsOwnTable) {
    using Reader = std::function<std::optional<fnd::Error>(const LTCommunicationResponse&)>;
    // The login readers answer a pair of account and error; the wrapper keeps the error so that
    // all readers fit one signature.
    const Reader login = [](const auto& r) { return OVProfileController::readLoginAnswer(r).second; };
    const Reader signup = OVProfileController::readSignupAnswer;
    // This reader also takes the address, which ends up in the error's user info and is checked at
    // the end of the test.
    const Reader resend = [](const auto& r) { return OVProfileController::readResendEmailAnswer(r, "A@x.de"); };
    const Reader forgot = OVProfileController::readForgotPasswordAnswer;
    const Reader code = OVProfileController::readOTPRequestAnswer;
    const Reader codeLogin = [](const auto& r) { return OVProfileController::readOTPLoginAnswer(r).second; };
    const Reader logout = OVProfileController::readLogoutAnswer;
    // The trailing blank makes prefix plus code equal to what describe() returns, for example
    // "LTAPIErrorDomainParameter 1".
    const std::string parameter = "LTAPIErrorDomainParameter ";
    const std::string server = "LTAPIErrorDomainServer ";
    const std::string response = "LTAPIErrorDomainResponse ";
    struct Case {
        const char* name;
        Reader reader;
        std::string body;
        std::string expected;
    };
    // A status no table lists is passed on as the server code itself: 2345 becomes Server 2345. An
    // answer without a status gets a code that depends on the request: 4 for login, 11 sign-up, 12
    // resend, 13 forgotten password, 15 logout. The code request is the odd one, as its status has
    // to be text: the number 1200 is refused with Server 4, while "1200abc" is read as 1200 and
    // succeeds and "12ab" gives Server 12.
    const Case cases[] = {
        {"login ok", login, R"({"status":1,"session":"s","userid":"u"})", ""},
        {"login numeric user id", login, R"({"status":1,"session":"s","userid":42})", server + "14"},
        {"login refused token", login, R"({"status":1001})", parameter + "1"},
        {"login wrong password", login, R"({"status":1004})", response + "1"},
        {"login pending", login, R"({"status":1007})", response + "3"},
        {"login unlisted", login, R"({"status":2345})", server + "2345"},
        {"login status as text", login, R"({"status":"1"})", server + "4"},
        {"login array", login, R"([1,2])", server + "4"},
        {"login no status", login, R"({})", server + "4"},
        {"signup exists", signup, R"({"status":1002})", response + "4"},
        {"signup pending", signup, R"({"status":1003})", response + "7"},
        {"signup unknown", signup, R"({})", server + "11"},
        {"resend no account", resend, R"({"status":1003})", response + "5"},
        {"resend unknown", resend, R"({})", server + "12"},
        {"forgot 1003 is the response domain", forgot, R"({"status":1003})", response + "13"},
        {"forgot unknown", forgot, R"({})", server + "13"},
        {"code sent", code, R"({"status":"1200"})", ""},
        {"code status number", code, R"({"status":1200})", server + "4"},
        {"code text read by its digits", code, R"({"status":"1200abc"})", ""},
        {"code text without digits", code, R"({"status":"abc"})", server + "0"},
        {"code no account", code, R"({"status":"1401"})", response + "2"},
        {"code 12ab", code, R"({"status":"12ab"})", server + "12"},
        {"code login wrong code", codeLogin, R"({"status":1032})", response + "12"},
        {"code login 1401", codeLogin, R"({"status":1401})", parameter + "11"},
        {"code login 1001 unlisted", codeLogin, R"({"status":1001})", server + "1001"},
        {"logout ok", logout, R"({"status":1})", ""},
        {"logout 1002 is no logout", logout, R"({"status":1002})", server + "1002"},
        {"logout session", logout, R"({"status":1003})", parameter + "3"},
        {"logout no status", logout, R"({"done":true})", server + "15"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(c.reader(answer(c.body))), c.expected) << c.name;
    }

    // The transport's own error stands for a missing status, and status 1 wins over it.
    EXPECT_EQ(describe(login(LTCommunicationResponse("not json", std::nullopt))),
              describe(LTCommunicationResponse("not json", std::nullopt).responseError()));
    // With no body at all the transport error is returned, not the sign-up's own Server 11 for a
    // missing status.
    EXPECT_EQ(describe(signup(LTCommunicationResponse(std::nullopt, kTransport))), describe(kTransport));
    // Built with an error and then given parsed data, so both are present at once and the order in
    // which the reader looks at them decides the result.
    LTCommunicationResponse both(std::nullopt, kTransport);
    both.setResponseData(fnd::Json::parse(R"({"status":1,"session":"s","userid":"u"})").value());
    EXPECT_TRUE(OVProfileController::readLoginAnswer(both).first);

    // The address comes back exactly as it was passed in, capitals included.
    const auto resent = OVProfileController::readResendEmailAnswer(answer(R"({"status":1003})"), "A@x.de");
    ASSERT_TRUE(resent);
    EXPECT_EQ(resent->userInfo(), (fnd::Value{{"email", "A@x.de"}}));
}

// The account check answers with four values instead of an error alone, and the social login goes
// by the session and a textual status, so neither fits the table above.
TEST(OVProfileControllerAnswers, TheAccountCheckAndTheSocialLoginHaveTheirOwnRules) {
    struct Check {
        int status;
        std::string error;
        bool exists;
        bool known;
        int64_t type;
    };
    // Status 1, a success elsewhere, is an error here. An error leaves the AccountState defaults
    // in place: no account, e-mail unknown, type 4. Without an error, 1005 means that neither
    // account nor e-mail is known, 1011 that just the e-mail is known, and 1013, 1014 and 1015
    // that an account exists with login type 2, 1 or 4.
    const Check checks[] = {
        {1, "LTAPIErrorDomainServer 6", false, false, 4},  {1001, "LTAPIErrorDomainParameter 1", false, false, 4},
        {1005, "", false, false, 4},                        {1011, "", false, true, 4},
        {1012, "LTAPIErrorDomainServer 5", false, false, 4}, {1013, "", true, true, 2},
        {1014, "", true, true, 1},                          {1015, "", true, true, 4},
    };
    for (const Check& c : checks) {
        const auto state =
            OVProfileController::readAccountStateAnswer(answer(R"({"status":)" + std::to_string(c.status) + "}"));
        EXPECT_EQ(describe(state.error), c.error) << c.status;
        EXPECT_EQ(state.accountExists, c.exists) << c.status;
        EXPECT_EQ(state.emailKnown, c.known) << c.status;
        EXPECT_EQ(state.loginType, c.type) << c.status;
    }
    EXPECT_EQ(describe(OVProfileController::readAccountStateAnswer(answer("{}")).error), "LTAPIErrorDomainServer 6")
        << "an answer without a status never reads as 'no account'";

    // The social answer brings a session and a user id but no address or name; the account takes
    // those from these details, as the checks on the Google account below show.
    SocialUserDetails details;
    details.email = "bob@x.de";
    details.username = "bob";
    struct Social {
        const char* body;
        std::string error;
    };
    // A session with a user id wins even over the status "error". Otherwise "error" is explained
    // by its reason, given as a number or as text that must be an integer from end to end: "1006"
    // gives Parameter 5 and "+77" gives Server 77, while "12ab", an empty text, a number too large
    // and a missing reason all give Server -1. The other statuses shown, without a session, give
    // Server 3.
    const Social socials[] = {
        {R"({"status":"error","session":"s","userid":"u"})", ""},
        {R"({"status":"error","reason":"1006"})", "LTAPIErrorDomainParameter 5"},
        {R"({"status":"error","reason":1001})", "LTAPIErrorDomainParameter 1"},
        {R"({"status":"error","reason":"+77"})", "LTAPIErrorDomainServer 77"},
        {R"({"status":"error","reason":"12ab"})", "LTAPIErrorDomainServer -1"},
        {R"({"status":"error","reason":""})", "LTAPIErrorDomainServer -1"},
        {R"({"status":"error","reason":"99999999999999999999"})", "LTAPIErrorDomainServer -1"},
        {R"({"status":"error"})", "LTAPIErrorDomainServer -1"},
        {R"({"status":"fail"})", "LTAPIErrorDomainServer 3"},
        {R"({"status":1})", "LTAPIErrorDomainServer 3"},
    };
    for (const Social& c : socials) {
        EXPECT_EQ(describe(OVProfileController::readSocialLoginAnswer(answer(c.body), details, 2).second), c.error)
            << c.body;
    }
    // No status is present here; the session and user id are enough for an account.
    const auto google = OVProfileController::readSocialLoginAnswer(answer(R"({"session":"s","userid":"u"})"), details,
                                                                   OVProfileController::kLoginTypeGoogle);
    ASSERT_TRUE(google.first);
    EXPECT_EQ(google.first->accountType(), "Google");
    EXPECT_EQ(google.first->email(), "bob@x.de");
    EXPECT_EQ(google.first->userName(), "bob");
    EXPECT_EQ(google.first->accessToken(), "s");

    // Two blanks are skipped, the minus is taken, 42 is read and the x ends the number. An empty
    // text is 0 and not an error.
    EXPECT_EQ(OVProfileController::leadingInteger("  -42x"), -42);
    EXPECT_EQ(OVProfileController::leadingInteger(""), 0);
}

// GoogleTest builds a new fixture for each test, so every test starts with a world of its own and
// its request counts are not affected by other tests.
class OVProfileControllerTest : public testing::Test {
protected:
    // Runs the main loop until the condition holds.
    static void waitFor(const std::function<bool()>& condition) {
        // Completions run on the main thread, so the test has to keep the main loop turning and
        // cannot simply block. The ASSERT leaves this helper, not the calling test, which runs on
        // after a failed wait.
        ASSERT_TRUE(AccountServerWorld::pumpUntil(condition));
    }

    // The one request the server has seen at the path.
    Recorded only(const std::string& at) {
        // Without a request an empty Recorded is returned, so the failure is reported and front()
        // is not called on an empty list.
        const auto requests = world.server().requests(at);
        EXPECT_EQ(requests.size(), 1u) << at;
        return requests.empty() ? Recorded{} : requests.front();
    }

    // As a member of the base fixture the world is built before the members of a derived fixture
    // and destroyed after them, so a client kept there does not outlive it.
    AccountServerWorld world;
};

TEST_F(OVProfileControllerTest, APasswordLoginSendsTheIdentityAndTheEntriesAsTypedAndBuildsTheAccount) {
    // The answer is set before the request starts; its session and userid are what the account is
    // built from.
    world.server().answerJson("/users/login/", fnd::Value{{"status", 1}, {"session", "sess-1"}, {"userid", "u-7"}});
    auto client = OVProfileController::make();
    std::shared_ptr<LTUserAccount> account;
    bool done = false;
    // The "email" entry has the key of one of the login's own parameters and must replace it,
    // while "extra" is new and must be added. The umlauts show that the password reaches the body
    // unhashed and unaltered.
    client->loginWithEmailId("Alice@Example.COM", sec::SecretValue("pässwörd"), identity(),
                             {{"email", fnd::Value("replaced@example.com")}, {"extra", fnd::Value("1")}},
                             [&](auto result, auto error) {
                                 account = result;
                                 EXPECT_FALSE(error);
                                 done = true;
                             });
    waitFor([&] { return done; });
    ASSERT_TRUE(account);
    EXPECT_EQ(account->userId(), "u-7");
    EXPECT_EQ(account->accessToken(), "sess-1");

    const Recorded request = only("/users/login/");
    // The whole body is compared, so an additional default parameter would fail the test just as a
    // missing key would.
    const fnd::Value expected{{"appaccesstoken", "tok-api"}, {"deviceid", "C02TEST0001"},
                              {"dv", "mac"},                 {"country", "DE"},
                              {"id_token", "alice-device"},  {"product", "com.lumentide.orvo3dweb"},
                              {"email", "replaced@example.com"}, {"password", "pässwörd"},
                              {"extra", "1"}};
    EXPECT_EQ(request.json, expected);
    EXPECT_EQ(request.headers.value("Content-Type"), "application/json");
}

TEST_F(OVProfileControllerTest, ASignUpSendsOnlyAFreshBcryptHashAndTheLowerCasedEmail) {
    world.server().answerJson("/registerencryp/", fnd::Value{{"status", 1}});
    auto client = OVProfileController::make();
    int succeeded = 0;
    // Two sign-ups with identical input, so that any difference between their hashes can come from
    // the salt alone.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The capital Ä in the address shows that lower-casing has to reach beyond ASCII. The user
        // name keeps its capital.
        client->createAccountWithEmailId("ÄNNE@Example.COM", sec::SecretValue("gëheim"), "Änne", identity(),
                                         {{"source", fnd::Value("banner")}}, [&](bool ok, auto error) {
                                             EXPECT_TRUE(ok) << describe(error);
                                             ++succeeded;
                                         });
    }
    waitFor([&] { return succeeded == 2; });

    const auto requests = world.server().requests("/registerencryp/");
    // Fatal on a wrong count, because both hashes are indexed at the end.
    ASSERT_EQ(requests.size(), 2u);
    std::vector<std::string> hashes;
    for (const Recorded& request : requests) {
        const std::string hash = request.json["password"].stringValue();
        // A bcrypt text has 60 characters: 7 for "$2y$06$", 22 for the salt and 31 for the digest.
        // The 06 is kPasswordHashCost.
        EXPECT_EQ(hash.size(), 60u);
        EXPECT_EQ(hash.rfind("$2y$06$", 0), 0u) << hash;
        // With a new salt each time there is no fixed text to compare with; verify() hashes the
        // password again with the salt stored in the hash.
        EXPECT_TRUE(sec::Bcrypt::verify(sec::SecretValue("gëheim"), hash));
        // Both fields must carry the same hash; hashing a second time for the confirmation would
        // draw another salt and the two would differ.
        EXPECT_EQ(request.json["confirmPassword"].stringValue(), hash);
        EXPECT_EQ(request.json["email"].stringValue(), "änne@example.com");
        EXPECT_EQ(request.json["name"].stringValue(), "Änne");
        EXPECT_EQ(request.json["source"].stringValue(), "banner") << "the caller's entry replaces \"custom\"";
        EXPECT_EQ(request.json["screen"].stringValue(), "OVLoginWindow");
        EXPECT_FALSE(request.json["lang"].stringValue().empty());
        EXPECT_EQ(request.body.find("gëheim"), std::string::npos) << "the password itself never leaves";
        hashes.push_back(hash);
    }
    EXPECT_NE(hashes[0], hashes[1]) << "each sign-up draws a new salt";
}

// Two kinds of failure before sending: the hash cannot be made, or the identity lacks its device
// token. Both must still reach the completion.
TEST_F(OVProfileControllerTest, NothingIsSentWhenHashingFailsOrTheIdentityIsIncomplete) {
    OVProfileController::Dependencies failing = OVProfileController::standardDependencies();
    // Just the hashing is replaced, the rest stays standard. Its own error domain does not reach
    // the caller, who gets LTSInternalErrorDomain 1 instead.
    failing.hashPassword = [](const sec::SecretValue&) -> fnd::Expected<std::string> {
        return fnd::Error("SecBcryptErrorDomain", 1);
    };
    auto client = OVProfileController::make(failing);
    std::vector<std::string> errors;
    client->createAccountWithEmailId("a@x.de", sec::SecretValue("pw"), "A", identity(), {},
                                     [&](bool ok, auto error) {
                                         EXPECT_FALSE(ok);
                                         errors.push_back(describe(error));
                                     });
    LTAPIInfo tokenless = identity();
    tokenless.setDeviceToken(std::nullopt);
    client->loginWithEmailId("a@x.de", sec::SecretValue("pw"), tokenless, {},
                             [&](auto, auto error) { errors.push_back(describe(error)); });
    client->checkAccountStateWithEmailId("a@x.de", tokenless, [&](auto error, bool, bool, int64_t) {
        errors.push_back(describe(error));
    });
    waitFor([&] { return errors.size() == 3; });
    // The list is not sorted, so the completions also have to run in the order of the calls.
    EXPECT_EQ(errors, (std::vector<std::string>{"LTSInternalErrorDomain 1", "LTAPIErrorDomainParameter 4",
                                                "LTAPIErrorDomainParameter 4"}));
    // Asked without a path, so a request to an unexpected address would count as well.
    EXPECT_TRUE(world.server().requests().empty());
}

TEST_F(OVProfileControllerTest, MailsAndCodesGoToTheirOwnAddressesWithTheirOwnKeys) {
    world.server().answerJson("/users/resend-email/", fnd::Value{{"status", 1}});
    world.server().answerJson("/users/forgot-password/", fnd::Value{{"status", 1002}});
    // The two code addresses start with two slashes and end without one, which keeps
    // "//users/login" apart from the password login's "/users/login/". The status of the code
    // request is text, as its reader demands.
    world.server().answerJson("//users/request-otp", fnd::Value{{"status", "1200"}});
    world.server().answerJson("//users/login", fnd::Value{{"status", 1}, {"session", "s"}, {"userid", "u"}});
    world.server().answerJson("/users/checkuser/", fnd::Value{{"status", 1013}});
    auto client = OVProfileController::make();
    std::vector<std::string> results;
    client->executeResendEmailWithEmailId("Bob@X.de", identity(),
                                          [&](bool, auto error) { results.push_back("resend " + describe(error)); });
    client->executeForgotPasswordWithEmailId(
        "Bob@X.de", identity(), [&](bool, auto error) { results.push_back("forgot " + describe(error)); });
    client->requestOTPFor("Bob@X.de", identity(),
                          [&](bool ok, auto) { results.push_back("code " + std::to_string(ok)); });
    client->loginWithOTPFor("Bob@X.de", sec::SecretValue("493817"), identity(), [&](auto account, auto error) {
        results.push_back("code login " + std::string(account ? "account" : describe(error)));
    });
    client->checkAccountStateWithEmailId("Bob@X.de", identity(), [&](auto, bool exists, bool, int64_t type) {
        results.push_back("check " + std::to_string(exists) + " " + std::to_string(type));
    });
    waitFor([&] { return results.size() == 5; });
    // The five requests run on managers of their own and may end in any order; sorting makes the
    // comparison stable. "resend " with nothing after it is a success, and "check 1 2" is status
    // 1013: the account exists, with login type 2.
    std::sort(results.begin(), results.end());
    EXPECT_EQ(results, (std::vector<std::string>{"check 1 2", "code 1", "code login account",
                                                 "forgot LTAPIErrorDomainResponse 6", "resend "}));

    const fnd::Value ids{{"appaccesstoken", "tok-api"}, {"deviceid", "C02TEST0001"}, {"dv", "mac"}};
    // The resend puts the address, as typed, under both "emailid" and "e". Comparing the whole
    // body also shows that the country, which the password login sends, is left out.
    EXPECT_EQ(only("/users/resend-email/").json,
              (fnd::Value{{"appaccesstoken", "tok-api"},
                          {"deviceid", "C02TEST0001"},
                          {"dv", "mac"},
                          {"id_token", "alice-device"},
                          {"product", "com.lumentide.orvo3dweb"},
                          {"emailid", "Bob@X.de"},
                          {"e", "Bob@X.de"},
                          {"st", "ot"}}));
    EXPECT_EQ(only("/users/forgot-password/").json["email"].stringValue(), "Bob@X.de");
    // The product is the fixed kOTPProduct, not the one from the identity, and no device value
    // goes along.
    EXPECT_EQ(only("//users/request-otp").json, (fnd::Value{{"email", "Bob@X.de"}, {"product", "orvo3d"}}));
    const Recorded codeLogin = only("//users/login");
    EXPECT_EQ(codeLogin.json["otp"].stringValue(), "493817");
    EXPECT_EQ(codeLogin.json["srcsreen"].stringValue(), "OVLoginWindow");
    // The code login leaves these out although the identity has values for them.
    for (const char* absent : {"id_token", "country", "product"}) {
        EXPECT_FALSE(codeLogin.json.contains(absent)) << absent;
    }
    EXPECT_EQ(only("/users/checkuser/").json["email"].stringValue(), "Bob@X.de");
}

TEST_F(OVProfileControllerTest, ALogoutIsKeptUntilTheNextAndOnlyItsOwnIdentifierCancelsIt) {
    // Holding the answers keeps both logouts under way, so the cancel below meets a request that
    // has not ended.
    world.server().holdAnswers("/users/logout/");
    world.server().answerJson("/users/logout/", fnd::Value{{"status", 1}});
    auto client = OVProfileController::make();
    std::vector<std::string> ends;
    auto record = [&](auto, auto error) { ends.push_back(describe(error)); };
    EXPECT_EQ(client->logoutWithUserId("u-7", sec::SecretValue("sess-1"), identity(), record), "LogoutRequest");
    // logoutRequest() returns a reference to the client's member; plain auto copies the pointer,
    // so the first task is still at hand after the second logout has replaced it.
    const auto first = client->logoutRequest();
    EXPECT_EQ(client->logoutWithUserId("u-7", sec::SecretValue("sess-1"), identity(), record), "LogoutRequest");
    const auto second = client->logoutRequest();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    // Both requests must have arrived before the cancel, or the second might never reach the
    // server and the count would not come to two.
    waitFor([&] { return world.server().count("/users/logout/") == 2; });

    // An empty identifier and one in other capitals must both leave the stored logout alone, since
    // the comparison is exact.
    client->cancelRequest("");
    client->cancelRequest("logoutrequest");
    EXPECT_EQ(client->logoutRequest(), second);
    client->cancelRequest("LogoutRequest");
    EXPECT_FALSE(client->logoutRequest());
    EXPECT_TRUE(second->isCancelled());
    EXPECT_FALSE(first->isCancelled()) << "a replaced logout is not cancelled";

    // Released after the cancel, so the answer can complete the first logout alone. The cancelled
    // one still runs its completion, with the transport's -999, which is why two ends are awaited.
    world.server().releaseHeld();
    waitFor([&] { return ends.size() == 2; });
    std::sort(ends.begin(), ends.end());
    EXPECT_EQ(ends, (std::vector<std::string>{"", "NSURLErrorDomain -999"}))
        << "the first is answered, the cancelled one ends as cancelled";
    const Recorded request = world.server().requests("/users/logout/").front();
    EXPECT_EQ(request.json["userid"].stringValue(), "u-7");
    EXPECT_EQ(request.json["session"].stringValue(), "sess-1");
}

// An outside sign-in that reports when the test says so.
class FakeSignIn : public OVSocialSignIn {
public:
    // Keeps the completion instead of showing anything; the window is ignored, so the tests can
    // pass null.
    void start(ui::Window*, Completion completion) override { completion_ = std::move(completion); }
    void removeLoginWindow() override { ++removed; }
    bool started() const { return static_cast<bool>(completion_); }
    // Needs a start() before it. The completion is moved out of the member first, so a start()
    // made during the call could store the next one without destroying the one that is running.
    void finish(int64_t status, std::optional<SocialUserDetails> details, std::optional<fnd::Error> error = {}) {
        auto completion = std::move(completion_);
        completion(status, std::move(details), std::move(error));
    }
    // Counts the calls, so a test can tell a window removed once from one removed twice or never.
    int removed = 0;

private:
    Completion completion_;
};

class OVProfileControllerSocialTest : public OVProfileControllerTest {
protected:
    // The factories return the fixture's own fakes, so the test and the client hold the same
    // object and one fake serves several logins in a row. They capture the fixture, which must
    // therefore outlive the use of any client made here.
    OVProfileControllerSocialTest() {
        OVProfileController::Dependencies dependencies = OVProfileController::standardDependencies();
        dependencies.makeFacebookSignIn = [this] { return facebook; };
        dependencies.makeGoogleSignIn = [this] { return google; };
        client = OVProfileController::make(dependencies);
        details.email = "carol@x.de";
        details.name = "Carol Doe";
        details.username = "carol";
        details.userId = "g-1";
        details.idToken = sec::SecretValue("social-id-token");
        details.accessToken = sec::SecretValue("social-access");
    }

    struct End {
        bool account;
        std::string error;
        LTSocialLoginStage stage;
    };

    // Every recorder appends to the same list, so a test with several logins tells them apart by
    // position. The account type is kept from the last login that gave an account.
    OVProfileController::LoginCallback recorder() {
        return [this](auto account, auto error, LTSocialLoginStage stage) {
            ends.push_back({static_cast<bool>(account), describe(error), stage});
            if (account) {
                accountType = account->accountType().value_or("");
            }
        };
    }

    std::shared_ptr<FakeSignIn> facebook = std::make_shared<FakeSignIn>();
    std::shared_ptr<FakeSignIn> google = std::make_shared<FakeSignIn>();
    std::shared_ptr<OVProfileController> client;
    SocialUserDetails details;
    std::vector<End> ends;
    std::string accountType;
    std::vector<std::optional<std::string>> asked;
};

// Follows the full path: the outside sign-in ends, the go-ahead is asked with its e-mail, the
// server login is sent, and the callback runs once with the stage serverLogin.
TEST_F(OVProfileControllerSocialTest, AGoogleSignInAskedToGoOnEndsInTheServerLogin) {
    world.server().answerJson("/users/sociallogin/", fnd::Value{{"status", 1}, {"session", "s"}, {"userid", "u"}});
    client->handleGoogleLogin(nullptr, identity(), recorder(), [&](auto email) {
        asked.push_back(email);
        return true;
    });
    // finish() calls the stored completion, so the test must stop here if the sign-in was not
    // started.
    ASSERT_TRUE(google->started());
    google->finish(1, details);
    waitFor([&] { return !ends.empty(); });
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_TRUE(ends[0].account);
    EXPECT_EQ(ends[0].stage, LTSocialLoginStage::serverLogin);
    EXPECT_EQ(accountType, "Google");
    EXPECT_EQ(asked, (std::vector<std::optional<std::string>>{"carol@x.de"}));
    EXPECT_EQ(google->removed, 1);

    const Recorded request = only("/users/sociallogin/");
    EXPECT_EQ(request.json["source"].stringValue(), "gplus");
    // The "username" sent is the details' name, "Carol Doe", not their username "carol".
    EXPECT_EQ(request.json["username"].stringValue(), "Carol Doe");
    EXPECT_EQ(request.json["id_token"].stringValue(), "social-id-token") << "the social id token replaces ours";
    EXPECT_EQ(request.json["emailid"].stringValue(), "carol@x.de");
    EXPECT_EQ(request.json["user_info"]["userid"].stringValue(), "g-1");
}

// Five ways to end before the server login. The first three call back with the stage socialSignIn;
// the cancelled and the dropped one must stay silent, which the two counts at the end confirm.
TEST_F(OVProfileControllerSocialTest, ANoACloseACancelOrADroppedClientSendNothing) {
    // The go-ahead says no.
    client->handleFacebookLogin(nullptr, identity(), recorder(), [](auto) { return false; });
    facebook->finish(1, details);
    waitFor([&] { return ends.size() == 1; });
    EXPECT_EQ(ends[0].stage, LTSocialLoginStage::socialSignIn);
    // A refusal is reported without an account and without an error; the stage is what tells the
    // caller where it stopped.
    EXPECT_EQ(ends[0].error, "");

    // A yes without details to send.
    client->handleFacebookLogin(nullptr, identity(), recorder(), [](auto) { return true; });
    facebook->finish(1, std::nullopt);
    waitFor([&] { return ends.size() == 2; });
    EXPECT_EQ(ends[1].stage, LTSocialLoginStage::socialSignIn);

    // The user closed the sign-in.
    client->handleFacebookLogin(nullptr, identity(), recorder(), [](auto) { return true; });
    // The sign-in's own error is handed on unchanged.
    facebook->finish(0, std::nullopt, fnd::Error("FBAuthDomain", 2));
    waitFor([&] { return ends.size() == 3; });
    EXPECT_EQ(ends[2].error, "FBAuthDomain 2");

    // Cancelled, then the sign-in ends.
    client->handleFacebookLogin(nullptr, identity(), recorder(), [](auto) { return true; });
    // The sign-in itself still ends afterwards, with good details. No wait follows because no
    // callback is expected; the wait further down keeps the main loop running, and a late callback
    // would raise the count.
    client->cancelLogin();
    facebook->finish(1, details);

    // A client dropped while the Google sign-in runs: nothing is called back, its window is still removed.
    auto dropped = OVProfileController::make([this] {
        auto dependencies = OVProfileController::standardDependencies();
        dependencies.makeGoogleSignIn = [this] { return google; };
        return dependencies;
    }());
    dropped->handleGoogleLogin(nullptr, identity(), recorder(), [](auto) { return true; });
    // Gives up the test's reference while the fake still holds the completion, so finish() runs
    // after the caller has let go of the client.
    dropped.reset();
    google->finish(1, details);
    // The removed window is the one visible sign that the ended sign-in was handled, so the test
    // waits for that and not for a callback.
    waitFor([&] { return google->removed == 1; });

    EXPECT_EQ(ends.size(), 3u);
    EXPECT_EQ(world.server().count("/users/sociallogin/"), 0u);
}

} // namespace
