/*
 * Drives the store coordinator's fetches against a loopback catalogue server and a fake network
 * state. A test starts a fetch with a completion that writes into a shared Answer, pumps the main
 * queue until it arrives, then compares the list, the error, the holder and the requests the
 * server logged. Fetches answered before the call returns, such as the offline ones and the top of
 * the catalogue, are checked without pumping. SetUp gives the usual paths good answers, and tests
 * that need a failure or a delay put their own route on the same path.
 */
#include "app/radio/OVRadioStoreCoordinator.h"

#include "app/radio/Collections.h"
#include "app/radio/OVRadioItemCollection.h"
#include "app/radio/OVRadioRequest.h"
#include "app/radio/Radio.h"
#include "app/radio/RadioCollection.h"
#include "app/radio/RadiolineCountries.h"
#include "app/radio/RadiolineCountry.h"
#include "app/radio/Radios.h"
#include "app/radio/testsupport/RadioServiceFixture.h"
#include "platform/foundation/Value.h"
#include "platform/net/testsupport/FakeReachability.h"
#include "platform/net/testsupport/LoopbackServer.h"
#include "platform/net/testsupport/MainQueuePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using net::test::LoopbackServer;
using net::test::MainQueuePump;
using radio::test::RadioServiceFixture;
using Kind = OVRadioDataStoreItemType;

const net::HttpHeaders kJson{{"Content-Type", "application/json"}};
// Page 0 of 3, so a list made from it still has pages to load.
constexpr const char* kStationsPage =
    R"({"body":{"page":0,"totalPages":3,"totalResults":61,"content":[{"name":"One","permalink":"radios/one"}]}})";
constexpr const char* kCountriesPage =
    R"({"body":{"page":0,"totalPages":2,"content":[{"name":"France","permalink":"countries/fr"}]}})";
// Carries no page numbers, in keeping with the sub-collections request, which sends neither page
// nor pageSize.
constexpr const char* kCollectionsAnswer =
    R"({"body":{"content":[{"name":"rock","permalink":"tags/rock"},{"name":"Blues","permalink":"tags/blues"}]}})";

// One completion's answer. Completions may come after a failed expectation ended the case, so they hold this
// (shared), never the test's stack.
struct Answer {
    bool arrived = false;
    // Counts the runs of the completion, so that a load answered twice can be told from one
    // answered once; the flag alone could not show it.
    int calls = 0;
    std::shared_ptr<OVRadioItemCollection> list;
    std::optional<fnd::Error> error;
    std::shared_ptr<OVRadioRequest> holder;

    static OVRadioStoreCoordinator::Completion into(const std::shared_ptr<Answer>& answer) {
        return [answer](std::shared_ptr<OVRadioItemCollection> list, std::optional<fnd::Error> error,
                        std::shared_ptr<OVRadioRequest> holder) {
            answer->arrived = true;
            ++answer->calls;
            answer->list = std::move(list);
            answer->error = std::move(error);
            answer->holder = std::move(holder);
        };
    }
};

// The two counts steer fetchCollectionItems: 0 and 0 leads to stations, 3 and 0 to
// sub-collections. A permalink that starts with "file" gives a load without a holder.
std::shared_ptr<RadioCollection> collection(const char* permalink, int childCount, int productCount,
                                            const char* searchName = "") {
    return RadioCollection::make(fnd::Value{{"name", "Some"},
                                            {"permalink", permalink},
                                            {"childCount", childCount},
                                            {"productCount", productCount},
                                            {"searchName", searchName}});
}

// When a field is repeated, the last value is the one compared.
std::map<std::string, std::string> fieldsOf(const LoopbackServer::Request& request) {
    std::map<std::string, std::string> fields;
    for (auto& [name, value] : RadioServiceFixture::formFields(request.query)) {
        fields[name] = value;
    }
    return fields;
}

class OVRadioStoreCoordinatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The returned handler owns a copy of the body, since it answers requests after SetUp has
        // ended.
        auto answerWith = [](std::string body) {
            return [body](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
                exchange.respond(200, kJson, body);
            };
        };
        service.catalogueServer().route("/Pillow/categories/radioline_countries", answerWith(kCountriesPage));
        service.catalogueServer().route("/Pillow/search", answerWith(kStationsPage));
        service.catalogueServer().route("/Pillow/tags/jazz", answerWith(kStationsPage));
        service.catalogueServer().route("/Pillow/categories/radioline_moods", answerWith(kCollectionsAnswer));
    }

    std::vector<LoopbackServer::Request> catalogueRequests() { return service.catalogueServer().requests(); }

    RadioServiceFixture service;
    // Starts online. The offline test turns only the first flag off and later on again.
    net::test::FakeReachability reachability{{true, false}};
    // A coordinator of its own rather than shared(), so the country or collection left by one test
    // cannot show up in another. It is made with make_shared because the fetches call
    // weak_from_this.
    std::shared_ptr<OVRadioStoreCoordinator> coordinator = std::make_shared<OVRadioStoreCoordinator>();
};

using Start =
    std::function<std::shared_ptr<OVRadioRequest>(OVRadioStoreCoordinator&, OVRadioStoreCoordinator::Completion)>;

// One way to start a fetch, with a label that is printed when a check fails. The coordinator and
// the completion are passed in at the call, so the same entry can serve several tests.
struct Fetch {
    const char* what;
    Start start;
};

// The order matters: the table in EachFetchAsksItsQuestionAndNamesItsList picks entries by index,
// so a new one belongs at the end. The country is captured by value and so outlives this function.
std::vector<Fetch> everyFetch() {
    // The last part of the permalink is what the station search is expected to send, as
    // country=DE.
    auto country = RadiolineCountry::make(fnd::Value{{"permalink", "countries/de"}, {"name", "Germany"}});
    return {
        {"countries", [](auto& c, auto done) { return c.fetchCountryItems(nullptr, std::move(done)); }},
        {"a country", [country](auto& c, auto done) { return c.fetchCountryItems(country, std::move(done)); }},
        {"the catalogue's top", [](auto& c, auto done) { return c.fetchCollectionItems(nullptr, std::move(done)); }},
        {"a collection",
         [](auto& c, auto done) { return c.fetchCollectionItems(collection("tags/jazz", 0, 0), std::move(done)); }},
        {"the region", [](auto& c, auto done) { return c.fetchLocalRadios(std::move(done)); }},
        {"the popular", [](auto& c, auto done) { return c.fetchPopularRadios(std::move(done)); }},
        {"a search", [](auto& c, auto done) { return c.searchRadios("jazz", std::move(done)); }},
    };
}

// No pumping happens in the loop: each completion must have run by the time its fetch returns,
// with the network error, no list and no holder.
TEST_F(OVRadioStoreCoordinatorTest, OfflineEveryFetchAnswersBeforeReturningAndSendsNothing) {
    reachability.set({false, false});
    for (const Fetch& fetch : everyFetch()) {
        auto answer = std::make_shared<Answer>();
        std::shared_ptr<OVRadioRequest> holder = fetch.start(*coordinator, Answer::into(answer));
        EXPECT_EQ(holder, nullptr) << fetch.what;
        ASSERT_TRUE(answer->arrived) << fetch.what;
        EXPECT_EQ(answer->list, nullptr) << fetch.what;
        EXPECT_EQ(answer->holder, nullptr) << fetch.what;
        ASSERT_TRUE(answer->error.has_value()) << fetch.what;
        EXPECT_EQ(answer->error->domain(), "OVNetworkFailure") << fetch.what;
        EXPECT_EQ(answer->error->code(), 259) << fetch.what;
    }
    // The network check comes before either parent item is set, so both are still null.
    EXPECT_EQ(coordinator->countryItem, nullptr);
    EXPECT_EQ(coordinator->radioCollections, nullptr);
    EXPECT_TRUE(catalogueRequests().empty());
    // Counted apart from the catalogue requests, to show that no token was asked for either.
    EXPECT_EQ(service.tokenRequestCount(), 0u);

    // The answer follows the network state at the time of the call, so going online again takes
    // effect at once.
    reachability.set({true, false});
    EXPECT_FALSE(OVRadioStoreCoordinator::networkFailureError().has_value());
}

// Runs the fetches that go to the service and compares what was sent with what the caller gets
// back. Absent fields are listed as well, because a stray "query" or "tag" would ask for other
// stations while the fake server still gave the same answer.
TEST_F(OVRadioStoreCoordinatorTest, EachFetchAsksItsQuestionAndNamesItsList) {
    struct Case {
        Fetch fetch;
        const char* path;
        std::map<std::string, std::string> fields; // a subset of what is sent
        std::vector<std::string> absentFields;
        const char* listName;
        Kind kind;
    };
    const auto fetches = everyFetch();
    // Index 2, the top of the catalogue, is left out because it is read from the resources and
    // sends nothing.
    const std::vector<Case> cases = {
        {fetches[0],
         "/Pillow/categories/radioline_countries",
         {{"page", "0"}, {"pageSize", "100"}},
         {},
         "Countries",
         Kind::OVRadioDataStoreItemTypeCountry},
        {fetches[1],
         "/Pillow/search",
         {{"page", "0"}, {"pageSize", "30"}, {"country", "DE"}, {"type", "radio"}},
         {"query", "tag"},
         "Radios",
         Kind::OVRadioDataStoreItemTypeCountry},
        {fetches[3],
         "/Pillow/tags/jazz",
         {{"page", "0"}, {"pageSize", "30"}},
         {"type", "tag"},
         "Radios",
         Kind::OVRadioDataStoreItemTypeExplore},
        {fetches[4],
         "/Pillow/search",
         {{"page", "0"}, {"pageSize", "30"}, {"type", "radio"}},
         {"query", "tag"},
         "Radios",
         Kind::OVRadioDataStoreItemTypeLocal},
        {fetches[5],
         "/Pillow/search",
         {{"page", "0"}, {"pageSize", "30"}, {"type", "radio"}, {"priority", "popularity"}, {"live", "true"}},
         {"country", "query", "tag"},
         "Radios",
         Kind::OVRadioDataStoreItemTypePopular},
        {fetches[6],
         "/Pillow/search",
         {{"page", "0"}, {"pageSize", "30"}, {"query", "jazz"}},
         {"country", "tag"},
         "Radios",
         Kind::OVRadioDataStoreItemTypeSearch},
        {{"sub-collections",
          [](auto& c, auto done) {
              // Three children and no products choose the sub-collections, a branch that the
              // collection in everyFetch, with 0 and 0, does not reach.
              return c.fetchCollectionItems(collection("categories/radioline_moods", 3, 0), std::move(done));
          }},
         "/Pillow/categories/radioline_moods",
         {},
         {"page", "pageSize"},
         "Collection",
         Kind::OVRadioDataStoreItemTypeExplore},
    };
    for (const Case& c : cases) {
        // The log keeps the requests of earlier cases, so each case must add exactly one to this
        // count.
        const size_t sent = catalogueRequests().size();
        auto answer = std::make_shared<Answer>();
        std::shared_ptr<OVRadioRequest> holder = c.fetch.start(*coordinator, Answer::into(answer));
        ASSERT_NE(holder, nullptr) << c.fetch.what;
        ASSERT_NE(holder->request, nullptr) << c.fetch.what;
        EXPECT_NE(holder->request->dataRequest(), nullptr) << c.fetch.what;
        // The answer needs the main queue, which has not been pumped since the call, so it cannot
        // be in yet.
        EXPECT_FALSE(answer->arrived) << c.fetch.what;
        ASSERT_TRUE(MainQueuePump::runUntil([&] { return answer->arrived; })) << c.fetch.what;

        EXPECT_FALSE(answer->error.has_value()) << c.fetch.what;
        EXPECT_EQ(answer->holder, holder) << c.fetch.what;
        ASSERT_NE(answer->list, nullptr) << c.fetch.what;
        EXPECT_EQ(answer->list->itemName(), c.listName) << c.fetch.what;
        EXPECT_EQ(answer->list->collectionType(), c.kind) << c.fetch.what;
        EXPECT_EQ(answer->list->mediaSource(), OVMusicDataStoreType::OVMusicDataStoreTypeRadio);
        auto items = answer->list->addItems();
        ASSERT_TRUE(items.has_value()) << c.fetch.what;
        EXPECT_FALSE(items->empty()) << c.fetch.what;

        auto requests = catalogueRequests();
        ASSERT_EQ(requests.size(), sent + 1) << c.fetch.what;
        EXPECT_EQ(requests.back().method, "GET") << c.fetch.what;
        EXPECT_EQ(requests.back().path, c.path) << c.fetch.what;
        auto fields = fieldsOf(requests.back());
        for (const auto& [name, value] : c.fields) {
            // A field that was not sent reads as an empty string here and fails the comparison.
            EXPECT_EQ(fields[name], value) << c.fetch.what << " " << name;
        }
        for (const std::string& name : c.absentFields) {
            // count is used because operator[] would add the very field that should be missing.
            EXPECT_EQ(fields.count(name), 0u) << c.fetch.what << " " << name;
        }
    }
    // The parents are let go once their answers are in.
    EXPECT_EQ(coordinator->countryItem, nullptr);
    EXPECT_EQ(coordinator->radioCollections, nullptr);
}

TEST_F(OVRadioStoreCoordinatorTest, StationPagesAreStampedForTheirNextPage) {
    auto answer = std::make_shared<Answer>();
    // The ampersand has a meaning of its own in a query string, so this text shows that the stamp
    // keeps the query as typed and not in an encoded form.
    coordinator->searchRadios("rock & roll", Answer::into(answer));
    ASSERT_TRUE(MainQueuePump::runUntil([&] { return answer->arrived; }));
    ASSERT_NE(answer->list, nullptr);
    // The stamp sits on the record inside the list, so the record is taken out and cast back to
    // its own type.
    auto page = std::dynamic_pointer_cast<Radios>(answer->list->radios());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->pageSize(), 30);
    ASSERT_TRUE(page->radiosRequestType().has_value());
    EXPECT_EQ(*page->radiosRequestType(),
              RadiosRequestType::radiosWith(std::nullopt, "rock & roll", std::nullopt, RadiosOjectType::radio));
    // The answer was page 0 of 3.
    EXPECT_TRUE(answer->list->hasMorePages());
}

TEST_F(OVRadioStoreCoordinatorTest, TheCountriesListComesEvenWhenItsRequestFails) {
    // Registered after SetUp, this handler takes the place of the good answer on the same path.
    service.catalogueServer().route(
        "/Pillow/categories/radioline_countries",
        [](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) { exchange.respond(500, kJson, "{}"); });
    auto answer = std::make_shared<Answer>();
    auto holder = coordinator->fetchCountryItems(nullptr, Answer::into(answer));
    ASSERT_TRUE(MainQueuePump::runUntil([&] { return answer->arrived; }));
    ASSERT_TRUE(answer->error.has_value());
    EXPECT_EQ(answer->holder, holder);
    // The error and the list come together here. The list is wrapped around no record, so it has
    // its name but no entries and no further page.
    ASSERT_NE(answer->list, nullptr);
    EXPECT_EQ(answer->list->itemName(), "Countries");
    EXPECT_EQ(answer->list->radios(), nullptr);
    EXPECT_FALSE(answer->list->addItems().has_value());
    EXPECT_FALSE(answer->list->hasMorePages());

    // A country's failed stations give no list.
    service.catalogueServer().route(
        "/Pillow/search",
        [](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) { exchange.respond(404, kJson, "{}"); });
    auto country = RadiolineCountry::make(fnd::Value{{"permalink", "countries/it"}});
    auto stations = std::make_shared<Answer>();
    coordinator->fetchCountryItems(country, Answer::into(stations));
    // Set as soon as the call returns, while the answer is still out; the check after the wait
    // shows that a failed fetch clears it as well.
    EXPECT_EQ(coordinator->countryItem, country);
    ASSERT_TRUE(MainQueuePump::runUntil([&] { return stations->arrived; }));
    EXPECT_TRUE(stations->error.has_value());
    EXPECT_EQ(stations->list, nullptr);
    EXPECT_EQ(coordinator->countryItem, nullptr);
}

// Cancels a load whose request the server has already received but not answered, and expects
// exactly one answer, carrying an error, for the same holder.
TEST_F(OVRadioStoreCoordinatorTest, ACancelledLoadIsFlaggedAndItsAnswerStillComes) {
    std::atomic<bool> release{false};
    std::atomic<bool> asked{false};
    service.catalogueServer().route("/Pillow/search",
                                    [&](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
                                        asked = true;
                                        exchange.waitUntil(release);
                                        exchange.respond(200, kJson, kStationsPage);
                                    });
    auto answer = std::make_shared<Answer>();
    auto holder = coordinator->fetchPopularRadios(Answer::into(answer));
    ASSERT_NE(holder, nullptr);
    // Waiting for the handler to start makes sure that the cancel meets a request in flight and
    // not one that was never sent.
    ASSERT_TRUE(MainQueuePump::runUntil([&] { return asked.load(); }));
    coordinator->cancelRequest(holder);
    EXPECT_TRUE(holder->request->isCancelled());
    // The server is still held back at this point, so the answer can only come from the cancel.
    // Setting the flag before this wait would let the 200 compete with it.
    ASSERT_TRUE(MainQueuePump::runUntil([&] { return answer->arrived; }));
    // The handler waits on a local of this test, so it is let go before the test ends.
    release = true;
    EXPECT_EQ(answer->holder, holder);
    EXPECT_TRUE(answer->error.has_value());
    EXPECT_EQ(answer->list, nullptr);
    EXPECT_EQ(answer->calls, 1);

    // Nothing to cancel: nothing happens.
    coordinator->cancelRequest(nullptr);
    // A holder that never got a request, such as the one fetchCountryItems returns for an item
    // that is not a country.
    auto empty = std::make_shared<OVRadioRequest>();
    coordinator->cancelRequest(empty);
    EXPECT_EQ(empty->request, nullptr);
}

TEST_F(OVRadioStoreCoordinatorTest, ListsFromTheResourcesAndOddItemsGetNoHolder) {
    // The top of the catalogue comes from the resources, before the call returns.
    auto top = std::make_shared<Answer>();
    // The null result says that there is no load to follow; the list has already gone to the
    // completion.
    EXPECT_EQ(coordinator->fetchCollectionItems(nullptr, Answer::into(top)), nullptr);
    ASSERT_TRUE(top->arrived);
    EXPECT_FALSE(top->error.has_value());
    EXPECT_EQ(top->holder, nullptr);
    ASSERT_NE(top->list, nullptr);
    EXPECT_EQ(top->list->itemName(), "Collection");
    EXPECT_EQ(top->list->collectionType(), Kind::OVRadioDataStoreItemTypeExplore);
    EXPECT_NE(std::dynamic_pointer_cast<Collections>(top->list->radios()), nullptr);

    // A collection kept among the resources is read there: no holder, no request.
    auto fromFile = std::make_shared<Answer>();
    // Four children and no products lead to loadContent, and the "file" prefix is why no holder is
    // made. No caller is passed, so there is no receiver to hand the list to.
    EXPECT_EQ(coordinator->fetchCollectionItems(collection("file://tags.json", 4, 0), Answer::into(fromFile)), nullptr);

    // Not a collection: nothing at all. Not a country: an empty answer and an empty holder.
    auto odd = std::make_shared<Answer>();
    auto station = Radio::make(fnd::Value{{"permalink", "radios/x"}});
    // Both calls with the station share one Answer. It is still untouched after this one, so the
    // arrival checked further down must come from fetchCountryItems.
    EXPECT_EQ(coordinator->fetchCollectionItems(station, Answer::into(odd)), nullptr);
    EXPECT_FALSE(odd->arrived);
    auto holder = coordinator->fetchCountryItems(station, Answer::into(odd));
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->request, nullptr);
    ASSERT_TRUE(odd->arrived);
    EXPECT_EQ(odd->list, nullptr);
    EXPECT_FALSE(odd->error.has_value());
    // Covers the whole test: neither the resource lists nor the station item reached the service.
    EXPECT_TRUE(catalogueRequests().empty());
}

} // namespace
