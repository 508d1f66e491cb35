/*
 * Follows one collection from its defaults through a series of setters, with state building up on
 * the same object, so the order of the steps matters.
 */
#include "app/media/OVDefaultItemCollection.h"

#include <gtest/gtest.h>

namespace {

TEST(OVDefaultItemCollection, StartsEmptyAndAnswersFromItsFields) {
    OVDefaultItemCollection collection;
    EXPECT_EQ(collection.identifier(), "");
    EXPECT_EQ(collection.name(), "");
    EXPECT_TRUE(collection.isCollection());
    EXPECT_EQ(collection.mediaSource(), OVMusicDataStoreType::OVMusicDataStoreTypeLocal);
    EXPECT_EQ(collection.collectionType(), OVMusicLocalStoreItemType::OVMusicLocalStoreItemTypePlaylist);
    EXPECT_EQ(collection.orderList(), std::nullopt);
    // No list and an empty list are different answers: nullopt here, but an engaged optional
    // holding zero records once the queue list has been set below.
    EXPECT_EQ(collection.orderedMixedSourceList(), std::nullopt);

    // A queue list as the player makes it, and the root as the store makes it.
    collection.setIdentifier("UpNextQueue");
    collection.setOrderedMixedSourceList(std::vector<OVMixedSourceRecord>{});
    EXPECT_EQ(collection.orderedMixedSourceList(), std::vector<OVMixedSourceRecord>{});
    EXPECT_EQ(collection.orderList(), std::nullopt) << "the two lists are separate fields";

    collection.setItemName("Root");
    collection.setOrderList(std::vector<std::string>{"p1"});
    // Source and type are set to values other than their defaults (Local and Playlist), because a
    // setter that did nothing would otherwise pass the checks below.
    collection.setMediaSource(OVMusicDataStoreType::OVMusicDataStoreTypeITunes);
    collection.setCollectionType(OVMusicLocalStoreItemType::OVMusicLocalStoreItemTypeMediaItem);
    EXPECT_EQ(collection.name(), "Root");
    EXPECT_EQ(collection.itemName(), "Root");
    EXPECT_EQ(collection.orderList(), std::vector<std::string>{"p1"});
    EXPECT_EQ(collection.mediaSource(), OVMusicDataStoreType::OVMusicDataStoreTypeITunes);
    EXPECT_EQ(collection.collectionType(), OVMusicLocalStoreItemType::OVMusicLocalStoreItemTypeMediaItem);
}

} // namespace
