#pragma once

#include "app/browser/OVMusicLibraryVMDelegate.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fnd {
class Error;
}

// What the local library view model asks of its browser while it edits: confirmations (0 goes ahead, any other
// answer cancels) and the results of each store operation. Every operation has a default that does nothing (the
// confirmations answer 0), so a browser implements only what it needs. The original's places 1 to 4, 18 and 19
// are never called and are left out. "Playlist or none" arguments are nullptr for none. Main thread only.
class OVLocalLibraryVMDelegate : public OVMusicLibraryVMDelegate {
public:
    // ---- Deleting playlists.
    virtual void willDeletePlaylists(const OVLibraryItems& /*playlists*/) {}
    // Called first when the deletion ends.
    virtual void didFinishDeletingPlaylists(const OVLibraryItems& /*playlists*/) {}
    virtual int64_t confirmPlaylistDeletion(const OVLibraryItems& /*playlists*/) { return 0; }
    virtual void playlistDeletionFailed(const OVLibraryItems& /*playlists*/, const fnd::Error& /*error*/) {}
    virtual void playlistsDeleted(const OVLibraryItems& /*playlists*/) {}

    // ---- Renaming a playlist.
    virtual void willRenamePlaylist(const OVLibraryItem& /*playlist*/) {}
    virtual void didFinishRenaming(const OVLibraryItem& /*playlist*/) {}
    virtual void renameFailed(const OVLibraryItem& /*playlist*/, const fnd::Error& /*error*/) {}
    virtual void playlistRenamed(const OVLibraryItem& /*playlist*/) {}

    // ---- Adding songs (a playlist of none: to the library alone).
    virtual void willAddSongs(const OVLibraryItems& /*songs*/, const OVLibraryItem& /*playlist*/) {}
    virtual void didFinishAddingSongs(const OVLibraryItems& /*songs*/, const OVLibraryItem& /*playlist*/) {}
    virtual void addingSongsFailed(const OVLibraryItems& /*songs*/, const OVLibraryItem& /*playlist*/,
                                   const fnd::Error& /*error*/) {}
    // The songs joined the list the user is looking at.
    virtual void songsAdded(const OVLibraryItems& /*songs*/, const OVLibraryItem& /*playlist*/) {}
    // Reading the songs to add (by identifier) from the store failed.
    virtual void songsReadFailed(const std::vector<std::string>& /*identifiers*/, const OVLibraryItem& /*playlist*/,
                                 const fnd::Error& /*error*/) {}

    // ---- Removing songs from a list, or deleting them from the library.
    virtual void willRemoveSongs(const OVLibraryItems& /*songs*/, const OVLibraryItem& /*playlist*/) {}
    virtual void didFinishRemovingSongs(const OVLibraryItems& /*songs*/, const OVLibraryItem& /*playlist*/) {}
    virtual int64_t confirmSongDeletion(const OVLibraryItems& /*songs*/) { return 0; }
    virtual int64_t confirmSongRemoval(const std::string& /*playlistName*/, const OVLibraryItems& /*songs*/) {
        return 0;
    }
    virtual void removingSongsFailed(const OVLibraryItems& /*songs*/, const OVLibraryItem& /*playlist*/,
                                     const fnd::Error& /*error*/) {}
    virtual void songsRemoved(const OVLibraryItems& /*songs*/, const OVLibraryItem& /*playlist*/) {}
};
