/*
 * Pins down the plain test item's defaults and its equality, which goes by identifier among media
 * items and ignores the name.
 */
#include "app/media/testsupport/OVTestMedia.h"

#include "app/media/OViTunesItemCollection.h"

#include <gtest/gtest.h>

namespace {

using media::test::OVTestMedia;

TEST(TestMediaTest, ThePlainItemIsEqualToAnyMediaItemNamedOne) {
    OVTestMedia plain;
    EXPECT_EQ(plain.identifier(), "1");
    EXPECT_EQ(plain.name(), "test");
    EXPECT_EQ(plain.mediaSource(), OVMusicDataStoreType::OVMusicDataStoreTypeLocal);
    EXPECT_FALSE(plain.albumName());
    EXPECT_FALSE(plain.artistName());

    EXPECT_TRUE(plain.isEqual(OVTestMedia::make("1", "another name")));
    EXPECT_FALSE(plain.isEqual(OVTestMedia::make("2")));
    EXPECT_FALSE(plain.isEqual(nullptr));
    // A collection is no media item, whatever its identifier.
    auto collection = std::make_shared<OViTunesItemCollection>("c", std::nullopt);
    // The item is given the collection's own identifier, so a difference in identifier cannot be
    // what makes them unequal.
    EXPECT_FALSE(OVTestMedia(collection->identifier()).isEqual(collection));
}

} // namespace
