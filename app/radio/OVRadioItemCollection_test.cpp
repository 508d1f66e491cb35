/*
 * Exercises paging of radio lists against a loopback catalogue server, checking both the record
 * that holds the entries and the answer handed to the completion. A typical test builds a record
 * from page JSON, wraps it in a list, registers a route, calls loadNextPage and pumps the main
 * queue until the answer has been handled. The record is the shared state: its page number,
 * loading flag and entries are what two lists over the same record have in common. Where a route
 * waits on a flag, the answer is held back until the test sets that flag, which gives the test
 * time to act while a page is out.
 */
#include "app/radio/OVRadioItemCollection.h"

#include "app/radio/Collections.h"
#include "app/radio/OVRadioRequest.h"
#include "app/radio/RadiolineCountries.h"
#include "app/radio/Radios.h"
#include "app/radio/testsupport/RadioServiceFixture.h"
#include "platform/foundation/Json.h"
#include "platform/net/testsupport/LoopbackServer.h"
#include "platform/net/testsupport/MainQueuePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using net::test::LoopbackServer;
using net::test::MainQueuePump;
using radio::test::RadioServiceFixture;
using Kind = OVRadioDataStoreItemType;

const net::HttpHeaders kJson{{"Content-Type", "application/json"}};

// A text that does not parse is recorded as a failure and gives a default Value, so the caller
// goes on. EXPECT_TRUE is needed here because gtest's ASSERT macros return without a value and so
// cannot be used in a function that returns one.
fnd::Value parsed(const std::string& text) {
    auto value = fnd::Json::parse(text);
    EXPECT_TRUE(value.ok()) << text;
    return value ? *value : fnd::Value();
}

// A page as the fake service numbers them (from 0), with `count` entries named after the page.
std::string pageJson(int page, int totalPages, int count) {
    std::string content;
    // The comma goes before every entry but the first, so a count of 0 leaves a valid empty array.
    // pageJson(1, 3, 2) gives p1-0 and p1-1 with the permalinks x/p1-0 and x/p1-1, so a name tells
    // which page an entry came from.
    for (int i = 0; i < count; ++i) {
        content += std::string(i ? "," : "") + R"({"name":"p)" + std::to_string(page) + "-" + std::to_string(i) +
                   R"(","permalink":"x/p)" + std::to_string(page) + "-" + std::to_string(i) + R"("})";
    }
    return R"({"body":{"page":)" + std::to_string(page) + R"(,"totalPages":)" + std::to_string(totalPages) +
           R"(,"content":[)" + content + "]}}";
}

// What one completion received. The completion shares ownership, so it can still write here after
// the test body has dropped its own pointer. The flag tells an answer with no items from no answer
// at all, as both leave the list empty.
struct PageAnswer {
    bool arrived = false;
    OVRadioItemCollection::Items items;
    std::shared_ptr<OVRadioRequest> holder;

    static OVRadioItemCollection::NextPageCompletion into(const std::shared_ptr<PageAnswer>& answer) {
        return [answer](OVRadioItemCollection::Items items, std::shared_ptr<OVRadioRequest> holder) {
            answer->arrived = true;
            answer->items = std::move(items);
            answer->holder = std::move(holder);
        };
    }
};

std::vector<std::string> namesOf(const OVRadioItemCollection::Items& items) {
    std::vector<std::string> names;
    for (const auto& item : items) {
        names.push_back(item->name());
    }
    return names;
}

// A field sent more than once keeps its last value.
std::map<std::string, std::string> fieldsOf(const LoopbackServer::Request& request) {
    std::map<std::string, std::string> fields;
    for (auto& [name, value] : RadioServiceFixture::formFields(request.query)) {
        fields[name] = value;
    }
    return fields;
}

class OVRadioItemCollectionTest : public ::testing::Test {
protected:
    // Answers the given path with the page its "page" field asks for.
    void servePages(const std::string& path, int totalPages, int perPage) {
        // The handler runs long after this function has returned, so it holds its numbers by
        // value.
        service.catalogueServer().route(
            path, [totalPages, perPage](const LoopbackServer::Request& request, LoopbackServer::Exchange& exchange) {
                // The answer echoes the page that was asked for: with totalPages 3 and perPage 3,
                // page=1 gives p1-0 to p1-2. std::stoi throws on text without a number, so these
                // routes suit requests that carry a "page" field.
                const int page = std::stoi(fieldsOf(request)["page"]);
                exchange.respond(200, kJson, pageJson(page, totalPages, perPage));
            });
    }

    // gtest constructs a new fixture object for each test, so the routes one test registers are
    // set on its own service object.
    RadioServiceFixture service;
};

// Takes the countries, a search's stations and a link's stations through the same steps. The first
// page has two entries and the next has three, so the sizes tell the results apart: 3 for the
// completion, 2 + 3 = 5 on the record.
TEST_F(OVRadioItemCollectionTest, TheNextPageGrowsTheSharedRecordAndTheCompletionGetsOnlyTheNewEntries) {
    struct Case {
        const char* what;
        std::shared_ptr<OVDataStoreItem> record;
        const char* path;
        std::map<std::string, std::string> fields;
    };
    auto stations = Radios::make(parsed(pageJson(0, 3, 2)));
    // The request type and the page size are what the next request is built from: FR, radio and 30
    // come back below as country, type and pageSize. The countries record gets neither and is
    // expected to ask for 100.
    stations->setRadiosRequestType(
        RadiosRequestType::radiosWith("FR", std::nullopt, std::nullopt, RadiosOjectType::radio));
    stations->setPageSize(30);
    auto linked = Radios::make(parsed(pageJson(0, 3, 2)));
    linked->setRadiosRequestType(RadiosRequestType::radiosWithLink("tags/jazz"));
    linked->setPageSize(30);
    const std::vector<Case> cases = {
        {"countries",
         RadiolineCountries::make(parsed(pageJson(0, 3, 2))),
         "/Pillow/categories/radioline_countries",
         {{"page", "1"}, {"pageSize", "100"}}},
        {"a search's stations",
         stations,
         "/Pillow/search",
         {{"page", "1"}, {"pageSize", "30"}, {"country", "FR"}, {"type", "radio"}}},
        {"a link's stations", linked, "/Pillow/tags/jazz", {{"page", "1"}, {"pageSize", "30"}}},
    };
    servePages("/Pillow/categories/radioline_countries", 3, 3);
    servePages("/Pillow/search", 3, 3);
    servePages("/Pillow/tags/jazz", 3, 3);

    for (const Case& c : cases) {
        // All three cases use the country kind, stations included, so the differing paths and page
        // sizes can only come from the record.
        auto list = OVRadioItemCollection::initWithName(c.record, "List", Kind::OVRadioDataStoreItemTypeCountry);
        auto other =
            OVRadioItemCollection::initWithName(c.record, "Same record", Kind::OVRadioDataStoreItemTypeCountry);
        ASSERT_TRUE(list->hasMorePages()) << c.what;
        // The server's request log grows over the whole loop, so each case compares with the count
        // it started from.
        const size_t sent = service.catalogueServer().requests().size();
        auto answer = std::make_shared<PageAnswer>();
        auto holder = list->loadNextPage(PageAnswer::into(answer));
        ASSERT_NE(holder, nullptr) << c.what;
        ASSERT_NE(holder->request, nullptr) << c.what;
        // Nothing has pumped the main queue yet, so the answer is still out and the loading flag
        // and the current request can be checked in that state.
        EXPECT_FALSE(answer->arrived) << c.what;
        auto* page = dynamic_cast<RadiolinePaginatingObject*>(c.record.get());
        EXPECT_TRUE(page->loadingInProgress()) << c.what;
        // The record and the holder must point at the same request object, not at two equal ones.
        EXPECT_EQ(dynamic_cast<RadiolineObject*>(c.record.get())->currentRequest, holder->request->dataRequest());
        ASSERT_TRUE(MainQueuePump::runUntil([&] { return answer->arrived; })) << c.what;

        EXPECT_EQ(answer->holder, holder) << c.what;
        EXPECT_EQ(namesOf(answer->items), (std::vector<std::string>{"p1-0", "p1-1", "p1-2"})) << c.what;
        // Every holder of the record sees the longer list.
        EXPECT_EQ(namesOf(*other->addItems()), (std::vector<std::string>{"p0-0", "p0-1", "p1-0", "p1-1", "p1-2"}))
            << c.what;
        EXPECT_EQ(page->page(), 1) << c.what;
        EXPECT_EQ(page->totalPages(), 3) << c.what;
        EXPECT_FALSE(page->loadingInProgress()) << c.what;

        auto requests = service.catalogueServer().requests();
        ASSERT_EQ(requests.size(), sent + 1) << c.what;
        EXPECT_EQ(requests.back().path, c.path) << c.what;
        auto fields = fieldsOf(requests.back());
        for (const auto& [name, value] : c.fields) {
            // operator[] gives an empty string for a field that was not sent, so a missing field
            // shows up as a mismatch. Further fields in the request are not checked.
            EXPECT_EQ(fields[name], value) << c.what << " " << name;
        }
    }
}

// Holds the first page at the server while a second one is asked for. The loading flag on the
// record is what turns the second call away, and it must drop again once the answer is in.
TEST_F(OVRadioItemCollectionTest, ASecondCallWhileAPageIsOutSendsNothing) {
    std::atomic<bool> release{false};
    service.catalogueServer().route("/Pillow/categories/radioline_countries",
                                    [&](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
                                        exchange.waitUntil(release);
                                        // The body is page 1 whatever was asked for, so the third
                                        // call below is judged by its arrival and the request
                                        // count, not by its entries.
                                        exchange.respond(200, kJson, pageJson(1, 4, 1));
                                    });
    auto list = OVRadioItemCollection::initWithName(RadiolineCountries::make(parsed(pageJson(0, 4, 1))), "Countries",
                                                    Kind::OVRadioDataStoreItemTypeCountry);
    auto first = std::make_shared<PageAnswer>();
    auto holder = list->loadNextPage(PageAnswer::into(first));
    ASSERT_NE(holder, nullptr);

    auto second = std::make_shared<PageAnswer>();
    EXPECT_EQ(list->loadNextPage(PageAnswer::into(second)), nullptr);
    // No pumping comes before this check: the call that is turned away runs its completion before
    // it returns, with no items and no holder.
    ASSERT_TRUE(second->arrived);
    EXPECT_TRUE(second->items.empty());
    EXPECT_EQ(second->holder, nullptr);

    release = true;
    ASSERT_TRUE(MainQueuePump::runUntil([&] { return first->arrived; }));
    EXPECT_EQ(first->items.size(), 1u);
    // One entry from page 0 and one from the released page.
    EXPECT_EQ(list->addItems()->size(), 2u);
    EXPECT_EQ(service.catalogueServer().requests().size(), 1u);

    // Once the answer is in, the next page may be asked for.
    auto third = std::make_shared<PageAnswer>();
    EXPECT_NE(list->loadNextPage(PageAnswer::into(third)), nullptr);
    ASSERT_TRUE(MainQueuePump::runUntil([&] { return third->arrived; }));
    EXPECT_EQ(service.catalogueServer().requests().size(), 2u);
}

TEST_F(OVRadioItemCollectionTest, AFailedPageGivesNothingAndLeavesThePageWhereItWas) {
    // Only the status changes between the two calls. The body is a readable page both times, so
    // the first answer is empty because of the 500 and not because of its content.
    std::atomic<int> status{500};
    service.catalogueServer().route("/Pillow/categories/radioline_countries",
                                    [&](const LoopbackServer::Request& request, LoopbackServer::Exchange& exchange) {
                                        const int page = std::stoi(fieldsOf(request)["page"]);
                                        exchange.respond(status, kJson, pageJson(page, 2, 1));
                                    });
    auto record = RadiolineCountries::make(parsed(pageJson(0, 2, 1)));
    auto list = OVRadioItemCollection::initWithName(record, "Countries", Kind::OVRadioDataStoreItemTypeCountry);
    auto failed = std::make_shared<PageAnswer>();
    auto holder = list->loadNextPage(PageAnswer::into(failed));
    ASSERT_TRUE(MainQueuePump::runUntil([&] { return failed->arrived; }));
    EXPECT_TRUE(failed->items.empty());
    // A failed load still hands over its own holder, unlike a call turned away while a page is
    // out, which hands over null.
    EXPECT_EQ(failed->holder, holder);
    // Page 0 and a cleared loading flag are both needed for the retry: the next page is again 0 +
    // 1 = 1, and the call is not turned away.
    EXPECT_EQ(record->page(), 0);
    EXPECT_FALSE(record->loadingInProgress());

    // The same page is asked for again.
    status = 200;
    auto again = std::make_shared<PageAnswer>();
    list->loadNextPage(PageAnswer::into(again));
    ASSERT_TRUE(MainQueuePump::runUntil([&] { return again->arrived; }));
    EXPECT_EQ(again->items.size(), 1u);
    auto requests = service.catalogueServer().requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(fieldsOf(requests[0])["page"], "1");
    EXPECT_EQ(fieldsOf(requests[1])["page"], "1");
}

TEST_F(OVRadioItemCollectionTest, WithoutANextPageItAnswersAtOnceAndSendsNothing) {
    // Last page; a station page nobody stamped; collections.
    auto last = Radios::make(parsed(pageJson(2, 2, 1)));
    last->setRadiosRequestType(RadiosRequestType::radiosWithLink("tags/jazz"));
    last->setPageSize(30);
    // Page 0 of 5 has pages after it, but without a request type there is nothing to build the
    // next request from.
    auto unstamped = Radios::make(parsed(pageJson(0, 5, 1)));
    for (const auto& record : {std::shared_ptr<OVDataStoreItem>(last), std::shared_ptr<OVDataStoreItem>(unstamped)}) {
        auto list = OVRadioItemCollection::initWithName(record, "Radios", Kind::OVRadioDataStoreItemTypeStation);
        auto answer = std::make_shared<PageAnswer>();
        auto holder = list->loadNextPage(PageAnswer::into(answer));
        ASSERT_TRUE(answer->arrived);
        EXPECT_TRUE(answer->items.empty());
        EXPECT_EQ(answer->holder, holder);
        ASSERT_NE(holder, nullptr);
        ASSERT_NE(holder->request, nullptr);
        // Here a holder with a request wrapper comes back, but no data request inside it, which
        // shows that nothing was sent. The collections below get no holder at all.
        EXPECT_EQ(holder->request->dataRequest(), nullptr);
    }
    EXPECT_FALSE(
        OVRadioItemCollection::initWithName(last, "Radios", Kind::OVRadioDataStoreItemTypeStation)->hasMorePages());
    // hasMorePages does not look at the stamp, so it says yes here even though loadNextPage has
    // nothing to send.
    EXPECT_TRUE(OVRadioItemCollection::initWithName(unstamped, "Radios", Kind::OVRadioDataStoreItemTypeStation)
                    ->hasMorePages());

    auto collections = OVRadioItemCollection::initWithName(
        Collections::make(parsed(R"({"body":{"content":[{"name":"b"},{"name":"A"}]}})")), "Collection",
        Kind::OVRadioDataStoreItemTypeExplore);
    EXPECT_FALSE(collections->hasMorePages());
    auto answer = std::make_shared<PageAnswer>();
    EXPECT_EQ(collections->loadNextPage(PageAnswer::into(answer)), nullptr);
    EXPECT_TRUE(answer->arrived);
    EXPECT_TRUE(answer->items.empty());
    ASSERT_EQ(collections->addItems()->size(), 2u);
    // The entries went in as b, A, so the list does not keep the order of the answer.
    EXPECT_EQ(collections->addItems()->front()->name(), "A");

    // A list over no record keeps the name it was given, and its entries are an absent value
    // rather than an empty list.
    auto nothing = OVRadioItemCollection::initWithName(nullptr, "Radios", Kind::OVRadioDataStoreItemTypeStation);
    EXPECT_FALSE(nothing->addItems().has_value());
    EXPECT_FALSE(nothing->hasMorePages());
    EXPECT_EQ(nothing->identifier(), "");
    EXPECT_EQ(nothing->name(), "Radios");
    EXPECT_TRUE(nothing->isCollection());
    EXPECT_TRUE(service.catalogueServer().requests().empty());
}

TEST_F(OVRadioItemCollectionTest, AnAnswerForAListNobodyHoldsStillGrowsTheRecordButTellsNobody) {
    std::atomic<bool> release{false};
    service.catalogueServer().route("/Pillow/categories/radioline_countries",
                                    [&](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
                                        exchange.waitUntil(release);
                                        exchange.respond(200, kJson, pageJson(1, 3, 2));
                                    });
    auto record = RadiolineCountries::make(parsed(pageJson(0, 3, 1)));
    auto answer = std::make_shared<PageAnswer>();
    {
        // The list and the returned holder are both dropped at the end of this block while the
        // page is still out; only the record lives on.
        auto list = OVRadioItemCollection::initWithName(record, "Countries", Kind::OVRadioDataStoreItemTypeCountry);
        list->loadNextPage(PageAnswer::into(answer));
    }
    // Set only after the list is gone, so the answer is sure to find nobody holding it.
    release = true;
    // The completion is not going to run, so the wait watches the record's loading flag instead of
    // the answer.
    ASSERT_TRUE(MainQueuePump::runUntil([&] { return !record->loadingInProgress(); }));
    EXPECT_FALSE(answer->arrived);
    // One entry from page 0 plus two from page 1.
    EXPECT_EQ(record->objectCount(), 3u);
    EXPECT_EQ(record->page(), 1);
}

} // namespace
