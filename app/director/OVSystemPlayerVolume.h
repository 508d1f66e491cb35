#pragma once

#include <optional>

// The virtual device's last volume and mute as the settings keep them between runs, for the system-wide player's
// volume follower and each new engine object. Only what was read from the device is stored; a read that failed
// (a sound server going down answers every read with an error) stores nothing.
class OVSystemPlayerVolume {
public:
    // The level last read from the virtual device, written together with "CachedVirtualVolumeLevel". Versions
    // before it stored 0 for a read that failed; a stored 0 is kept only when this key says it was read.
    static constexpr const char* kUserSetVirtualVolumeLevel = "UserSetVirtualVolumeLevel";

    // The stored level when it can be trusted: a number from 0 to 1, and 0 only when it was read from the device.
    static std::optional<double> cachedVirtualVolumeLevel();
    static bool cachedVirtualVolumeMuteState();
    // What a new engine object scales by: 0 while muted, else the trusted level, else 1 (the level's default).
    static double systemVolumeFactor();
    // Stores what was read from the virtual device; an unknown level stores nothing, an unknown mute keeps the stored
    // mute state.
    static void cache(std::optional<float> level, std::optional<bool> muted);
};
