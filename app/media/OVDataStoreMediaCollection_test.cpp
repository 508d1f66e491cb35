/*
 * Checks the playlist view against real stored objects: what it reads from each form of
 * `orderList`, what its setters leave behind, and what it does without an object. The fixture
 * inserts an object, fills it through plain setValue calls and wraps it in a view, so the tests
 * can compare the view's answers with the raw stored value. Expected archives are built with the
 * same KeyedArchive that the checks use to decode the result.
 */
#include "app/media/OVDataStoreMediaCollection.h"
#include "app/media/OVOrderList.h"
#include "app/media/testsupport/MediaObjectStore.h"

#include "platform/foundation/KeyedArchive.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;
using Records = std::vector<OVMixedSourceRecord>;
using media::test::MediaObjectStore;

// Dereferences the archiver's result unchecked, so `root` must be a value that can be archived.
fnd::Value archived(const fnd::Value& root) {
    return fnd::Value(*fnd::KeyedArchive::archivedData(root));
}

// Owns the object store for one test; the views it hands out share their objects with that store.
class StoredCollectionTest : public testing::Test {
protected:
    std::shared_ptr<OVDataStoreMediaCollection> collection(const std::string& identifier,
                                                           const fnd::Value& orderList = {}) {
        auto object = objects_.insert("OVMediaCollection", identifier);
        object->setValue("name", fnd::Value("Name of " + identifier));
        // A null argument leaves the key unset. That differs from an archived empty array: the
        // first reads as no list at all, the second as a list with no entries.
        if (!orderList.isNull()) {
            object->setValue("orderList", orderList);
        }
        return std::make_shared<OVDataStoreMediaCollection>(object);
    }

    MediaObjectStore objects_;
};

// Both lists of a stored collection, from each encoding the store holds.
TEST_F(StoredCollectionTest, ReadsBothListsFromEitherEncoding) {
    struct Case {
        const char* name;
        fnd::Value orderList;
        std::optional<Strings> identifiers;
        std::optional<Records> records;
    };
    // Two records with an identifier and a source, the form that setOrderedMixedSourceList stores.
    // The identifier "1234" is text although it looks like a number, and must come back as text.
    const fnd::Value queue = archived(fnd::Array{
        fnd::Value{{"MediaId", fnd::Value("1234")}, {"MediaSource", fnd::Value(4)}},
        fnd::Value{{"MediaId", fnd::Value("b")}, {"MediaSource", fnd::Value(0)}},
    });
    // Plain strings also read as records, with source 0: "a" becomes {"a", 0}. The reverse does
    // not hold, so the queue list has no identifiers. The last two rows differ in where reading
    // stops: {1, 2, 3} is data but no archive, while the dictionary unarchives well and has the
    // wrong shape.
    const std::vector<Case> cases = {
        {"playlist", archived(fnd::Array{fnd::Value("a"), fnd::Value("b")}), Strings{"a", "b"},
         Records{{"a", 0}, {"b", 0}}},
        {"queue list", queue, std::nullopt, Records{{"1234", 4}, {"b", 0}}},
        {"empty playlist", archived(fnd::Array{}), Strings{}, Records{}},
        {"no order list", fnd::Value(), std::nullopt, std::nullopt},
        {"damaged order list", fnd::Value(fnd::Data{1, 2, 3}), std::nullopt, std::nullopt},
        {"a dictionary", archived(fnd::Value{{"a", fnd::Value("b")}}), std::nullopt, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const auto view = collection(test.name, test.orderList);
        EXPECT_EQ(view->identifier(), test.name);
        EXPECT_EQ(view->name(), std::string("Name of ") + test.name);
        EXPECT_TRUE(view->isCollection());
        EXPECT_EQ(view->mediaSource(), OVMusicDataStoreType::OVMusicDataStoreTypeLocal);
        EXPECT_EQ(view->collectionType(), OVMusicLocalStoreItemType::OVMusicLocalStoreItemTypePlaylist);
        EXPECT_EQ(view->orderList(), test.identifiers);
        EXPECT_EQ(view->orderedMixedSourceList(), test.records);
    }
}

// Writes replace the stored archive in either encoding; none stores an empty list, never an absent one; nothing is
// saved by the view.
TEST_F(StoredCollectionTest, WritesReplaceTheStoredListAndSaveNothing) {
    const auto playlist = collection("P", archived(fnd::Array{fnd::Value("a"), fnd::Value("b")}));
    // Saving here clears the pending changes of the setup, so the hasChanges() checks below can be
    // true only because of the setter.
    ASSERT_TRUE(objects_.context()->save().ok());

    playlist->setOrderedMixedSourceList(Records{{"x", 3}, {"a", 0}});
    EXPECT_EQ(playlist->orderedMixedSourceList(), (Records{{"x", 3}, {"a", 0}}));
    EXPECT_EQ(playlist->orderList(), std::nullopt) << "a record list is no identifier list";
    EXPECT_TRUE(playlist->mediaCollection()->hasChanges());
    EXPECT_TRUE(objects_.context()->hasChanges()) << "the writer saves, not the view";

    // Going back from records to identifiers shows that the new archive replaces the old one
    // whole: neither "x" nor source 3 is left afterwards.
    playlist->setOrderList(Strings{"c"});
    EXPECT_EQ(playlist->orderList(), Strings{"c"});
    EXPECT_EQ(playlist->orderedMixedSourceList(), (Records{{"c", 0}}));

    for (bool records : {false, true}) {
        SCOPED_TRACE(records ? "records" : "identifiers");
        // Starts from a list with one entry, so an empty result proves that the setter wrote
        // something. Each pass uses an identifier of its own.
        const auto cleared = collection(records ? "R" : "I", archived(fnd::Array{fnd::Value("a")}));
        if (records) {
            cleared->setOrderedMixedSourceList(std::nullopt);
        } else {
            cleared->setOrderList(std::nullopt);
        }
        const fnd::Value stored = cleared->mediaCollection()->value("orderList");
        // Looks at the raw value, because the view alone would not show in which form the empty
        // list is stored.
        ASSERT_TRUE(stored.isData());
        EXPECT_EQ(*fnd::KeyedArchive::unarchivedValue(*stored.asData()), fnd::Value(fnd::Array{}));
        EXPECT_EQ(cleared->orderList(), Strings{});
        EXPECT_EQ(cleared->orderedMixedSourceList(), Records{});
    }
}

TEST_F(StoredCollectionTest, AListThatCannotBeWrittenLeavesTheStoredOne) {
    const fnd::Value before = archived(fnd::Array{fnd::Value("a")});
    const auto playlist = collection("P", before);
    // One entry above the limit makes the archiver give none, and store() then returns before
    // setValue. The comparison is on the raw value, so even a rewrite with different bytes would
    // be noticed.
    playlist->setOrderList(Strings(OVOrderList::kMaximumEntries + 1, "a"));
    EXPECT_EQ(playlist->mediaCollection()->value("orderList"), before);

    // A view over no object must answer each read without touching the null pointer.
    const OVDataStoreMediaCollection detached(nullptr);
    EXPECT_EQ(detached.identifier(), "");
    EXPECT_EQ(detached.name(), "");
    EXPECT_EQ(detached.orderList(), std::nullopt);
    EXPECT_EQ(detached.orderedMixedSourceList(), std::nullopt);
}

} // namespace
