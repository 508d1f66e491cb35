// The player's side of the link on its own: the effect values it takes, the effects it rebuilds from them and the
// command line its launcher gives it.

#include "frameworks/helperlink/OrvoPlayerOwnerProtocol.h"
#include "frameworks/helperlink/OrvoPlayerProtocol.h"
#include "player/OrvoPlayerEffects.h"
#include "player/OrvoPlayerLaunch.h"

#include "engine/effects/OrvoGainLift.h"
#include "engine/units/OrvoEffect.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace {

using Protocol = OrvoPlayerProtocol;

// Takes raw values for all three fields rather than typed ones, so a case can put a wrong type in
// one of them, such as the string "yes" for the mute flag.
fnd::Value entry(fnd::Value type, fnd::Value mute, fnd::Value parameters) {
    fnd::Dictionary dictionary;
    dictionary.emplace(Protocol::kEffectTypeKey, std::move(type));
    dictionary.emplace(Protocol::kEffectMuteKey, std::move(mute));
    dictionary.emplace(Protocol::kEffectParametersKey, std::move(parameters));
    return fnd::Value(std::move(dictionary));
}

// One gain lift with its value under parameter id 0, the id the tests below read back.
Protocol::EffectValue gain(double value, bool mute = false) {
    Protocol::EffectValue effect;
    effect.type = Protocol::kGainLiftType;
    effect.mute = mute;
    effect.parameters = {{0, fnd::Value(value)}};
    return effect;
}

TEST(OrvoPlayerProtocol, AListIsTakenWholeOrRefusedWhole) {
    const fnd::Value noParameters = fnd::Value::dictionary();
    struct Case {
        const char* name;
        fnd::Value list;
        bool accepted;
    };
    // Parentheses matter: this is the count-and-value constructor. Each copy is valid by itself,
    // so only the length, one over the maximum, can get the list refused.
    fnd::Array tooMany(Protocol::kMaximumEffects + 1, entry("gainLift", false, noParameters));
    const std::vector<Case> cases = {
        {"an empty list", fnd::Value::array(), true},
        {"a known kind", fnd::Value(fnd::Array{entry("gainLift", true, fnd::Value{{"0", fnd::Value(2.0)}})}), true},
        {"a band table", fnd::Value(fnd::Array{entry("graphicEQ", false, fnd::Value{{"0", fnd::Value{{"1", 3.0}}}})}),
         true},
        {"not a list", fnd::Value::dictionary(), false},
        {"an unknown kind", fnd::Value(fnd::Array{entry("shell", false, noParameters)}), false},
        {"a mute that is not a flag", fnd::Value(fnd::Array{entry("gainLift", "yes", noParameters)}), false},
        {"an id that is not a number", fnd::Value(fnd::Array{entry("gainLift", false, fnd::Value{{"0x1", 1.0}})}),
         false},
        {"a good entry before a bad one",
         fnd::Value(fnd::Array{entry("gainLift", false, noParameters), fnd::Value("gainLift")}), false},
        {"too many effects", fnd::Value(tooMany), false},
    };
    for (const Case& c : cases) {
        // Only acceptance is compared, not the decoded content; the case's name tells which one
        // failed.
        EXPECT_EQ(static_cast<bool>(Protocol::decodeEffects(c.list)), c.accepted) << c.name;
    }
    // The expected answer is an empty list of types: this selector takes no arguments.
    EXPECT_EQ(Protocol::argumentTypes("terminate"), std::vector<ipc::Connection::ArgumentType>{});
}

TEST(OrvoPlayerOwnerProtocol, AnErrorCrossesWithItsDomainCodeAndDescription) {
    // A round trip through both directions, so a field lost by either the encoder or the decoder
    // shows up below.
    const auto decoded =
        OrvoPlayerOwnerProtocol::decodeError(OrvoPlayerOwnerProtocol::encodeError(fnd::Error::make("Stream", 7, "gone")));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->domain(), "Stream");
    EXPECT_EQ(decoded->code(), 7);
    EXPECT_EQ(decoded->localizedDescription(), "gone");
    // A bare string is not an encoded error, even when it equals a valid domain.
    EXPECT_FALSE(OrvoPlayerOwnerProtocol::decodeError(fnd::Value("Stream")));
}

TEST(OrvoPlayerEffects, EveryKindOnTheLinkIsMadeByTheFactory) {
    // Walks the protocol's own list, so a kind added there without a maker in makeEffect() fails
    // here under its name.
    for (const std::string& type : Protocol::effectTypes()) {
        EXPECT_NE(OrvoPlayerEffects::makeEffect(type), nullptr) << type;
    }
    EXPECT_EQ(OrvoPlayerEffects::makeEffect("shell"), nullptr);
}

TEST(OrvoPlayerEffects, TheSameKindsUpdateTheChainsEffectsAndOthersReplaceThem) {
    OrvoPlayerEffects effects;
    auto update = effects.apply({gain(2.0), gain(1.5)});
    EXPECT_TRUE(update.replaced);
    ASSERT_EQ(effects.effects().size(), 2u);
    // A copy of the shared pointer, not a reference: it keeps the first effect alive after the
    // list is replaced, so the last comparison cannot be fooled by a new effect at a reused
    // address.
    const auto first = effects.effects()[0];
    EXPECT_EQ(typeid(*first), typeid(OrvoGainLift));
    EXPECT_FLOAT_EQ(first->valueForParameterId(0), 2.0f);

    // The same two kinds again, so only values move: the first gain goes from 2 to 3 at once and
    // its mute change is reported. The second effect's mute state is the same as before, so it
    // appears in neither list.
    update = effects.apply({gain(3.0, true), gain(1.5)});
    EXPECT_FALSE(update.replaced);
    EXPECT_EQ(effects.effects()[0], first) << "the chain keeps its units";
    EXPECT_FLOAT_EQ(first->valueForParameterId(0), 3.0f);
    ASSERT_EQ(update.muted.size(), 1u);
    EXPECT_EQ(update.muted[0], first);
    EXPECT_TRUE(update.unmuted.empty());

    // The kind is the same but the list is shorter, one type against two, and that alone makes it
    // a different list.
    update = effects.apply({gain(3.0)});
    EXPECT_TRUE(update.replaced);
    EXPECT_EQ(effects.effects().size(), 1u);
    EXPECT_NE(effects.effects()[0], first);

    // An empty list twice is the same list.
    EXPECT_TRUE(effects.apply({}).replaced);
    EXPECT_FALSE(effects.apply({}).replaced);
}

TEST(OrvoPlayerLaunch, TakesOnlyAnAbsoluteOwnerProgram) {
    struct Case {
        std::vector<std::string> arguments;
        bool accepted;
    };
    // The first string stands for the program's name and is skipped by parse(). The refused cases
    // are an option with no path after it, a path without a leading slash and an unknown option.
    const std::vector<Case> cases = {
        {{"OrvoPlayer"}, true},
        {{"OrvoPlayer", "--owner-program", "/opt/orvo/bin/orvo3d"}, true},
        {{"OrvoPlayer", "--owner-program"}, false},
        {{"OrvoPlayer", "--owner-program", "orvo3d"}, false},
        {{"OrvoPlayer", "--anything"}, false},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so a failure message cannot show the reason left by an earlier one.
        std::string error;
        EXPECT_EQ(OrvoPlayerLaunch::parse(c.arguments, &error).has_value(), c.accepted) << error;
    }
    // The error pointer may be null: parse() writes a reason only when it is given somewhere to
    // put it.
    const auto launch = OrvoPlayerLaunch::parse({"OrvoPlayer", "--owner-program", "/opt/orvo/bin/orvo3d"}, nullptr);
    ipc::PeerCredentials owner;
    // Both peers carry this process's own user id, so the executable is the only thing that
    // differs between the allowed and the refused one.
    owner.uid = getuid();
    owner.executable = "/opt/orvo/bin/orvo3d";
    EXPECT_TRUE(launch->ownerPolicy().allows(owner));
    // Allowed because requestPolicy() appends the named owner to the install's programs.
    EXPECT_TRUE(launch->requestPolicy().allows(owner));
    ipc::PeerCredentials other = owner;
    other.executable = "/usr/bin/python3";
    EXPECT_FALSE(launch->ownerPolicy().allows(other));
    // The wider list of callers still leaves out a program that is neither the install's nor the
    // named owner.
    EXPECT_FALSE(launch->requestPolicy().allows(other));
}

} // namespace
