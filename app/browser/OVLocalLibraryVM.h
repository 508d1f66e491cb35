#pragma once

#include "app/browser/OVLocalLibraryRootItem.h"
#include "app/browser/OVMusicColumnActionSource.h"
#include "app/browser/OVMusicLibraryVM.h"
#include "app/media/OVDataStoreItemCollection.h"
#include "app/media/OVStoreFetchRequest.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fnd {
class DispatchQueue;
}
class OVFinderPickerVM;
class OVLocalLibraryVMDelegate;
class OVMusicLocalStoreCoordinator;
class OVMusicPlayerQueue;

// The view model of the local library source: the Playlists section and the four fixed lists, then the user's
// playlists; the songs of the selected list from the media store in the list's sort order (kept per list under
// "PlaylistSortType"); the total play time of a set of songs; the play request for a chosen song; and the editing of
// playlists and songs (OVLocalLibraryVMEditing.cpp), which reports through OVLocalLibraryVMDelegate.
//
// Main thread only. Store work runs on the store's serial queue and answers on the main queue; every completion
// holds the view model weakly, so make it through std::make_shared. At most one store read is current: a new one
// marks the previous token cancelled, and a cancelled read delivers nothing.
class OVLocalLibraryVM : public OVMusicLibraryVM, public OVMusicColumnActionSource {
public:
    // Fixed identifiers (the store knows them too) and title keys.
    static constexpr const char* kMyLibrary = "My Library";
    static constexpr const char* kPlaylistsTitle = "Playlists";
    static constexpr const char* kAllSongs = "All Songs";
    static constexpr const char* kRecentlyAdded = "Recently Added";
    static constexpr const char* kRecentlyPlayed = "Recently Played";
    static constexpr const char* kMostPlayed = "Most Played";
    static constexpr const char* kRootPlaylist = "RootPlaylist";
    static constexpr const char* kPlaylistSortTypeKey = "PlaylistSortType";
    static constexpr const char* kStoreParameterErrorDomain = "OVStoreParameterErrorDomain";
    static constexpr int64_t kEmptyNameErrorCode = 304;
    // How many songs totalDuration asks for their length at once.
    static constexpr size_t kDurationProbes = 4;

    // What the view model works with; an empty member takes the program's own (the shared store coordinator, the
    // shared music queue, the shared player view model's pause, the default-quality global queue).
    struct Services {
        std::shared_ptr<OVMusicLocalStoreCoordinator> storeCoordinator;
        std::shared_ptr<OVMusicPlayerQueue> musicQueue;
        std::function<void()> pausePlayback;
        std::shared_ptr<fnd::DispatchQueue> durationQueue;
    };

    explicit OVLocalLibraryVM(Services services = {});
    ~OVLocalLibraryVM() override;

    const std::shared_ptr<OVMusicLocalStoreCoordinator>& storeCoordinator() const { return storeCoordinator_; }
    // At most one entry each: the list and the song the user last selected.
    const OVLibraryItems& selectedPlaylists() const { return selectedPlaylists_; }
    const OVLibraryItems& selectedMediaItems() const { return selectedMediaItems_; }
    const std::shared_ptr<OVFinderPickerVM>& finderVM() const { return finderVM_; }
    const std::shared_ptr<OVStoreFetchRequest>& storeFetchRequest() const { return storeFetchRequest_; }
    // The selected list; none when nothing is selected.
    OVLibraryItem selectedPlaylist() const;

    // ---- Overrides of the base.
    void loadRootItems() override;
    // A root entry is ignored; a collection becomes the selected list, any other store item the selected song; then
    // (for a local delegate) showChildren.
    void selectItem(const OVLibraryItem& item) override;
    // Posts "OVPlayTriggerNotification" with the item and the selected list; nothing without a selected list.
    void playItem(const OVLibraryItem& item) override;
    void pausePlayback() override;
    // Forgets the selected list; no load is cancelled.
    void reset() override;
    // Starts the store read of the parent list's songs (progress shows) and answers none.
    LoadRequest makeLoadRequest(const OVLibraryItem& parent) override;
    // True for a selected list other than the three automatic ones.
    bool showsEmptyPlaceholder() override;

    // ---- Own operations.
    // showsEmptyPlaceholder, not "All Songs", and sort type 2.
    bool allowsReordering();
    void fetchPlaylists(PlaylistsCompletion completion) override;
    // The selected list's stored sort type; 0 for "All Songs" and 2 for others when none (or none of 0...2) is
    // stored. 0 without a selected list.
    int64_t playlistSortType();
    // Stores the type for the selected list (the other entries kept) and reloads the list in that order.
    void setPlaylistSortType(int64_t sortType);
    // Sums the media items' durations off the main thread (a few at a time) and answers the formatted total on the
    // main queue once every item has answered. A request overtaken by a newer one, or by a change of the selected
    // list, never answers.
    void totalDuration(const OVLibraryItems& items, std::function<void(std::string)> completion) override;

    // ---- The column's action source.
    int64_t sortType() override { return playlistSortType(); }
    void setSortType(int64_t sortType) override { setPlaylistSortType(sortType); }

    // ---- Editing (OVLocalLibraryVMEditing.cpp).
    using PlaylistCompletion =
        std::function<void(std::shared_ptr<OVDataStoreItemCollection>, std::optional<fnd::Error>)>;
    // A new empty playlist under "RootPlaylist".
    void createPlaylist(const std::string& name, PlaylistCompletion completion);
    // The same name: nothing. An empty name fails with "OVStoreParameterErrorDomain" 304 without the store.
    void renamePlaylist(const OVLibraryItem& playlist, const std::string& name);
    void deletePlaylists(const OVLibraryItems& playlists);
    // Deletes the songs from the library and every playlist (after confirmSongDeletion).
    void deleteSongs(const OVLibraryItems& songs);
    // From a user playlist: out of that list only (after confirmSongRemoval); from "All Songs" or an automatic
    // list: deleted from the library (after confirmSongDeletion).
    void removeSongs(const OVLibraryItems& songs);
    void addSongsToSelectedPlaylist(const OVLibraryItems& songs);
    void addDroppedSongs(const OVLibraryItems& songs);
    // To the playlist; none or "All Songs": into the library alone.
    void addSongs(const OVLibraryItems& songs, const OVLibraryItem& playlist);
    // The end of a read of songs by identifier: adds them, or reports songsReadFailed with the identifiers.
    void addSongsOrReport(const std::vector<std::string>& identifiers, std::optional<OVLibraryItems> songs,
                          std::optional<fnd::Error> error, const OVLibraryItem& playlist);
    // Reorders the selected stored playlist: the entry at `from` goes to `to`, counted after its removal (0 up to
    // the shortened length). Out of range: nothing. The write and save run on the store queue, then the reread.
    void moveSong(int64_t from, int64_t to);

    // How a batch error splits: the entries of its user info that are errors, against the number of items sent.
    enum class BatchOutcome { succeeded, partlyFailed, allFailed };
    // The store names each failed item by identifier in the error's user info.
    static BatchOutcome batchOutcome(const std::optional<fnd::Error>& error, const OVLibraryItems& sent);

protected:
    // The ends of the store's batch operations, as their completions run them on the main queue.
    void finishPlaylistDeletion(const OVLibraryItems& playlists, std::optional<fnd::Error> error);
    void finishRemoval(const OVLibraryItems& songs, const OVLibraryItem& playlist, std::optional<fnd::Error> error);
    void finishAddition(const OVLibraryItems& songs, const OVLibraryItem& playlist, std::optional<fnd::Error> error);

private:
    std::shared_ptr<OVLocalLibraryVMDelegate> localDelegate() const;
    std::weak_ptr<OVLocalLibraryVM> weakSelf();
    std::shared_ptr<OVMusicPlayerQueue> musicQueue() const;
    void replaceFetchRequest(std::shared_ptr<OVStoreFetchRequest> request);
    void cancelFetchRequest();
    // Reads the list's songs for the column and ends with finishLoad(songs, list).
    void reloadList(const OVLibraryItem& list, std::optional<int64_t> sortType);
    void removeOrDelete(const OVLibraryItems& songs, bool fromSelectedList);
    // Adds the songs to the list, reads the list again for the column (finishLoad with the addition's error first),
    // then runs `after` while the view model still exists.
    void addThenReread(const OVLibraryItem& list, const OVLibraryItems& songs,
                       std::function<void(OVLocalLibraryVM&)> after);

    std::shared_ptr<OVMusicLocalStoreCoordinator> storeCoordinator_;
    std::shared_ptr<OVMusicPlayerQueue> musicQueue_;
    std::function<void()> pausePlayback_;
    std::shared_ptr<fnd::DispatchQueue> durationQueue_;
    OVLibraryItems selectedPlaylists_;
    OVLibraryItems selectedMediaItems_;
    std::shared_ptr<OVFinderPickerVM> finderVM_;
    std::shared_ptr<OVStoreFetchRequest> storeFetchRequest_;
    std::shared_ptr<OVStoreFetchRequest> rootFetchRequest_;
    // Bumped by each duration request and each change of the selected list; an answer of an older one is dropped.
    std::shared_ptr<std::atomic<uint64_t>> durationGeneration_ = std::make_shared<std::atomic<uint64_t>>(0);
};
