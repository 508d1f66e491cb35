/*
 * Drives the Music section inside an outline view and checks its rows, cells, selection and
 * reports. The fixture gives the column a RecordingBrowser as delegate and gives that browser a
 * RowsClient, so choices land in one list of strings and row changes in the other. A test calls
 * attach before it looks at any row; this builds the outline and shows the list from libraryItems.
 * The helpers then work on identifiers and look the row up anew, because opening a folder
 * renumbers the rows below it.
 */
#include "app/browser/OVITunesMusicBrowserRootColumn.h"

#include "app/browser/OVBrowserPlayListCellView.h"
#include "app/browser/OVBrowserRootCellView.h"
#include "app/browser/OVLocalLibraryRootItem.h"
#include "app/browser/OVLocalMusicBrowserRootColumn.h"
#include "app/browser/testsupport/SourceOutlineTest.h"
#include "app/media/OViTunesPlaylistCollection.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/testsupport/TemporaryHome.h"

#include "platform/foundation/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using browser::test::SourceOutlineTest;
using Type = OVMusicDataStoreType;

// The browser as the section sees it: selections recorded, and a client that records the rows it is told of.
class RowsClient : public OVMusicBrowserClient {
public:
    // Rows arrive as a bare count with no position, so this log shows how many came but not where.
    // The tests check the position through the selection, which has to move with them.
    void didInsertRows(int64_t count, OVMusicLibraryColumn& /*column*/) override {
        calls.push_back("inserted " + std::to_string(count));
    }
    void didRemoveRows(int64_t count, OVMusicLibraryColumn& /*column*/) override {
        calls.push_back("removed " + std::to_string(count));
    }
    std::vector<std::string> calls;
};

class RecordingBrowser : public OVMusicBrowser {
public:
    void didSelectItem(const OVLibraryItem& item, OVMusicLibraryColumn& /*column*/) override {
        calls.push_back("didSelectItem " + item->identifier());
    }
    void loadItemContents(const OVLibraryItem& item, OVMusicLibraryColumn& /*column*/) override {
        calls.push_back("loadItemContents " + item->identifier());
    }
    // One list takes both calls, so a test can check their order as well as their number:
    // selecting 300 gives didSelectItem 300, then loadItemContents 300.
    std::vector<std::string> calls;
};

// The first entry of the list. The section makes its one root node from it, and playlists with no
// folder listed before them hang under that node.
std::shared_ptr<OVLocalLibraryRootItem> headerItem() {
    auto item = std::make_shared<OVLocalLibraryRootItem>();
    item->setType(OVLocalLibraryRootItemType::root);
    item->setSourceType(Type::OVMusicDataStoreTypeITunes);
    item->setIdentifier("My Library");
    item->setName("Music");
    return item;
}

// A parent of 0 means the playlist is in no folder. The numeric id becomes the identifier the
// tests look up, so id 201 with parent 200 is found as "201" under "200".
std::shared_ptr<OViTunesPlaylistCollection> playlist(uint64_t id, const std::string& name, uint64_t parent = 0) {
    media::LibraryPlaylist list;
    list.persistentID = id;
    list.parentID = parent;
    list.name = name;
    return OViTunesPlaylistCollection::make(list, {});
}

// The library's "Music" list; a folder "Trips" holding "Road" and a folder "Old" (holding "Seventies"); "Mine"; and
// "Orphan", whose folder "Late" is listed after it.
OVLibraryItems libraryItems() {
    // Order matters, since a playlist hangs only under a folder that came before it: 201 and 202
    // find 200, and 203 finds 202, but 401 comes before 400 and goes under the header. No field
    // set here marks 200 or 202 as a folder; the parent ids of the entries after them do.
    return {headerItem(),
            playlist(100, "Music"),
            playlist(200, "Trips"),
            playlist(201, "Road", 200),
            playlist(202, "Old", 200),
            playlist(203, "Seventies", 202),
            playlist(300, "Mine"),
            playlist(401, "Orphan", 400),
            playlist(400, "Late")};
}

class OVITunesMusicBrowserRootColumnTest : public SourceOutlineTest {
protected:
    void SetUp() override {
        SourceOutlineTest::SetUp();
        // The temporary home is made before the browser and the column and outlives both, so it is
        // in place for as long as either can save a selection.
        home = std::make_unique<settings::test::TemporaryHome>();
        browser = OVMusicBrowser::make<RecordingBrowser>();
        browser->setClient(client);
        column = std::make_shared<OVITunesMusicBrowserRootColumn>();
        // The column holds its browser weakly, so the fixture's own pointer is what keeps the
        // delegate alive during a test.
        column->delegate = std::weak_ptr<OVMusicLibraryColumnDelegate>(browser);
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: the column unloads while its browser and the base
        // fixture's outline still exist.
        column->unload();
        column.reset();
        browser->tearDown();
        browser.reset();
        home.reset();
        SourceOutlineTest::TearDown();
    }

    // The section joins the outline below the fake sections given and shows the library's list.
    void attach(const std::vector<Section>& above = {}) {
        build(above);
        // The column needs its outline, and the source needs the column both in its list and under
        // its type, before showItems brings the rows in. The layout pass comes last so that the
        // visible rows have cells when a test asks for them.
        column->outlineView = source->outlineView.lock();
        source->rootColumns.push_back(column);
        source->rootColumnHash[Type::OVMusicDataStoreTypeITunes] = column;
        column->showItems(libraryItems());
        outline().setSelectable(true);
        outline().layoutVisibleRows();
    }
    // Gives -1 when the identifier has no node at all. A playlist in a closed folder does have a
    // node, so for that one the answer comes from the outline.
    int rowOf(const std::string& identifier) {
        auto found = column->itemNodeMapping.find(identifier);
        return found == column->itemNodeMapping.end() ? -1 : outline().rowForItem(found->second);
    }
    OVBrowserRootNodeRef nodeOf(const std::string& identifier) { return column->itemNodeMapping.at(identifier); }
    OVBrowserRootCellView* cellAt(int row) {
        return dynamic_cast<OVBrowserRootCellView*>(outline().viewAtColumn(0, row, true));
    }
    void select(const std::string& identifier) {
        // The playlist must have a row at this moment: a -1 from rowOf would become a huge index
        // in the cast.
        outline().selectRowIndexes(ui::IndexSet::withIndex(static_cast<size_t>(rowOf(identifier))), false);
    }
    // The folder's button, as a click on it sends it.
    void clickFolder(const std::string& identifier) {
        OVBrowserRootCellView* cell = cellAt(rowOf(identifier));
        // A failed assertion leaves only this helper, not the test that called it.
        ASSERT_NE(cell, nullptr);
        ASSERT_NE(cell->childExpandButton, nullptr);
        cell->expandItem(cell->childExpandButton.get());
        outline().layoutVisibleRows();
    }
    std::vector<std::string> shownNames() {
        std::vector<std::string> names;
        for (int row = 0; row < outline().numberOfRows(); ++row) {
            names.push_back(nameAt(row));
        }
        return names;
    }
    // Reads the row the section remembers, not the outline's own selection, and names it by its
    // place in the whole outline. A remembered row that failed to move would therefore show up
    // here as some other row's name.
    std::string selectedName() {
        if (column->selectedIndices.isEmpty()) {
            return "-";
        }
        return nameAt(static_cast<int>(column->selectedIndices.firstIndex()));
    }

    std::unique_ptr<settings::test::TemporaryHome> home;
    std::shared_ptr<RowsClient> client = std::make_shared<RowsClient>();
    std::shared_ptr<RecordingBrowser> browser;
    std::shared_ptr<OVITunesMusicBrowserRootColumn> column;
};

TEST_F(OVITunesMusicBrowserRootColumnTest, PlaylistsHangUnderTheirFoldersAndFoldersOpenClosed) {
    attach();
    // A playlist whose folder is listed after it hangs under the header; folders start closed.
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"Music", "Songs", "Trips", "Mine", "Orphan", "Late"}));
    // The nodes exist and know their parents although 201 and 203 have no rows yet, both folders
    // being closed.
    EXPECT_EQ(nodeOf("201")->parentNode.lock(), nodeOf("200"));
    EXPECT_EQ(nodeOf("203")->parentNode.lock(), nodeOf("202"));
    EXPECT_EQ(nodeOf("401")->parentNode.lock(), column->playlistsParentNode);

    struct Row {
        std::string name;
        std::string cell;
        double height;
        bool selectable;
    };
    clickFolder("200");
    // With Trips open the outline has eight rows, and the table covers the first six. Old lies
    // inside Trips yet takes the folder's cell, not the folder child's, because it holds a
    // playlist of its own.
    const std::vector<Row> rows{{"Music", "My PlayList", 48, false}, {"Songs", "ChildNode", 30, true},
                                {"Trips", "ExploreNode", 30, false}, {"Road", "ExploreChildNode", 30, true},
                                {"Old", "ExploreNode", 30, false},   {"Mine", "ChildNode", 30, true}};
    for (size_t index = 0; index < rows.size(); ++index) {
        const int row = static_cast<int>(index);
        SCOPED_TRACE(rows[index].name);
        ASSERT_EQ(nameAt(row), rows[index].name);
        auto* cell = dynamic_cast<OVColumnTableCellView*>(outline().viewAtColumn(0, row, true));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->identifier(), rows[index].cell);
        EXPECT_EQ(column->heightOfRow(nodeAt(row)), rows[index].height);
        EXPECT_EQ(column->shouldSelectItem(nodeAt(row)), rows[index].selectable);
    }
    auto* header = dynamic_cast<OVBrowserPlayListCellView*>(outline().viewAtColumn(0, 0, true));
    ASSERT_NE(header, nullptr);
    // A header cell without the button meets the rule as well, so its absence is no failure here.
    if (header->addPlayListButton) {
        EXPECT_TRUE(header->addPlayListButton->isHidden()) << "the library takes no new playlists";
    }
}

TEST_F(OVITunesMusicBrowserRootColumnTest, ShowingTheListAgainDoesNotDoubleRowsAndKeepsTheSelection) {
    attach();
    select("300");
    // libraryItems makes new objects on every call, so the selected playlist cannot be found again
    // by pointer; the identifier 300 is what the old and new lists have in common.
    column->showItems(libraryItems());
    outline().layoutVisibleRows();
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"Music", "Songs", "Trips", "Mine", "Orphan", "Late"}));
    EXPECT_EQ(column->rootNodes.size(), 1u);
    EXPECT_EQ(selectedName(), "Mine");
    // The remembered row and the outline's own selection are kept separately, so each is checked
    // after the rebuild.
    EXPECT_EQ(outline().selectedRow(), rowOf("300"));
}

TEST_F(OVITunesMusicBrowserRootColumnTest, APlaylistClickOpensItAndIsRememberedAsAMusicLibraryEntry) {
    attach();
    select("300");
    EXPECT_EQ(browser->calls, (std::vector<std::string>{"didSelectItem 300", "loadItemContents 300"}));
    EXPECT_EQ(cellAt(rowOf("300"))->state, OVRowViewState::ovRowViewStateActive);
    const fnd::Dictionary saved = OVDefaults::sharedDefaults()->selectedCollectionItem();
    // The default of -1 makes a choice that was never saved fail here instead of reading as a
    // plausible number.
    EXPECT_EQ(saved.at("CollectionType").intValue(-1), 4);
    EXPECT_EQ(saved.at("Identifier").stringValue(), "300");

    // Again from outside: read again. Inside a folder (even an open one), a folder, or unknown: nothing.
    browser->calls.clear();
    column->selectPlaylist("300");
    EXPECT_EQ(browser->calls, (std::vector<std::string>{"didSelectItem 300", "loadItemContents 300"}));
    browser->calls.clear();
    // Asked for once with folder 200 closed and once with it open, because having a row must not
    // be enough for 201 to be chosen. Opening the folder also moves Mine from row 3 to row 5, and
    // the remembered row has to go with it.
    column->selectPlaylist("201");
    clickFolder("200");
    column->selectPlaylist("201");
    column->selectPlaylist("200");
    column->selectPlaylist("999");
    EXPECT_TRUE(browser->calls.empty());
    EXPECT_EQ(selectedName(), "Mine");
    column->selectPlaylist("100");
    EXPECT_EQ(selectedName(), "Songs");
}

// Opening and closing folders: the rows the controller is told of and where the remembered selection goes. A
// section of two rows above makes the outline's rows differ from the section's own.
TEST_F(OVITunesMusicBrowserRootColumnTest, FoldersMoveTheSelectionByTheRowsActuallyShownOrHidden) {
    struct Step {
        std::string folder;
        std::string report;
        std::string selected;
    };
    struct Case {
        std::string name;
        std::string selectFirst;
        // Opened in this order before the selection is made, so an outer folder comes first: a
        // nested one has no row to click until its parent is open.
        std::vector<std::string> openFirst;
        std::vector<Step> steps;
    };
    // Rows in the first case: radio takes 0 and 1, Music is 2, Songs 3, Trips 4, Mine 5. Opening
    // 200 shows Road and Old, so Mine moves to 7; opening 202 adds Seventies and makes it 8.
    // Closing 200 hides all three rows, back to 5. Folder 202 stays open inside the closed one, so
    // the next opening brings three rows, not two.
    const std::vector<Case> cases{
        {"below: follows the rows",
         "300",
         {},
         {{"200", "inserted 2", "Mine"},
          {"202", "inserted 1", "Mine"},
          {"200", "removed 3", "Mine"},
          {"200", "inserted 3", "Mine"}}},
        {"above: stays", "100", {}, {{"200", "inserted 2", "Songs"}, {"200", "removed 2", "Songs"}}},
        {"inside: cleared", "203", {"200", "202"}, {{"200", "removed 3", "-"}, {"200", "inserted 3", "-"}}},
        {"in a nested folder: cleared", "203", {"200", "202"}, {{"202", "removed 1", "-"}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        attach({{Type::OVMusicDataStoreTypeRadio, "radio", {1}}});
        for (const std::string& folder : test.openFirst) {
            clickFolder(folder);
        }
        select(test.selectFirst);
        // Cleared only now, because opening the folders and making the selection have already
        // logged calls of their own.
        client->calls.clear();
        browser->calls.clear();
        for (const Step& step : test.steps) {
            SCOPED_TRACE(step.folder + " → " + step.report);
            clickFolder(step.folder);
            ASSERT_FALSE(client->calls.empty());
            EXPECT_EQ(client->calls.back(), step.report);
            // A selection hidden with its folder stays gone: in the third case, reopening 200
            // brings the three rows back, yet the section still remembers none.
            EXPECT_EQ(selectedName(), step.selected);
        }
        EXPECT_TRUE(browser->calls.empty()) << "opening and closing a folder chooses no playlist";
        column->unload();
        // The next case starts from a new column, whose folders are closed again. The one made
        // after the last case is the one TearDown unloads.
        column = std::make_shared<OVITunesMusicBrowserRootColumn>();
        column->delegate = std::weak_ptr<OVMusicLibraryColumnDelegate>(browser);
    }
}

} // namespace

namespace {

// The local section above the Music section, as the program lists them: both headers come from the outline's one
// pool of "My PlayList" cells, and each must draw as its own however the pool hands them round.
TEST_F(OVITunesMusicBrowserRootColumnTest, TheLocalAndMusicHeadersShareCellsYetEachDrawsItsOwn) {
    auto local = std::make_shared<OVLocalMusicBrowserRootColumn>();
    attach();
    local->outlineView = source->outlineView.lock();
    // attach has listed the Music section alone; putting the local one in front of it makes the
    // local header the upper of the two.
    source->rootColumns.insert(source->rootColumns.begin(), local);
    source->rootColumnHash[Type::OVMusicDataStoreTypeLocal] = local;
    auto localHeader = std::make_shared<OVLocalLibraryRootItem>();
    localHeader->setType(OVLocalLibraryRootItemType::root);
    localHeader->setSourceType(Type::OVMusicDataStoreTypeLocal);
    localHeader->setIdentifier(OVLocalMusicBrowserRootColumn::kMyLibrary);
    localHeader->setName("Playlists");
    local->showItems({localHeader});

    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        // Every pass hands the pooled cells out again, in another order the second time.
        if (pass == 1) {
            outline().scrollRowToVisible(outline().numberOfRows() - 1);
        }
        outline().reloadData();
        outline().layoutVisibleRows();
        const int localRow = outline().rowForItem(local->playlistsParentNode);
        const int musicRow = outline().rowForItem(column->playlistsParentNode);
        ASSERT_GE(localRow, 0);
        ASSERT_GT(musicRow, localRow);
        // Looked up again in each pass, since after reloadData a row may be served by a different
        // view.
        auto* localCell = dynamic_cast<OVBrowserPlayListCellView*>(outline().viewAtColumn(0, localRow, true));
        auto* musicCell = dynamic_cast<OVBrowserPlayListCellView*>(outline().viewAtColumn(0, musicRow, true));
        ASSERT_NE(localCell, nullptr);
        ASSERT_NE(musicCell, nullptr);
        ASSERT_NE(localCell, musicCell);
        // Both headers carry the picture view and the button, needed or not, since one cell may
        // serve either section. They differ only in what is set on them, so a title, picture or
        // hidden state left over from the other section would fail the checks below.
        for (auto* cell : {localCell, musicCell}) {
            ASSERT_NE(cell->imageView(), nullptr) << "one shape for the kind";
            ASSERT_NE(cell->addPlayListButton, nullptr);
        }
        EXPECT_EQ(localCell->textField()->stringValue(), "Playlists");
        EXPECT_FALSE(localCell->addPlayListButton->isHidden()) << "the local library takes new playlists";
        EXPECT_EQ(localCell->imageView()->image(), nullptr);
        EXPECT_EQ(localCell->textField()->frame().minX(), 20) << "no gap where no picture shows";
        EXPECT_EQ(musicCell->textField()->stringValue(), "Music");
        EXPECT_TRUE(musicCell->addPlayListButton->isHidden());
        EXPECT_EQ(musicCell->imageView()->image(), ui::Image::named(OVITunesMusicBrowserRootColumn::kHeaderImage));
        EXPECT_GT(musicCell->textField()->frame().minX(), musicCell->imageView()->frame().maxX());
    }
    // TearDown unloads only the fixture's column, so this one has to be unloaded here.
    local->unload();
}

} // namespace
