/*
 * Exercises pairing secrets from creation to removal over an in-memory backend. A secret is made
 * for a peer name, a fresh challenge is answered with it, and verify has to accept that answer and
 * refuse close variants. The second test follows one peer's entry through replacement, a rejected
 * write and removal. The fixture is built anew for each test, so no secret carries over between
 * them.
 */
#include "frameworks/nearbykit/LTPairingSecret.h"

#include "platform/foundation/Value.h"
#include "platform/security/MemorySecretBackend.h"
#include "platform/security/SecretStore.h"

#include <gtest/gtest.h>

namespace {

class LTPairingSecretTest : public ::testing::Test {
protected:
    // Must stay declared before secrets_: members are initialised in declaration order, and
    // secrets_ is built from this pointer.
    std::shared_ptr<sec::SecretStore> store_ =
        std::make_shared<sec::SecretStore>(std::make_unique<sec::MemorySecretBackend>());
    LTPairingSecret secrets_{store_};
};

TEST_F(LTPairingSecretTest, OnlyTheAnswerOfTheKeptSecretToThisChallengeForThisPeerVerifies) {
    const auto secret = secrets_.makeSecretFor("My-Phone");
    ASSERT_TRUE(secret);
    ASSERT_EQ(secret->size(), LTPairingSecret::kSecretBytes);
    const fnd::Data challenge = LTPairingSecret::makeChallenge();
    ASSERT_EQ(challenge.size(), LTPairingSecret::kChallengeBytes);
    const fnd::Data answer = LTPairingSecret::answer(*secret, challenge, "My-Phone");
    EXPECT_TRUE(secrets_.verify("My-Phone", challenge, answer));

    fnd::Data flipped = answer;
    flipped[0] ^= 1;
    const fnd::Data otherChallenge = LTPairingSecret::makeChallenge();
    struct Case {
        const char* what;
        std::string peer;
        fnd::Data challenge;
        fnd::Data answer;
    };
    // "Other-Phone" comes with an answer computed for that very name, so it is refused because no
    // secret was kept under it. The empty challenge likewise comes with the answer to an empty
    // challenge, so a mere comparison of answers would let it through.
    const Case refused[] = {
        {"one bit off", "My-Phone", challenge, flipped},
        {"an answer to another challenge", "My-Phone", otherChallenge, answer},
        {"another peer's name", "Other-Phone", challenge, LTPairingSecret::answer(*secret, challenge, "Other-Phone")},
        {"the name bound into the answer", "My-Phone", challenge, LTPairingSecret::answer(*secret, challenge, "My")},
        {"a short answer", "My-Phone", challenge, fnd::Data(answer.begin(), answer.begin() + 16)},
        {"an empty answer", "My-Phone", challenge, {}},
        {"an empty challenge", "My-Phone", {}, LTPairingSecret::answer(*secret, {}, "My-Phone")},
    };
    for (const Case& c : refused) {
        EXPECT_FALSE(secrets_.verify(c.peer, c.challenge, c.answer)) << c.what;
    }
}

TEST_F(LTPairingSecretTest, ANewSecretReplacesTheOldOneAndForgettingRemovesIt) {
    const auto first = secrets_.makeSecretFor("My-Phone");
    const auto second = secrets_.makeSecretFor("My-Phone");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(secrets_.secretFor("My-Phone"), second);
    const fnd::Data challenge = LTPairingSecret::makeChallenge();
    EXPECT_FALSE(secrets_.verify("My-Phone", challenge, LTPairingSecret::answer(*first, challenge, "My-Phone")));

    EXPECT_FALSE(secrets_.storeSecret("My-Phone", fnd::Data(5, 1))) << "only whole secrets are kept";
    // A refused write has to leave the earlier secret in place, not erase it.
    EXPECT_EQ(secrets_.secretFor("My-Phone"), second);
    secrets_.removeSecretFor("My-Phone");
    EXPECT_FALSE(secrets_.secretFor("My-Phone"));
    // The answer is the right one for the secret just removed, so its refusal shows that the
    // removed secret no longer counts.
    EXPECT_FALSE(secrets_.verify("My-Phone", challenge, LTPairingSecret::answer(*second, challenge, "My-Phone")));
}

} // namespace
