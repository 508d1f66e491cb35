#pragma once

#include "app/browser/OVMusicColumnActionSource.h"
#include "app/browser/OVMusicLibraryColumnDelegate.h"
#include "app/browser/OVMusicListColumn.h"
#include "app/browser/OVMusicLocalLibraryAction.h"
#include "app/media/OVDefaultItemCollection.h"
#include "app/media/testsupport/OVTestMedia.h"
#include "app/musicviews/OVMusicListTableCell.h"

#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace browser::test {

// The browser as a song list sees it: plays and pauses, recorded as "play <id>" and "pause".
class RecordingColumnDelegate : public OVMusicLibraryColumnDelegate {
public:
    void playItem(const OVLibraryItem& item) override { calls.push_back("play " + (item ? item->identifier() : "-")); }
    void pausePlayback() override { calls.push_back("pause"); }
    std::vector<std::string> calls;
};

// A view model's answers: a set sort type, the playlists it holds (delivered at once unless held back), and a
// fixed total.
class FakeActionSource : public OVMusicColumnActionSource {
public:
    int64_t sortType() override { return sort; }
    void fetchPlaylists(PlaylistsCompletion completion) override;
    void setSortType(int64_t sortType) override { stored.push_back(sortType); }
    void totalDuration(const OVLibraryItems& items, std::function<void(std::string)> completion) override;

    int64_t sort = 0;
    Playlists playlists;
    // Kept instead of answered while true.
    bool holdPlaylists = false;
    std::vector<PlaylistsCompletion> heldPlaylists;
    std::vector<int64_t> stored;
};

// The library's editor, recording each request as one line ("remove", "delete", "move 1 3", "import 2 at 4",
// "add 2", "create", "add a,b to P").
class RecordingEditor : public OVMusicLocalLibraryAction {
public:
    bool canEditSelectedCollection() override { return editable; }
    bool isUserPlaylistSelected() override { return userPlaylist; }
    void createPlaylist(std::function<void(Playlist)> completion) override;
    void addFiles(const MediaItems& items) override { calls.push_back("add " + std::to_string(items.size())); }
    void importDroppedFiles(const MediaItems& items, int64_t row) override;
    void addItemsToPlaylist(const MediaItems& items, const Playlist& playlist) override;
    void removeSelectedSongs() override { calls.push_back("remove"); }
    void deleteSelectedSongs() override { calls.push_back("delete"); }
    void moveItem(int64_t from, int64_t to) override;

    bool editable = true;
    bool userPlaylist = false;
    std::vector<std::string> calls;
};

// A stored collection for the column's parent and the menus' playlists.
std::shared_ptr<OVDefaultItemCollection> collection(const std::string& identifier, const std::string& name);

// The song list in a headless window (560 × 577, the table below the header), with a recording browser, a fake
// view model and a recording editor attached, and the player's state set by the test (nothing active at first).
class SongListTest : public ui::test::UiTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Songs "s0" … "s<n-1>" shown under the parent (a user playlist "P" unless given).
    OVLibraryItems songs(int count);
    void show(const OVLibraryItems& items, OVLibraryItem parent = nullptr);
    // The row's cell as laid out now; nullptr when it is not on screen.
    OVMusicListTableCell* cellAt(int row);
    // A point in the middle of the row, in window coordinates.
    ui::Point pointInRow(int row);
    // The identifiers of the listed rows.
    std::vector<std::string> listed();
    // Until the main queue is empty.
    void settle();
    void setPlayer(std::shared_ptr<OVMediaItem> active, bool playing);

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<OVMusicListColumn> column;
    std::shared_ptr<RecordingColumnDelegate> browser = std::make_shared<RecordingColumnDelegate>();
    std::shared_ptr<FakeActionSource> source = std::make_shared<FakeActionSource>();
    std::shared_ptr<RecordingEditor> editor = std::make_shared<RecordingEditor>();
    OVMusicListTableCell::PlayerState player;
};

} // namespace browser::test
