#pragma once

#include "platform/media/MusicLibrary.h"

#include <mutex>

namespace media {

// A library whose contents a test scripts: items and playlists as given, and a reload that can be made to fail.
class ScriptedMusicLibrary : public MusicLibrary {
public:
    ScriptedMusicLibrary(std::vector<LibraryMediaItem> items, std::vector<LibraryPlaylist> playlists);

    // The contents the next reload makes current.
    void script(std::vector<LibraryMediaItem> items, std::vector<LibraryPlaylist> playlists);
    void failNextReload(fnd::Error error);
    int reloadCount() const;

    fnd::Status reloadData() override;
    std::vector<LibraryMediaItem> allMediaItems() const override;
    std::vector<LibraryPlaylist> allPlaylists() const override;

private:
    mutable std::mutex mutex_;
    std::vector<LibraryMediaItem> items_;
    std::vector<LibraryPlaylist> playlists_;
    std::vector<LibraryMediaItem> nextItems_;
    std::vector<LibraryPlaylist> nextPlaylists_;
    std::optional<fnd::Error> failure_;
    int reloads_ = 0;
};

} // namespace media
