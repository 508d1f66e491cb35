/*
 * Drives the push library against a fake server and checks what goes over the wire, what stays in
 * the secret store and the defaults, and what reaches the delegate. Libraries built by the fixture
 * share one store and one defaults object, so a second library in a test can stand for the next
 * launch. The usual path sets the stored token, registers it, starts the long poll and then
 * withdraws. Completions and deliveries arrive through the main queue, so a test pumps that queue
 * before reading their results; effects that must happen at once are checked before pumping.
 */
#include "frameworks/pushkit/LTPushNotificationForMac.h"

#include "frameworks/pushkit/LTPushDeviceToken.h"
#include "frameworks/pushkit/LTPushNotificationDataSource.h"
#include "frameworks/pushkit/LTPushNotificationForMacHandlerDelegate.h"
#include "frameworks/pushkit/LTPushNotificationPayload.h"
#include "frameworks/pushkit/testsupport/LTPushServerFake.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/net/testsupport/FakeReachability.h"
#include "platform/security/Digest.h"
#include "platform/security/Encoding.h"
#include "platform/security/MemorySecretBackend.h"
#include "platform/security/SecretStore.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Kind = LTPushServerFake::Request::Kind;

// Supplies the facts a registration merges in: four usable ones, then three that the library has
// to leave out.
class Facts : public LTPushNotificationDataSource {
public:
    fnd::Value pushNotificationInfo(const LTPushNotificationForMac&) override {
        return fnd::Value{{"product_id", "com.lumentide.Orvo3D"},
                          {"mac_serial", "5F0C2A9E-0000-4000-8000-00000000CAFE"},
                          {"environment", "production"},
                          {"timezone", 3600},
                          // Neither may replace what the library says itself, nor carry anything but text and numbers.
                          {"action", "unregister"},
                          {"token", "00"},
                          {"nested", fnd::Value{{"a", 1}}}};
    }
};

// Keeps what the library hands to its delegate, as copies, so that tests can count and compare it
// after the call.
class Recorder : public LTPushNotificationForMacHandlerDelegate {
public:
    bool pushNotificationUrlToOpen(const std::string& url) override {
        urls.push_back(url);
        return answer;
    }
    void pushNotificationReceived(const LTPushNotificationPayload& payload) override { received.push_back(payload); }

    // Returned for a clicked link; a test flips it to see that the library passes on the
    // delegate's answer and not one of its own.
    bool answer = true;
    std::vector<std::string> urls;
    std::vector<LTPushNotificationPayload> received;
};

// Holds the server, the storage and the delegate of one test. The libraries are locals of the
// tests, so they are gone before the data source and the recorder, which they point to without
// owning.
class LTPushNotificationForMacTest : public ::testing::Test {
protected:
    LTPushNotificationForMacTest() : LTPushNotificationForMacTest(LTPushServerFake::Options{}) {}
    explicit LTPushNotificationForMacTest(LTPushServerFake::Options options) : server(options) {}

    // Builds a library on the shared store and defaults. A given address replaces the token
    // server's URL alone; the rest of the server's configuration, the poll address included, stays
    // as it is.
    std::unique_ptr<LTPushNotificationForMac> makeLibrary(std::optional<fnd::Url> address = std::nullopt) {
        LTPushConfiguration configuration = server.configuration();
        if (address) {
            configuration.tokenReceptorURL = *address;
        }
        configuration.secretStore = store;
        configuration.userDefaults = defaults;
        auto library = std::make_unique<LTPushNotificationForMac>(std::move(configuration));
        library->setDataSource(&facts);
        library->setDelegate(&recorder);
        library->setAppType("WebStore");
        library->setPlatformApplicationArn("orvo3d-push");
        library->setShouldSendDefaultParameters(false);
        library->setEnableLogs(true);
        return library;
    }

    // Creates the token on first use and leaves it in the store, where a withdrawal looks for it.
    fnd::Data storedToken() { return LTPushDeviceToken(store).tokenCreatingIfNeeded().value(); }

    struct Outcome {
        bool called = false;
        bool success = false;
        fnd::Data token;
    };
    // Registers and pumps the main queue until the completion has run. A completion that does not
    // come fails the expectation here, so it cannot pass for a refusal in tests that expect
    // success to be false.
    Outcome registerWith(LTPushNotificationForMac& library) {
        Outcome outcome;
        library.registerDeviceTokenIfNeeded([&](bool success, const fnd::Data& token) {
            outcome = {true, success, token};
        });
        EXPECT_TRUE(LTPushServerFake::pumpMainUntil([&] { return outcome.called; }));
        return outcome;
    }

    // Declared first, so it is set up before the store and the defaults and taken down after them.
    fnd::test::TemporaryHome home{"pushkit-library"};
    net::test::FakeReachability reachability;
    LTPushServerFake server;
    std::shared_ptr<sec::SecretStore> store =
        std::make_shared<sec::SecretStore>(std::make_unique<sec::MemorySecretBackend>());
    std::shared_ptr<fnd::UserDefaults> defaults = std::make_shared<fnd::UserDefaults>("test.pushkit");
    Facts facts;
    Recorder recorder;
};

TEST_F(LTPushNotificationForMacTest, RegistrationSendsTheTokenWithTheFactsAndIsRememberedByHashOnly) {
    const fnd::Data token = storedToken();
    const std::string hex = sec::Encoding::hex(token);
    auto library = makeLibrary();
    library->setDeviceToken(token);
    // Setting a token is not enough: it counts as registered once the server has accepted it.
    EXPECT_FALSE(library->isCurrentDeviceTokenRegistered());

    Outcome outcome = registerWith(*library);
    EXPECT_TRUE(outcome.success);
    EXPECT_EQ(outcome.token, token);
    EXPECT_TRUE(library->isCurrentDeviceTokenRegistered());

    auto registrations = server.requests(Kind::Register);
    ASSERT_EQ(registrations.size(), 1u);
    EXPECT_EQ(registrations[0].method, "POST");
    // The whole object is compared, so an extra member fails too. Of the seven facts, "action",
    // "token" and "nested" are dropped; the remaining four and the library's own four make the
    // eight expected here.
    EXPECT_EQ(registrations[0].json, (fnd::Value{{"action", "register"},
                                                 {"token", hex},
                                                 {"app_type", "WebStore"},
                                                 {"platform_application", "orvo3d-push"},
                                                 {"product_id", "com.lumentide.Orvo3D"},
                                                 {"mac_serial", "5F0C2A9E-0000-4000-8000-00000000CAFE"},
                                                 {"environment", "production"},
                                                 {"timezone", 3600}}));
    EXPECT_EQ(server.registeredTokens(), std::vector<std::string>{hex});

    // The defaults keep the hash, never the token, and a later library object (the next launch) reads it.
    defaults->synchronize();
    auto saved = fnd::FileSystem::readText(defaults->path(), 1 << 20);
    ASSERT_TRUE(saved);
    // The hash must be in the file and the token's hexadecimal must not; the first check also
    // shows that the file read is the one that was written.
    EXPECT_NE(saved->find(sec::Digest::sha256Hex(token)), std::string::npos);
    EXPECT_EQ(saved->find(hex), std::string::npos);
    auto nextLaunch = makeLibrary();
    nextLaunch->setDeviceToken(token);
    EXPECT_TRUE(nextLaunch->isCurrentDeviceTokenRegistered());
    // Another token has another hash, so the remembered one does not vouch for it.
    nextLaunch->setDeviceToken(fnd::Data(32, 0x11));
    EXPECT_FALSE(nextLaunch->isCurrentDeviceTokenRegistered());
}

// Both the HTTP status and the body have to agree: a 500 or a 302 with "status": 1 fails, and so
// does a 200 whose body lacks the number 1.
TEST_F(LTPushNotificationForMacTest, OnlyASuccessfulAnswerWithStatusOneCountsAsRegistered) {
    struct Case {
        int status;
        const char* body;
        bool registered;
    };
    // The number may be written as 1 or 1.0, but the text "1" is refused. The body "OK" is not
    // JSON, and the 404 has no body at all.
    const std::vector<Case> cases = {
        {200, R"({"status":1})", true},  {201, R"({"status":1.0})", true},
        {200, R"({"status":0})", false}, {200, R"({"status":"1"})", false},
        {200, R"({})", false},           {200, "OK", false},
        {500, R"({"status":1})", false}, {404, "", false},
        {302, R"({"status":1})", false},
    };
    const fnd::Data token = storedToken();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        // The defaults outlive each round; without this, the hash from an accepted case would make
        // the next refused one look registered.
        defaults->removeObject(LTPushNotificationForMac::kRegisteredTokenHashKey);
        server.setTokenAnswer(c.status, c.body);
        auto library = makeLibrary();
        library->setDeviceToken(token);
        Outcome outcome = registerWith(*library);
        EXPECT_EQ(outcome.success, c.registered);
        // The completion hands back the token on success and an empty one on failure.
        EXPECT_EQ(outcome.token.empty(), !c.registered);
        EXPECT_EQ(library->isCurrentDeviceTokenRegistered(), c.registered);
    }
}

TEST_F(LTPushNotificationForMacTest, NothingIsSentWithoutATokenOrToAnAddressThatIsNotHttps) {
    // The fake server's own port and register path under plain http, so the scheme is what must
    // hold the request back.
    const fnd::Url plain =
        *fnd::Url::parse("http://127.0.0.1:" + std::to_string(server.registerURL().port().value_or(0)) +
                         LTPushServerFake::kRegisterPath);
    struct Case {
        const char* what;
        std::optional<fnd::Url> address;
        bool withToken;
    };
    // The case without a token has to come first, while the store is still empty: a withdrawal
    // looks in the store, and the later cases put a token there.
    const std::vector<Case> cases = {
        {"no token", std::nullopt, false},
        {"plain http", plain, true},
        {"a file", fnd::Url::fileURLWithPath("/tmp/tokens"), true},
        {"no address", fnd::Url(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto library = makeLibrary(c.address);
        if (c.withToken) {
            library->setDeviceToken(storedToken());
        }
        EXPECT_FALSE(registerWith(*library).success);
        // Starts as true so that the refused addresses have to turn it to false through the
        // completion.
        bool withdrawn = true;
        bool called = false;
        library->unRegisterForPushNotifications([&](bool ok) { withdrawn = ok, called = true; });
        ASSERT_TRUE(LTPushServerFake::pumpMainUntil([&] { return called; }));
        // Without a token the expected answer is true, with one it is false, because then there
        // was something to withdraw and no usable address to send it to.
        EXPECT_EQ(withdrawn, !c.withToken) << "nothing to withdraw is a success; a refused address is not";
    }
    // Counts requests of every kind, withdrawals as well as registrations.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(LTPushNotificationForMacTest, AServerWhoseCertificateNoAnchorVouchesForIsRefused) {
    LTPushServerFake impostor({true, 0.0});
    LTPushConfiguration configuration = impostor.configuration();
    // The library is told to trust the other server's anchors, so the impostor's certificate has
    // nothing to chain to.
    configuration.trustAnchorsPem = server.trustAnchorsPem();
    configuration.secretStore = store;
    configuration.userDefaults = defaults;
    // Made without a data source or a delegate, which a registration has to cope with.
    LTPushNotificationForMac library(configuration);
    library.setDeviceToken(storedToken());
    EXPECT_FALSE(registerWith(library).success);
    EXPECT_FALSE(library.isCurrentDeviceTokenRegistered());
    // The TLS handshake fails before any HTTP is sent, so the token never reaches the impostor.
    EXPECT_TRUE(impostor.requests().empty());
}

TEST_F(LTPushNotificationForMacTest, OptingOutWithdrawsTheTokenStopsDeliveryAndForgetsEverything) {
    const fnd::Data token = storedToken();
    const std::string hex = sec::Encoding::hex(token);
    auto library = makeLibrary();
    library->setDeviceToken(token);
    ASSERT_TRUE(registerWith(*library).success);
    // Delivery is running before the opt-out, so that the withdrawal has a live poll to stop.
    ASSERT_TRUE(library->startReceivingNotifications());
    server.queueNotification({"n1", "News", "Hello", "https://example.com/"});
    ASSERT_TRUE(LTPushServerFake::pumpMainUntil([&] { return recorder.received.size() == 1; }));

    bool withdrawn = false;
    library->unRegisterForPushNotifications([&](bool ok) { withdrawn = ok; });
    // These three checks come before the main queue is pumped again: the poll, the stored token
    // and the hash must be gone when the call returns, whatever the server answers later.
    EXPECT_FALSE(library->isReceivingNotifications());
    EXPECT_EQ(LTPushDeviceToken(store).existingToken(), std::nullopt) << "the token outlived the opt-out";
    EXPECT_FALSE(defaults->object(LTPushNotificationForMac::kRegisteredTokenHashKey).isString());
    ASSERT_TRUE(LTPushServerFake::pumpMainUntil([&] { return withdrawn; }));

    auto withdrawals = server.requests(Kind::Unregister);
    ASSERT_EQ(withdrawals.size(), 1u);
    // A withdrawal carries the action and the token and none of the facts.
    EXPECT_EQ(withdrawals[0].json, (fnd::Value{{"action", "unregister"}, {"token", hex}}));
    EXPECT_TRUE(server.registeredTokens().empty());
    // The library may still be asked to poll, but with the hash gone from the defaults the token
    // no longer counts as registered.
    EXPECT_FALSE(library->startReceivingNotifications()) << "no registered token is left to poll with";
}

TEST_F(LTPushNotificationForMacTest, AWithdrawalFromAFreshLibraryFindsTheTokenAndOutlivesTheLibrary) {
    const fnd::Data token = storedToken();
    {
        auto library = makeLibrary();
        library->setDeviceToken(token);
        ASSERT_TRUE(registerWith(*library).success);
    }
    // The program replaces its library object at each registration start, so the one that withdraws may never
    // have seen the token, and may be gone before the server answers.
    makeLibrary()->unRegisterForPushNotifications();
    // The temporary library was destroyed at the end of the statement above and took no
    // completion, so the test watches the server's list instead of waiting for a callback.
    ASSERT_TRUE(server.waitFor([&] { return server.registeredTokens().empty(); }));
    EXPECT_EQ(server.requests(Kind::Unregister).at(0).json["token"], fnd::Value(sec::Encoding::hex(token)));
    EXPECT_EQ(LTPushDeviceToken(store).existingToken(), std::nullopt);
}

// Covers the conditions for polling one at a time: an accepted token, a poll address, and a token
// that stays the same while the poll runs.
TEST_F(LTPushNotificationForMacTest, DeliveryStartsOnlyWithARegisteredTokenAndReachesTheDelegate) {
    auto library = makeLibrary();
    library->setDeviceToken(storedToken());
    EXPECT_FALSE(library->startReceivingNotifications()) << "polled before the server accepted the token";
    ASSERT_TRUE(registerWith(*library).success);

    LTPushConfiguration noPoll = server.configuration();
    // Takes away the poll address alone; the shared defaults still make the token count as
    // registered, so the refusal below can only come from the missing address.
    noPoll.pollURL.reset();
    noPoll.secretStore = store;
    noPoll.userDefaults = defaults;
    LTPushNotificationForMac withoutPollAddress(noPoll);
    withoutPollAddress.setDeviceToken(library->deviceToken());
    EXPECT_TRUE(withoutPollAddress.isCurrentDeviceTokenRegistered());
    EXPECT_FALSE(withoutPollAddress.startReceivingNotifications());

    // Queued before polling starts, so the first poll already finds something to deliver.
    server.queueNotification({"n1", "News", "Body", std::nullopt});
    ASSERT_TRUE(library->startReceivingNotifications());
    ASSERT_TRUE(LTPushServerFake::pumpMainUntil([&] { return recorder.received.size() == 1; }));
    EXPECT_EQ(recorder.received[0], (LTPushNotificationPayload{"n1", "News", "Body", std::nullopt}));

    // Changing the token must stop the poll, since its requests carry the old one as their
    // credential.
    library->setDeviceToken(fnd::Data(32, 0x22));
    EXPECT_FALSE(library->isReceivingNotifications()) << "a poll kept running under another token";
}

TEST_F(LTPushNotificationForMacTest, AClickedNotificationsLinkGoesToTheDelegateAsSent) {
    auto library = makeLibrary();
    // A link with the program's own scheme, to show that the library does not limit links to web
    // addresses.
    const LTPushNotificationPayload withLink{"1", "t", "b", "ltOrvo3D://openAboutPage"};
    const LTPushNotificationPayload withoutLink{"2", "t", "b", std::nullopt};

    recorder.answer = true;
    EXPECT_TRUE(library->handleRemoteNotificationWithInfo(withLink.userInfo()));
    recorder.answer = false;
    EXPECT_FALSE(library->handleRemoteNotificationWithInfo(withLink.userInfo()));
    // Two entries: the delegate was asked both times, also when it answered false, and got the
    // text unchanged.
    EXPECT_EQ(recorder.urls, (std::vector<std::string>{"ltOrvo3D://openAboutPage", "ltOrvo3D://openAboutPage"}));

    recorder.urls.clear();
    recorder.answer = true;
    EXPECT_FALSE(library->handleRemoteNotificationWithInfo(withoutLink.userInfo()));
    // User info that is no dictionary, or whose "url" is not text, counts as having no link; the
    // delegate must not be asked.
    EXPECT_FALSE(library->handleRemoteNotificationWithInfo(fnd::Value("not a dictionary")));
    EXPECT_FALSE(library->handleRemoteNotificationWithInfo(fnd::Value{{"url", 5}}));
    EXPECT_TRUE(recorder.urls.empty());

    // A link without a delegate to open it answers false and must not reach through the null
    // pointer.
    library->setDelegate(nullptr);
    EXPECT_FALSE(library->handleRemoteNotificationWithInfo(withLink.userInfo()));
}

TEST_F(LTPushNotificationForMacTest, NoLogLineCarriesTheToken) {
    // Capturing starts before the token exists, so lines written while it is created are covered
    // too.
    fnd::LogCapture log;
    const fnd::Data token = storedToken();
    auto library = makeLibrary();
    library->setDeviceToken(token);
    ASSERT_TRUE(registerWith(*library).success);
    // Makes the next request fail, because failures are logged on another path than successes. The
    // token is already registered by now, yet the second call sends it again.
    server.setTokenAnswer(500, R"({"status":0})");
    EXPECT_FALSE(registerWith(*library).success);
    library->initiateScheduledActivities();
    bool called = false;
    // The server still answers 500, so the test waits for the call itself and not for a success.
    library->unRegisterForPushNotifications([&](bool) { called = true; });
    ASSERT_TRUE(LTPushServerFake::pumpMainUntil([&] { return called; }));

    // With no lines captured, the two checks below would pass without proving anything.
    ASSERT_FALSE(log.entries().empty());
    EXPECT_FALSE(log.contains(sec::Encoding::hex(token)));
    // The hash identifies the token as well, so it is kept out of the log too.
    EXPECT_FALSE(log.contains(sec::Digest::sha256Hex(token)));
}

} // namespace
