/*
 * Runs the radio library view model against a scripted store and checks what it reports to a
 * recording delegate. A test loads an entry, the store holds the completion, and the test later
 * answers it by index with a collection built from generated JSON. The delegate records its calls
 * as text such as "didLoadItems([s0-0,s0-1],Local)", which the tests compare or search for.
 * Because the test picks the moment of the answer, it can also deliver one after its load was
 * replaced. Loops and repeated rounds clear the held fetches first, so that index 0 again means
 * the newest round's first fetch.
 */
#include "app/browser/OVRadioLibraryVM.h"

#include "app/browser/OVRadioLibraryRootItem.h"
#include "app/browser/testsupport/RecordingLibraryDelegate.h"
#include "app/core/testsupport/CoreTestHome.h"
#include "app/radio/Collections.h"
#include "app/radio/OVRadioRequest.h"
#include "app/radio/Radio.h"
#include "app/radio/RadioCollection.h"
#include "app/radio/RadiolineCountries.h"
#include "app/radio/RadiolineCountry.h"
#include "app/radio/Radios.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using browser::test::RecordingLibraryDelegate;
using Completion = OVRadioStoreCoordinator::Completion;

// Malformed text records a failed expectation that prints the text, then yields an empty value, so
// the test carries on instead of stopping here.
fnd::Value parsed(const std::string& text) {
    auto value = fnd::Json::parse(text);
    EXPECT_TRUE(value.ok()) << text;
    return value.ok() ? value.value() : fnd::Value();
}

// A page of `count` entries named "<prefix><page>-<i>".
std::string pageJson(const std::string& prefix, int page, int totalPages, int count) {
    // Each entry uses one string as name and permalink: prefix "s", page 0 and count 2 give s0-0
    // and s0-1. The comma goes before every entry but the first, and a count of 0 leaves an empty
    // array.
    std::string content;
    for (int i = 0; i < count; ++i) {
        const std::string id = prefix + std::to_string(page) + "-" + std::to_string(i);
        content += std::string(i ? "," : "") + R"({"name":")" + id + R"(","permalink":")" + id + R"("})";
    }
    return R"({"body":{"page":)" + std::to_string(page) + R"(,"totalPages":)" + std::to_string(totalPages) +
           R"(,"content":[)" + content + "]}}";
}

// Page and totalPages decide whether the list can grow: page 0 of 2 can load more, page 2 of 2
// cannot.
std::shared_ptr<OVRadioItemCollection> stations(const std::string& prefix, int page, int totalPages, int count) {
    return OVRadioItemCollection::initWithName(Radios::make(parsed(pageJson(prefix, page, totalPages, count))),
                                               "Radios", OVRadioDataStoreItemType::OVRadioDataStoreItemTypeLocal);
}

// The permalinks are lower case, but the tests expect identifiers such as C0-0: a country's
// identifier is upper-cased, just as countries/fr becomes FR.
std::shared_ptr<OVRadioItemCollection> countries(int page, int totalPages, int count) {
    return OVRadioItemCollection::initWithName(RadiolineCountries::make(parsed(pageJson("c", page, totalPages, count))),
                                               "Countries", OVRadioDataStoreItemType::OVRadioDataStoreItemTypeCountry);
}

fnd::Error failure(const char* domain, int64_t code) {
    return fnd::Error(domain, code);
}

// The radio store as a script: every fetch is held until the test answers it.
struct FakeStore {
    struct Fetch {
        // The kind of list asked for, followed by the entry's identifier where there is one, as in
        // "collection tags/jazz".
        std::string what;
        Completion completion;
        // The same object the caller of the fetch received, so a test can see through it whether
        // the load was cancelled.
        std::shared_ptr<OVRadioRequest> holder;
    };
    struct Page {
        OVRadioItemCollection::NextPageCompletion completion;
        std::shared_ptr<OVRadioRequest> holder;
        // Borrowed, not owned: answerPage appends to this collection, so it has to stay alive
        // until the held page is answered.
        OVRadioItemCollection* collection;
    };
    std::vector<Fetch> fetches;
    std::vector<Page> pages;
    std::vector<std::shared_ptr<OVRadioRequest>> cancelled;
    bool online = true;
    bool signedIn = true;
    int alerts = 0;
    // The reply of showRadioStationAlert. After 1 the notice can return once its shown flag is
    // cleared; after 0 it stays away even then.
    int64_t alertAnswer = 1;
    fnd::Value defaultCollection;

    // Online, the completion is stored and a new holder returned, so the load stays open until
    // answer() runs. Offline, the completion runs inside this call with an error and a null
    // holder, before the caller has a return value to store, and nothing is added to fetches.
    std::shared_ptr<OVRadioRequest> hold(std::string what, Completion completion) {
        if (!online) {
            completion(nullptr, failure("OVNetworkFailure", 259), nullptr);
            return nullptr;
        }
        auto holder = std::make_shared<OVRadioRequest>();
        holder->request = std::make_shared<OVRequest>(nullptr);
        fetches.push_back({std::move(what), std::move(completion), holder});
        return holder;
    }

    // The callbacks capture this FakeStore by pointer, so it must not move or be destroyed while a
    // view model can still call the returned Store.
    OVRadioLibraryVM::Store store() {
        OVRadioLibraryVM::Store s;
        s.fetchCountryItems = [this](const auto& item, Completion completion) {
            // A null item asks for the list of countries, an item for that one country's list.
            return hold(item ? "country " + item->identifier() : "countries", std::move(completion));
        };
        s.fetchCollectionItems = [this](const auto& item, Completion completion, auto) {
            return hold("collection " + item->identifier(), std::move(completion));
        };
        s.fetchLocalRadios = [this](Completion completion) { return hold("local", std::move(completion)); };
        s.fetchPopularRadios = [this](Completion completion) { return hold("popular", std::move(completion)); };
        // Cancelling marks the request but keeps its completion in fetches or pages. A test can
        // therefore still deliver the answer, as happens when a reply is already on its way, and
        // check that it is ignored.
        s.cancelRequest = [this](const auto& holder) {
            cancelled.push_back(holder);
            if (holder && holder->request) {
                holder->request->cancel();
            }
        };
        // Unlike hold, this does not look at online: a page request is held whatever the network
        // state.
        s.loadNextPage = [this](OVRadioItemCollection& collection, auto completion) {
            auto holder = std::make_shared<OVRadioRequest>();
            holder->request = std::make_shared<OVRequest>(nullptr);
            pages.push_back({std::move(completion), holder, &collection});
            return holder;
        };
        s.networkFailureError = [this]() -> std::optional<fnd::Error> {
            return online ? std::nullopt : std::optional<fnd::Error>(failure("OVNetworkFailure", 259));
        };
        s.defaultCollection = [this] { return defaultCollection; };
        // Jazz is listed before Blues here, while the root list is expected to show tags/blues
        // first, so the test also covers the reordering.
        s.localCollections = [] {
            return Collections::make(parsed(
                R"({"body":{"content":[{"name":"Jazz","permalink":"tags/jazz"},{"name":"Blues","permalink":"tags/blues"}]}})"));
        };
        s.isRadioServiceEnabled = [this] { return signedIn; };
        s.showRadioStationAlert = [this] {
            ++alerts;
            return alertAnswer;
        };
        s.pausePlayback = [] {};
        return s;
    }

    // The fetch stays in the list after its answer, so the indexes of later fetches do not shift.
    // An index that was never fetched throws from at().
    void answer(size_t index, std::shared_ptr<OVRadioItemCollection> collection, std::optional<fnd::Error> error = {}) {
        fetches.at(index).completion(std::move(collection), std::move(error), fetches.at(index).holder);
    }
    // Appends the next page of the collection's record, then answers with the added entries.
    void answerPage(size_t index, const std::shared_ptr<OVRadioItemCollection>& next) {
        Page& page = pages.at(index);
        // Both collections must hold paginating records, as those made by stations() and
        // countries() do; the casts are used below without a null check.
        auto* record = dynamic_cast<RadiolinePaginatingObject*>(page.collection->radios().get());
        auto* added = dynamic_cast<RadiolinePaginatingObject*>(next->radios().get());
        // Taken before the append, because it marks where the new entries start. With two entries
        // held and two added, before is 2 and the completion gets entries 2 and 3 of four.
        const size_t before = page.collection->addItems()->size();
        record->appendObjects(*added);
        // Without this the record would stay on its old page and canLoadMore would not turn false
        // after the last one.
        record->setPage(added->page());
        auto all = *page.collection->addItems();
        page.completion(OVRadioItemCollection::Items(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
                        page.holder);
    }
};

std::shared_ptr<OVRadioLibraryRootItem> rootEntry(const std::string& identifier, OVRadioLibraryRootItemType type) {
    auto item = std::make_shared<OVRadioLibraryRootItem>();
    item->setName(identifier);
    item->setIdentifier(identifier);
    item->setType(type);
    return item;
}

class RadioLibraryVMTest : public testing::Test {
protected:
    void SetUp() override {
        // The filter types cover how a type is read: "1" gives local and "+3" gives country, so a
        // leading plus is accepted. "abc" is no number, 13 is out of range and 4 is a JSON number
        // instead of text, so these three leave the entry without a type.
        store_.defaultCollection = parsed(R"([{"Collection Name":"Radio","Child Nodes":[
            {"Collection Name":"Local","Identifier":"Local","Filter Type":"1"},
            {"Collection Name":"Countries","Identifier":"Country","Filter Type":"+3"},
            {"Collection Name":"Bad","Identifier":"Bad","Filter Type":"abc"},
            {"Collection Name":"Beyond","Identifier":"Beyond","Filter Type":"13"},
            {"Collection Name":"Number","Identifier":"Number","Filter Type":4}]}])");
        vm_ = std::make_shared<OVRadioLibraryVM>(store_.store());
        vm_->setDelegate(delegate_);
    }

    std::vector<std::string> ended() const { return delegate_->callsNamed("didEndLoading"); }

    core::test::CoreTestHome home_;
    // Declared before vm_ and so destroyed after it, since the view model holds callbacks that
    // point into this store.
    FakeStore store_;
    std::shared_ptr<RecordingLibraryDelegate> delegate_ = std::make_shared<RecordingLibraryDelegate>();
    std::shared_ptr<OVRadioLibraryVM> vm_;
};

TEST_F(RadioLibraryVMTest, RootListByAccountAndNetwork) {
    struct Case {
        const char* name;
        bool signedIn;
        bool online;
        std::string items;
    };
    // The empty first name is the "Radio" root, which has no identifier, and "-" means no parent
    // entry. The online case has to stay last, because the checks after the loop read the list it
    // leaves behind.
    const Case cases[] = {
        {"signed out", false, true, "didLoadItems([Login],-)"},
        {"offline", true, false, "didLoadItems([,Local,Country,Bad,Beyond,Number],-)"},
        {"online", true, true, "didLoadItems([,Local,Country,Bad,Beyond,Number,tags/blues,tags/jazz],-)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delegate_->clear();
        store_.signedIn = c.signedIn;
        store_.online = c.online;
        vm_->loadRootItems();
        EXPECT_EQ(delegate_->callsNamed("didLoadItems"), std::vector<std::string>{c.items});
        EXPECT_EQ(delegate_->callsNamed("didEndLoading"), std::vector<std::string>{"didEndLoading(-)"});
    }

    // The types of the last list: a decimal text names a type; anything else, or 13, names none.
    const auto& items = delegate_->lastLoadedItems;
    // Dereferences the cast without a check, so the index must belong to a root entry; it is used
    // for 0 to 5, ahead of the two tags.
    auto typeOf = [&](size_t index) { return std::dynamic_pointer_cast<OVRadioLibraryRootItem>(items[index])->type(); };
    EXPECT_EQ(items[0]->name(), "Radio");
    EXPECT_EQ(typeOf(0), OVRadioLibraryRootItemType::root);
    EXPECT_EQ(typeOf(1), OVRadioLibraryRootItemType::local);
    EXPECT_EQ(typeOf(2), OVRadioLibraryRootItemType::country);
    EXPECT_EQ(std::dynamic_pointer_cast<OVRadioLibraryRootItem>(items[2])->parentType(),
              OVRadioLibraryRootItemType::country);
    EXPECT_EQ(typeOf(3), std::nullopt);
    EXPECT_EQ(typeOf(4), std::nullopt);
    EXPECT_EQ(typeOf(5), std::nullopt);
}

TEST_F(RadioLibraryVMTest, EachKindOfEntryLoadsItsOwnListAndEntriesWithoutOneEndAtOnce) {
    struct Case {
        const char* name;
        OVLibraryItem parent;
        std::string fetch;
    };
    // An empty fetch text marks an entry that has no list of its own. For the others it is the
    // text FakeStore records, which also pins how the identifier is derived from the permalink.
    const Case cases[] = {
        {"local", rootEntry("Local", OVRadioLibraryRootItemType::local), "local"},
        {"popular", rootEntry("Popular", OVRadioLibraryRootItemType::popular), "popular"},
        {"countries", rootEntry("Country", OVRadioLibraryRootItemType::country), "countries"},
        {"collection", RadioCollection::make(fnd::Value{{"permalink", "tags/jazz"}}), "collection tags/jazz"},
        {"country", RadiolineCountry::make(fnd::Value{{"permalink", "countries/fr"}}), "country FR"},
        {"explore", rootEntry("Explore", OVRadioLibraryRootItemType::explore), ""},
        {"no type", std::make_shared<OVRadioLibraryRootItem>(), ""},
        {"a station", Radio::make(fnd::Value{{"permalink", "radios/one"}}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store_.fetches.clear();
        delegate_->clear();
        const auto token = vm_->makeLoadRequest(c.parent);
        // With nothing to fetch, no answer will arrive later to end the load, so didEndLoading has
        // to come from makeLoadRequest itself. Otherwise it must wait for the answer.
        if (c.fetch.empty()) {
            EXPECT_EQ(token, nullptr);
            EXPECT_TRUE(store_.fetches.empty());
            EXPECT_EQ(delegate_->callsNamed("didEndLoading").size(), 1u) << "nothing to wait for";
        } else {
            EXPECT_NE(token, nullptr);
            ASSERT_EQ(store_.fetches.size(), 1u);
            EXPECT_EQ(store_.fetches[0].what, c.fetch);
            EXPECT_TRUE(delegate_->callsNamed("didEndLoading").empty());
        }
        // The chosen entry becomes the active one even when it has nothing to load.
        EXPECT_EQ(vm_->activeRootItem(), c.parent);
    }
}

// Every answer ends its load: entries, an empty list or an error. Offline, the answer comes before the fetch returns.
TEST_F(RadioLibraryVMTest, EveryAnswerEndsTheLoad) {
    auto collection = RadioCollection::make(fnd::Value{{"permalink", "tags/jazz"}});
    auto country = RadiolineCountry::make(fnd::Value{{"permalink", "countries/fr"}});
    auto local = rootEntry("Local", OVRadioLibraryRootItemType::local);
    struct Case {
        const char* name;
        OVLibraryItem parent;
        std::shared_ptr<OVRadioItemCollection> answer;
        std::optional<fnd::Error> error;
        std::string outcome;
    };
    // A null collection without an error counts as an empty list, not as a failure. The countries
    // case uses page 1 of 1, so no follow-up page is requested and the answer ends the load
    // directly.
    const Case cases[] = {
        {"stations", local, stations("s", 0, 1, 2), {}, "didLoadItems([s0-0,s0-1],Local)"},
        {"empty collection", collection, stations("s", 0, 1, 0), {}, "showEmptyPlaceholder(tags/jazz)"},
        {"empty country", country, stations("s", 0, 1, 0), {}, "showEmptyPlaceholder(FR)"},
        {"no answer at all", country, nullptr, {}, "showEmptyPlaceholder(FR)"},
        {"server failure", local, nullptr, failure("OVRadioServiceErrorDomain", 500),
         "didFailLoading(OVRadioServiceErrorDomain 500,Local)"},
        {"countries, one page",
         rootEntry("Country", OVRadioLibraryRootItemType::country),
         countries(1, 1, 2),
         {},
         "didLoadItems([C1-0,C1-1],Country)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store_.fetches.clear();
        vm_->loadChildren(c.parent);
        // Cleared between load and answer, so the checks below see just what the answer caused.
        delegate_->clear();
        store_.answer(0, c.answer, c.error);
        EXPECT_EQ(delegate_->callsNamed("didEndLoading").size(), 1u);
        EXPECT_TRUE(delegate_->called(c.outcome)) << testing::PrintToString(delegate_->calls());
        // Holds for the null answers too: a failed or missing list replaces the previous
        // collection with null.
        EXPECT_EQ(vm_->activeCollection(), c.answer);
        EXPECT_EQ(vm_->loadRequest(), nullptr);
    }

    delegate_->clear();
    store_.online = false;
    vm_->loadChildren(local);
    // The completion has already run when the fetch returns its null holder, so no request may be
    // left behind as if the load were still open.
    EXPECT_EQ(vm_->loadRequest(), nullptr);
    EXPECT_TRUE(delegate_->called("didFailLoading(OVNetworkFailure 259,Local)"));
}

TEST_F(RadioLibraryVMTest, AReplacedLoadsAnswerShowsNothingAndLeavesTheActiveCollection) {
    auto local = rootEntry("Local", OVRadioLibraryRootItemType::local);
    auto collection = RadioCollection::make(fnd::Value{{"permalink", "tags/jazz"}});
    for (const bool withError : {false, true}) {
        SCOPED_TRACE(withError ? "failed answer" : "list answer");
        store_.fetches.clear();
        vm_->loadChildren(local);
        vm_->loadChildren(collection);
        ASSERT_EQ(store_.fetches.size(), 2u);
        EXPECT_TRUE(store_.fetches[0].holder->request->isCancelled());
        // Read after both loads instead of being assumed, because the second round starts from
        // what the first one left.
        const auto before = vm_->activeCollection();
        delegate_->clear();

        // The failed variant passes a list as well as the error, so neither may get through from
        // the replaced load.
        store_.answer(0, stations("old", 0, 1, 2),
                      withError ? std::optional<fnd::Error>(failure("NSURLErrorDomain", -1001)) : std::nullopt);
        EXPECT_TRUE(delegate_->calls().empty()) << testing::PrintToString(delegate_->calls());
        EXPECT_EQ(vm_->activeCollection(), before);

        // The stale answer must not have disturbed the newer load either: its own answer still
        // shows and becomes active.
        auto fresh = stations("new", 0, 1, 1);
        store_.answer(1, fresh);
        EXPECT_TRUE(delegate_->called("didLoadItems([new0-0],tags/jazz)"));
        EXPECT_EQ(vm_->activeCollection(), fresh);
    }
}

TEST_F(RadioLibraryVMTest, CountriesFetchOneMorePageAndANewLoadCancelsIt) {
    auto countriesEntry = rootEntry("Country", OVRadioLibraryRootItemType::country);
    vm_->loadChildren(countriesEntry);
    // Page 0 of 3 triggers a follow-up request, and the list is held back until that is answered.
    // It then appears once with both pages, four entries, although a third page remains.
    store_.answer(0, countries(0, 3, 2));
    ASSERT_EQ(store_.pages.size(), 1u);
    EXPECT_TRUE(delegate_->callsNamed("didLoadItems").empty());
    store_.answerPage(0, countries(1, 3, 2));
    EXPECT_TRUE(delegate_->called("didLoadItems([C0-0,C0-1,C1-0,C1-1],Country)"))
        << testing::PrintToString(delegate_->calls());

    // Again, but another entry is chosen while the follow-up page is out.
    store_.fetches.clear();
    store_.pages.clear();
    vm_->loadChildren(countriesEntry);
    store_.answer(0, countries(0, 3, 2));
    ASSERT_EQ(store_.pages.size(), 1u);
    const auto followUp = store_.pages[0].holder;
    vm_->loadChildren(rootEntry("Local", OVRadioLibraryRootItemType::local));
    EXPECT_TRUE(followUp->request->isCancelled());
    delegate_->clear();
    // The late page is still appended to its collection, but the delegate must hear nothing
    // because Local is now the chosen entry.
    store_.answerPage(0, countries(1, 3, 2));
    EXPECT_TRUE(delegate_->calls().empty()) << testing::PrintToString(delegate_->calls());
}

TEST_F(RadioLibraryVMTest, PagingAddsOnlyTheNewPageOfTheActiveList) {
    auto local = rootEntry("Local", OVRadioLibraryRootItemType::local);
    EXPECT_FALSE(vm_->canLoadMore(nullptr));
    vm_->loadChildren(local);
    store_.answer(0, stations("s", 0, 2, 2));
    EXPECT_TRUE(vm_->canLoadMore(nullptr));

    // Two requests in a row: the second replaces the first, so the answer to the first must stay
    // silent.
    vm_->loadNextPage();
    vm_->loadNextPage();
    ASSERT_EQ(store_.pages.size(), 2u);
    delegate_->clear();
    store_.answerPage(0, stations("s", 1, 2, 1));
    EXPECT_TRUE(delegate_->calls().empty()) << "a newer page request replaced it";
    // The silent answer still added s1-0 to the record, so three entries are there before this
    // one. The completion therefore gets s2-0 alone, and page 2 of 2 ends the paging.
    store_.answerPage(1, stations("s", 2, 2, 1));
    EXPECT_EQ(delegate_->callsNamed("didLoadItems"), std::vector<std::string>{"didLoadItems([s2-0],Local)"});
    EXPECT_FALSE(vm_->canLoadMore(nullptr));

    // A list of collections never pages; a new load cancels the page in flight.
    vm_->setActiveCollection(OVRadioItemCollection::initWithName(
        Collections::make(fnd::Value()), "Collection", OVRadioDataStoreItemType::OVRadioDataStoreItemTypeExplore));
    EXPECT_FALSE(vm_->canLoadMore(nullptr));
    vm_->setActiveCollection(stations("s", 0, 2, 1));
    vm_->loadNextPage();
    // Kept in a local because the view model drops its own reference when the new load starts, and
    // the cancelled state is checked after that.
    const auto page = vm_->nextPageRequest();
    vm_->loadChildren(local);
    EXPECT_TRUE(page->request->isCancelled());
    EXPECT_EQ(vm_->nextPageRequest(), nullptr);
}

TEST_F(RadioLibraryVMTest, ThePartnerNoticeComesOncePerBrowserUntilItIsAcknowledged) {
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    auto local = rootEntry("Local", OVRadioLibraryRootItemType::local);
    // Each call is a full load and answer. On failure it passes the stations along with the error,
    // so the first check shows that a list arriving with an error does not bring up the notice.
    auto loadOnce = [&](std::optional<fnd::Error> error = {}) {
        store_.fetches.clear();
        vm_->loadChildren(local);
        store_.answer(0, stations("s", 0, 1, 1), error);
    };
    loadOnce(failure("OVRadioServiceErrorDomain", 500));
    EXPECT_EQ(store_.alerts, 0);
    loadOnce();
    loadOnce();
    EXPECT_EQ(store_.alerts, 1);

    // "Remind Me Later", then the browser is built again: once more; "Ok, Got it.": never again.
    defaults->setBool(OVRadioLibraryVM::kRadioStationAlertShownKey, false);
    store_.alertAnswer = 0;
    loadOnce();
    EXPECT_EQ(store_.alerts, 2);
    defaults->setBool(OVRadioLibraryVM::kRadioStationAlertShownKey, false);
    loadOnce();
    EXPECT_EQ(store_.alerts, 2);
}

TEST(RadioLibraryVMListsTest, CollectionListsByPermalink) {
    struct Case {
        const char* permalink;
        bool stations;
    };
    // The "~~" ending matters: categories/radioline_music lists stations, while the same permalink
    // with "~~" lists collections.
    const Case cases[] = {
        {"categories/radioline_moods", false},    {"categories/radioline_music~~", false},
        {"categories/radioline_radios~~", false}, {"file://tags.json", false},
        {"categories/radioline_music", true},     {"tags/jazz", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OVRadioLibraryVM::listsStations(*RadioCollection::make(fnd::Value{{"permalink", c.permalink}})),
                  c.stations)
            << c.permalink;
    }
}

} // namespace
