/*
 * Checks the in-memory lists of library items without reading a real library: the items come from
 * OVTestMedia or are built by hand as media::LibraryMediaItem. Some tests cover the plain
 * collection's lookup, search and equality; the others cover a playlist's shown name, its playable
 * items and its full order. Lists are compared through their identifiers in sequence, so a wrong
 * order fails just as a wrong item does.
 */
#include "app/media/OViTunesItemCollection.h"

#include "app/media/OViTunesPlaylistCollection.h"
#include "app/media/testsupport/OVTestMedia.h"

#include <gtest/gtest.h>

namespace {

using media::test::OVTestMedia;
using Items = OViTunesItemCollection::Items;

std::vector<std::string> identifiersOf(const Items& items) {
    std::vector<std::string> identifiers;
    for (const auto& item : items) {
        identifiers.push_back(item->identifier());
    }
    return identifiers;
}

media::LibraryMediaItem song(uint64_t persistentID) {
    media::LibraryMediaItem item;
    item.persistentID = persistentID;
    item.title = "song " + std::to_string(persistentID);
    item.location = fnd::Url::fileURLWithPath("/music/" + std::to_string(persistentID) + ".flac");
    return item;
}

TEST(ITunesItemCollectionTest, LooksUpAndFiltersInOrder) {
    OViTunesItemCollection collection("Songs Collection",
                                      Items{OVTestMedia::make("a", "Lovely Day"), OVTestMedia::make("b", "GLOVES"),
                                            OVTestMedia::make("a", "Second a"), OVTestMedia::make("c", "Ölfeld")});

    // Two items share the identifier "a", so the lookup has to return the earlier one, "Lovely
    // Day", and not "Second a".
    EXPECT_EQ(collection.itemWithIdentifier("a")->name(), "Lovely Day");
    EXPECT_FALSE(collection.itemWithIdentifier("z"));
    EXPECT_FALSE(OViTunesItemCollection("none", std::nullopt).itemWithIdentifier("a"));

    // "LOVE" finds "Lovely Day" and also "GLOVES", since a match may start inside a word; "ölf"
    // finding "Ölfeld" shows that ignoring letter case reaches past ASCII.
    const std::vector<std::pair<std::string, std::vector<std::string>>> searches = {
        {"LOVE", {"a", "b"}}, {"lOvElY", {"a"}}, {"ölf", {"c"}}, {"xyz", {}}, {"", {}},
    };
    for (const auto& [text, expected] : searches) {
        // Starts without a value, so that a completion that never ran can be told from one that
        // ran with an empty list, as for "xyz".
        std::optional<Items> found;
        collection.filterItems(text, [&](Items items) { found = std::move(items); });
        ASSERT_TRUE(found) << "answered at once for " << text;
        EXPECT_EQ(identifiersOf(*found), expected) << text;
    }
}

TEST(ITunesItemCollectionTest, IdentifiersAreFreshAndEqualityFollowsThem) {
    OViTunesItemCollection first("Songs Collection", Items{});
    OViTunesItemCollection second("Songs Collection", Items{});
    EXPECT_NE(first.identifier(), second.identifier());
    EXPECT_TRUE(first.isCollection());
    EXPECT_EQ(first.name(), "Songs Collection");

    EXPECT_TRUE(first.isEqual(OVTestMedia::make(first.identifier())));
    EXPECT_FALSE(first.isEqual(OVTestMedia::make(second.identifier())));
    EXPECT_FALSE(first.isEqual(nullptr));
}

TEST(ITunesPlaylistCollectionTest, OnlyTheLibrarysOwnMusicNameIsShownAsSongs) {
    const std::vector<std::pair<std::string, std::string>> names = {
        {"Music", "Songs"}, {"music", "music"}, {"MUSIC", "MUSIC"}, {"Music ", "Music "}, {"Jazz", "Jazz"},
    };
    for (const auto& [name, shown] : names) {
        media::LibraryPlaylist list;
        list.persistentID = 77;
        list.name = name;
        EXPECT_EQ(OViTunesPlaylistCollection(list, {}).name(), shown) << name;
    }
}

TEST(ITunesPlaylistCollectionTest, ListsPlayableSongsButOrdersEveryEntry) {
    media::LibraryMediaItem cloud = song(2);
    cloud.isCloud = true;
    const auto songs = OViTunesPlaylistCollection::playableSongs({song(1), cloud, song(3)});
    media::LibraryPlaylist list;
    // Larger than 9223372036854775807, the signed 64-bit maximum, so the identifier matches only
    // if the number is written out as unsigned.
    list.persistentID = 12345678901234567890ull;
    list.name = "Mix";
    // Entry 2 is a cloud item that playableSongs leaves out and entry 9 has no song at all, so the
    // items are 3 and 1 while orderList keeps all four entries.
    list.items = {3, 2, 9, 1};

    OViTunesPlaylistCollection playlist(list, songs);
    ASSERT_TRUE(playlist.itemCollection());
    EXPECT_EQ(identifiersOf(*playlist.itemCollection()), (std::vector<std::string>{"3", "1"}));
    EXPECT_EQ(playlist.orderList(), (std::vector<std::string>{"3", "2", "9", "1"}));
    EXPECT_EQ(playlist.identifier(), "12345678901234567890");
    EXPECT_EQ(playlist.mediaSource(), OVMusicDataStoreType::OVMusicDataStoreTypeITunes);
    EXPECT_EQ(playlist.collectionType(), OVMusicLocalStoreItemType::OVMusicLocalStoreItemTypePlaylist);

    playlist.setOrderedMixedSourceList(std::vector<OVMixedSourceRecord>{{"1", 4}});
    EXPECT_FALSE(playlist.orderedMixedSourceList());
    EXPECT_EQ(playlist.orderList(), (std::vector<std::string>{"3", "2", "9", "1"}));
}

} // namespace
