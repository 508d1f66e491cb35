/*
 * Checks how locale identifiers are parsed, which environment variable wins and which English
 * names region codes get. The fixture saves and clears the four locale variables before its tests
 * and restores them afterwards, so the machine's own settings cannot change a result. Its tests
 * then set variables step by step and ask again after each change, which would fail if an earlier
 * answer were cached.
 */
#include "platform/foundation/Locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <utility>

namespace fnd {
namespace {

class LocaleTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"}) {
            const char* value = std::getenv(name);
            // An empty optional means the variable was unset, which is not the same as set to "".
            // The text is copied because the pointer from getenv may not survive the unsetenv that
            // follows.
            saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
            unsetenv(name);
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        }
    }

    std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(LocaleTest, ReadsLanguageAndRegionFromIdentifiers) {
    struct Case {
        const char* identifier;
        const char* language;
        const char* region; // nullptr: none
    };
    // The table covers a dropped codeset, modifier and script, a region raised to upper case ("br"
    // gives "BR") and a numeric region.
    const Case cases[] = {
        {"en_US.UTF-8", "en", "US"}, {"de_DE@euro", "de", "DE"}, {"fr-CA", "fr", "CA"}, {"pt_br", "pt", "BR"},
        {"zh-Hans-CN", "zh", "CN"},  {"es_419", "es", "419"},    {"ja", "ja", nullptr}, {"C", "en", nullptr},
        {"POSIX", "en", nullptr},    {"C.UTF-8", "en", nullptr}, {"", "en", nullptr},   {"../../etc", "en", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        const Locale locale = Locale::withIdentifier(c.identifier);
        EXPECT_EQ(locale.languageCode(), c.language);
        // The null check comes first because building a std::string from a null pointer is
        // undefined.
        EXPECT_EQ(locale.regionCode(), c.region ? std::optional<std::string>(c.region) : std::nullopt);
    }
    EXPECT_EQ(Locale::withIdentifier("en_US.UTF-8").identifier(), "en_US");
    EXPECT_EQ(Locale::withIdentifier("C").identifier(), "en");
}

TEST_F(LocaleTest, CurrentLocaleFollowsTheEnvironmentPrecedence) {
    EXPECT_EQ(Locale::current().identifier(), "en");
    // Variables are added from weakest to strongest and none is cleared, so each result shows the
    // new one overriding those before it.
    setenv("LANG", "de_AT.UTF-8", 1);
    EXPECT_EQ(Locale::current().identifier(), "de_AT");
    setenv("LC_MESSAGES", "it_IT.UTF-8", 1);
    EXPECT_EQ(Locale::current().identifier(), "it_IT");
    setenv("LC_ALL", "sv_SE.UTF-8", 1);
    EXPECT_EQ(Locale::current().identifier(), "sv_SE");
}

TEST_F(LocaleTest, PreferredLanguagesPutLanguageListFirst) {
    setenv("LANGUAGE", "fr_CA:es::fr_CA", 1);
    EXPECT_EQ(Locale::preferredLanguages(), (std::vector<std::string>{"en"})) << "ignored under the C locale";
    setenv("LANG", "de_DE.UTF-8", 1);
    // The empty item and the repeated "fr_CA" are dropped, and LANG's own language closes the
    // list.
    EXPECT_EQ(Locale::preferredLanguages(), (std::vector<std::string>{"fr-CA", "es", "de-DE"}));
    unsetenv("LANGUAGE");
    EXPECT_EQ(Locale::preferredLanguages(), (std::vector<std::string>{"de-DE"}));
}

TEST(LocaleRegionNameTest, RegionCodesHaveTheirEnglishNames) {
    // Lower case is accepted ("us"), while a three-letter code is not.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"DE", "Germany"},    {"us", "United States"}, {"GB", "United Kingdom"}, {"AD", "Andorra"},
        {"ZW", "Zimbabwe"},   {"KR", "South Korea"},   {"CI", "Côte d’Ivoire"},  {"", std::nullopt},
        {"XX", std::nullopt}, {"DEU", std::nullopt},
    };
    for (const auto& [code, name] : cases) {
        EXPECT_EQ(Locale::englishRegionName(code), name) << code;
    }
}

} // namespace
} // namespace fnd
