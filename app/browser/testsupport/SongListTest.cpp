/*
 * Sets up a song list column in a window for tests, together with the doubles that stand around
 * it. SetUp wires the recording browser, the fake view model and the recording editor into the
 * column; a test then calls show, which gives the column a parent and its rows and lays them out,
 * so that cellAt and pointInRow have rows to look up. The doubles answer during the call, except
 * for playlists that are held back, and the editor writes its requests into `calls` as text. The
 * cells learn the player's state through a provider that reads the fixture's `player`.
 */
#include "app/browser/testsupport/SongListTest.h"

#include "app/controls/OVCustomTableView.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/View.h"

#include <algorithm>

namespace browser::test {

void FakeActionSource::fetchPlaylists(PlaylistsCompletion completion) {
    if (holdPlaylists) {
        // A held completion is stored unanswered, so a test can look at the state before the
        // playlists arrive and then call the stored completion itself.
        heldPlaylists.push_back(std::move(completion));
        return;
    }
    completion(playlists, std::nullopt);
}

void FakeActionSource::totalDuration(const OVLibraryItems& items, std::function<void(std::string)> completion) {
    completion(std::to_string(items.size()) + " total");
}

void RecordingEditor::createPlaylist(std::function<void(Playlist)> completion) {
    calls.push_back("create");
    completion(collection("new", "New"));
}

void RecordingEditor::importDroppedFiles(const MediaItems& items, int64_t row) {
    calls.push_back("import " + std::to_string(items.size()) + " at " + std::to_string(row));
}

void RecordingEditor::addItemsToPlaylist(const MediaItems& items, const Playlist& playlist) {
    std::string line = "add ";
    for (size_t index = 0; index < items.size(); ++index) {
        // The comma goes before every item but the first: s0 and s1 added to a playlist named P
        // give "add s0,s1 to P", and a null playlist is written as "-".
        line += (index ? "," : "") + items[index]->identifier();
    }
    calls.push_back(line + " to " + (playlist ? playlist->name() : std::string("-")));
}

void RecordingEditor::moveItem(int64_t from, int64_t to) {
    calls.push_back("move " + std::to_string(from) + " " + std::to_string(to));
}

std::shared_ptr<OVDefaultItemCollection> collection(const std::string& identifier, const std::string& name) {
    auto made = std::make_shared<OVDefaultItemCollection>();
    made->setIdentifier(identifier);
    made->setItemName(name);
    return made;
}

void SongListTest::SetUp() {
    UiTest::SetUp();
    // The provider captures the fixture and reads `player` at the time of the call, so setPlayer
    // needs no new provider. TearDown has to clear it, since it would otherwise point to a
    // destroyed fixture.
    OVMusicListTableCell::setPlayerStateProvider([this] { return player; });
    window = std::make_shared<ui::Window>(ui::Rect(0, 0, 560, 577), ui::Window::kTitled);
    window->makeKeyAndOrderFront();
    column = OVMusicListColumn::make();
    column->columnContainerView->setFrame({0, 0, 560, 577});
    window->contentView()->addSubview(column->columnContainerView);
    column->delegate = browser;
    column->actionSource = source;
    column->libraryActionDelegate = editor;
    column->sourceType = OVMusicDataStoreType::OVMusicDataStoreTypeLocal;
}

void SongListTest::TearDown() {
    column.reset();
    window.reset();
    OVMusicListTableCell::setPlayerStateProvider(nullptr);
    UiTest::TearDown();
}

OVLibraryItems SongListTest::songs(int count) {
    OVLibraryItems made;
    for (int index = 0; index < count; ++index) {
        made.push_back(media::test::OVTestMedia::make("s" + std::to_string(index)));
    }
    return made;
}

void SongListTest::show(const OVLibraryItems& items, OVLibraryItem parent) {
    column->parent = parent ? parent : collection("P", "Road Trip");
    column->showItems(items);
    column->tableView->layoutVisibleRows();
}

OVMusicListTableCell* SongListTest::cellAt(int row) {
    return dynamic_cast<OVMusicListTableCell*>(column->tableView->viewAtColumn(0, row, false));
}

ui::Point SongListTest::pointInRow(int row) {
    auto& table = *column->tableView;
    const ui::Rect rect = table.rectOfRow(row);
    return table.convertPointToView({rect.midX(), rect.midY()}, nullptr);
}

std::vector<std::string> SongListTest::listed() {
    std::vector<std::string> identifiers;
    for (const auto& item : column->dataContents()) {
        identifiers.push_back(item->identifier());
    }
    return identifiers;
}

void SongListTest::settle() {
    // Several turns let a callback that queues another callback land as well.
    for (int round = 0; round < 4; ++round) {
        fnd::RunLoop::main().runOnce();
    }
}

void SongListTest::setPlayer(std::shared_ptr<OVMediaItem> active, bool playing) {
    player.activeItem = std::move(active);
    player.playing = playing;
}

} // namespace browser::test
