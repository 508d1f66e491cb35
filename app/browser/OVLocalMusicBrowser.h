#pragma once

#include "app/browser/OVLocalLibraryVM.h"
#include "app/browser/OVLocalLibraryVMDelegate.h"
#include "app/browser/OVPlaylistMusicBrowser.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class OVLocalMusicBrowserRootColumn;

// The browser of the user's own library: the local library view model, the Playlists section of the source outline
// (OVLocalMusicBrowserRootColumn) and the song list of the chosen collection. Both columns send their editing
// requests here (OVMusicLocalLibraryAction); the view model's editing reports come back here
// (OVLocalLibraryVMDelegate), where deletions are confirmed (each question has its own do-not-ask switch), store
// failures are shown and the columns are told which rows to change.
//
// Make it through OVMusicBrowser::make<OVLocalMusicBrowser>(services) (the controller's local browser factory does).
// Main thread only.
class OVLocalMusicBrowser : public OVPlaylistMusicBrowser, public OVLocalLibraryVMDelegate {
public:
    // Default names of new playlists: "Playlist", then "Playlist<n>" with n the number of user playlists.
    static constexpr const char* kDefaultPlaylistName = "Playlist";
    // The debug line of a rename the store took (end-to-end tests wait for it before quitting).
    static constexpr const char* kPlaylistRenamedLog = "a playlist was renamed";

    // What the browser works with; an empty member takes the program's own.
    struct Services {
        // Handed to the view model.
        OVLocalLibraryVM::Services libraryVM;
        // Makes the column that lists a collection's songs (empty: the song list column).
        std::function<Column()> makeSongList;
    };

    explicit OVLocalMusicBrowser(Services services = {});
    ~OVLocalMusicBrowser() override;

    // The first column while it is the Playlists section, else nullptr.
    std::shared_ptr<OVLocalMusicBrowserRootColumn> rootColumn() const;
    // The second column (the song list), or nullptr.
    Column songListColumn() const;
    std::shared_ptr<OVLocalLibraryVM> localLibraryVM() const;
    // Whether a rename or deletion waits for its completion.
    bool hasPendingCompletion() const { return static_cast<bool>(completionHandler_); }
    // The name a new playlist gets now.
    std::string defaultPlaylistName() const;

    // ---- The browser's operations.
    std::shared_ptr<OVMusicLibraryVM> makeLibraryVM() override;
    Column makeRootColumn() override;
    Column makeColumn(const OVLibraryItem& item) override;
    // A store item's identifier; none for anything else.
    std::optional<std::string> columnKey(const OVLibraryItem& item) override;
    void didDropItems(const std::vector<std::shared_ptr<OVMediaItem>>& items) override;
    void selectRoot(const std::string& identifier, const OVLibraryItem& item) override;
    bool acceptsDroppedFiles() const override { return true; }
    // The saved or given collection becomes the section's selection; an already selected one is read again.
    void selectCollection(const std::string& identifier, const OVLibraryItem& item);

    // ---- The view model's load reports (the browser's own handling; one override serves both delegate bases).
    void showChildren(const OVLibraryItem& item) override { OVMusicBrowser::showChildren(item); }
    void didBeginLoading(const OVLibraryItem& item) override { OVMusicBrowser::didBeginLoading(item); }
    void didEndLoading(const OVLibraryItem& item) override { OVMusicBrowser::didEndLoading(item); }
    void didLoadItems(const OVLibraryItems& items, const OVLibraryItem& item) override {
        OVMusicBrowser::didLoadItems(items, item);
    }
    void reloadItem(const OVLibraryItem& item) override { OVMusicBrowser::reloadItem(item); }
    void didFailLoading(const fnd::Error& error, const OVLibraryItem& item) override {
        OVMusicBrowser::didFailLoading(error, item);
    }
    void hideError(const OVLibraryItem& item) override { OVMusicBrowser::hideError(item); }
    void showEmptyPlaceholder(const OVLibraryItem& item) override { OVMusicBrowser::showEmptyPlaceholder(item); }
    void hideEmptyPlaceholder(const OVLibraryItem& item) override { OVMusicBrowser::hideEmptyPlaceholder(item); }
    void clearColumn(const OVLibraryItem& item) override { OVMusicBrowser::clearColumn(item); }
    void setColumnHeaderHidden(bool hidden, const OVLibraryItem& item) override {
        OVMusicBrowser::setColumnHeaderHidden(hidden, item);
    }

    // ---- The columns' editing requests.
    void addNewPlaylist() override;
    void createPlaylist(std::function<void(Playlist)> completion) override;
    // The completion runs once the new name is stored; a refused name leaves it waiting (the name is edited again
    // or restored instead) until the next request replaces it.
    void renamePlaylist(const Playlist& playlist, const std::string& name, std::function<void()> completion) override;
    // The completion runs once every chosen playlist is deleted. When some could not be, only the deleted ones'
    // rows go and the completion is dropped.
    void deleteSelectedPlaylists(std::function<void()> completion) override;
    bool canEditSelectedCollection() override;
    bool isUserPlaylistSelected() override;
    void addFiles(const MediaItems& items) override;
    void importDroppedFiles(const MediaItems& items, int64_t row) override;
    // Music-library songs go in as the files they point at (songs without a file are left out), order kept.
    void addItemsToPlaylist(const MediaItems& items, const Playlist& playlist) override;
    // One store read of the identifiers, then in the order given.
    void addItemsToPlaylistByIdentifier(const std::vector<std::string>& identifiers, const Playlist& playlist) override;
    void removeSelectedSongs() override;
    void deleteSelectedSongs() override;
    void moveItem(int64_t from, int64_t to) override;

    // ---- The view model's editing reports.
    int64_t confirmPlaylistDeletion(const OVLibraryItems& playlists) override;
    void playlistDeletionFailed(const OVLibraryItems& playlists, const fnd::Error& error) override;
    void playlistsDeleted(const OVLibraryItems& playlists) override;
    void renameFailed(const OVLibraryItem& playlist, const fnd::Error& error) override;
    void playlistRenamed(const OVLibraryItem& playlist) override;
    void addingSongsFailed(const OVLibraryItems& songs, const OVLibraryItem& playlist,
                           const fnd::Error& error) override;
    void songsAdded(const OVLibraryItems& songs, const OVLibraryItem& playlist) override;
    void songsReadFailed(const std::vector<std::string>& identifiers, const OVLibraryItem& playlist,
                         const fnd::Error& error) override;
    int64_t confirmSongDeletion(const OVLibraryItems& songs) override;
    int64_t confirmSongRemoval(const std::string& playlistName, const OVLibraryItems& songs) override;
    void songsRemoved(const OVLibraryItems& songs, const OVLibraryItem& playlist) override;

private:
    std::weak_ptr<OVLocalMusicBrowser> weakSelf();
    // The songs selected in the song list, in row order.
    OVLibraryItems selectedSongs() const;
    // Runs once the view model's deletion report is complete (success and failure come one after the other).
    void finishPlaylistDeletion();

    Services services_;
    std::function<void()> completionHandler_;
    // The deletion being reported: the playlists the store took and the identifiers it could not delete.
    std::optional<OVLibraryItems> deletedPlaylists_;
    std::set<std::string> failedDeletions_;
};
