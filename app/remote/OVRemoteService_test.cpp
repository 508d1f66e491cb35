/*
 * Drives a whole OVRemoteService against test phones found through a fake discovery backend, with
 * secrets kept in memory and timeouts run out by moving the world's clock. The fixture replaces
 * the desktop services with lambdas that write questions, feedback and sent packets into one log,
 * so a test can compare the order of those lines. A test calls start() to publish, connect() to
 * bring a phone in, and take() to read and clear the log before the next step. Together the tests
 * cover accepting, refusing, pairing, replacing a phone and stopping.
 */
#include "app/remote/OVRemoteService.h"

#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/testsupport/ActionsTestHome.h"
#include "app/remote/OVPlayerBase.h"
#include "app/remote/OVPlayerEventsListener.h"
#include "app/remote/OVRemoteActionHandler.h"
#include "frameworks/nearbykit/LTDeviceAdvertiser.h"
#include "frameworks/nearbykit/LTDeviceSession.h"
#include "frameworks/nearbykit/LTDeviceStore.h"
#include "frameworks/nearbykit/LTInviteBackoff.h"
#include "frameworks/nearbykit/LTPacket.h"
#include "frameworks/nearbykit/LTPairingSecret.h"
#include "frameworks/nearbykit/testsupport/LTNearbyWorld.h"
#include "frameworks/nearbykit/testsupport/LTRawPhone.h"
#include "frameworks/nearbykit/testsupport/LTTestPhone.h"

#include "platform/foundation/Value.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/net/testsupport/FakeDiscoveryBackend.h"
#include "platform/security/MemorySecretBackend.h"
#include "platform/security/SecretStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using fnd::test::eventually;
using Strings = std::vector<std::string>;

// SetUp's computer name "Studio" and its bundle identifier without the leading "com.", joined by a
// hyphen; changing either there changes the name phones must invite.
constexpr const char* kComputer = "Studio-lumentide.Orvo3D";

// Gives the pairing secret kept for an account, or nullopt when the search reports anything but 0.
std::optional<fnd::Data> secretIn(sec::SecretStore& store, const std::string& account) {
    sec::SecretItem item;
    if (store.find(sec::SecretQuery{LTPairingSecret::kService, account, std::nullopt}, &item) != 0) {
        return std::nullopt;
    }
    return item.data;
}

class OVRemoteServiceTest : public testing::Test {
protected:
    void SetUp() override {
        OVRemoteServices services;
        services.computerName = [] { return std::string("Studio"); };
        services.applicationVersion = [] { return std::string("3.2.1"); };
        services.bundleIdentifier = [] { return std::string("com.lumentide.Orvo3D"); };
        // Kept in the fixture as well, so tests can look up the secrets that the service writes.
        secretStore = std::make_shared<sec::SecretStore>(std::make_unique<sec::MemorySecretBackend>());
        services.secretStore = secretStore;
        // The question is answered at once in place of a modal session: by answerInvite when a
        // test sets it, otherwise by the fixed answer.
        services.showInviteAlert = [this](const std::string& name) {
            log.push_back("alert " + name);
            return answerInvite ? answerInvite(name) : answer;
        };
        services.closeInviteAlert = [this] { log.push_back("alert closed"); };
        services.showFeedback = [this](int64_t type) { log.push_back("feedback " + std::to_string(type)); };
        services.removeFeedback = [] {};
        services.macVolume = [] { return 0.5f; };
        services.setMacVolume = [](float) {};
        services.isMacMuted = [this] { return muted; };
        services.setMacMuted = [this](bool mute) { muted = mute; };
        services.shouldEnableSurroundTypeFX = [] { return true; };
        services.shouldDisable3D = [] { return false; };
        services.outputDeviceSupportState = [] { return int64_t{0}; };
        services.isAirPlayRunning = [] { return false; };
        services.isFaceTimeRunning = [] { return false; };
        services.isSystemwideEnabled = [] { return true; };
        services.macModelName = [] { return std::nullopt; };
        // With createPlayer given, starting and stopping leave OVPlayerFactory's default sources
        // alone.
        services.createPlayer = [](const std::string& identifier) {
            return std::make_shared<OVPlayerBase>(identifier);
        };
        service = OVRemoteService::make(services);
        // The actions reach this service, as the program's start-up arranges for the shared one.
        OVEffectsEnvironment::setHasActiveRemoteConnection([this] { return service->hasActiveRemoteConnection(); });
        OVEffectsEnvironment::setSendRemotePacket([this](const OVRemotePacket& packet) {
            // Logged before it is passed on, so the log gives the order of sending, not of
            // arrival.
            log.push_back("packet " + std::to_string(packet.packetType));
            service->sendPacketToRemote(LTPacket{packet.packetType, packet.packetInformation});
        });
    }
    // Stops the service while the world and the log that its callbacks write to still exist.
    void TearDown() override { service->stopRemoteService(); }

    // Starts the service and waits for its publication.
    void start() {
        service->startRemoteService();
        ASSERT_TRUE(eventually([&] { return published(); }, 20));
    }
    bool published() {
        const auto registrations = world.discovery().registrations();
        // Exactly one: a second publication fails the check just as a missing one does.
        return std::count_if(registrations.begin(), registrations.end(),
                             [](const auto& r) { return r.type == "_orvo3._tcp" && r.published; }) == 1;
    }
    std::shared_ptr<LTTestPhone> phone(const std::string& name) {
        return LTTestPhone::make(name, "test.phone." + name);
    }
    // Invites and waits until the phone is connected (answered or paired).
    void connect(LTTestPhone& phone) {
        ASSERT_TRUE(phone.invite(kComputer));
        // Both ends are awaited, since one may learn of the connection before the other.
        ASSERT_TRUE(eventually([&] { return phone.isConnected() && service->hasActiveRemoteConnection(); }));
    }
    Strings take() { return std::exchange(log, {}); }
    static bool contains(const Strings& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // Members are destroyed in reverse order, so the fixture lets go of the service before the
    // world it runs in.
    LTNearbyWorld world;
    effectstest::ActionsTestHome home;
    std::shared_ptr<sec::SecretStore> secretStore;
    std::shared_ptr<OVRemoteService> service;
    Strings log;
    // 0 accepts and 1 refuses, as ov_showInviteAlertForDevice reads it.
    int64_t answer = 0;
    std::function<int64_t(const std::string&)> answerInvite;
    bool muted = false;
};

TEST_F(OVRemoteServiceTest, AnAcceptedPhoneGetsTheEngineStateFirstThenTheFeedbackShows) {
    start();
    EXPECT_TRUE(service->isRemoteServiceRunning());
    EXPECT_FALSE(service->hasActiveRemoteConnection());
    const auto registration = world.discovery().registrations();
    // The application version, "-sup-" and the name in kComputer.
    EXPECT_EQ(registration[0].name, "3.2.1-sup-Studio-lumentide.Orvo3D");

    auto myPhone = phone("My-Phone");
    connect(*myPhone);
    // The two 15s are unrelated: one is the packet type of the engine state, the other is
    // kFeedbackRemoteConnected.
    EXPECT_EQ(take(), (Strings{"alert My-Phone (new device)", "packet 15", "feedback 15"}));
    // The log shows the packet as sent; it may reach the phone later.
    ASSERT_TRUE(eventually([&] { return !myPhone->packets().empty(); }));
    EXPECT_EQ(myPhone->packets()[0].packetType, 15) << "the phone's first packet is the engine state";
    EXPECT_EQ(service->deviceStore()->devices(), Strings{"My-Phone"});
    EXPECT_TRUE(service->playerEventsListener() && service->playerEventsListener()->isListening());
    EXPECT_TRUE(service->actionHandler() && service->actionSender() && service->packetInterpreter());

    // A request reaches the action handler through the decoder.
    myPhone->send(17, R"({"RemoteRequestType": 36, "MacVolumeMuteState": true})");
    ASSERT_TRUE(eventually([&] { return muted; }));

    // The phone leaves: feedback 16, the listener stops, the service keeps advertising.
    const auto handler = service->actionHandler();
    myPhone->session().disconnect();
    ASSERT_TRUE(eventually([&] { return !service->hasActiveRemoteConnection(); }));
    ASSERT_TRUE(eventually([&] { return contains(log, "feedback 16"); }));
    EXPECT_TRUE(service->isRemoteServiceRunning());
    EXPECT_FALSE(service->playerEventsListener());
    EXPECT_EQ(service->actionHandler(), handler) << "kept until the next connection";

    // Back with its secret: no question, fresh per-connection objects and a fresh engine state.
    take();
    connect(*myPhone);
    // There is no alert line: the secret from the first connection takes the place of an answer.
    EXPECT_EQ(take(), (Strings{"packet 15", "feedback 15"}));
    EXPECT_NE(service->actionHandler(), handler);
}

TEST_F(OVRemoteServiceTest, ARefusedPhoneIsNotStoredAndAskedAgainOnlyAfterItsHostWaited) {
    start();
    answer = 1;
    auto myPhone = phone("My-Phone");
    const std::string declined = "declined " + std::string(kComputer);
    ASSERT_TRUE(myPhone->invite(kComputer));
    ASSERT_TRUE(eventually([&] { return myPhone->events().contains(declined); }));
    EXPECT_FALSE(service->hasActiveRemoteConnection());
    EXPECT_TRUE(service->deviceStore()->devices().empty());
    EXPECT_TRUE(service->isRemoteServiceRunning());

    // Straight back, and again just before the wait ends: turned away without a question.
    answer = 0;
    // The clock moves by 0 and then by kFirstWait - 1 seconds, so both tries fall inside the first
    // wait.
    for (double wait : {0.0, LTInviteBackoff::kFirstWait - 1.0}) {
        SCOPED_TRACE(wait);
        world.advance(wait);
        // The earlier refusal has to be cleared, or the check below would pass on the old event.
        myPhone->events().take();
        myPhone->session().disconnect();
        ASSERT_TRUE(myPhone->invite(kComputer));
        ASSERT_TRUE(eventually([&] { return myPhone->events().contains(declined); }));
        EXPECT_FALSE(myPhone->isConnected());
    }
    EXPECT_EQ(std::count(log.begin(), log.end(), "alert My-Phone (new device)"), 1);

    // kFirstWait - 1 + 1.5 puts the clock half a second past the first wait, counted from the
    // refusal: the tries in between have not lengthened it.
    world.advance(1.5);
    myPhone->session().disconnect();
    connect(*myPhone);
    EXPECT_EQ(std::count(log.begin(), log.end(), "alert My-Phone (new device)"), 2);
}

TEST_F(OVRemoteServiceTest, AStrangerWithAPairedPhonesNameIsAskedAboutAsNewAndTakesNothingFromIt) {
    start();
    auto paired = phone("My-Phone");
    connect(*paired);
    const auto kept = secretIn(*secretStore, "My-Phone");
    ASSERT_TRUE(kept);
    paired->session().disconnect();
    ASSERT_TRUE(eventually([&] { return !service->hasActiveRemoteConnection(); }));
    take();

    // The display name is the same, but a different second argument keeps this phone apart from
    // the paired one, whose secret it must not have.
    auto stranger = LTTestPhone::make("My-Phone", "test.phone.stranger");
    ASSERT_TRUE(stranger->invite(kComputer));
    // The advertiser must already be waiting for proof, or moving the clock would have no timeout
    // to run out.
    ASSERT_TRUE(eventually([&] { return service->deviceAdvertiser()->isWaitingForAnswer(); }));
    world.advance(LTPairingSecret::kAnswerTimeout + 0.5); // it has no secret to prove itself with
    ASSERT_TRUE(eventually([&] { return stranger->isConnected() && service->hasActiveRemoteConnection(); }));
    EXPECT_EQ(take(), (Strings{"alert My-Phone (new device)", "packet 15", "feedback 15"}));
    // Compared with the copy taken before the stranger came, so an overwritten secret fails as
    // well as a missing one.
    EXPECT_EQ(secretIn(*secretStore, "My-Phone"), kept) << "the paired phone keeps its secret";
    EXPECT_FALSE(secretIn(*stranger->secretStore(), kComputer)) << "and gives none away";
    stranger->session().disconnect();
    ASSERT_TRUE(eventually([&] { return !service->hasActiveRemoteConnection(); }));
    take();

    connect(*paired);
    EXPECT_EQ(take(), (Strings{"packet 15", "feedback 15"})) << "the paired phone still comes in without a question";
}

TEST_F(OVRemoteServiceTest, OneQuestionAtATimeAndAPhoneThatLeavesClosesIt) {
    start();
    auto first = phone("First");
    auto second = phone("Second");
    // While the first phone is asked about, the second tries and the first gives up.
    answerInvite = [&](const std::string&) -> int64_t {
        EXPECT_TRUE(service->isInviteAlertShown());
        EXPECT_TRUE(second->invite(kComputer));
        // Lets the second invitation reach the service while the first question is still open.
        world.settle();
        first->session().disconnect();
        EXPECT_TRUE(eventually([&] { return contains(log, "alert closed"); }));
        return 0; // an answer about a phone that went away is nobody's
    };
    ASSERT_TRUE(first->invite(kComputer));
    ASSERT_TRUE(eventually([&] { return contains(log, "alert closed"); }));
    world.settle();
    // "alert First (new device)" and "alert closed" both begin with "alert ", which makes 2; a
    // question about Second would make 3.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("alert ", 0) == 0; }), 2)
        << "one question and its closing";
    // The answer 0 came back after First had left, so it accepted nobody.
    EXPECT_FALSE(service->hasActiveRemoteConnection());
    EXPECT_TRUE(service->deviceStore()->devices().empty());

    // The next invitation is asked about again.
    answerInvite = nullptr;
    auto third = phone("Third");
    connect(*third);
    EXPECT_TRUE(contains(log, "alert Third (new device)"));
}

TEST_F(OVRemoteServiceTest, ASecondPhoneReplacesTheFirstOnlyOnceAccepted) {
    start();
    auto first = phone("First");
    connect(*first);
    const auto firstHandler = service->actionHandler();
    // Drops the first phone's own greeting, so the lines compared below belong to the change of
    // phones.
    take();

    auto second = phone("Second");
    answerInvite = [&](const std::string&) -> int64_t {
        EXPECT_TRUE(first->isConnected()) << "the first stays while the second is asked about";
        return 0;
    };
    connect(*second);
    ASSERT_TRUE(eventually([&] { return !first->isConnected(); }));
    const Strings lines = take();
    const auto at = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line); };
    ASSERT_NE(at("feedback 16"), lines.end());
    // Iterators into one vector compare by position, so less means logged earlier.
    EXPECT_LT(at("feedback 16"), at("feedback 15")) << "the first leaves before the second is greeted";
    EXPECT_LT(at("packet 15"), at("feedback 15"));
    EXPECT_NE(service->actionHandler(), firstHandler);
}

TEST_F(OVRemoteServiceTest, StoppingSaysGoodbyeFirstAndStartingTwiceKeepsOnePublication) {
    start();
    // Started while already running: the first advertiser is torn down before the second is made.
    service->startRemoteService();
    ASSERT_TRUE(eventually([&] { return published(); }, 20));
    // Gives a stray second publication time to show up.
    world.settle();
    EXPECT_TRUE(published()) << "one advertiser, published once";

    // A bare connection that keeps the raw bytes, so the order of messages can be read up to the
    // last one before the close.
    LTRawPhone raw;
    ASSERT_TRUE(raw.connect(service->deviceAdvertiser()->port()));
    ASSERT_TRUE(raw.write(std::string("1.5-Raw-Phone\n")));
    ASSERT_TRUE(eventually([&] { return service->hasActiveRemoteConnection(); }));
    ASSERT_TRUE(eventually([&] { return contains(log, "feedback 15"); }));

    service->stopRemoteService();
    // Checked without waiting, since stopRemoteService has done all this by the time it returns.
    EXPECT_FALSE(service->isRemoteServiceRunning());
    EXPECT_FALSE(service->hasActiveRemoteConnection());
    EXPECT_FALSE(service->actionHandler() || service->actionSender() || service->packetInterpreter() ||
                 service->playerEventsListener());
    // The bytes are read only after the close, when no more can come.
    ASSERT_TRUE(raw.waitForClose());
    world.settle();
    EXPECT_FALSE(published());

    // The messages the phone got, in order: accepted (6), its secret (8), the engine state (15) … goodbye (7).
    std::vector<uint32_t> types;
    const fnd::Data& bytes = raw.received();
    // Each message is an 8-byte header, type and payload length as little-endian 32-bit words,
    // followed by the payload. With a length of 5 at offset 0 the next header starts at 13; fewer
    // than 8 bytes left end the loop.
    for (size_t at = 0; at + 8 <= bytes.size();) {
        const auto word = [&](size_t i) {
            return uint32_t(bytes[i]) | uint32_t(bytes[i + 1]) << 8 | uint32_t(bytes[i + 2]) << 16 |
                   uint32_t(bytes[i + 3]) << 24;
        };
        types.push_back(word(at));
        at += 8 + word(at + 4);
    }
    // Guards the indexed reads below and asks for at least one message, the goodbye, after the
    // first three.
    ASSERT_GE(types.size(), 4u);
    EXPECT_EQ(types[0], 6u);
    EXPECT_EQ(types[1], 8u);
    EXPECT_EQ(types[2], 15u);
    // Being last shows that nothing followed the goodbye before the connection closed.
    EXPECT_EQ(types.back(), 7u);
}

} // namespace
