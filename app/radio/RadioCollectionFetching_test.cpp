#include "app/radio/RadioCollection.h"

#include "app/radio/Collections.h"
#include "app/radio/OVRadioItemCollection.h"
#include "app/radio/OVRadioLoadReceiver.h"
#include "app/radio/RadioCollectionLoadContext.h"
#include "app/radio/RadiolineRequests.h"
#include "app/radio/testsupport/RadioServiceFixture.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Value.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/net/testsupport/MainQueuePump.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using net::test::LoopbackServer;
using net::test::MainQueuePump;
using radio::test::RadioServiceFixture;

const net::HttpHeaders kJson{{"Content-Type", "application/json"}};
// The order here is rock, Blues, jazz, so an answer of Blues, jazz, rock shows that the list was
// sorted by name and not passed on as sent.
constexpr const char* kThreeCollections =
    R"({"body":{"content":[{"permalink":"c/rock","name":"rock"},{"permalink":"c/blues","name":"Blues"},)"
    R"({"permalink":"c/jazz","name":"jazz"}]}})";

// Keeps the calls in order, so a test can count them as well as look at their arguments; a null
// active collection is recorded as an entry too.
class RecordingReceiver : public OVRadioLoadReceiver {
public:
    struct Load {
        // Optional, so that a failed load, which carries no list, can be told from a load with an
        // empty one.
        std::optional<std::vector<std::shared_ptr<OVDataStoreItem>>> items;
        std::shared_ptr<OVDataStoreItem> parent;
        std::optional<fnd::Error> error;
    };
    void finishLoad(std::optional<std::vector<std::shared_ptr<OVDataStoreItem>>> items,
                    const std::shared_ptr<OVDataStoreItem>& parent, std::optional<fnd::Error> error) override {
        loads.push_back({std::move(items), parent, std::move(error)});
    }
    void setActiveCollection(std::shared_ptr<OVRadioItemCollection> collection) override {
        activeCollections.push_back(std::move(collection));
    }

    std::vector<Load> loads;
    std::vector<std::shared_ptr<OVRadioItemCollection>> activeCollections;
};

// A bundle folder of the test's own, with the given files in its resources' data folder, as the main bundle.
class TestBundle {
public:
    TestBundle() : home_("orvo-radio-bundle") {
        if (const char* old = std::getenv(fnd::Bundle::kBundleDirEnvironmentKey)) {
            // Copied into a string at once, because a later change to the environment may
            // invalidate the pointer that getenv gave.
            old_ = old;
        }
        fnd::FileSystem::createDirectories(home_.file("Resources/data"));
        // The final 1 makes setenv replace a value that is already there; with 0 an inherited
        // bundle folder would stay in force.
        setenv(fnd::Bundle::kBundleDirEnvironmentKey, home_.path().c_str(), 1);
    }
    // A variable that was unset before is removed again, not set to an empty text, because the
    // shipped list's test requires getenv to answer null. The body runs before home_ is destroyed,
    // so the variable stops naming the folder first.
    ~TestBundle() {
        if (old_) {
            setenv(fnd::Bundle::kBundleDirEnvironmentKey, old_->c_str(), 1);
        } else {
            unsetenv(fnd::Bundle::kBundleDirEnvironmentKey);
        }
    }
    void addData(const std::string& name, const std::string& contents) {
        fnd::FileSystem::writeAtomically(home_.file("Resources/data/" + name), std::string_view(contents), 0644);
    }

private:
    fnd::test::TemporaryHome home_;
    std::optional<std::string> old_;
};

// The functions of a context capture this, so a Fixture must outlive the contexts it makes and
// stay where it is meanwhile. Set parent before calling context(), which copies it; pending may
// change later, because it is read when the load asks.
struct Fixture {
    std::shared_ptr<RecordingReceiver> receiver = std::make_shared<RecordingReceiver>();
    std::shared_ptr<OVDataStoreItem> parent;
    std::shared_ptr<OVRadioRequest> pending;
    int clears = 0;

    RadioCollectionLoadContext context(std::shared_ptr<OVRadioRequest> holder) {
        RadioCollectionLoadContext context;
        context.holder = std::move(holder);
        context.pendingHolder = [this] { return pending; };
        context.clearRadioCollections = [this] { ++clears; };
        context.receiver = receiver;
        context.parent = parent;
        return context;
    }
};

std::vector<std::string> namesOf(const std::optional<std::vector<std::shared_ptr<OVDataStoreItem>>>& items) {
    std::vector<std::string> names;
    // The copy that value_or returns lives until the loop ends. A missing list becomes an empty
    // one and gives no names, so a test that cares about the difference checks has_value itself.
    for (const auto& item : items.value_or(std::vector<std::shared_ptr<OVDataStoreItem>>{})) {
        names.push_back(item->name());
    }
    return names;
}

TEST(RadioCollectionLoadContentTest, AResourcesListIsHandedOverBeforeReturningWithoutTheNetwork) {
    // The catalogue server runs here so that the last expectation can show that no request reached
    // it.
    RadioServiceFixture service;
    TestBundle bundle;
    bundle.addData("tags.json", kThreeCollections);
    auto tags =
        RadioCollection::make(fnd::Value{{"permalink", "file://tags.json"}, {"name", "Tags"}, {"childCount", 3}});
    Fixture fixture;
    fixture.parent = tags;

    // Null means that no request is under way: the receiver has its answer by now, so the main
    // queue need not be pumped.
    EXPECT_EQ(tags->loadContent(fixture.context(nullptr)), nullptr);

    ASSERT_EQ(fixture.receiver->loads.size(), 1u);
    const auto& load = fixture.receiver->loads[0];
    EXPECT_FALSE(load.error.has_value());
    EXPECT_EQ(load.parent, tags);
    EXPECT_EQ(namesOf(load.items), (std::vector<std::string>{"Blues", "jazz", "rock"}));
    ASSERT_EQ(fixture.receiver->activeCollections.size(), 1u);
    const auto& active = fixture.receiver->activeCollections[0];
    ASSERT_NE(active, nullptr);
    // The active collection is an object of its own, called "Collection" and not "Tags" like the
    // one that was loaded.
    EXPECT_EQ(active->name(), "Collection");
    EXPECT_EQ(active->collectionType(), OVRadioDataStoreItemType::OVRadioDataStoreItemTypeExplore);
    EXPECT_EQ(namesOf(active->addItems()), namesOf(load.items));
    EXPECT_EQ(fixture.clears, 1);
    EXPECT_EQ(tags->currentRequest, nullptr);
    EXPECT_TRUE(service.catalogueServer().requests().empty());
}

// The caller may have moved on to another load, or cancelled this one: the list still becomes the active one, but
// the column is not told.
TEST(RadioCollectionLoadContentTest, AResourcesListReachesTheColumnOnlyForTheLoadItWaitsFor) {
    TestBundle bundle;
    bundle.addData("tags.json", kThreeCollections);
    auto tags = RadioCollection::make(fnd::Value{{"permalink", "file://tags.json"}, {"name", "Tags"}});

    auto sameHolder = std::make_shared<OVRadioRequest>();
    auto cancelledHolder = std::make_shared<OVRadioRequest>();
    // The cancelled state sits on the wrapped request, so this holder needs one; sameHolder has
    // none and still counts as live.
    cancelledHolder->request = std::make_shared<OVRequest>(nullptr);
    cancelledHolder->request->cancel();
    struct Case {
        const char* name;
        std::shared_ptr<OVRadioRequest> holder;
        std::shared_ptr<OVRadioRequest> pending;
        bool told;
    };
    // The column is told when the pending load is this load's own holder and is not cancelled; two
    // nulls match as well. In the third case a null holder meets a pending load, so the column has
    // moved on and hears nothing.
    const Case cases[] = {
        {"nothing pending", nullptr, nullptr, true},
        {"the same load", sameHolder, sameHolder, true},
        {"another load", nullptr, std::make_shared<OVRadioRequest>(), false},
        {"the same load, cancelled", cancelledHolder, cancelledHolder, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Fixture for each round starts the counts at zero, although the same collection is
        // loaded each time.
        Fixture fixture;
        fixture.pending = c.pending;
        tags->loadContent(fixture.context(c.holder));
        EXPECT_EQ(fixture.receiver->loads.size(), c.told ? 1u : 0u);
        ASSERT_EQ(fixture.receiver->activeCollections.size(), 1u);
        EXPECT_NE(fixture.receiver->activeCollections[0], nullptr);
        EXPECT_EQ(fixture.clears, 1);
    }
}

TEST(RadioCollectionLoadContentTest, AMissingOrBrokenFileEndsTheLoadWithAnErrorNamingTheFile) {
    TestBundle bundle;
    bundle.addData("broken.json", "{\"body\": [");
    struct Case {
        const char* permalink;
        const char* logLine;
    };
    const Case cases[] = {
        {"file://absent.json", "Error:absent.json file is missing"},
        {"file://x/../..", "Error:.. file is missing"},
        {"file://broken.json", "Error:Please broken.json file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.permalink);
        // Made anew for each case, so a line logged in an earlier round cannot satisfy this one.
        fnd::LogCapture log;
        Fixture fixture;
        auto collection = RadioCollection::make(fnd::Value{{"permalink", c.permalink}});
        fixture.parent = collection;
        EXPECT_EQ(collection->loadContent(fixture.context(nullptr)), nullptr);

        EXPECT_TRUE(log.contains(c.logLine));
        ASSERT_EQ(fixture.receiver->loads.size(), 1u);
        EXPECT_TRUE(fixture.receiver->loads[0].error.has_value());
        EXPECT_FALSE(fixture.receiver->loads[0].items.has_value());
        EXPECT_EQ(fixture.receiver->loads[0].parent, collection);
        ASSERT_EQ(fixture.receiver->activeCollections.size(), 1u);
        // A failure also announces an active collection, but a null one, so the receiver gets the
        // same two calls as on success.
        EXPECT_EQ(fixture.receiver->activeCollections[0], nullptr);
        EXPECT_EQ(fixture.clears, 1);
    }
}

TEST(RadioCollectionLoadContentTest, AGoneReceiverIsSkipped) {
    TestBundle bundle;
    bundle.addData("tags.json", kThreeCollections);
    Fixture fixture;
    auto context = fixture.context(nullptr);
    // The context holds the receiver weakly, so this drops its last owner and the load finds
    // nobody to tell.
    fixture.receiver.reset();
    auto tags = RadioCollection::make(fnd::Value{{"permalink", "file://tags.json"}});
    EXPECT_EQ(tags->loadContent(context), nullptr);
    // The coordinator is cleared even though no receiver is left to hear the answer.
    EXPECT_EQ(fixture.clears, 1);
}

TEST(RadioCollectionLoadContentTest, AServiceCollectionAsksForItsContentAndTypesTheAnswer) {
    RadioServiceFixture service;
    // The permalink follows "/Pillow/" in the path, so "collections/moods" is asked for at
    // "/Pillow/collections/moods".
    service.catalogueServer().route("/Pillow/collections/moods",
                                    [](const LoopbackServer::Request&, LoopbackServer::Exchange& exchange) {
                                        exchange.respond(200, kJson, kThreeCollections);
                                    });
    auto moods = RadioCollection::make(fnd::Value{{"permalink", "collections/moods"}, {"childCount", 3}});
    Fixture fixture;
    bool done = false;
    std::shared_ptr<Collections> answer;
    auto context = fixture.context(std::make_shared<OVRadioRequest>());
    // The callback writes to locals by reference, so they must live until it has run; the pump
    // below waits for that.
    context.networkCompletion = [&](std::shared_ptr<Collections> collections, std::optional<fnd::Error> error) {
        done = true;
        answer = std::move(collections);
        EXPECT_FALSE(error.has_value());
    };

    auto handle = moods->loadContent(context);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(moods->currentRequest, handle);
    ASSERT_TRUE(MainQueuePump::runUntil([&] { return done; }));
    ASSERT_NE(answer, nullptr);
    ASSERT_EQ(answer->collections().size(), 3u);
    // The network answer is in name order too, although the server sent rock first.
    EXPECT_EQ(answer->collections()[0]->name(), "Blues");
    const auto log = service.catalogueServer().requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].query.empty());
    // The network answer goes to the coordinator, not to the column.
    EXPECT_TRUE(fixture.receiver->loads.empty());
    // Clearing is not done on this path, unlike a resource load, which clears once before it
    // returns.
    EXPECT_EQ(fixture.clears, 0);
}

// The list the program ships: it reads, it is in name order, and every entry can be asked for.
TEST(CollectionsLocalListTest, TheShippedListIsReadOnceAndEveryEntryCanBeFetched) {
    const char* configured = std::getenv(fnd::Bundle::kBundleDirEnvironmentKey);
    ASSERT_EQ(configured, nullptr) << "the test reads the build's own bundle";
    auto list = Collections::localCollections();
    ASSERT_NE(list, nullptr);
    // This compares pointers, not contents: the second call must give back the list that the first
    // one read.
    EXPECT_EQ(Collections::localCollections(), list);
    // A lower bound and not an exact count, so the shipped list can grow without a change here.
    ASSERT_GE(list->collections().size(), 3u);
    for (const auto& collection : list->collections()) {
        SCOPED_TRACE(collection->permalink());
        EXPECT_FALSE(collection->name().empty());
        // An entry whose permalink gives no path could be listed but not asked for.
        EXPECT_TRUE(RadiolineRequests::encodedLinkPath(collection->permalink()).has_value());
        EXPECT_EQ(collection->childCount(), 0) << "the shipped entries list stations";
    }
}

} // namespace
