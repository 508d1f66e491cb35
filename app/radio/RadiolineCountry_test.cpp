/*
 * Checks how a country derives its code from its permalink, and that name and logo come through as
 * sent.
 */
#include "app/radio/RadiolineCountry.h"

#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

namespace {

TEST(RadiolineCountryTest, TheCodeIsThePermalinksLastComponentInCapitals) {
    struct Case {
        const char* permalink;
        const char* code;
    };
    // "x/Pt-bR" is cut after its slash and only a to z are raised, giving "PT-BR"; "a/" loses its
    // trailing slash first, so the code is "A" and not empty.
    const Case cases[] = {
        {"categories/radioline_countries/fr", "FR"},
        {"categories/radioline_countries/de/", "DE"},
        {"gb", "GB"},
        {"x/Pt-bR", "PT-BR"},
        {"", ""},
        {"a/", "A"},
    };
    for (const Case& c : cases) {
        RadiolineCountry country(fnd::Value{{"permalink", c.permalink}, {"name", "N"}, {"logo", "L"}});
        EXPECT_EQ(country.countryCode(), c.code) << c.permalink;
        EXPECT_EQ(country.identifier(), c.code) << c.permalink;
        EXPECT_EQ(country.permalink(), c.permalink);
    }
    RadiolineCountry country(fnd::Value{{"name", "France"}, {"logo", "https://img.example.test/fr.png"}});
    EXPECT_EQ(country.name(), "France");
    EXPECT_EQ(country.logo(), "https://img.example.test/fr.png");
}

} // namespace
