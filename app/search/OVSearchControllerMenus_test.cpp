/*
 * Right-clicks result rows in a headless window and checks the menu that appears, the row it
 * selects and the service calls its entries make. The fixture loads a fake world with playlists
 * and two songs, types a search and answers it by hand, so a test decides when results arrive.
 * Library song "10" then stands at row 0 and stored song "1" at row 1, and the expectations rely
 * on that order. Submenus are compared as short text lines, and actions through the log of calls
 * kept by the world.
 */
#include "app/search/OVSearchController.h"

#include "app/media/OVDefaultItemCollection.h"
#include "app/media/OVRecentSearchHolder.h"
#include "app/radio/Radio.h"
#include "app/search/testsupport/SearchControllerTest.h"

#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"

#include <gtest/gtest.h>

namespace {

using search::test::FakeSong;
using search::test::makeStation;
using search::test::SearchControllerTest;
using search::test::SearchWorld;

// The name shows up in the described menus, the identifier in the recorded service calls.
std::shared_ptr<OVDataStoreItemCollection> playlist(const std::string& identifier, const std::string& name) {
    auto list = std::make_shared<OVDefaultItemCollection>();
    list->setIdentifier(identifier);
    list->setItemName(name);
    return list;
}

// "title" for plain entries, "-" for separators, "[title]" for the disabled header; "*" marks an attributed title.
std::vector<std::string> describe(const ui::Menu& menu) {
    std::vector<std::string> lines;
    for (const auto& item : menu.items()) {
        if (item->isSeparatorItem()) {
            lines.push_back("-");
            continue;
        }
        // The header is told by its tag, since its title changes with the song's source.
        std::string line = item->tag() == OVSearchController::kViewInHeaderTag ? "[" + item->title() + "]" : item->title();
        if (item->attributedTitle()) {
            line += "*";
        }
        lines.push_back(line);
    }
    return lines;
}

class OVSearchControllerMenusTest : public SearchControllerTest {
protected:
    void SetUp() override {
        SearchControllerTest::SetUp();
        local_->album = "Blue";
        // "Home" is both a user playlist and the one containing song "1", so it is expected in
        // both submenus. The keys "1" and "10" below must match the identifiers of the two fake
        // songs.
        world_.userPlaylists = {playlist("p1", "Road"), playlist("p2", "Home")};
        world_.storeContaining["1"] = {playlist("p2", "Home")};
        world_.libraryContaining["10"] = {playlist("900", "Songs"), playlist("901", "Chill")};
    }
    OVSearchController& showResults() {
        OVSearchController& search = show();
        type("s");
        // Each call types anew and adds requests, so the newest one is answered, not the first.
        // Answering the library before the store puts "Lake" at row 0 and "Lamp" at row 1.
        SearchWorld::answer(world_.librarySearches, world_.librarySearches.size() - 1, SearchWorld::Items{library_});
        SearchWorld::answer(world_.storeSearches, world_.storeSearches.size() - 1, SearchWorld::Items{local_});
        runMainQueue();
        return search;
    }
    // A right click on the row, with the menu it brings captured.
    std::shared_ptr<ui::Menu> rightClick(int row) {
        // Stays null when the click brings no menu, which is how the tests see that a row has
        // none.
        std::shared_ptr<ui::Menu> shown;
        ui::TableView::ScopedContextMenuPresenter presenter(
            [&](const std::shared_ptr<ui::Menu>& menu, const ui::Event&, ui::View&) { shown = menu; });
        // The click goes to the window, so the row's rectangle is converted to window coordinates
        // and its centre is used.
        const ui::Rect r = table().convertRectToView(table().rectOfRow(row), nullptr);
        headless().click(*window_, {r.midX(), r.midY()}, 1);
        // Lets queued playlist answers fill the submenus before the caller looks at them.
        runMainQueue();
        return shown;
    }

    std::shared_ptr<FakeSong> library_ = FakeSong::make("10", "Lake", OVMusicDataStoreType::OVMusicDataStoreTypeITunes);
    std::shared_ptr<FakeSong> local_ = FakeSong::make("1", "Lamp");
};

TEST_F(OVSearchControllerMenusTest, TheSubmenusByTheSongsSourceAndTheSystemVersion) {
    struct Case {
        const char* name;
        int64_t version;
        int row;
        std::vector<std::string> viewIn;
        std::vector<std::string> playlists;
    };
    // The versions sit on the two boundaries: 1014 still says "iTunes Music" but has plain titles,
    // and 1013 adds attributed ones, marked "*". The user playlists are the same for either
    // source.
    const Case cases[] = {
        {"local song", 2600, 1, {"[My Music]", "-", "All Songs", "Home"}, {"Road", "Home"}},
        {"library song", 2600, 0, {"[Music]", "-", "Songs", "Chill"}, {"Road", "Home"}},
        {"library song, older system", 1014, 0, {"[iTunes Music]", "-", "Songs", "Chill"}, {"Road", "Home"}},
        {"attributed titles", 1013, 1, {"[My Music]*", "-", "All Songs*", "Home*"}, {"Road*", "Home*"}},
    };
    for (const Case& c : cases) {
        world_.osVersion = c.version;
        showResults();
        auto menu = rightClick(c.row);
        ASSERT_EQ(menu, controller_->mainMenu) << c.name;
        EXPECT_EQ(controller_->selectedIndex(), c.row) << c.name;
        EXPECT_EQ(describe(*controller_->viewInMenu), c.viewIn) << c.name;
        EXPECT_EQ(describe(*controller_->playlistMenu), c.playlists) << c.name;
        EXPECT_FALSE(controller_->viewInMenu->items().front()->isEnabled()) << c.name;
    }
}

// "All Songs" is made by the controller and needs no service answer, so it remains for a stored
// song when both playlist sources are empty.
TEST_F(OVSearchControllerMenusTest, WithNoPlaylistsTheSubmenusHoldOnlyWhatAlwaysShows) {
    world_.userPlaylists.clear();
    world_.storeContaining.clear();
    showResults();
    ASSERT_TRUE(rightClick(1));
    EXPECT_TRUE(controller_->playlistMenu->items().empty());
    EXPECT_EQ(describe(*controller_->viewInMenu), (std::vector<std::string>{"[My Music]", "-", "All Songs"}));
}

TEST_F(OVSearchControllerMenusTest, ARightClickSelectsTheRowFirstAndRecordsIt) {
    showResults();
    table().selectRowIndexes(ui::IndexSet{0}, false);
    ASSERT_TRUE(rightClick(1));
    EXPECT_EQ(controller_->selectedIndex(), 1);
    // The newest entry comes first: selecting row 0 records "Lake", then the right click on row 1
    // puts "Lamp" above it.
    EXPECT_EQ(OVRecentSearchHolder().recentSearches(), (std::vector<std::string>{"Lamp", "Lake"}));
}

TEST_F(OVSearchControllerMenusTest, RadioResultsAndRecentRowsHaveNoMenu) {
    OVRecentSearchHolder().addSearch("old");
    show();
    EXPECT_FALSE(rightClick(0));
    world_.sourceType = 3;
    show();
    type("s");
    // The catalogue is asked only after the text has rested for 0.5 seconds; without this step
    // there would be no radio search to answer.
    clock_->advance(0.5);
    SearchWorld::answer(world_.radioSearches, 0, SearchWorld::Items{makeStation("r/1", "One")});
    EXPECT_FALSE(rightClick(0));
}

TEST_F(OVSearchControllerMenusTest, TheEntriesActOnTheRowTheMenuWasBuiltFor) {
    showResults();
    ASSERT_TRUE(rightClick(1));
    controller_->playNextAction(nullptr);
    controller_->addToUpNext(nullptr);
    // Entry 0 is "Road", whose identifier p1 appears in the expected call.
    controller_->addItemToPlaylist(controller_->playlistMenu->items().at(0).get());
    // "All Songs" and a containing playlist, each with the song's own source as the collection type.
    controller_->showItemInCollection(controller_->viewInMenu->items().at(2).get());
    // Index 3 is "Home", after the header, the separator and "All Songs".
    controller_->showItemInCollection(controller_->viewInMenu->items().at(3).get());
    // In the last two calls 0 is the source of the stored song and 1 its identifier. The refresh
    // follows addItems because it runs in that call's completion.
    EXPECT_EQ(world_.calls, (std::vector<std::string>{"insertUserUpNext 1", "appendUserUpNext 1", "addItems p1 1",
                                                      "refreshLocalPlaylists", "showLibraryCollection All Songs 0 1",
                                                      "showLibraryCollection p2 0 1"}));
    // One for each of the two showItemInCollection calls; queueing and adding to a playlist leave
    // the pop-over open.
    EXPECT_EQ(delegate_->hides, 2);

    // The list changed under the open menu: the remembered row is gone, nothing happens.
    auto entry = controller_->playlistMenu->items().at(1);
    // Both searches for "z" are answered with nothing, so row 1, which the held entry remembers,
    // no longer exists.
    type("z");
    SearchWorld::answer(world_.librarySearches, world_.librarySearches.size() - 1, SearchWorld::Items{});
    SearchWorld::answer(world_.storeSearches, world_.storeSearches.size() - 1, SearchWorld::Items{});
    // Emptied just before the action, so anything recorded afterwards can come only from it.
    world_.calls.clear();
    controller_->addItemToPlaylist(entry.get());
    EXPECT_TRUE(world_.calls.empty());
}

} // namespace
