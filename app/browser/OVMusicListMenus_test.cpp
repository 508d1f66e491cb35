#include "app/browser/OVMusicListMenus.h"
#include "app/browser/testsupport/SongListTest.h"
#include "app/controls/OVCustomTableView.h"
#include "app/media/testsupport/MediaStoreTestHome.h"
#include "app/music/OVMusicPlayerQueue.h"
#include "platform/foundation/Url.h"

#include "platform/foundation/testsupport/Eventually.h"
#include "platform/foundation/testsupport/PrivateSessionBus.h"
#include "platform/system/UrlOpener.h"
#include "platform/system/testsupport/FakeDesktopServices.h"
#include "platform/system/testsupport/FixtureTree.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"

#include <gtest/gtest.h>

#include <any>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using browser::test::collection;
using media::test::OVTestMedia;
using Menus = OVMusicListMenus;

// A song of the user's Music library.
class MusicLibrarySong : public OVTestMedia {
public:
    using OVTestMedia::OVTestMedia;
    // Only the source differs from an ordinary test song, so a changed delete item can be put down
    // to the source alone.
    OVMusicDataStoreType mediaSource() const override { return OVMusicDataStoreType::OVMusicDataStoreTypeITunes; }
};

// Adds shorthands for right clicks, selections and item state to the shared song list fixture. The
// helpers act on the fixture's current column, so a test has to show its songs before it uses
// them.
class OVMusicListMenusTest : public browser::test::SongListTest {
protected:
    Menus& menus() { return column->menus(); }
    // Goes through the column's own menu hook with a mouse event, so the hit test, the selection
    // change and the menu's preparation all take part.
    std::shared_ptr<ui::Menu> rightClick(int row) {
        return column->customTableMenu(
            ui::Event::mouseEvent(ui::Event::Type::RightMouseDown, pointInRow(row), window->windowNumber()));
    }
    // Passing false replaces the selection instead of extending it, so each test step starts from
    // exactly the rows given.
    void select(const ui::IndexSet& rows) { column->tableView->selectRowIndexes(rows, false); }
    // Separators become "-", which lets one comparison cover the order, the titles and the
    // dividing lines.
    static std::vector<std::string> titles(const ui::Menu& menu) {
        std::vector<std::string> out;
        for (const auto& item : menu.items()) {
            out.push_back(item->isSeparatorItem() ? "-" : item->title());
        }
        return out;
    }
    // The menu must contain the tag, as the item is used without a null check.
    static bool hidden(const std::shared_ptr<ui::Menu>& menu, int tag) { return menu->itemWithTag(tag)->isHidden(); }
    // Always takes the item from the single menu, whatever is selected, and sends it through
    // rightClicked as a click would. It doesn't prepare the menu, so it suits tags that don't need
    // rows stamped on their item.
    void perform(int tag) {
        ui::MenuItem* item = menus().singleSelectionMenu->itemWithTag(tag);
        menus().rightClicked(item);
    }
};

TEST_F(OVMusicListMenusTest, ARightClickPicksTheMenuByTheSelectionItLeaves) {
    show(songs(5));
    column->tableView->scrollRowToVisible(0);
    auto& table = *column->tableView;
    const ui::Rect last = table.rectOfRow(4);
    // A point 20 units past the bottom edge of the last row, where no song is listed. It is turned
    // into window coordinates because that is what the event carries.
    const ui::Point below = table.convertPointToView({last.midX(), last.maxY() + 20}, nullptr);
    EXPECT_EQ(column->customTableMenu(
                  ui::Event::mouseEvent(ui::Event::Type::RightMouseDown, below, window->windowNumber())),
              nullptr);

    select({0, 1, 2});
    EXPECT_EQ(rightClick(4), menus().singleSelectionMenu); // an unselected row: it alone
    EXPECT_EQ(column->tableView->selectedRowIndexes(), ui::IndexSet{4});
    // The right click also has to give the table the keyboard focus.
    EXPECT_EQ(window->firstResponder(), column->tableView.get());

    select({0, 1, 2});
    EXPECT_EQ(rightClick(1), menus().multipleSelectionMenu); // one of them: the selection stays
    EXPECT_EQ(column->tableView->selectedRowIndexes(), (ui::IndexSet{0, 1, 2}));
    // Every top-level item must carry the rows, including the one that only opens the submenu.
    for (const auto& item : menus().multipleSelectionMenu->items()) {
        const auto* rows = std::any_cast<ui::IndexSet>(&item->representedObject());
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(*rows, (ui::IndexSet{0, 1, 2}));
    }
}

TEST_F(OVMusicListMenusTest, SubmenusStartWithNewPlaylistAndListTheUsersPlaylists) {
    show(songs(4));
    select({1});
    // Both kinds are prepared from the same single selected row: the argument picks the submenu,
    // not the number of rows. Only the single one gets a separator, and it gets it even with no
    // playlists to follow.
    menus().prepareAddToPlaylistMenu(true);
    menus().prepareAddToPlaylistMenu(false);
    EXPECT_EQ(titles(*menus().addToPlayListSingleItemMenu), (std::vector<std::string>{"New Playlist", "-"}));
    EXPECT_EQ(titles(*menus().addToPlayListMultipleItemMenu), std::vector<std::string>{"New Playlist"});

    // The second playlist bears the name of the built-in collection and must still be listed,
    // since names aren't used for filtering.
    source->playlists = {collection("p1", "Gym"), collection("p2", "All Songs")};
    select({1, 3});
    ASSERT_EQ(rightClick(3), menus().multipleSelectionMenu);
    EXPECT_EQ(titles(*menus().addToPlayListMultipleItemMenu),
              (std::vector<std::string>{"New Playlist", "Gym", "All Songs"}));
    // Index 1 is the first playlist because the multiple submenu has no separator after "New
    // Playlist"; in the single submenu it would be index 2.
    ui::MenuItem* gym = menus().addToPlayListMultipleItemMenu->itemAtIndex(1);
    const auto* choice = std::any_cast<Menus::PlaylistChoice>(&gym->representedObject());
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->selectedItem, (ui::IndexSet{1, 3}));
    // Moves the selection away from rows 1 and 3. The add must still name s1 and s3, which come
    // from the item's stored choice.
    select({0});
    menus().addItemToPlaylistAction(gym); // the rows of the menu's moment, not of now
    EXPECT_EQ(editor->calls, std::vector<std::string>{"add s1,s3 to Gym"});

    // Playlists that arrive after the submenu was rebuilt belong to the old menu and are dropped.
    source->holdPlaylists = true;
    // Two preparations leave two unanswered requests, the first with a build number one lower than
    // the second. Answering the first must change nothing; answering the second fills the submenu
    // once, without doubled entries.
    menus().prepareAddToPlaylistMenu(true);
    menus().prepareAddToPlaylistMenu(true);
    ASSERT_EQ(source->heldPlaylists.size(), 2u);
    source->heldPlaylists[0](source->playlists, std::nullopt);
    EXPECT_EQ(titles(*menus().addToPlayListSingleItemMenu), (std::vector<std::string>{"New Playlist", "-"}));
    source->heldPlaylists[1](source->playlists, std::nullopt);
    EXPECT_EQ(titles(*menus().addToPlayListSingleItemMenu),
              (std::vector<std::string>{"New Playlist", "-", "Gym", "All Songs"}));
}

// Remove needs an editable collection other than "All Songs" (told by identifier: a playlist may be named so);
// delete is offered wherever songs may be deleted, else follows the selected song's source.
TEST_F(OVMusicListMenusTest, RemoveAndDeleteFollowTheCollectionAndTheSongsSource) {
    struct Case {
        const char* name;
        std::shared_ptr<OVDefaultItemCollection> parent;
        bool editable;
        bool musicLibrarySong;
        bool removeHidden;
        bool deleteHidden;
    };
    // The last two rows of the table show how the two steps combine. For the library song in "Most
    // Played" the source hides delete, and as the collection isn't editable nothing shows it
    // again. For the library song in "u3" the source hides it too, but the editable collection
    // then shows it. "u2" has the name but not the identifier of "All Songs", so its remove item
    // stays visible.
    const Case cases[] = {
        {"All Songs", collection("All Songs", "All Songs"), true, false, true, false},
        {"a user playlist", collection("u1", "Gym"), true, false, false, false},
        {"a playlist named All Songs", collection("u2", "All Songs"), true, false, false, false},
        {"Most Played, local song", collection("Most Played", "Most Played"), false, false, true, false},
        {"Most Played, library song", collection("Most Played", "Most Played"), false, true, true, true},
        {"a library playlist's song", collection("u3", "Gym"), true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor->editable = c.editable;
        OVLibraryItems items = {OVTestMedia::make("a")};
        if (c.musicLibrarySong) {
            items = {std::make_shared<MusicLibrarySong>("a")};
        }
        show(items, c.parent);
        // A row must be selected because the delete item is judged by the selected song; without
        // one that step returns early and leaves the item as it was.
        select({0});
        // Opening either menu updates remove and delete in both, but each is opened in turn so
        // that both paths through menuWillOpen are checked.
        for (const auto& menu : {menus().singleSelectionMenu, menus().multipleSelectionMenu}) {
            menus().menuWillOpen(*menu);
            EXPECT_EQ(hidden(menu, Menus::kRemoveTag), c.removeHidden);
            EXPECT_EQ(hidden(menu, Menus::kDeleteTag), c.deleteHidden);
        }
    }
    // Without an editor there is nothing to remove from.
    column->libraryActionDelegate.reset();
    // No menu is opened here: showing the collection must by itself refresh the remove item, which
    // the last case above left visible.
    show({OVTestMedia::make("a")}, collection("u1", "Gym"));
    EXPECT_TRUE(hidden(menus().singleSelectionMenu, Menus::kRemoveTag));
}

TEST_F(OVMusicListMenusTest, PlayReadsPauseOnlyForTheActiveSongWhilePlaying) {
    auto items = songs(2);
    show(items);
    select({0});
    // The index of the active song, or -1 for none. The selected song is s0 throughout.
    struct Case {
        int active;
        bool playing;
        const char* title;
        const char* action;
    };
    // Only the first case meets both conditions. The second has the right song but a stopped
    // player, the third a running player with another song, the fourth no active song at all.
    for (const Case& c : {Case{0, true, "Pause", "pause"}, Case{0, false, "Play", "play s0"},
                          Case{1, true, "Play", "play s0"}, Case{-1, false, "Play", "play s0"}}) {
        SCOPED_TRACE(std::to_string(c.active) + (c.playing ? " playing" : ""));
        setPlayer(c.active < 0 ? nullptr : std::static_pointer_cast<OVMediaItem>(items[static_cast<size_t>(c.active)]),
                  c.playing);
        // The title is refreshed only on opening, so the player has to be set before this call.
        menus().menuWillOpen(*menus().singleSelectionMenu);
        EXPECT_EQ(menus().singleSelectionMenu->itemWithTag(Menus::kPlayPauseTag)->title(), c.title);
        // Drops the calls of earlier cases, so the comparison below sees just this click.
        browser->calls.clear();
        perform(Menus::kPlayPauseTag);
        EXPECT_EQ(browser->calls, std::vector<std::string>{c.action});
    }
}

TEST_F(OVMusicListMenusTest, EditingTagsGoToTheEditorAndNeedOne) {
    show(songs(4));
    select({2, 3});
    // The last two tags, kNothingTag and an unknown 42, must leave no trace in the recorded calls.
    // A null sender is enough since none of these tags reads its item.
    for (int tag : std::vector<int>{Menus::kNewPlaylistTag, Menus::kRemoveTag, Menus::kDeleteTag, Menus::kNothingTag, 42}) {
        menus().performMenuAction(tag, nullptr);
    }
    // Four entries from three effective tags: the new playlist is created first, then receives the
    // selected songs as soon as the editor hands it over.
    EXPECT_EQ(editor->calls, (std::vector<std::string>{"create", "add s2,s3 to New", "remove", "delete"}));
    EXPECT_TRUE(browser->calls.empty());

    editor->calls.clear();
    // The column holds its editor weakly, so resetting the pointer is the same as the editor
    // having gone. The recorder itself stays alive and can show that it wasn't called.
    column->libraryActionDelegate.reset();
    for (int tag : {Menus::kNewPlaylistTag, Menus::kRemoveTag, Menus::kDeleteTag}) {
        menus().performMenuAction(tag, nullptr);
    }
    EXPECT_TRUE(editor->calls.empty());
}

TEST_F(OVMusicListMenusTest, TheMoreButtonSelectsItsRowAndShowsTheMenuAtIt) {
    show(songs(3));
    std::vector<std::pair<std::shared_ptr<ui::Menu>, ui::View*>> shown;
    // Records each menu with its anchor instead of opening a real pop-up.
    menus().setMenuPresenter([&](const std::shared_ptr<ui::Menu>& menu, ui::View& anchor) {
        shown.emplace_back(menu, &anchor);
    });
    auto* cell = cellAt(2);
    ASSERT_NE(cell, nullptr);
    column->moreButtonClicked(cell->moreButton.get());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, menus().singleSelectionMenu);
    EXPECT_EQ(shown[0].second, cell->moreButton.get());
    EXPECT_EQ(column->tableView->selectedRowIndexes(), ui::IndexSet{2});

    // Row 1 is already among the selected rows, so its button must keep both rows and bring up the
    // multiple menu.
    select({0, 1});
    column->moreButtonClicked(cellAt(1)->moreButton.get());
    EXPECT_EQ(shown.back().first, menus().multipleSelectionMenu);
}

// The first selected song's file is shown by the file manager on the session bus; a song without a local file
// shows nothing.
TEST_F(OVMusicListMenusTest, RevealShowsTheFirstSelectedSongsFileOnTheSessionBus) {
    // A bus of its own keeps the reveal request away from the desktop session of whoever runs the
    // tests.
    fnd::test::PrivateSessionBus bus;
    if (!bus.start()) {
        GTEST_SKIP() << "no dbus-daemon here";
    }
    sys::test::FakeDesktopServices services(bus.address(), false, true);
    ASSERT_TRUE(services.ready());
    sys::test::FixtureTree tree("orvo-songlist");
    tree.write("/Blue River.mp3", "x");
    sys::UrlOpener::Options options;
    options.sessionBusAddress = bus.address();
    std::vector<std::vector<std::string>> spawned;
    // Records any program the opener would start. It has to stay empty, as the file manager on the
    // bus should handle the request alone.
    options.spawner = [&](const std::vector<std::string>& arguments) {
        spawned.push_back(arguments);
        return fnd::Status();
    };
    menus().setUrlOpener(std::make_shared<sys::UrlOpener>(options));

    auto stream = OVTestMedia::make("stream");
    stream->setPlayURL(fnd::Url::parse("https://radio.example/stream.mp3"));
    auto file = OVTestMedia::make("file");
    file->setPlayURL(fnd::Url::fileURLWithPath(tree.path("/Blue River.mp3")));
    show({stream, file});

    // The stream goes first and is given time to settle. If it were revealed by mistake, its entry
    // would precede the file's and break the exact comparison below.
    select({0});
    perform(Menus::kRevealTag);
    settle();
    select({1});
    perform(Menus::kRevealTag);
    // The request passes through the main queue and then the bus, so the result is awaited rather
    // than read at once.
    EXPECT_TRUE(fnd::test::eventually([&] { return !services.shownItems().empty(); }, 60));
    EXPECT_EQ(services.shownItems(), (std::vector<std::vector<std::string>>{
                                         {sys::UrlOpener::fileURI(tree.path("/Blue River.mp3"))}}));
    EXPECT_TRUE(spawned.empty());
}

// Without a file manager the folder goes to xdg-open as one argument (its file URI), whatever its name holds.
TEST_F(OVMusicListMenusTest, RevealWithoutAFileManagerOpensTheFolderAsOneArgument) {
    sys::test::FixtureTree tree("orvo-songlist-open");
    // Quotes, a space, a dollar sign and backquotes would all be interpreted or split if the path
    // ever passed through a shell unquoted.
    const std::string folder = "/it's \"q\" $(touch pwned) `id`";
    tree.write(folder + "/song.mp3", "x");
    // The script writes its argument count and first argument to a temporary file, then renames
    // it. The awaited name therefore appears only when the content is complete, and the test can't
    // read half a line.
    tree.write("/bin/xdg-open", "#!/bin/sh\nprintf '%s\\n%s' \"$#\" \"$1\" > \"" + tree.path("/opened") + ".tmp\"\n"
                                "mv \"" + tree.path("/opened") + ".tmp\" \"" + tree.path("/opened") + "\"\n",
               0755);
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    // The tree's bin folder comes first in the search path, so this script is found before an
    // installed xdg-open; the old path is kept behind it because the script itself needs mv.
    setenv("PATH", (tree.path("/bin") + ":" + savedPath).c_str(), 1);
    sys::UrlOpener::Options options;
    options.useBus = false;
    menus().setUrlOpener(std::make_shared<sys::UrlOpener>(options));

    auto song = OVTestMedia::make("song");
    song->setPlayURL(fnd::Url::fileURLWithPath(tree.path(folder + "/song.mp3")));
    show({song});
    select({0});
    perform(Menus::kRevealTag);
    const bool opened = fnd::test::eventually([&] { return access(tree.path("/opened").c_str(), F_OK) == 0; }, 60);
    // Restored before the assertion, since a failing ASSERT leaves the test at once and the
    // changed path would carry over into later tests.
    setenv("PATH", savedPath.c_str(), 1);
    ASSERT_TRUE(opened);
    std::ifstream in(tree.path("/opened"));
    std::stringstream text;
    text << in.rdbuf();
    // The leading 1 is the argument count: a path split at its space would give a higher number.
    // The argument is the URI of the folder, not of the song.
    EXPECT_EQ(text.str(), "1\n" + sys::UrlOpener::fileURI(tree.path(folder)));
    EXPECT_NE(access(tree.path("/pwned").c_str(), F_OK), 0);
}

// Play next goes to the front of the user's up-next list, play later to its end, in row order.
TEST_F(OVMusicListMenusTest, PlayNextAndLaterFillTheUsersUpNextList) {
    media::test::MediaStoreTestHome home;
    auto queue = std::make_shared<OVMusicPlayerQueue>();
    // The queue needs its store before restore can read from it, and settling lets that finish
    // before items are added.
    queue->setLocalStoreCoordinator(home.coordinator());
    queue->restore();
    home.settle();
    menus().setPlayerQueue(queue);
    show(songs(5));
    // Reads the list afresh on each call, so it can be used both while waiting and for the final
    // comparison.
    auto ids = [&] {
        std::vector<std::string> out;
        for (const auto& item : queue->orderedUserUpNextItems()) {
            out.push_back(item->identifier());
        }
        return out;
    };

    // Given as 3, 1 but kept as an ordered set, so the songs are queued as s1, s3.
    select({3, 1});
    // The right click isn't just a check: it stamps the rows on the items, and without them Play
    // Later would find nothing to queue.
    ASSERT_EQ(rightClick(1), menus().multipleSelectionMenu);
    menus().rightClicked(menus().multipleSelectionMenu->itemWithTag(Menus::kPlayLaterTag));
    // The append may finish later, so both songs must be in the list before Play Next is tried;
    // otherwise the final order would depend on timing.
    EXPECT_TRUE(home.waitFor([&] {
        home.settle();
        return ids().size() == 2;
    }));
    select({4});
    ASSERT_EQ(rightClick(4), menus().singleSelectionMenu);
    menus().rightClicked(menus().singleSelectionMenu->itemWithTag(Menus::kPlayNextTag));
    home.settle();
    // s4 was added last but stands first, ahead of the two songs appended before it.
    EXPECT_EQ(ids(), (std::vector<std::string>{"s4", "s1", "s3"}));
}

} // namespace
