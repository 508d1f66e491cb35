#pragma once

#include "app/media/OVDataStoreItemCollection.h"
#include "app/media/OVMediaItem.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The editing requests the local library's columns send to their library action delegate (the local browser).
// The columns never write the store themselves; they send these and react to the completions. Every request has
// a default that does nothing (the questions answer false), so a fake implements only what it records. Main thread.
class OVMusicLocalLibraryAction {
public:
    using Playlist = std::shared_ptr<OVDataStoreItemCollection>;
    using MediaItems = std::vector<std::shared_ptr<OVMediaItem>>;

    virtual ~OVMusicLocalLibraryAction() = default;

    // 1. A new playlist, shown selected with its name being edited.
    virtual void addNewPlaylist() {}
    // 2. A new playlist; the completion gets it (nullptr when it could not be made).
    virtual void createPlaylist(std::function<void(Playlist)> /*completion*/) {}
    // 3. The completion runs once the rename has ended, whatever the outcome.
    virtual void renamePlaylist(const Playlist& /*playlist*/, const std::string& /*name*/,
                                std::function<void()> /*completion*/) {}
    // 4. The completion runs once the deletion has ended.
    virtual void deleteSelectedPlaylists(std::function<void()> /*completion*/) {}
    // 5. Songs may be added to, removed from or dropped on the shown collection.
    virtual bool canEditSelectedCollection() { return false; }
    // 6. The shown collection is a user playlist in its own order.
    virtual bool isUserPlaylistSelected() { return false; }
    // 7. Files picked by the user, for the shown collection.
    virtual void addFiles(const MediaItems& /*items*/) {}
    // 8. Files dropped on the song list at a row.
    virtual void importDroppedFiles(const MediaItems& /*items*/, int64_t /*row*/) {}
    // 9. Songs for a playlist.
    virtual void addItemsToPlaylist(const MediaItems& /*items*/, const Playlist& /*playlist*/) {}
    // 10. Stored songs by identifier for a playlist (a drag from a song list).
    virtual void addItemsToPlaylistByIdentifier(const std::vector<std::string>& /*identifiers*/,
                                                const Playlist& /*playlist*/) {}
    // 11. Out of the shown playlist (out of the library for the fixed collections).
    virtual void removeSelectedSongs() {}
    // 12. Out of the library.
    virtual void deleteSelectedSongs() {}
    // 14. The shown playlist's entry moves; `to` counts the entries left once it has been taken out.
    virtual void moveItem(int64_t /*from*/, int64_t /*to*/) {}
};
