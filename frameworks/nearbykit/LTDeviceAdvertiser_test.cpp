/*
 * Runs the computer's side of pairing over real local connections and checks it through the text
 * lines that each side logs. LTTestPhone follows the protocol, while LTRawPhone writes whatever
 * bytes a test gives it, which is how broken or early input gets in. Two kinds of waiting are kept
 * apart: eventually() retries until sockets and loop have caught up, and world_.advance() moves
 * the test clock that time-outs and refusal waits are measured on. Log lines pile up until take()
 * empties them, so a step that waits for a line seen before must take the log first. The phones
 * share one host, so a rejection can hold back a later question from a different phone.
 */
#include "frameworks/nearbykit/LTDeviceAdvertiser.h"

#include "frameworks/nearbykit/LTDevice.h"
#include "frameworks/nearbykit/LTDeviceSession.h"
#include "frameworks/nearbykit/LTDeviceStore.h"
#include "frameworks/nearbykit/LTInviteBackoff.h"
#include "frameworks/nearbykit/LTPairingSecret.h"
#include "frameworks/nearbykit/LTRemoteDevice.h"
#include "frameworks/nearbykit/NearbyKitConstants.h"
#include "frameworks/nearbykit/testsupport/LTNearbyWorld.h"
#include "frameworks/nearbykit/testsupport/LTRawPhone.h"
#include "frameworks/nearbykit/testsupport/LTTestComputer.h"
#include "frameworks/nearbykit/testsupport/LTTestPhone.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/net/DiscoveryError.h"
#include "platform/net/testsupport/FakeDiscoveryBackend.h"
#include "platform/security/SecretStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using fnd::test::eventually;

// Reads the store directly, so a check sees what is really kept rather than what a session
// reports. The account is the other side's peer ID: the computer keeps a phone's secret under
// "My-Phone", the phone keeps it under studio_. A nonzero status gives an empty result, so a
// failed lookup looks the same as a missing secret.
std::optional<fnd::Data> secretIn(sec::SecretStore& store, const std::string& account) {
    sec::SecretItem item;
    if (store.find(sec::SecretQuery{LTPairingSecret::kService, account, std::nullopt}, &item) != 0) {
        return std::nullopt;
    }
    return item.data;
}

// Gives each test a started, published computer with an empty log. The helpers contain fatal
// assertions, which end only the helper, so a test carries on after a failed pair() or leave() and
// may report further failures that follow from the first.
class LTDeviceAdvertiserTest : public ::testing::Test {
protected:
    void SetUp() override {
        computer_ = LTTestComputer::make();
        ASSERT_TRUE(computer_->start());
        // The published peer ID already carries the bundle part, and phones use this full form
        // both to invite the computer and as the key for its secret.
        studio_ = computer_->publishedPeerID();
        ASSERT_EQ(studio_, "Studio-lumentide.Orvo3D");
        // Starting has already logged lines; dropping them lets a test compare the whole log with
        // an exact list.
        computer_->events().take();
    }

    std::shared_ptr<LTTestPhone> phone(const std::string& peerID) {
        // The counter makes the second argument differ for each phone, "test.phone.1" then
        // "test.phone.2", so two phones can share a peer ID and still not share secrets.
        return LTTestPhone::make(peerID, "test.phone." + std::to_string(++phones_));
    }

    // Invites and lets the computer's user accept.
    void pair(LTTestPhone& phone) {
        // Needs a phone that will be asked about: with a stored secret it would be challenged
        // first, and during a refusal wait it would be turned away, so the invite line below would
        // not come.
        ASSERT_TRUE(phone.invite(studio_));
        ASSERT_TRUE(eventually([&] { return computer_->events().contains("invite " + phone.device()->peerID()); }));
        computer_->accept();
        ASSERT_TRUE(eventually([&] { return phone.isConnected(); }));
        // Being connected is not enough, because the secret travels to the phone as a packet of
        // its own. Leaving before it is stored would make the next visit fail its challenge.
        ASSERT_TRUE(eventually([&] { return secretIn(*phone.secretStore(), studio_).has_value(); }));
    }

    // Ends the connection in order: the phone announces it, the computer is seen to let go, and
    // only then does the phone close its end. The log is emptied last, so the disconnect lines do
    // not leak into the next step's comparison.
    void leave(LTTestPhone& phone) {
        phone.session().sendDisconnectInfo();
        ASSERT_TRUE(eventually([&] { return !computer_->session().isConnected(); }));
        phone.session().disconnect();
        computer_->events().take();
    }

    LTNearbyWorld world_;
    std::shared_ptr<LTTestComputer> computer_;
    std::string studio_;
    int phones_ = 0;
};

TEST_F(LTDeviceAdvertiserTest, AnAcceptedPhoneIsStoredAndBothSidesKeepTheSameSecret) {
    // Declared before the observation, and so destroyed after it, because the observer block
    // writes to this counter by reference.
    int connectedNotices = 0;
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        kDeviceSessionDidConnectDevice, nullptr, nullptr, [&](const auto& notification) {
            ++connectedNotices;
            EXPECT_EQ(notification.userInfo[kDeviceSessionConnectedDevice].stringValue(), "My-Phone");
        });
    auto myPhone = phone("My-Phone");
    pair(*myPhone);

    // The order matters as much as the content: the question comes first and the connection
    // follows the answer. An extra line would fail the comparison too.
    EXPECT_EQ(computer_->events().take(), (std::vector<std::string>{"invite My-Phone", "connected My-Phone"}));
    EXPECT_EQ(connectedNotices, 1);
    EXPECT_EQ(computer_->store().devices(), (std::vector<std::string>{"My-Phone"}));
    EXPECT_EQ(myPhone->store().devices(), (std::vector<std::string>{studio_}));
    const auto kept = secretIn(*computer_->secretStore(), "My-Phone");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->size(), LTPairingSecret::kSecretBytes);
    // Comparing the two stores with each other shows that one secret was shared, not that each
    // side made one of its own.
    EXPECT_EQ(secretIn(*myPhone->secretStore(), studio_), kept);
    EXPECT_FALSE(computer_->session().isAutoConnected());

    myPhone->send(20, "hello");
    // A packet line holds the type and the byte count, so "hello" of type 20 is logged as "packet
    // 20 5".
    ASSERT_TRUE(eventually([&] { return computer_->events().contains("packet 20 5"); }));
    computer_->session().sendPacket(LTPacket{15, fnd::Data(3, 7)});
    ASSERT_TRUE(eventually([&] { return myPhone->events().contains("packet 15 3"); }));
    for (const LTPacket& packet : myPhone->packets()) {
        EXPECT_NE(packet.packetType, kPacketTypePairingSecret) << "the secret never reaches the application";
    }
}

TEST_F(LTDeviceAdvertiserTest, ARefusedPhoneIsToldSoAndNothingIsStoredOnEitherSide) {
    auto myPhone = phone("My-Phone");
    ASSERT_TRUE(myPhone->invite(studio_));
    ASSERT_TRUE(eventually([&] { return computer_->events().contains("invite My-Phone"); }));
    computer_->reject();
    // The refusal has to reach the phone before the checks below mean anything; earlier, both
    // stores would be empty simply because nothing had happened yet.
    ASSERT_TRUE(eventually([&] { return myPhone->events().contains("declined " + studio_); }));
    EXPECT_FALSE(myPhone->isConnected());
    EXPECT_TRUE(computer_->store().devices().empty());
    EXPECT_TRUE(myPhone->store().devices().empty()) << "stored on \"Accepted\" only";
    EXPECT_FALSE(secretIn(*computer_->secretStore(), "My-Phone"));
    EXPECT_FALSE(secretIn(*myPhone->secretStore(), studio_));
    EXPECT_FALSE(computer_->session().isConnected());
}

// Covers the return visit: the computer challenges the stored name, the phone answers with its
// secret, and no invite line appears.
TEST_F(LTDeviceAdvertiserTest, APhoneBackWithItsSecretIsAcceptedWithoutAQuestion) {
    auto myPhone = phone("My-Phone");
    pair(*myPhone);
    const auto secret = secretIn(*computer_->secretStore(), "My-Phone");
    leave(*myPhone);

    ASSERT_TRUE(myPhone->invite(studio_));
    ASSERT_TRUE(eventually([&] { return myPhone->isConnected(); }));
    // The connection is handed over before the owner hears that it was automatic, so "connected"
    // precedes "auto".
    EXPECT_EQ(computer_->events().take(), (std::vector<std::string>{"connected My-Phone", "auto My-Phone"}));
    EXPECT_TRUE(computer_->session().isAutoConnected());
    EXPECT_EQ(secretIn(*computer_->secretStore(), "My-Phone"), secret) << "a proven phone keeps its secret";
}

// Knowing a paired name is not enough to get in. A wrong answer leads to the question at once,
// while silence leads to it only when the answer window runs out; in neither case is the phone
// refused outright.
TEST_F(LTDeviceAdvertiserTest, AStoredNameWithoutTheRightSecretIsAskedAbout) {
    struct Case {
        const char* what;
        std::function<void(LTTestPhone&)> tamper;
        double wait; // seconds of the clock before the question comes
    };
    const Case cases[] = {
        {"a wrong secret",
         [&](LTTestPhone& p) {
             p.session().pairingSecret().storeSecret(studio_, fnd::Data(LTPairingSecret::kSecretBytes, 1));
         },
         0},
        {"no secret (no answer: the question comes after five seconds)",
         [&](LTTestPhone& p) { p.session().pairingSecret().removeSecretFor(studio_); },
         LTPairingSecret::kAnswerTimeout},
    };
    // Each pass pairs the same name from scratch, so whatever the previous pass left behind must
    // be gone by its end: the log, the phone's session, the stored device with its secret, and the
    // host's wait.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto myPhone = phone("My-Phone");
        pair(*myPhone);
        leave(*myPhone);
        c.tamper(*myPhone);

        ASSERT_TRUE(myPhone->invite(studio_));
        if (c.wait > 0) {
            // The window opens with the challenge, not with the invitation.
            ASSERT_TRUE(eventually([&] { return computer_->advertiser().isWaitingForAnswer(); }));
            // With a five second window this stops at 4.5 seconds, where no question may have
            // come, and the next step reaches 5.5, where it must.
            world_.advance(c.wait - 0.5);
            EXPECT_FALSE(computer_->events().contains("invite My-Phone")) << "still waiting for an answer";
            world_.advance(1.0);
        }
        ASSERT_TRUE(eventually([&] { return computer_->events().contains("invite My-Phone"); }));
        EXPECT_FALSE(computer_->events().contains("auto My-Phone"));
        EXPECT_FALSE(myPhone->isConnected());
        computer_->reject();
        ASSERT_TRUE(eventually([&] { return myPhone->events().contains("declined " + studio_); }));
        computer_->events().take();
        myPhone->session().disconnect();
        // Forgetting the device also drops its secret. Otherwise pair() in the next pass would
        // meet a challenge that the new phone has no secret to answer.
        computer_->store().removeDevice(LTDevice::deviceWithDisplayName("My-Phone", "1.5"));
        // The rejection above makes the host wait, which would get the next pass's phone refused
        // without a question. The remaining time is asked for rather than assumed, and a second is
        // added to pass its end.
        world_.advance(computer_->advertiser().inviteBackoff().waitLeft("127.0.0.1", world_.clock().now()) + 1.0);
    }
}

// A loop held up past the answer's deadline still counts the answer that reached the socket before it.
TEST_F(LTDeviceAdvertiserTest, AnAnswerWaitingAtTheDeadlineStillLetsThePhoneIn) {
    auto myPhone = phone("My-Phone");
    pair(*myPhone);
    leave(*myPhone);
    const auto secret = secretIn(*myPhone->secretStore(), studio_);
    ASSERT_TRUE(secret);
    computer_->events().take();

    LTRawPhone raw;
    ASSERT_TRUE(raw.connect(computer_->advertiser().port()));
    ASSERT_TRUE(raw.write(std::string("1.5-My-Phone\n")));
    // The challenge starts 8 bytes into what the computer sends, so the whole of it is in once 8 +
    // kChallengeBytes bytes have arrived. Testing for at least that many also copes with a
    // challenge that arrives in pieces.
    const size_t challengeEnd = 8 + LTPairingSecret::kChallengeBytes;
    ASSERT_TRUE(eventually([&] {
        raw.read();
        return raw.received().size() >= challengeEnd;
    }));
    const fnd::Data challenge(raw.received().begin() + 8, raw.received().begin() + challengeEnd);
    // The answer is computed from the secret, the challenge and the phone's peer ID, and goes back
    // under the same packet type as the challenge.
    ASSERT_TRUE(raw.writeMessage(kPacketTypePairingChallenge, LTPairingSecret::answer(*secret, challenge, "My-Phone")));
    // Waits without turning the loop, which would read the answer at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The bound is in real seconds, since the test clock must not move yet. The assertion after
    // the loop tells delivery apart from giving up.
    while (!raw.isDelivered() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(raw.isDelivered());
    // The clock passes the deadline before the loop turns again: its timer is due before the answer is read.
    world_.clock().advance(LTPairingSecret::kAnswerTimeout + 0.5);
    // Waits for either outcome, so a phone that is wrongly asked about ends the wait at once; the
    // exact log below then decides which one happened.
    ASSERT_TRUE(eventually(
        [&] { return computer_->session().isConnected() || computer_->events().contains("invite My-Phone"); }));
    EXPECT_EQ(computer_->events().take(), (std::vector<std::string>{"connected My-Phone", "auto My-Phone"}));
}

// Letting in a second phone under a paired name must not lock out the first. The newcomer is
// accepted by hand and gets no secret, and the one on file stays as it was.
TEST_F(LTDeviceAdvertiserTest, ASecondPhoneOfTheSameNameIsLetInWithoutTakingTheFirstsSecret) {
    auto first = phone("My-Phone");
    pair(*first);
    const auto kept = secretIn(*computer_->secretStore(), "My-Phone");
    leave(*first);
    auto second = phone("My-Phone");
    ASSERT_TRUE(second->invite(studio_));
    ASSERT_TRUE(eventually([&] { return computer_->advertiser().isWaitingForAnswer(); }));
    world_.advance(LTPairingSecret::kAnswerTimeout + 0.5); // it has no secret to answer with
    ASSERT_TRUE(eventually([&] { return computer_->events().contains("invite My-Phone"); }));
    computer_->accept();
    ASSERT_TRUE(eventually([&] { return second->isConnected(); }));
    EXPECT_FALSE(computer_->session().isAutoConnected());
    second->send(20, "hello");
    ASSERT_TRUE(eventually([&] { return computer_->events().contains("packet 20 5"); }));
    // Had acceptance replaced the stored secret, the first phone's answer would no longer match
    // and its return below would end in a question.
    EXPECT_EQ(secretIn(*computer_->secretStore(), "My-Phone"), kept);
    EXPECT_FALSE(secretIn(*second->secretStore(), studio_)) << "no secret of its own either: asked again next time";
    leave(*second);

    ASSERT_TRUE(first->invite(studio_));
    ASSERT_TRUE(eventually([&] { return first->isConnected(); }));
    EXPECT_EQ(computer_->events().take(), (std::vector<std::string>{"connected My-Phone", "auto My-Phone"}));
}

// Each pass rejects the asking phone once, tries it again just inside the expected wait, and moves
// just past it. The second pass expects twice the wait of the first.
TEST_F(LTDeviceAdvertiserTest, ARefusedHostWaitsLongerAfterEachRefusalButAPairedPhoneThereIsNotHeldUp) {
    auto paired = phone("Paired-Phone");
    pair(*paired);
    leave(*paired);
    auto asking = phone("Asking-Phone");
    // Every phone here comes from 127.0.0.1: one host.
    for (double wait : {LTInviteBackoff::kFirstWait, 2 * LTInviteBackoff::kFirstWait}) {
        SCOPED_TRACE(wait);
        ASSERT_TRUE(asking->invite(studio_));
        ASSERT_TRUE(eventually([&] { return computer_->events().contains("invite Asking-Phone"); }));
        computer_->reject();
        ASSERT_TRUE(eventually([&] { return asking->events().contains("declined " + studio_); }));
        asking->session().disconnect();
        computer_->events().take();

        // One second short of the wait: the phone must be refused without the owner being asked,
        // yet it still hears that it was declined.
        world_.advance(wait - 1.0);
        ASSERT_TRUE(asking->invite(studio_));
        ASSERT_TRUE(eventually([&] { return computer_->events().contains("refused Asking-Phone"); }));
        EXPECT_FALSE(computer_->events().contains("invite Asking-Phone")) << "no question within the wait";
        ASSERT_TRUE(eventually([&] { return asking->events().contains("declined " + studio_); }));
        asking->session().disconnect();

        // The same waiting host gets a paired phone in by proof. That acceptance does not clear
        // the refusals either, or the second pass would find the wait back at kFirstWait and the
        // question would come too early.
        ASSERT_TRUE(paired->invite(studio_));
        ASSERT_TRUE(eventually([&] { return paired->isConnected(); }));
        EXPECT_TRUE(computer_->events().contains("auto Paired-Phone")) << "a proof needs no question";
        leave(*paired);
        asking->events().take();
        // Brings the clock to half a second past the wait, counted from the rejection. The attempt
        // refused in between must not restart the wait, or only 1.5 seconds of it would have
        // passed by now.
        world_.advance(1.5);
    }
    ASSERT_TRUE(asking->invite(studio_));
    ASSERT_TRUE(eventually([&] { return computer_->events().contains("invite Asking-Phone"); }));
    computer_->accept();
    ASSERT_TRUE(eventually([&] { return asking->isConnected(); }));
    // Accepting the phone that was asked about clears its host's wait entirely.
    EXPECT_EQ(computer_->advertiser().inviteBackoff().waitLeft("127.0.0.1", world_.clock().now()), 0.0);
}

TEST_F(LTDeviceAdvertiserTest, ForgettingAPhoneForgetsItsSecret) {
    auto myPhone = phone("My-Phone");
    pair(*myPhone);
    leave(*myPhone);
    // The device is rebuilt from its name and version, so the store finds it without needing the
    // original object. The secret is checked right after, with no eventually(), because it is
    // forgotten within the removeDevice call.
    computer_->store().removeDevice(LTDevice::deviceWithDisplayName("My-Phone", "1.5"));
    EXPECT_FALSE(secretIn(*computer_->secretStore(), "My-Phone"));
    myPhone->store().removeDevice(LTDevice::deviceWithDisplayName(studio_, "1.5"));
    EXPECT_FALSE(secretIn(*myPhone->secretStore(), studio_));
}

// A newcomer's question leaves the current connection working; only acceptance replaces it. The
// first phone is therefore checked while the question is open, after a rejection, and after an
// acceptance.
TEST_F(LTDeviceAdvertiserTest, TheConnectedPhoneStaysUntilASecondOneIsAccepted) {
    auto first = phone("First-Phone");
    pair(*first);
    auto second = phone("Second-Phone");
    ASSERT_TRUE(second->invite(studio_));
    ASSERT_TRUE(eventually([&] { return computer_->events().contains("invite Second-Phone"); }));

    // Meanwhile a third one is turned away: one question at a time.
    LTRawPhone third;
    ASSERT_TRUE(third.connect(computer_->advertiser().port()));
    ASSERT_TRUE(third.waitForClose());
    // The third phone never sent a context line, so there is no name to log after "refused".
    EXPECT_TRUE(computer_->events().contains("refused "));

    EXPECT_TRUE(first->isConnected());
    EXPECT_EQ(computer_->session().connectedClientName(), "First-Phone");
    first->send(20, "still here");
    ASSERT_TRUE(eventually([&] { return computer_->events().contains("packet 20 10"); }));

    computer_->reject();
    ASSERT_TRUE(eventually([&] { return second->events().contains("declined " + studio_); }));
    EXPECT_TRUE(first->isConnected()) << "a refused newcomer leaves the connected phone alone";
    computer_->events().take();

    second->session().disconnect();
    // One first wait is enough because only the owner's rejection counted; had turning away the
    // third connection counted as well, the wait would be longer.
    world_.advance(LTInviteBackoff::kFirstWait);
    ASSERT_TRUE(second->invite(studio_));
    ASSERT_TRUE(eventually([&] { return computer_->events().contains("invite Second-Phone"); }));
    computer_->accept();
    ASSERT_TRUE(eventually([&] { return second->isConnected(); }));
    ASSERT_TRUE(eventually([&] { return first->events().contains("disconnected " + studio_); }));
    EXPECT_EQ(computer_->session().connectedClientName(), "Second-Phone");
    EXPECT_TRUE(computer_->events().contains("disconnected First-Phone"));
}

TEST_F(LTDeviceAdvertiserTest, APairedPhoneBackOnANewConnectionTakesTheOldOnesPlace) {
    auto before = phone("My-Phone");
    pair(*before);
    computer_->events().take();
    // The same phone after its network dropped: the computer has not noticed the old connection is dead.
    auto after = phone("My-Phone");
    // Gives a separate phone object the same name and secret, so it can prove itself while the old
    // connection is still open.
    after->session().pairingSecret().storeSecret(studio_, *secretIn(*before->secretStore(), studio_));
    ASSERT_TRUE(after->invite(studio_));
    ASSERT_TRUE(eventually([&] { return after->isConnected(); }));
    // The old connection is reported gone before the new one is reported connected, so the owner
    // never sees two phones at once.
    EXPECT_EQ(computer_->events().take(),
              (std::vector<std::string>{"disconnected My-Phone", "connected My-Phone", "auto My-Phone"}));
    ASSERT_TRUE(eventually([&] { return before->events().contains("disconnected " + studio_); }));
}

TEST_F(LTDeviceAdvertiserTest, ForcedAndIgnoredInvitesNeedNoAnswer) {
    computer_->advertiser().ignoreInvites();
    auto ignored = phone("Ignored-Phone");
    ASSERT_TRUE(ignored->invite(studio_));
    ASSERT_TRUE(eventually([&] { return computer_->events().contains("refused Ignored-Phone"); }));
    EXPECT_FALSE(computer_->events().contains("invite Ignored-Phone"));

    computer_->advertiser().listenInvites();
    // The advertiser's interface has no setter that turns forcing off again, so the ignored phone
    // is tried before this.
    computer_->advertiser().forceAutoAccept();
    auto forced = phone("Forced-Phone");
    ASSERT_TRUE(forced->invite(studio_));
    ASSERT_TRUE(eventually([&] { return forced->isConnected(); }));
    // The log was not taken after the first phone, so its refusal is still at the front. No invite
    // line appears for either phone.
    EXPECT_EQ(computer_->events().take(),
              (std::vector<std::string>{"refused Ignored-Phone", "connected Forced-Phone", "forced Forced-Phone"}));
    ASSERT_TRUE(eventually([&] { return secretIn(*forced->secretStore(), studio_).has_value(); }))
        << "a forced phone is paired like an accepted one";
}

TEST_F(LTDeviceAdvertiserTest, FilesCrossBothWaysUnderTheirLastNameWithoutReplacingAnything) {
    const std::string computerDocuments = world_.folder("computer-documents");
    const std::string phoneDocuments = world_.folder("phone-documents");
    computer_->session().setDocumentsFolder(computerDocuments);
    auto myPhone = phone("My-Phone");
    myPhone->session().setDocumentsFolder(phoneDocuments);
    pair(*myPhone);

    const std::string source = world_.folder("outgoing") + "/song.txt";
    std::ofstream(source) << "la la la";
    ASSERT_TRUE(computer_->session().sendFileAtPath(source));
    ASSERT_TRUE(eventually([&] { return myPhone->events().contains("file " + phoneDocuments + "/song.txt"); }));
    // The computer sent this file from another folder, so its own documents folder has no song.txt
    // yet and the first arrival keeps its name. The second send finds the name taken and is stored
    // as "song 2.txt".
    ASSERT_TRUE(myPhone->session().sendFileAtPath(source));
    ASSERT_TRUE(eventually([&] { return computer_->events().contains("file " + computerDocuments + "/song.txt"); }));
    ASSERT_TRUE(myPhone->session().sendFileAtPath(source));
    ASSERT_TRUE(eventually([&] { return computer_->events().contains("file " + computerDocuments + "/song 2.txt"); }));

    // A name the phone makes up itself: only its last component is used.
    LTRawPhone raw;
    // The paired phone must be gone before the raw one comes, since the isConnected() wait below
    // would otherwise be met at once by the old connection.
    leave(*myPhone);
    ASSERT_TRUE(raw.connect(computer_->advertiser().port()));
    ASSERT_TRUE(raw.write(std::string("1.5-Raw-Phone\n")));
    ASSERT_TRUE(eventually([&] { return computer_->events().contains("invite Raw-Phone"); }));
    computer_->accept();
    ASSERT_TRUE(eventually([&] { return computer_->session().isConnected(); }));
    // Used as a path, this would climb out of the documents folder. The file must arrive as "x"
    // inside it, and the check at the end looks for a stray copy in the home folder.
    const std::string name = "../x";
    ASSERT_TRUE(raw.writeMessage(kPacketTypeFileName, fnd::Data(name.begin(), name.end())));
    ASSERT_TRUE(raw.writeMessage(kPacketTypeFileData, fnd::Data(4, 'x')));
    ASSERT_TRUE(eventually([&] { return computer_->events().contains("file " + computerDocuments + "/x"); }));
    EXPECT_FALSE(std::filesystem::exists(world_.home().path() + "/x"));
}

// What a hostile peer sends, and what it gets: the connection closed, nothing delivered.
TEST_F(LTDeviceAdvertiserTest, ContextLinesThatAreMissingTooLongOrTooOldAreRefused) {
    // The clock field also selects how a case runs: above zero the computer must time out, zero
    // means it closes without the clock moving, and below zero the phone itself closes.
    struct Case {
        const char* what;
        std::string bytes;
        double clock; // seconds before the refusal
    };
    const Case cases[] = {
        {"no line feed: closed after five seconds", "1.5-Raw-Phone", 5.0},
        {"a 2 KiB line: closed at once", std::string(2048, 'a') + "\n", 0},
        {"no peer ID", "1.5\n", 0},
        {"a version of value 0", "0.9-Raw-Phone\n", 0},
        {"a version older than supported", "1.0beta-Raw-Phone\n", 0},
        {"closed before the line ended", "1.5-Raw", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LTRawPhone raw;
        ASSERT_TRUE(raw.connect(computer_->advertiser().port()));
        ASSERT_TRUE(raw.write(c.bytes));
        // "1.5-Raw" would be a valid line if it ended in a line feed, so this case shows that a
        // closed connection does not complete a line.
        if (c.clock < 0) {
            raw.close();
        } else if (c.clock > 0) {
            world_.advance(c.clock - 0.5);
            EXPECT_FALSE(raw.isClosedByPeer()) << "not before the time-out";
            world_.advance(1.0);
        }
        if (c.clock >= 0) {
            ASSERT_TRUE(raw.waitForClose());
        }
        ASSERT_TRUE(eventually([&] { return !computer_->events().lines().empty(); }));
        const auto lines = computer_->events().take();
        // Exactly one line rules out both a question to the owner and a refusal reported twice.
        // Only the start of the line is compared, because some cases have no usable name to follow
        // it.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("refused", 0), 0u) << lines[0];
        // The advertiser must have stopped reading for this phone, as the next case connects to
        // the same port and would be turned away while another connection is held.
        EXPECT_FALSE(computer_->advertiser().isListeningForPeerDetails());
    }
}

// Until it is accepted, a phone that is being asked about may not send anything. The owner learns
// that the invite is lost, and an answer given after that has nothing to act on.
TEST_F(LTDeviceAdvertiserTest, APeerThatTalksBeforeItIsAcceptedIsDroppedAndNothingReachesTheApplication) {
    LTRawPhone raw;
    ASSERT_TRUE(raw.connect(computer_->advertiser().port()));
    ASSERT_TRUE(raw.write(std::string("1.5-Raw-Phone\n")));
    ASSERT_TRUE(eventually([&] { return computer_->events().contains("invite Raw-Phone"); }));
    ASSERT_TRUE(raw.writeMessage(20, fnd::Data(10, 1)));
    ASSERT_TRUE(raw.waitForClose());
    ASSERT_TRUE(eventually([&] { return computer_->events().contains("invite lost Raw-Phone"); }));
    computer_->accept();
    // Gives the loop a chance to carry out whatever accept() might have started; without it the
    // checks below could pass merely by being early.
    world_.settle();
    EXPECT_FALSE(computer_->session().isConnected()) << "an answer to a lost invite does nothing";
    EXPECT_TRUE(computer_->packets().empty());
    EXPECT_TRUE(computer_->store().devices().empty());
}

// The limit is applied to the size announced in the header. Each case sits above it, for example
// (1u << 20) + 1 = 1048577 bytes for an ordinary packet.
TEST_F(LTDeviceAdvertiserTest, AnAcceptedPeerThatAnnouncesTooMuchIsDisconnected) {
    struct Case {
        const char* what;
        uint32_t type;
        uint32_t size;
    };
    const Case cases[] = {
        {"a packet of 4 GiB", 20, 0xFFFFFFFFu},
        {"a packet just over 1 MiB", 20, (1u << 20) + 1},
        {"a file over 1 GiB", static_cast<uint32_t>(kPacketTypeFileData), (1u << 30) + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LTRawPhone raw;
        ASSERT_TRUE(raw.connect(computer_->advertiser().port()));
        ASSERT_TRUE(raw.write(std::string("1.5-Raw-Phone\n")));
        ASSERT_TRUE(eventually([&] { return computer_->events().contains("invite Raw-Phone"); }));
        computer_->accept();
        ASSERT_TRUE(eventually([&] { return computer_->session().isConnected(); }));
        ASSERT_TRUE(raw.writeHeader(c.type, c.size));
        // Sends far less than was announced, so the disconnect cannot come from having received
        // the whole body.
        ASSERT_TRUE(raw.write(fnd::Data(4096, 0)));
        ASSERT_TRUE(eventually([&] { return computer_->events().contains("disconnected Raw-Phone"); }));
        ASSERT_TRUE(raw.waitForClose());
        EXPECT_TRUE(computer_->packets().empty());
        computer_->events().take();
        // The accepted phone was stored with a secret that the raw phone cannot use in an answer.
        // Left there, the next case would be challenged, and its question would wait for a clock
        // that nothing here advances.
        computer_->store().removeDevice(LTDevice::deviceWithDisplayName("Raw-Phone", "1.5"));
    }
}

TEST_F(LTDeviceAdvertiserTest, APeerThatStopsReadingIsDroppedAfterSixStalledPolls) {
    LTRawPhone raw;
    ASSERT_TRUE(raw.connect(computer_->advertiser().port()));
    ASSERT_TRUE(raw.write(std::string("1.5-Raw-Phone\n")));
    ASSERT_TRUE(eventually([&] { return computer_->events().contains("invite Raw-Phone"); }));
    // Reading stops before the acceptance, so nothing sent from then on is drained at the phone's
    // end.
    raw.stopReading();
    computer_->accept();
    ASSERT_TRUE(eventually([&] { return computer_->session().isConnected(); }));
    // Queues 32 packets of 1 MiB, 32 MiB in all, so that the socket's buffers fill and sending
    // really stalls instead of finishing into them.
    for (int i = 0; i < 32; ++i) {
        computer_->session().sendPacket(LTPacket{20, fnd::Data(1 << 20, 0)});
    }
    // Well-behaved polls do not end it; only consecutive stalled ones do. Bounded, so a fault cannot hang here.
    for (int poll = 0; poll < 12 && !computer_->events().contains("disconnected Raw-Phone"); ++poll) {
        world_.advance(LTPacketSender::kPollInterval, 1.0);
    }
    ASSERT_TRUE(eventually([&] { return computer_->events().contains("disconnected Raw-Phone"); }));
}

TEST_F(LTDeviceAdvertiserTest, PublishingReportsTheNameAndMapsFailuresToTheirCodes) {
    EXPECT_TRUE(computer_->advertiser().isPublished());
    ASSERT_TRUE(world_.discovery().registration("3.2.1-sup-Studio-lumentide.Orvo3D", "_orvo3._tcp"));
    // Starting again while published does not publish twice; it reports the name-in-use code to
    // the owner.
    computer_->advertiser().startAdvertising();
    EXPECT_EQ(computer_->events().take().back(), "failed 1002") << "already published";

    struct Case {
        int64_t reported;
        int64_t code;
        const char* message;
    };
    const Case cases[] = {
        {net::code(net::DiscoveryError::BadArgument), 1001, "A required argument was not provided or was not valid"},
        {net::code(net::DiscoveryError::Collision), 1002, "An attempt was made to use a name that is already in use"},
        {net::code(net::DiscoveryError::Cancelled), 1003, "The service was cancelled"},
        {1005, 1005, "Some errors occured during socket creation"},
        {net::code(net::DiscoveryError::NotFound), 1004, "An unknown error occurred"},
    };
    // Discovery errors are mapped to the advertiser's own codes: 1005 is already one of them and
    // stays itself, and NotFound, which has no code of its own, falls to 1004. Messages are
    // compared word for word.
    for (const Case& c : cases) {
        const fnd::Error error = LTDeviceAdvertiser::lt_errorFromErrorCode(c.reported);
        EXPECT_EQ(error.domain(), "LTDeviceAdvertisorErrorDomain");
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.userInfo()["message"].stringValue(), c.message);
    }

    // A device published before, advertised by a new advertiser, keeps a single bundle part.
    computer_->advertiser().stopAdvertising();
    // Shares the computer's device, whose peer ID already ends in the bundle part. Appending it
    // blindly would publish "Studio-lumentide.Orvo3D-lumentide.Orvo3D", a name that phones paired
    // earlier have no secret for.
    auto session = LTDeviceSession::make(computer_->device(), LTDeviceSession::kAdvertisingSession);
    LTDeviceAdvertiser again(computer_->device(), "_orvo3._tcp", session);
    again.startAdvertising();
    ASSERT_TRUE(eventually([&] { return again.isPublished(); }, 20));
    EXPECT_EQ(computer_->device()->peerID(), "Studio-lumentide.Orvo3D");
    EXPECT_TRUE(world_.discovery().registration("3.2.1-sup-Studio-lumentide.Orvo3D", "_orvo3._tcp"));
}

} // namespace
