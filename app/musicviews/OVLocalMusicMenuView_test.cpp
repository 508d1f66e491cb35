/*
 * Checks the context menu from both ends: which clicks reach the delegate, and how the playlist
 * submenu follows the store. One recording object logs the delegate calls as strings and also
 * serves as the data source. The second test uses a store from a test home, and since the store
 * answers later, it has to let time pass before it looks at the submenu.
 */
#include "app/musicviews/OVLocalMusicMenuView.h"

#include "app/media/OVMusicLocalStoreCoordinator.h"
#include "app/media/testsupport/MediaStoreFixtureLibrary.h"
#include "app/media/testsupport/MediaStoreTestHome.h"

#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"

#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>
#include <vector>

namespace {

using media::test::MediaStoreFixtureLibrary;
using media::test::MediaStoreTestHome;

// The menu holds both roles weakly, so the test's own shared pointer is what keeps this object
// alive.
class RecordingMenuDelegate : public OVLocalMusicMenuViewDelegate, public OVLocalMusicMenuViewDatasource {
public:
    void playSelectedFromMenu() override { calls.push_back("play"); }
    void showSelectedInFinder() override { calls.push_back("reveal"); }
    void removeSelectedItem() override { calls.push_back("remove"); }
    void addSelectedItemToPlaylist(ui::MenuItem& item) override {
        // The pointer form of any_cast gives null on a type mismatch instead of throwing. A wrong
        // or empty object is then logged as "add to ?" and fails the comparison.
        const auto* playlist = std::any_cast<std::shared_ptr<OVDataStoreItem>>(&item.representedObject());
        calls.push_back("add to " + (playlist && *playlist ? (*playlist)->name() : std::string("?")));
    }
    std::vector<std::string> calls;
};

std::vector<std::string> titles(const ui::Menu& menu) {
    std::vector<std::string> out;
    for (const auto& item : menu.items()) {
        out.push_back(item->title());
    }
    return out;
}

TEST(OVLocalMusicMenuViewTest, EntriesReachTheDelegateByTagAndOnlyThree) {
    auto menu = std::make_shared<OVLocalMusicMenuView>();
    ASSERT_TRUE(menu->rightClickMenu);
    ASSERT_TRUE(menu->collectionListMenu);
    auto delegate = std::make_shared<RecordingMenuDelegate>();

    // Without a delegate nothing happens.
    menu->didRightClick(menu->rightClickMenu->itemWithTag(OVLocalMusicMenuView::kPlayTag));

    menu->setDelegate(delegate);
    // Tags 0 to 7 cover the three handled ones, 0, 3 and 5, and the five in between and after.
    // Going upwards also fixes the order of the log.
    for (int tag = 0; tag <= 7; ++tag) {
        ui::MenuItem item("entry");
        item.setTag(tag);
        menu->didRightClick(&item);
    }
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"play", "reveal", "remove"}));

    // The interface's own entries carry those tags and reach the menu view.
    delegate->calls.clear();
    // Goes through the menu's own dispatch, which tests the target and action set by the builder.
    // The index is looked up because it differs from the tag: the remove entry is fourth, index 3,
    // with tag 5.
    menu->rightClickMenu->performActionForItemAtIndex(
        menu->rightClickMenu->indexOfItemWithTag(OVLocalMusicMenuView::kRemoveTag));
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"remove"});
    EXPECT_EQ(menu->rightClickMenu->itemWithTag(OVLocalMusicMenuView::kPlaylistTag)->submenu(),
              menu->collectionListMenu);
}

TEST(OVLocalMusicMenuViewTest, ThePlaylistSubmenuIsRebuiltFromTheStoreOnlyWithADataSource) {
    MediaStoreTestHome home;
    auto store = home.coordinator();
    auto menu = std::make_shared<OVLocalMusicMenuView>();
    // Given before the first build, so that the shared queue is not asked for its store.
    menu->setStoreCoordinator(store);
    auto delegate = std::make_shared<RecordingMenuDelegate>();
    menu->setDelegate(delegate);

    // No playlists yet: the submenu stays empty.
    menu->setDataSource(delegate);
    menu->buildPlaylistMenu();
    // The submenu is empty right after the call in any case; the check means something only once
    // an answer has had time to arrive.
    home.settle();
    home.settle();
    EXPECT_EQ(menu->collectionListMenu->numberOfItems(), 0);

    ASSERT_FALSE(MediaStoreFixtureLibrary::addPlaylist(*store, "p-jazz", "Jazz Nights", {}, std::nullopt));
    ASSERT_FALSE(MediaStoreFixtureLibrary::addPlaylist(*store, "p-road", "Road Trip", {}, std::nullopt));
    // The second round starts with the two entries of the first. Without the emptying it would end
    // with four.
    for (int build = 0; build < 2; ++build) {
        menu->buildPlaylistMenu();
        EXPECT_EQ(menu->collectionListMenu->numberOfItems(), 0); // emptied at once, filled by the answer
        // Waiting for one entry is enough, since the callback adds the whole list in one go.
        ASSERT_TRUE(home.waitFor([&] { return menu->collectionListMenu->numberOfItems() > 0; }));
        EXPECT_EQ(titles(*menu->collectionListMenu), (std::vector<std::string>{"Jazz Nights", "Road Trip"}));
    }
    // Index 1 is the second playlist, so the log shows that the entry carries its own playlist.
    menu->collectionListMenu->performActionForItemAtIndex(1);
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"add to Road Trip"});

    // Without a data source the submenu is emptied and the store is not asked.
    menu->setDataSource({});
    // The submenu still holds two entries here, so a count of 0 proves that it was cleared.
    menu->buildPlaylistMenu();
    home.settle();
    home.settle();
    EXPECT_EQ(menu->collectionListMenu->numberOfItems(), 0);
}

} // namespace
