/*
 * Checks bcrypt hashing and verification through the two public calls alone. Fixed hashes pin down
 * agreement with known results, fresh hashes are fed back into verification, and unusable input
 * must fail or simply not match.
 */
#include "platform/security/Bcrypt.h"

#include <gtest/gtest.h>

namespace sec {
namespace {

TEST(Bcrypt, KnownHashesVerify) {
    struct Row {
        const char* hash;
        const char* password;
    };
    // Published test vectors; "$2y$" computes as "$2a$" for these passwords.
    const Row rows[] = {
        {"$2a$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW", "U*U"},
        {"$2y$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW", "U*U"},
        {"$2a$05$CCCCCCCCCCCCCCCCCCCCC.VGOzA784oUp/Z0DY336zx7pLYAy0lwK", "U*U*"},
        {"$2a$05$CCCCCCCCCCCCCCCCCCCCC.7uG0VCzI2bS7j6ymqJi9CdcdxiRTWNy", ""},
    };
    for (const Row& row : rows) {
        EXPECT_TRUE(Bcrypt::verify(SecretValue(row.password), row.hash)) << row.hash;
        // One added character must break the match; in the last row it turns the empty password
        // into "x".
        EXPECT_FALSE(Bcrypt::verify(SecretValue(std::string(row.password) + "x"), row.hash)) << row.hash;
    }
}

TEST(Bcrypt, FreshHashesUseTheYFormARandomSaltAndVerify) {
    const SecretValue password("correct horse battery staple");
    auto first = Bcrypt::hash(password, 6);
    auto second = Bcrypt::hash(password, 6);
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(second.ok());
    // The cost takes two digits, so 6 is written 06. These 7 characters, 22 of salt and 31 of
    // digest make up the 60.
    EXPECT_EQ(first->substr(0, 7), "$2y$06$");
    EXPECT_EQ(first->size(), 60u);
    // Password and cost are equal, so only the salt can make the two texts differ.
    EXPECT_NE(*first, *second);
    EXPECT_TRUE(Bcrypt::verify(password, *first));
    EXPECT_TRUE(Bcrypt::verify(password, *second));
    EXPECT_FALSE(Bcrypt::verify(SecretValue("wrong"), *first));
}

TEST(Bcrypt, BadInputIsRefused) {
    EXPECT_FALSE(Bcrypt::hash(SecretValue("p"), 3).ok());
    EXPECT_FALSE(Bcrypt::hash(SecretValue("p"), 32).ok());
    // The explicit length 3 keeps the NUL inside the string; the bare literal would end after the
    // a.
    EXPECT_FALSE(Bcrypt::hash(SecretValue(std::string("a\0b", 3)), 4).ok());
    for (const char* bad : {"", "$1$abc", "$2y$05$short", "*0"}) {
        EXPECT_FALSE(Bcrypt::verify(SecretValue(""), bad)) << bad;
    }
}

} // namespace
} // namespace sec
