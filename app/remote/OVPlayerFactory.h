#pragma once

#include "app/remote/OVOrvoPlayer.h"
#include "app/remote/OVPlayerBase.h"

#include <memory>
#include <string>

namespace sys {
class MediaPlayers;
}

// Makes the adapter for a player's identifier and stores the identifier in it unchanged, so the phone gets back
// what it knows. Of the outside players, VLC and Spotify are reached as the desktop's media players
// ("org.mpris.MediaPlayer2.vlc", "org.mpris.MediaPlayer2.spotify"); QuickTime Player and the music application
// have no build for this desktop and answer not installed.
class OVPlayerFactory {
public:
    static constexpr const char* kQuickTimeIdentifier = "com.apple.QuickTimePlayerX";
    static constexpr const char* kVlcIdentifier = "org.videolan.vlc";
    static constexpr const char* kITunesIdentifier = "com.apple.iTunes";
    static constexpr const char* kMusicIdentifier = "com.apple.Music";
    static constexpr const char* kSpotifyIdentifier = "com.spotify.client";
    static constexpr const char* kOrvoPlayerIdentifier = "com.lumentide.Orvo3DPlayer";

    // What the adapters drive.
    struct Sources {
        // The desktop's media players; null: VLC and Spotify are neither running nor installed.
        std::shared_ptr<sys::MediaPlayers> mediaPlayers;
        // The own player's links; empty members: the director's music player and the shared queue.
        OVOrvoPlayer::Links orvoPlayer;
    };

    // None for an identifier that names no known player.
    static std::shared_ptr<OVPlayerBase> createPlayerWithIdentifier(const std::string& identifier,
                                                                    const Sources& sources);
    // With `defaultSources()`.
    static std::shared_ptr<OVPlayerBase> createPlayerWithIdentifier(const std::string& identifier);

    // The sources the one-argument form uses; none until set (the remote service sets them while it runs and
    // clears them when it stops, so no bus connection outlives the run loop). Main thread only.
    static const Sources& defaultSources();
    static void setDefaultSources(Sources sources);

    // The desktop's media players on the user's session bus (`busAddress` empty: the user's); none when the bus
    // cannot be reached (logged).
    static std::shared_ptr<sys::MediaPlayers> startDesktopPlayers(const std::string& busAddress = {});
};
