/*
 * Feeds profile dictionaries with wrong types and missing keys through the conversion and checks
 * that such entries come out empty while their neighbours still fill.
 */
#include "app/accounts/SocialUserDetails.h"

#include <gtest/gtest.h>

namespace {

TEST(SocialUserDetailsTest, AProfileFillsOnlyFromStringsAndNeverTakesTheLinkForTheEmail) {
    // There is no "email" key here, only a link, and the id is a number.
    const SocialUserDetails linked = SocialUserDetails::fromDictionary(
        fnd::Value{{"link", "https://social.example/frank"}, {"location", fnd::Value{{"name", "Berlin"}}},
                   {"id", 42}, {"name", "Frank"}, {"accessToken", "at"}});
    EXPECT_EQ(linked.email, "") << "a profile link is no e-mail address";
    EXPECT_EQ(linked.location, "Berlin");
    EXPECT_EQ(linked.userId, "") << "a number is no text";
    EXPECT_EQ(linked.name, "Frank");
    EXPECT_EQ(linked.accessToken.reveal(), "at");

    const SocialUserDetails plain =
        SocialUserDetails::fromDictionary(fnd::Value{{"email", "g@x.de"}, {"location", "Berlin"}});
    EXPECT_EQ(plain.email, "g@x.de");
    EXPECT_EQ(plain.location, "") << "a plain text location is not read";
    // A default value in place of the dictionary gives empty fields, not a failure.
    EXPECT_EQ(SocialUserDetails::fromDictionary(fnd::Value()).email, "");
}

} // namespace
