/*
 * Checks the keys of the identity, first from given facts and then from the machine that runs the
 * test.
 */
#include "app/remote/OVMultipeerMacUtility.h"

#include <gtest/gtest.h>

namespace {

TEST(OVMultipeerMacUtility, TheModelNameTravelsOnlyWhenKnown) {
    struct Case {
        std::optional<std::string> model;
        fnd::Value identity;
    };
    // An empty name and an absent one must give the same single key; a model key holding "" would
    // make the comparison fail.
    const Case cases[] = {
        {std::string("ThinkPad X1 Carbon Gen 11"),
         fnd::Value{{"ConnectedMacModelName", "ThinkPad X1 Carbon Gen 11"}, {"ConnectedAppIdentifier", "com.a.b"}}},
        {std::string(), fnd::Value{{"ConnectedAppIdentifier", "com.a.b"}}},
        {std::nullopt, fnd::Value{{"ConnectedAppIdentifier", "com.a.b"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OVMultipeerMacUtility::identityFor(c.model, "com.a.b"), c.identity) << c.model.value_or("none");
    }
}

TEST(OVMultipeerMacUtility, ThisComputerAlwaysNamesTheApplication) {
    const fnd::Value identity = OVMultipeerMacUtility().dictionaryRepresentationForAudioEngineState();
    EXPECT_TRUE(identity["ConnectedAppIdentifier"].isString());
    // One key without a detected model, two with it, so the check holds on either kind of machine.
    EXPECT_LE(identity.size(), 2u);
}

} // namespace
