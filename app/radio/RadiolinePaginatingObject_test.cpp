/*
 * Feeds small JSON answers to the page classes and checks paging fields, entry order, list
 * identities and appending. The pages are built straight from the parsed value, so no request or
 * session takes part. Radios carries most of the checks; the other classes show what changes with
 * the element type.
 */
#include "app/radio/RadiolinePaginatingObject.h"

#include "app/radio/Chapters.h"
#include "app/radio/Podcasts.h"
#include "app/radio/RadiolineCountries.h"
#include "app/radio/Radios.h"
#include "platform/foundation/Json.h"

#include <gtest/gtest.h>

#include <string>

namespace {

fnd::Value parsed(const std::string& text) {
    auto value = fnd::Json::parse(text);
    // EXPECT and not ASSERT, whose bare return does not compile in a function that returns a
    // value. A bad literal is reported and the test goes on with a default value.
    EXPECT_TRUE(value.ok()) << text;
    return value ? *value : fnd::Value();
}

TEST(RadiolinePaginatingObjectTest, AnEmptyAnswerIsAnEmptyFirstPage) {
    // The last two cases have known keys in the wrong shape or place: "content" as an object, and
    // page fields outside "body", so the 3 is not read.
    for (const char* json :
         {"{}", "null", R"({"body":null})", R"({"body":{"content":{"a":1}}})", R"({"page":3,"content":[{}]})"}) {
        Radios page(parsed(json));
        EXPECT_EQ(page.page(), 0) << json;
        EXPECT_EQ(page.totalPages(), 0) << json;
        EXPECT_EQ(page.totalResults(), 0u) << json;
        EXPECT_TRUE(page.paginatingObjects().empty()) << json;
        EXPECT_EQ(page.permalink(), "") << json;
        EXPECT_FALSE(page.loadingInProgress()) << json;
        EXPECT_FALSE(page.radiosRequestType().has_value()) << json;
        EXPECT_EQ(page.pageSize(), 0) << json;
    }
}

TEST(RadiolinePaginatingObjectTest, ReadsThePageFieldsUnderBodyAndKeepsContentOrder) {
    auto json = parsed(R"({"body":{"page":1,"totalPages":7,"totalResults":190,
        "path":{"permalink":"categories/radioline_countries"},
        "content":[{"name":"First","permalink":"radios/one"},{"permalink":"radios/two"},{"name":"Third"}]}})");
    Radios page(json);
    EXPECT_EQ(page.page(), 1);
    EXPECT_EQ(page.totalPages(), 7);
    EXPECT_EQ(page.totalResults(), 190u);
    EXPECT_EQ(page.permalink(), "categories/radioline_countries");
    // ASSERT stops the test here, since the indexing below would run past a shorter vector.
    ASSERT_EQ(page.paginatingObjects().size(), 3u);
    EXPECT_EQ(page.paginatingObjects()[0]->name(), "First");
    EXPECT_EQ(page.paginatingObjects()[1]->identifier(), "radios/two");
    EXPECT_EQ(page.paginatingObjects()[1]->name(), "");
    EXPECT_EQ(page.paginatingObjects()[2]->name(), "Third");

    // Each page class builds its own element class from the same shape.
    EXPECT_EQ(Podcasts(json).paginatingObjects().size(), 3u);
    EXPECT_EQ(Chapters(json).paginatingObjects().size(), 3u);
    RadiolineCountries countries(json);
    ASSERT_EQ(countries.paginatingObjects().size(), 3u);
    EXPECT_EQ(countries.paginatingObjects()[0]->countryName(), "First");
}

// What each record answers as a list item.
TEST(RadiolinePaginatingObjectTest, ListIdentities) {
    auto json = parsed(R"({"body":{"path":{"permalink":"categories/radioline_countries"},
        "content":[{"name":"France","permalink":"categories/radioline_countries/fr"}]}})");
    RadiolineCountries countries(json);
    EXPECT_EQ(countries.identifier(), "categories/radioline_countries");
    EXPECT_EQ(countries.name(), "Country");
    EXPECT_TRUE(countries.isCollection());
    const auto& france = countries.paginatingObjects().at(0);
    // The entry is known by the code cut from its permalink, "fr" raised to "FR", while the page
    // above keeps its whole permalink.
    EXPECT_EQ(france->identifier(), "FR");
    EXPECT_EQ(france->name(), "France");
    EXPECT_FALSE(france->isCollection());

    Radios radios(json);
    EXPECT_EQ(radios.identifier(), "");
    EXPECT_EQ(radios.name(), "Radios");
    EXPECT_TRUE(radios.isCollection());
}

TEST(RadiolinePaginatingObjectTest, AppendingTakesOnlyAPageOfTheSameClass) {
    auto first = parsed(R"({"body":{"page":0,"totalPages":3,"content":[{"permalink":"a"},{"permalink":"b"}]}})");
    auto second = parsed(R"({"body":{"page":1,"totalPages":3,"content":[{"permalink":"c"}]}})");
    Radios page(first);
    // Entries a and b are followed by c, so the count goes from 2 to 3.
    EXPECT_TRUE(page.appendObjects(Radios(second)));
    ASSERT_EQ(page.objectCount(), 3u);
    EXPECT_EQ(page.paginatingObjects()[2]->permalink(), "c");
    // The page fields are the caller's to move.
    EXPECT_EQ(page.page(), 0);

    // The JSON has the same shape, but the dynamic_cast in appendObjects fails for another element
    // class and the count stays 3.
    EXPECT_FALSE(page.appendObjects(Podcasts(second)));
    EXPECT_FALSE(page.appendObjects(RadiolineCountries(second)));
    EXPECT_EQ(page.objectCount(), 3u);

    // Starting at index 1 skips a and leaves b and c; starting at 3, the size, gives nothing.
    auto items = page.dataStoreItems(1);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->identifier(), "b");
    EXPECT_EQ(items[1]->identifier(), "c");
    EXPECT_TRUE(page.dataStoreItems(3).empty());
    // Podcasts are no list items.
    EXPECT_TRUE(Podcasts(first).dataStoreItems(0).empty());
}

} // namespace
