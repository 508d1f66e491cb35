/*
 * Serves library contents from memory in two sets: the current one, which the getters copy out,
 * and the next one, which script() replaces and reloadData() makes current. One mutex guards both
 * sets, the pending failure and the reload counter.
 */
#include "platform/media/ScriptedMusicLibrary.h"

namespace media {

// The current lists are copied before the arguments are moved into the next ones; the header
// declares the members in that order, which this relies on.
ScriptedMusicLibrary::ScriptedMusicLibrary(std::vector<LibraryMediaItem> items, std::vector<LibraryPlaylist> playlists)
    : items_(items), playlists_(playlists), nextItems_(std::move(items)), nextPlaylists_(std::move(playlists)) {}

void ScriptedMusicLibrary::script(std::vector<LibraryMediaItem> items, std::vector<LibraryPlaylist> playlists) {
    std::lock_guard lock(mutex_);
    nextItems_ = std::move(items);
    nextPlaylists_ = std::move(playlists);
}

void ScriptedMusicLibrary::failNextReload(fnd::Error error) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(error);
}

int ScriptedMusicLibrary::reloadCount() const {
    std::lock_guard lock(mutex_);
    return reloads_;
}

fnd::Status ScriptedMusicLibrary::reloadData() {
    std::lock_guard lock(mutex_);
    ++reloads_;
    // A scripted failure is used up by one reload. That reload still counts, but the current
    // contents stay as they were.
    if (failure_) {
        fnd::Error error = std::move(*failure_);
        failure_.reset();
        return error;
    }
    // Copied, not moved, so a further reload without a new script gives the same contents again.
    items_ = nextItems_;
    playlists_ = nextPlaylists_;
    return fnd::Status::success();
}

std::vector<LibraryMediaItem> ScriptedMusicLibrary::allMediaItems() const {
    std::lock_guard lock(mutex_);
    return items_;
}

std::vector<LibraryPlaylist> ScriptedMusicLibrary::allPlaylists() const {
    std::lock_guard lock(mutex_);
    return playlists_;
}

} // namespace media
