#pragma once

// The music player's views take the places the main window keeps for them ("OVPlayerStoryboard", the class
// "OVPlayerVM", the up-next and search nibs), and the queue gets what it needs from the view model and the router.
// Run once at start-up, after the main window's start-up.
class OVMusicViewsStartup {
public:
    static void install();
};
