#pragma once

#include <functional>
#include <memory>
#include <vector>

class OVMediaItem;

// What the queue and the play extension need from the folders above them (the player's view model and the router,
// in app/musicviews and app/mainwindow). The running program fills it at start-up (OVMusicViewsStartup::install);
// an empty entry does nothing. Main thread only.
struct OVMusicEnvironment {
    // The player view model starts playback of the current item (the queue's same-item and opened-file paths).
    std::function<void()> startPlayback;
    // The player view model's active item changed to this one (nullptr: none).
    std::function<void(std::shared_ptr<OVMediaItem>)> setActiveItem;
    // After radio playback left the effects off: switches them on again as the effects switch would (telling the
    // remote); false when that failed. Empty: the effects are left as they are.
    std::function<bool()> switchEffectsOn;
    // The main window shows the effects in their on look (true: the main panels) or their off look (false).
    std::function<void(bool effectsOn)> showEffectsState;
    // The library browser shows its local playlists again (after the queue changed one).
    std::function<void()> refreshLocalPlaylists;
    // The songs of the system's music library; none on this desktop, so the queue always keeps local entries.
    std::function<std::vector<std::shared_ptr<OVMediaItem>>()> musicLibrarySongs;

    static OVMusicEnvironment& shared();
};
