/*
 * Drives the local library's section of the source outline inside a real outline view and checks
 * what it asks of its two partners, the editing delegate and the browser. Both are replaced by
 * recorders that turn each call into a line of text, so a test compares whole lists of calls,
 * order included. Nothing is stored: a rename's or deletion's completion waits until a test runs
 * it, which lets the state before and after the store's answer be told apart. A test calls
 * attach() before it looks at rows, because that builds the outline and shows the items. Drops go
 * through in-memory pasteboards and a scripted Music library of two songs.
 */
#include "app/browser/OVBrowserPlayListCellView.h"
#include "app/browser/OVBrowserRootCellView.h"
#include "app/browser/OVDragIdentifierArchive.h"
#include "app/browser/OVLocalLibraryRootItem.h"
#include "app/browser/OVLocalMusicBrowserRootColumn.h"
#include "app/browser/testsupport/SourceOutlineTest.h"
#include "app/media/OVDefaultItemCollection.h"
#include "app/media/OVFinderMediaItem.h"
#include "app/media/OViTunesFactoryService.h"
#include "app/media/OViTunesLibrary.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/testsupport/TemporaryHome.h"

#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/Value.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/media/ScriptedMusicLibrary.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using browser::test::SourceOutlineTest;
using Type = OVMusicDataStoreType;

// The editing requests, one line each; a rename's or deletion's completion is kept for the test to run.
class RecordingActions : public OVMusicLocalLibraryAction {
public:
    // Asking creates no row here; tests that need one call insertPlaylist themselves, as the local
    // browser would.
    void addNewPlaylist() override { calls.push_back("addNewPlaylist"); }
    void renamePlaylist(const Playlist& playlist, const std::string& name, std::function<void()> completion) override {
        calls.push_back("rename " + playlist->identifier() + " " + name);
        // One slot serves both renames and deletions, so a later request replaces a completion
        // that has not run.
        pending = std::move(completion);
    }
    void deleteSelectedPlaylists(std::function<void()> completion) override {
        calls.push_back("delete");
        pending = std::move(completion);
    }
    // Files by the word "file", other songs by identifier.
    void addItemsToPlaylist(const MediaItems& items, const Playlist& playlist) override {
        // Two songs 12 and 11 dropped on jazz give "add 12 11 to jazz"; the order of the items is
        // part of what is checked.
        std::string line = "add";
        for (const auto& item : items) {
            line += " " + (std::dynamic_pointer_cast<OVFinderMediaItem>(item) ? "file" : item->identifier());
        }
        calls.push_back(line + " to " + playlist->identifier());
    }
    void addItemsToPlaylistByIdentifier(const std::vector<std::string>& identifiers,
                                        const Playlist& playlist) override {
        // The different prefix shows by which route the songs came: identifiers passed on as they
        // are, or songs already looked up.
        std::string line = "add ids";
        for (const std::string& identifier : identifiers) {
            line += " " + identifier;
        }
        calls.push_back(line + " to " + playlist->identifier());
    }

    std::vector<std::string> calls;
    // Empty until a rename or deletion is asked for. Calling an empty std::function throws, so a
    // test makes sure of the request before it runs this.
    std::function<void()> pending;
};

// The browser as the column sees it.
class RecordingBrowser : public OVMusicLibraryColumnDelegate {
public:
    void clearSourceSelection() override { calls.push_back("clearSourceSelection"); }
    void didSelectItem(const OVLibraryItem& item, OVMusicLibraryColumn& /*column*/) override {
        calls.push_back("didSelectItem " + item->identifier());
    }
    void loadItemContents(const OVLibraryItem& item, OVMusicLibraryColumn& /*column*/) override {
        calls.push_back("loadItemContents " + item->identifier());
    }
    // One list for all three calls, so their order among each other can be checked as well.
    std::vector<std::string> calls;
};

// The column puts rows under this item only for what follows it in the list, so its place in the
// root list matters.
std::shared_ptr<OVLocalLibraryRootItem> headerItem() {
    auto item = std::make_shared<OVLocalLibraryRootItem>();
    item->setType(OVLocalLibraryRootItemType::root);
    item->setSourceType(Type::OVMusicDataStoreTypeLocal);
    item->setIdentifier("My Library");
    item->setName("Playlists");
    return item;
}

// Without a name the identifier serves as one. Each call makes a new object, so a column method
// that finds its row from such an item must go by the identifier, not by the pointer.
std::shared_ptr<OVDefaultItemCollection> list(const std::string& identifier, const std::string& name = {}) {
    auto collection = std::make_shared<OVDefaultItemCollection>();
    collection->setIdentifier(identifier);
    collection->setItemName(name.empty() ? identifier : name);
    collection->setCollectionType(OVMusicLocalStoreItemType::OVMusicLocalStoreItemTypePlaylist);
    collection->setMediaSource(Type::OVMusicDataStoreTypeLocal);
    return collection;
}

class OVLocalMusicBrowserRootColumnTest : public SourceOutlineTest {
protected:
    void SetUp() override {
        SourceOutlineTest::SetUp();
        // The temporary home is made before the column and released after it, so the column's
        // whole life, including the selection it saves, falls within it.
        home = std::make_unique<settings::test::TemporaryHome>();
        column = std::make_shared<OVLocalMusicBrowserRootColumn>();
        // The column holds the delegate weakly; the fixture's own pointer keeps the recorder alive
        // for the whole test.
        column->libraryActions = actions;
        column->delegate = browser;
    }
    void TearDown() override {
        // The column is unloaded while its outline still exists; the base class takes that down
        // last.
        column->unload();
        column.reset();
        home.reset();
        SourceOutlineTest::TearDown();
    }

    // The section joins the outline after the fake sections given (their child counts), shows the library's root
    // list and the outline may be selected.
    void attach(const std::vector<Section>& above = {}, const OVLibraryItems& items = standardItems()) {
        // The outline comes from build(), and showItems() puts its rows into that outline, so the
        // column must have its outline view and its place among the root columns before the items
        // are shown.
        build(above);
        column->outlineView = source->outlineView.lock();
        source->rootColumns.push_back(column);
        source->rootColumnHash[Type::OVMusicDataStoreTypeLocal] = column;
        column->showItems(items);
        outline().setSelectable(true);
        outline().layoutVisibleRows();
    }
    static OVLibraryItems standardItems() {
        // With no section above, an item's place in this list is its row: header 0, fixed
        // collections 1 to 4, jazz 5, road 6, blues 7. Several tests count on these numbers.
        return {headerItem(),        list("All Songs"),    list("Recently Added"),    list("Recently Played"),
                list("Most Played"), list("jazz", "Jazz"), list("road", "Road Trip"), list("blues", "Blues")};
    }
    int rowOf(const std::string& identifier) {
        // The result is -1 both for an identifier the column does not know and for a known node
        // that has no row.
        auto found = column->itemNodeMapping.find(identifier);
        return found == column->itemNodeMapping.end() ? -1 : outline().rowForItem(found->second);
    }
    OVBrowserRootCellView* cellAt(int row) {
        // Null when the row's view is of another class, so callers check the result before using
        // it.
        return dynamic_cast<OVBrowserRootCellView*>(outline().viewAtColumn(0, row, true));
    }
    std::shared_ptr<ui::Menu> menuAt(int row) {
        // Asks the column directly with a right click at the row's position; the column has to
        // work out the row from the point.
        return column->menuForEvent(
            ui::Event::mouseEvent(ui::Event::Type::RightMouseDown, pointInRow(row), window->windowNumber()));
    }
    void select(const std::string& identifier) {
        // The playlist must have a row: -1 would turn into a huge index in the cast. The false
        // replaces the selection instead of extending it.
        outline().selectRowIndexes(ui::IndexSet::withIndex(static_cast<size_t>(rowOf(identifier))), false);
    }
    std::vector<std::string> shownNames() {
        std::vector<std::string> names;
        for (int row = 0; row < outline().numberOfRows(); ++row) {
            names.push_back(nameAt(row));
        }
        return names;
    }

    std::unique_ptr<settings::test::TemporaryHome> home;
    std::shared_ptr<RecordingActions> actions = std::make_shared<RecordingActions>();
    std::shared_ptr<RecordingBrowser> browser = std::make_shared<RecordingBrowser>();
    std::shared_ptr<OVLocalMusicBrowserRootColumn> column;
};

TEST(OVLocalMusicBrowserRootItemType, OnlyTheFourStoredNumbersNameAType) {
    // The first and last valid numbers and their neighbours outside: 0 and 3 name a type, -1 and 4
    // give nullopt.
    EXPECT_EQ(localMusicBrowserRootItemTypeFromRaw(0), OVLocalMusicBrowserRootItemType::source);
    EXPECT_EQ(localMusicBrowserRootItemTypeFromRaw(3), OVLocalMusicBrowserRootItemType::playlist);
    EXPECT_EQ(localMusicBrowserRootItemTypeFromRaw(4), std::nullopt);
    EXPECT_EQ(localMusicBrowserRootItemTypeFromRaw(-1), std::nullopt);
}

TEST_F(OVLocalMusicBrowserRootColumnTest, TheHeaderListsTheFixedCollectionsThenThePlaylistsAndOnlyThoseAreEditable) {
    // A playlist listed before the header is known by identifier but shows no row.
    OVLibraryItems items = standardItems();
    // Goes to the front, before the header item, where there is no parent node yet to take it.
    items.insert(items.begin(), list("early", "Early"));
    attach({}, items);
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"Playlists", "All Songs", "Recently Added", "Recently Played",
                                                      "Most Played", "Jazz", "Road Trip", "Blues"}));
    EXPECT_TRUE(column->itemNodeMapping.contains("early"));
    EXPECT_EQ(rowOf("early"), -1);
    EXPECT_EQ(column->playlistsParentNode, column->rootNodes.front());

    auto* header = dynamic_cast<OVBrowserPlayListCellView*>(outline().viewAtColumn(0, 0, true));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->identifier(), "My PlayList");
    EXPECT_EQ(column->heightOfRow(nodeAt(0)), 48.0);
    EXPECT_EQ(header->textFontSize, 12.0);
    EXPECT_FALSE(column->shouldSelectItem(nodeAt(0)));
    for (int row = 1; row < outline().numberOfRows(); ++row) {
        SCOPED_TRACE(nameAt(row));
        OVBrowserRootCellView* cell = cellAt(row);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->identifier(), "ChildNode");
        EXPECT_EQ(column->heightOfRow(nodeAt(row)), 30.0);
        EXPECT_EQ(cell->textFontSize, 14.0);
        EXPECT_TRUE(column->shouldSelectItem(nodeAt(row)));
        // Rows 1 to 4 are the fixed collections and 5 to 7 the user's playlists, so editing starts
        // at row 5.
        EXPECT_EQ(cell->textField()->isEditable(), row >= 5) << "only user playlists take a new name";
    }
}

TEST_F(OVLocalMusicBrowserRootColumnTest, ShowingTheListAgainDoesNotDoubleRowsAndKeepsTheSelection) {
    attach();
    select("road");
    // Selecting has already recorded calls; they are dropped here.
    browser->calls.clear();
    const int rows = outline().numberOfRows();
    // The list comes again with a playlist more, before the selected one.
    OVLibraryItems again = standardItems();
    // Place 6 is that of road, so the new playlist pushes it from row 6 to row 7. A selection kept
    // by row number would now be on "New One".
    again.insert(again.begin() + 6, list("new", "New One"));
    column->showItems(again);
    EXPECT_EQ(outline().numberOfRows(), rows + 1);
    // Four fixed collections and four playlists make 8. The mapping has the same count because the
    // header is not in it, and the old nodes must be gone from both.
    EXPECT_EQ(column->playlistsParentNode->childNodes.size(), 8u);
    EXPECT_EQ(column->itemNodeMapping.size(), 8u);
    ASSERT_EQ(outline().selectedRow(), rowOf("road"));
    EXPECT_EQ(column->selectedIndices, ui::IndexSet::withIndex(static_cast<size_t>(rowOf("road"))));
}

TEST_F(OVLocalMusicBrowserRootColumnTest, SelectingARowOpensItsSongsAndRemembersIt) {
    attach();
    select("jazz");
    EXPECT_EQ(browser->calls, (std::vector<std::string>{"didSelectItem jazz", "loadItemContents jazz"}));
    // The indices are rows of the outline, not places among the playlists: jazz is the first
    // playlist but has row 5.
    EXPECT_EQ(column->selectedIndices, ui::IndexSet::withIndex(5));
    EXPECT_EQ(cellAt(5)->state, OVRowViewState::ovRowViewStateActive);
    const fnd::Dictionary saved = OVDefaults::sharedDefaults()->selectedCollectionItem();
    // The expected number is 0, so the fallback is -1; a value that is no number then cannot pass
    // for it.
    EXPECT_EQ(saved.at("CollectionType").intValue(-1), 0);
    EXPECT_EQ(saved.at("Identifier").stringValue(), "jazz");

    // Selecting the shown row again from outside reads it again; another row only selects (its change loads it).
    browser->calls.clear();
    column->selectPlaylist("jazz");
    EXPECT_EQ(browser->calls, (std::vector<std::string>{"didSelectItem jazz", "loadItemContents jazz"}));
    browser->calls.clear();
    column->selectPlaylist("All Songs");
    // Exactly one pair of calls: the selection change does the loading, and selectPlaylist must
    // not load a second time on top of it.
    EXPECT_EQ(browser->calls, (std::vector<std::string>{"didSelectItem All Songs", "loadItemContents All Songs"}));
    EXPECT_EQ(cellAt(5)->state, OVRowViewState::ovRowViewStateNormal);
    browser->calls.clear();
    column->selectPlaylist("gone");
    // An unknown identifier leaves the selection as it is, so not even clearSourceSelection is
    // called.
    EXPECT_TRUE(browser->calls.empty());
}

TEST_F(OVLocalMusicBrowserRootColumnTest, MenusGoByNodeEvenBelowAnotherSection) {
    // A section of another source lists above, so the header is not row 0.
    attach({{Type::OVMusicDataStoreTypeITunes, "music", {2}}});
    const int header = outline().rowForItem(column->playlistsParentNode);
    // The section above takes three rows, its root and two children, in rows 0 to 2. Code that
    // took row 0 for the header would fail here.
    ASSERT_EQ(header, 3);
    auto emptyArea = menuAt(header);
    ASSERT_NE(emptyArea, nullptr);
    EXPECT_EQ(emptyArea, column->emptyAreaActionMenu);
    EXPECT_EQ(emptyArea->items().front()->title(), "New Playlist");
    EXPECT_EQ(menuAt(rowOf("All Songs")), nullptr);

    // Another playlist is selected first, so that the right click on road has a selection to move.
    select("jazz");
    const int road = rowOf("road");
    auto playlistMenu = menuAt(road);
    ASSERT_NE(playlistMenu, nullptr);
    EXPECT_EQ(playlistMenu, column->playlistActionMenu);
    EXPECT_EQ(outline().selectedRow(), road) << "a right click on another playlist selects it alone";
    for (const auto& item : playlistMenu->items()) {
        if (!item->isSeparatorItem()) {
            // The pointer form of any_cast gives null for a missing or different type instead of
            // throwing, so the assertion below can report it.
            const auto* rows = std::any_cast<ui::IndexSet>(&item->representedObject());
            ASSERT_NE(rows, nullptr);
            // The rows stored in the menu item count from the top of the whole outline: road is
            // row 3 + 6 = 9 here.
            EXPECT_EQ(*rows, ui::IndexSet::withIndex(static_cast<size_t>(road)));
        }
    }
    // The menu's items reach the column.
    playlistMenu->itemWithTitle("Delete")->action().send(playlistMenu->itemWithTitle("Delete")->target(),
                                                         playlistMenu->itemWithTitle("Delete"));
    // The deletion is only asked for. Its completion is left unrun, so road keeps its row and can
    // still be renamed below.
    EXPECT_EQ(actions->calls, std::vector<std::string>{"delete"});
    ui::MenuItem* rename = playlistMenu->itemWithTitle("Rename");
    rename->action().send(rename->target(), rename);
    OVBrowserRootCellView* cell = cellAt(road);
    ASSERT_NE(cell, nullptr);
    EXPECT_NE(cell->textField()->currentEditor(), nullptr) << "Rename edits the row's name";
}

TEST_F(OVLocalMusicBrowserRootColumnTest, KeysAndThePlusAskTheEditor) {
    attach();
    struct Case {
        uint16_t key;
        uint64_t flags;
        const char* call;
    };
    // Keys 51 and 117 ask for a deletion; 45 asks for a new playlist only with the command flag,
    // and 36 asks for nothing. The command flag comes together with another bit, so it has to be
    // tested as a bit and not by comparing the whole value.
    const Case cases[] = {
        {51, ui::Event::kRawEventFlag, "delete"},
        {117, ui::Event::kRawEventFlag, "delete"},
        {45, ui::Event::kCommandFlag | ui::Event::kRawEventFlag, "addNewPlaylist"},
        {45, ui::Event::kRawEventFlag, nullptr},
        {36, ui::Event::kRawEventFlag, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        actions->calls.clear();
        column->keyDown(ui::Event::keyEvent(ui::Event::Type::KeyDown, c.key, "", "", window->windowNumber(), c.flags));
        // A null call stands for an empty list, so a key that should do nothing fails the test if
        // it asks for anything.
        EXPECT_EQ(actions->calls, c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
    }
    actions->calls.clear();
    auto* header = dynamic_cast<OVBrowserPlayListCellView*>(outline().viewAtColumn(0, 0, true));
    ASSERT_NE(header, nullptr);
    // The header cell has no delegate of its own to set here; it reaches the editor through the
    // column's libraryActionDelegate().
    header->createPlayList(header->addPlayListButton.get());
    EXPECT_EQ(actions->calls, std::vector<std::string>{"addNewPlaylist"});

    // Without an editor nothing is asked.
    column->libraryActions.reset();
    actions->calls.clear();
    column->keyDown(ui::Event::keyEvent(ui::Event::Type::KeyDown, 51, "", "", window->windowNumber()));
    header->createPlayList(header->addPlayListButton.get());
    EXPECT_TRUE(actions->calls.empty());
}

TEST_F(OVLocalMusicBrowserRootColumnTest, ANewPlaylistIsTheLastRowSelectedAndInEditing) {
    attach();
    column->insertPlaylist(list("fresh", "Playlist3"));
    const int row = rowOf("fresh");
    EXPECT_EQ(row, outline().numberOfRows() - 1);
    EXPECT_EQ(column->playlistsParentNode->childNodes.back()->name, "Playlist3");
    EXPECT_EQ(outline().selectedRow(), row);
    // Clearing the selection in the other sections has to come before the calls that the new row's
    // selection causes.
    EXPECT_EQ(browser->calls.front(), "clearSourceSelection");
    OVBrowserRootCellView* cell = cellAt(row);
    ASSERT_NE(cell, nullptr);
    ui::TextView* editor = cell->textField()->currentEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->string(), "Playlist3");
    // The length of "Playlist3" is 9, so nothing of the default name is left outside the
    // selection.
    EXPECT_EQ(editor->selectedRange().length, 9u) << "the whole name is selected, to be typed over";
    window->displayIfNeeded();
    EXPECT_EQ(editor->selectedRange().length, 9u) << "drawing keeps the edit";
    // What is typed replaces the name; Return asks for the rename.
    actions->calls.clear();
    headless().typeText("Mix");
    headless().pressKey(36, "\r");
    // The request may come on a later turn of the run loop, so the test waits for it instead of
    // checking at once.
    ASSERT_TRUE(fnd::test::eventually([&] { return !actions->calls.empty(); }));
    EXPECT_EQ(actions->calls, std::vector<std::string>{"rename fresh Mix"});
}

// The first playlist of a library is made on the store's queue, so a quick typist's name reaches the outline before
// the new row does: it is held (Delete taking letters back rather than asking to delete the selected playlist) and
// typed into the name once it opens; Return ends that edit as it would have.
TEST_F(OVLocalMusicBrowserRootColumnTest, ANameTypedBeforeTheNewRowShowsGoesIntoIt) {
    attach();
    select("road");
    // Keys must reach the outline, and through it the column, rather than a text field left in
    // editing.
    window->makeFirstResponder(&outline());
    // From here typed keys are held for the new name. Without this call key 51 below would ask to
    // delete road, which is selected.
    column->pendingName.expect();
    // The held text grows to "Mixx", key 51 takes the last letter back to "Mix", " Tape" makes it
    // "Mix Tape", and key 36 is remembered as the end of the edit.
    headless().typeText("Mixx");
    headless().pressKey(51, "");
    headless().typeText(" Tape");
    headless().pressKey(36, "\r");
    EXPECT_EQ(actions->calls, std::vector<std::string>{}) << "nothing is deleted or renamed before the row comes";
    // The row's arrival opens its name for editing and hands over what was held, Return included,
    // so the rename follows without another key.
    column->insertPlaylist(list("fresh", "Playlist3"));
    ASSERT_TRUE(fnd::test::eventually([&] { return !actions->calls.empty(); }));
    EXPECT_EQ(actions->calls.front(), "rename fresh Mix Tape");

    // Without Return the name stays in edit, the held text in place of the default name.
    window->makeFirstResponder(&outline());
    actions->calls.clear();
    column->pendingName.expect();
    headless().typeText("Mix");
    column->insertPlaylist(list("second", "Playlist4"));
    ui::TextView* editor = cellAt(rowOf("second"))->textField()->currentEditor();
    ASSERT_NE(editor, nullptr);
    // The held text replaces "Playlist4" entirely, and as no Return was held, the edit stays open
    // and no rename is asked for.
    EXPECT_EQ(editor->string(), "Mix");
    EXPECT_EQ(actions->calls, std::vector<std::string>{});

    // A playlist the store refused holds nothing: the outline's keys are its own again.
    window->makeFirstResponder(&outline());
    select("road");
    actions->calls.clear();
    column->pendingName.expect();
    // Cancelling ends the wait that expect() began, so the next key 51 is again a request to
    // delete the selected playlist.
    column->pendingName.cancel();
    headless().pressKey(51, "");
    EXPECT_EQ(actions->calls, std::vector<std::string>{"delete"});
}

TEST_F(OVLocalMusicBrowserRootColumnTest, EndingAnEditRenamesOrPutsTheOldNameBack) {
    attach();
    const int row = rowOf("road");
    // This item's name is "road" while the row shows "Road Trip"; the row is found by the
    // identifier alone.
    column->beginRenaming(list("road"));
    OVBrowserRootCellView* cell = cellAt(row);
    ASSERT_NE(cell, nullptr);
    auto field = cell->textField();
    ASSERT_NE(field->currentEditor(), nullptr);

    // A hand-made notification with the field as its object lets the end of an edit be reported
    // twice without moving the keyboard focus.
    const fnd::NotificationCenter::Notification ended{"NSControlTextDidEndEditingNotification", field.get(), {}};
    field->setStringValue("");
    column->textDidEndEditing(ended);
    EXPECT_TRUE(actions->calls.empty());
    // An empty name is not sent to the store; the field goes back to the node's name.
    EXPECT_EQ(field->stringValue(), "Road Trip");

    field->setStringValue("Long Drive");
    column->textDidEndEditing(ended);
    ASSERT_EQ(actions->calls, std::vector<std::string>{"rename road Long Drive"});
    EXPECT_EQ(nodeAt(row)->name, "Road Trip") << "the row changes once the store has the name";
    // Plays the store's success: the completion, not the end of the edit, gives the node its new
    // name.
    actions->pending();
    EXPECT_EQ(nodeAt(row)->name, "Long Drive");

    // A store failure shows the stored name again.
    column->updateName(list("road", "Road Trip"));
    // The same call serves to take a name back: the node follows whatever name the item carries.
    EXPECT_EQ(nodeAt(row)->name, "Road Trip");
}

TEST_F(OVLocalMusicBrowserRootColumnTest, RemovedPlaylistRowsGoAndTheRowAboveIsSelected) {
    attach();
    outline().selectRowIndexes(ui::IndexSet::withIndex(static_cast<size_t>(rowOf("road"))), false);
    // Rows 6 and 7 go together, the selected one among them, so the selection has to settle on row
    // 5, the nearest one left above.
    column->removePlaylistNodes({list("road"), list("blues")});
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"Playlists", "All Songs", "Recently Added", "Recently Played",
                                                      "Most Played", "Jazz"}));
    EXPECT_EQ(outline().selectedRow(), rowOf("jazz"));
    // Fixed collections never go.
    column->removePlaylistNodes({list("All Songs")});
    // Header, four fixed collections and jazz: the request for "All Songs" changed nothing.
    EXPECT_EQ(outline().numberOfRows(), 6);
}

TEST_F(OVLocalMusicBrowserRootColumnTest, OnlySelectedUserPlaylistsAreOfferedForDeletion) {
    attach();
    select("All Songs");
    // A selected fixed collection does not count, so a deletion started from it would have no
    // playlists to work on.
    EXPECT_TRUE(column->selectedUserPlaylists().empty());
    select("blues");
    const OVLibraryItems chosen = column->selectedUserPlaylists();
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0]->identifier(), "blues");
    // The deletion's completion removes the selected rows.
    column->deletePlaylist(nullptr);
    ASSERT_TRUE(actions->pending);
    actions->pending();
    EXPECT_EQ(rowOf("blues"), -1);
}

// A Music library of two songs, 11 and 12, read once before the drops so that its songs are at hand.
std::shared_ptr<OViTunesLibrary> twoSongLibrary() {
    // Building the library does not yet read its songs. A test that wants them at hand calls
    // fetchAllSongs() first; one that leaves this out takes the slower route of a drop.
    std::vector<media::LibraryMediaItem> items;
    for (uint64_t id : {11u, 12u}) {
        media::LibraryMediaItem item;
        // The numeric id becomes the song's identifier in decimal, so 11 is found by the string
        // "11".
        item.persistentID = id;
        item.title = "Song " + std::to_string(id);
        item.location = fnd::Url::fileURLWithPath("/music/" + std::to_string(id) + ".mp3");
        items.push_back(item);
    }
    return OViTunesLibrary::make(
        std::make_shared<media::ScriptedMusicLibrary>(items, std::vector<media::LibraryPlaylist>{}));
}

fnd::Data archive(const std::vector<std::string>& identifiers) {
    return *OVDragIdentifierArchive::write(identifiers);
}

TEST_F(OVLocalMusicBrowserRootColumnTest, DropsAreOfferedOnlyWhereTheyAddSongs) {
    auto library = twoSongLibrary();
    // Sends lookups to the scripted library instead of the program's shared one.
    column->musicLibrary = [library] { return library; };
    attach();
    bool read = false;
    // Reading all songs beforehand makes cachedSongs() return them, so acceptDrop() can look songs
    // up on the spot and refuse a drop that finds none.
    library->iTunesFactory()->fetchAllSongs([&](auto) { read = true; });
    ASSERT_TRUE(fnd::test::eventually([&] { return read; }));

    // An array whose one element is an array: a readable archive, but its element is not a string.
    fnd::Array nested;
    nested.emplace_back(fnd::Value(fnd::Array{fnd::Value("a")}));
    // Each entry is a plain string like those accepted for "songs", so only their number or
    // repetition can be the reason for turning this drag down.
    std::vector<std::string> many(200'000, "same");
    // The contents are put in by a function so that every target gets a freshly filled pasteboard.
    struct Drag {
        const char* name;
        std::function<void(ui::Pasteboard&)> fill;
    };
    const Drag drags[] = {
        {"files",
         [](ui::Pasteboard& board) {
             // One media file is enough for the drag to count as files. The text file is left out
             // later, which is why a single "file" is expected.
             board.setFilenames({"/nowhere/tune.mp3", "/nowhere/notes.txt"});
         }},
        {"songs",
         [](ui::Pasteboard& board) {
             // The order is s2 before s1 on purpose: these identifiers go to the editor as
             // dragged, without a lookup or sorting.
             board.setData(archive({"s2", "s1"}), "CustomType");
         }},
        {"library songs",
         [](ui::Pasteboard& board) {
             // 99 is not in the library and is skipped; the others keep the dragged order, 12
             // before 11, although the library lists 11 first.
             board.setData(archive({"12", "99", "11"}), "iTunesCustomType");
         }},
        {"library songs not found", [](ui::Pasteboard& board) { board.setData(archive({"99"}), "iTunesCustomType"); }},
        {"a dictionary",
         [](ui::Pasteboard& board) {
             board.setData(*fnd::KeyedArchive::archivedData(fnd::Value{{"s1", fnd::Value("s2")}}), "CustomType");
         }},
        {"nested arrays",
         [&](ui::Pasteboard& board) {
             board.setData(*fnd::KeyedArchive::archivedData(fnd::Value(nested)), "CustomType");
         }},
        {"200,000 strings",
         [&](ui::Pasteboard& board) {
             fnd::Array strings(many.begin(), many.end());
             board.setData(*fnd::KeyedArchive::archivedData(fnd::Value(std::move(strings))), "CustomType");
         }},
        {"garbage", [](ui::Pasteboard& board) { board.setData(fnd::Data(600, 0x5A), "iTunesCustomType"); }},
        {"only text files", [](ui::Pasteboard& board) { board.setFilenames({"/nowhere/notes.txt"}); }},
    };
    // Per drag: what a drop on All Songs, Most Played, a playlist and the header adds ("" for no drop).
    const std::vector<std::vector<std::string>> expected = {
        {"add file to All Songs", "", "add file to jazz", ""},
        {"", "", "add ids s2 s1 to jazz", ""},
        {"", "", "add 12 11 to jazz", ""},
        {"", "", "", ""},
        {"", "", "", ""},
        {"", "", "", ""},
        {"", "", "", ""},
        {"", "", "", ""},
        {"", "", "", ""},
    };
    // The order must match the columns of the expected table, as the drags above must match its
    // rows.
    const std::vector<std::string> targets = {"All Songs", "Most Played", "jazz", "header"};
    for (size_t d = 0; d < std::size(drags); ++d) {
        for (size_t t = 0; t < targets.size(); ++t) {
            SCOPED_TRACE(std::string(drags[d].name) + " on " + targets[t]);
            auto board = std::make_shared<ui::Pasteboard>("drop-test");
            board->clearContents();
            drags[d].fill(*board);
            // The drag source allows every operation, so a refusal can only come from the column.
            ui::DraggingInfo info(board, ui::kDragOperationEvery, nullptr, window.get());
            // The header is not in itemNodeMapping, where at() would throw for it, so its node
            // comes from playlistsParentNode.
            OVBrowserRootNodeRef node =
                targets[t] == "header" ? column->playlistsParentNode : column->itemNodeMapping.at(targets[t]);
            const bool offered = !expected[d][t].empty();
            // This drag is the one case where the two answers differ: validateDrop() only checks
            // that identifiers can be read and a library exists, so it offers a copy on jazz,
            // while acceptDrop() looks for 99, finds no song and returns false.
            if (drags[d].name != std::string("library songs not found")) {
                EXPECT_EQ(column->validateDrop(info, outline(), node, -1),
                          offered ? ui::kDragOperationCopy : ui::kDragOperationNone);
            }
            actions->calls.clear();
            EXPECT_EQ(column->acceptDrop(info, outline(), node, -1), offered);
            if (offered) {
                // Files are collected off the main thread and reach the editor later, so
                // acceptDrop() returning true does not mean that the call has been made.
                EXPECT_TRUE(fnd::test::eventually([&] { return !actions->calls.empty(); }));
                EXPECT_EQ(actions->calls, std::vector<std::string>{expected[d][t]});
            } else {
                // One turn of the run loop gives a call that was wrongly queued the chance to show
                // up before the list is checked.
                fnd::RunLoop::main().runOnce();
                EXPECT_TRUE(actions->calls.empty());
            }
        }
    }
    // Without an editor nothing is offered.
    column->libraryActions.reset();
    auto board = std::make_shared<ui::Pasteboard>("drop-test-2");
    board->setData(archive({"s1"}), "CustomType");
    ui::DraggingInfo info(board, ui::kDragOperationEvery, nullptr, window.get());
    // Contents and target are both fine here; the missing editor alone makes dropTarget() return
    // null, for the offer and for the drop.
    EXPECT_EQ(column->validateDrop(info, outline(), column->itemNodeMapping.at("jazz"), -1), ui::kDragOperationNone);
    EXPECT_FALSE(column->acceptDrop(info, outline(), column->itemNodeMapping.at("jazz"), -1));
}

TEST_F(OVLocalMusicBrowserRootColumnTest, LibrarySongsNotReadYetAreLookedUpOnceAndAddedInTheDraggedOrder) {
    auto library = twoSongLibrary();
    column->musicLibrary = [library] { return library; };
    attach();
    auto board = std::make_shared<ui::Pasteboard>("drop-test-unread");
    board->setData(archive({"12", "99", "11"}), "iTunesCustomType");
    ui::DraggingInfo info(board, ui::kDragOperationEvery, nullptr, window.get());
    // The songs have not been read, so the drop is accepted before it is known which of them
    // exist, and the lookup's completion adds them.
    EXPECT_TRUE(column->acceptDrop(info, outline(), column->itemNodeMapping.at("jazz"), -1));
    ASSERT_TRUE(fnd::test::eventually([&] { return !actions->calls.empty(); }));
    // The lookup returns a map from identifier to song; the order 12, 11 comes from going through
    // the dragged identifiers again, not from the map.
    EXPECT_EQ(actions->calls, std::vector<std::string>{"add 12 11 to jazz"});
}

} // namespace
