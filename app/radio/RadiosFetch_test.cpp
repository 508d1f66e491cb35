/*
 * Sends station fetches from a country, the region and a collection to a loopback catalogue server
 * and checks both ends: the request that went out and what the completion received. The fixture
 * comes before the fetch, since it puts its own network manager in place of the shared one. The
 * completion writes into a shared Delivery, and the main queue is pumped until that is marked
 * done; the log and the page are read after that.
 */
#include "app/radio/RadiosFetch.h"

#include "app/radio/RadioCollection.h"
#include "app/radio/RadiolineCountry.h"
#include "app/radio/Radios.h"
#include "app/radio/testsupport/RadioServiceFixture.h"
#include "platform/foundation/Value.h"
#include "platform/net/testsupport/MainQueuePump.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;
using net::test::LoopbackServer;
using net::test::MainQueuePump;
using radio::test::RadioServiceFixture;

const net::HttpHeaders kJson{{"Content-Type", "application/json"}};
// Page 0 of 4 with two stations; the country test counts the two to show that the body was read as
// stations.
constexpr const char* kTwoStations =
    R"({"body":{"page":0,"totalPages":4,"content":[{"permalink":"radios/a"},{"permalink":"radios/b"}]}})";

// done stands apart from the page because a failure leaves the page null, which would otherwise
// look like a completion that has not come.
struct Delivery {
    bool done = false;
    std::shared_ptr<Radios> page;
    std::optional<fnd::Error> error;
};

// The lambda shares ownership of the delivery, so a completion that comes after a failed ASSERT
// has left the test still writes into live memory.
Radios::RadiosCompletion deliverInto(const std::shared_ptr<Delivery>& delivery) {
    return [delivery](std::shared_ptr<Radios> page, std::optional<fnd::Error> error) {
        delivery->done = true;
        delivery->page = std::move(page);
        delivery->error = std::move(error);
    };
}

// The handler ignores the request, so a wrong query gets the same answer; tests must check the
// query in the server's log. Status and body are captured by value, as the handler outlives this
// call.
void answerAll(LoopbackServer& server, const std::string& path, int status, std::string body) {
    server.route(path, [status, body](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
        exchange.respond(status, kJson, body);
    });
}

// Sets one environment variable for a test's length.
class ScopedVariable {
public:
    ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            // Copied before set() runs, since setenv may overwrite the text that getenv points to.
            old_ = old;
        }
        set(value);
    }
    ~ScopedVariable() { set(old_); }

private:
    // None removes the variable, which is not the same as setting it to empty text; the destructor
    // needs this to restore a variable that was unset before.
    void set(const std::optional<std::string>& value) {
        if (value) {
            setenv(name_, value->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    // Not a copy: the name must outlive this object, as a literal does.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(RadiosFetchTest, ACountryAsksForItsStationsByCodeAndStampsThePage) {
    RadioServiceFixture service;
    answerAll(service.catalogueServer(), "/Pillow/search", 200, kTwoStations);
    // The permalink ends in "de", and the request is expected to carry "DE".
    auto country = RadiolineCountry::make(fnd::Value{{"permalink", "categories/radioline_countries/de"}});
    auto delivery = std::make_shared<Delivery>();

    // 25 differs from kStationPageSize (30), so a fetch that ignored its argument would show in
    // the query and in the stamp.
    auto handle = country->fetchRadios(25, deliverInto(delivery));
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(country->currentRequest, handle);
    ASSERT_TRUE(MainQueuePump::runUntil([&] { return delivery->done; }));

    const auto log = service.catalogueServer().requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].path, "/Pillow/search");
    // formFields() keeps the order sent, so this also checks that the paging fields come before
    // those of parameters().
    EXPECT_EQ(RadioServiceFixture::formFields(log[0].query), (Fields{{"page", "0"},
                                                                     {"pageSize", "25"},
                                                                     {"type", "radio"},
                                                                     {"priority", "popularity"},
                                                                     {"live", "true"},
                                                                     {"country", "DE"}}));
    ASSERT_NE(delivery->page, nullptr);
    EXPECT_FALSE(delivery->error.has_value());
    EXPECT_EQ(delivery->page->paginatingObjects().size(), 2u);
    EXPECT_EQ(delivery->page->pageSize(), 25);
    EXPECT_EQ(delivery->page->radiosRequestType(),
              RadiosRequestType::radiosWith("DE", std::nullopt, std::nullopt, RadiosOjectType::radio));
}

TEST(RadiosFetchTest, TheRegionsStationsFollowTheLocale) {
    struct Case {
        std::optional<std::string> locale;
        std::optional<std::string> country; // none: no "country" field
    };
    // The region is found after "_" or "-", without the encoding and in capitals. "C" and "en"
    // name no region, so the country field must be missing, not empty.
    const Case cases[] = {
        {"fr_FR.UTF-8", "FR"}, {"de_at", "AT"}, {"pt-br", "BR"}, {"C", std::nullopt}, {"en", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.value_or("(none)"));
        // LC_ALL outranks the other locale variables, so the machine's own LANG does not sway a
        // case. It is declared before the fixture and so is restored after the fixture has gone.
        ScopedVariable all("LC_ALL", c.locale);
        // A new fixture per case starts with an empty request log, which the count of one below
        // relies on.
        RadioServiceFixture service;
        answerAll(service.catalogueServer(), "/Pillow/search", 200, kTwoStations);
        auto delivery = std::make_shared<Delivery>();
        EXPECT_NE(Radios::fetchLocalRadios(deliverInto(delivery)), nullptr);
        ASSERT_TRUE(MainQueuePump::runUntil([&] { return delivery->done; }));

        const auto log = service.catalogueServer().requests();
        ASSERT_EQ(log.size(), 1u);
        Fields expected{
            {"page", "0"}, {"pageSize", "30"}, {"type", "radio"}, {"priority", "popularity"}, {"live", "true"}};
        // Added at the end because parameters() puts the country after "live".
        if (c.country) {
            expected.emplace_back("country", *c.country);
        }
        EXPECT_EQ(RadioServiceFixture::formFields(log[0].query), expected);
        ASSERT_NE(delivery->page, nullptr);
        EXPECT_EQ(delivery->page->pageSize(), 30);
        EXPECT_EQ(delivery->page->radiosRequestType(),
                  RadiosRequestType::radiosWith(c.country, std::nullopt, std::nullopt, RadiosOjectType::radio));
    }
}

TEST(RadiosFetchTest, ACollectionListsItsLinkOrSearchesItsPermalinkAsTag) {
    struct Case {
        const char* searchName;
        const char* path;
        Fields fields;
        RadiosRequestType stamp;
    };
    // An empty searchName lists the stations under the permalink itself; a filled one turns the
    // fetch into a search with the permalink as tag. The text "Jazz & Blues" only makes that
    // choice and is not among the fields sent.
    const Case cases[] = {
        {"", "/Pillow/tags/jazz", {{"page", "0"}, {"pageSize", "30"}}, RadiosRequestType::radiosWithLink("tags/jazz")},
        {"Jazz & Blues",
         "/Pillow/search",
         {{"page", "0"},
          {"pageSize", "30"},
          {"type", "radio"},
          {"priority", "popularity"},
          {"live", "true"},
          {"tag", "tags/jazz"}},
         RadiosRequestType::radiosWith(std::nullopt, std::nullopt, "tags/jazz", RadiosOjectType::radio)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        RadioServiceFixture service;
        answerAll(service.catalogueServer(), c.path, 200, kTwoStations);
        auto collection = RadioCollection::make(
            fnd::Value{{"permalink", "tags/jazz"}, {"name", "Jazz"}, {"searchName", c.searchName}});
        auto delivery = std::make_shared<Delivery>();

        auto handle = collection->fetchRadios(deliverInto(delivery));
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(collection->currentRequest, handle);
        ASSERT_TRUE(MainQueuePump::runUntil([&] { return delivery->done; }));

        const auto log = service.catalogueServer().requests();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].path, c.path);
        EXPECT_EQ(RadioServiceFixture::formFields(log[0].query), c.fields);
        ASSERT_NE(delivery->page, nullptr);
        EXPECT_EQ(delivery->page->pageSize(), 30);
        // A link and a search never compare equal, so the right stations under the wrong kind of
        // stamp would fail here.
        EXPECT_EQ(delivery->page->radiosRequestType(), c.stamp);
    }
}

TEST(RadiosFetchTest, AFailedFetchDeliversNoPageAndTheErrorUnchanged) {
    RadioServiceFixture service;
    // The body is valid JSON, so the failure comes from the status and not from parsing.
    answerAll(service.catalogueServer(), "/Pillow/search", 404, "{}");
    auto country = RadiolineCountry::make(fnd::Value{{"permalink", "c/fr"}});
    auto delivery = std::make_shared<Delivery>();
    // The handle is dropped at once, and the completion is still expected to come.
    country->fetchRadios(30, deliverInto(delivery));
    ASSERT_TRUE(MainQueuePump::runUntil([&] { return delivery->done; }));
    EXPECT_EQ(delivery->page, nullptr);
    ASSERT_TRUE(delivery->error.has_value());
    // The HTTP status travels as the error's code within this domain.
    EXPECT_EQ(delivery->error->domain(), RadiolineRequests::kUnacceptableStatusErrorDomain);
    EXPECT_EQ(delivery->error->code(), 404);
}

// A collection kept with the program ("file://...") never reaches the service for its stations.
TEST(RadiosFetchTest, AFileCollectionsStationsAreNotAskedFor) {
    RadioServiceFixture service;
    auto collection = RadioCollection::make(fnd::Value{{"permalink", "file://tags.json"}, {"name", "Tags"}});
    auto delivery = std::make_shared<Delivery>();
    // No handle, yet the completion is still owed, with an error, so that a caller waiting for it
    // is not left hanging.
    EXPECT_EQ(collection->fetchRadios(deliverInto(delivery)), nullptr);
    ASSERT_TRUE(MainQueuePump::runUntil([&] { return delivery->done; }));
    EXPECT_EQ(delivery->page, nullptr);
    EXPECT_TRUE(delivery->error.has_value());
    EXPECT_TRUE(service.catalogueServer().requests().empty());
}

} // namespace
