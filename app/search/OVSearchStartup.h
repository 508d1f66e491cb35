#pragma once

// Gives the player its search pop-over ("OVSearchListView") in place of the music views' stand-in. Called once by
// the program, after the music views' and the browser's start-ups.
class OVSearchStartup {
public:
    static void install();
};
