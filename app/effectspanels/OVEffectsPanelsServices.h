#pragma once

#include <functional>

class OrvoAudioSystem;
class OrvoEffectsPlayer;

// What the panels' view models need from the director, the actions and the remote service, none of which sit
// below this folder. The owner of a view model fills it in (app/main.cpp's wiring in the program, fakes in tests);
// an entry left empty answers as its comment says.
struct OVEffectsPanelsServices {
    // The director's audio system, asked afresh at every read. Empty or null: no audio system.
    std::function<OrvoAudioSystem*()> audioSystem;

    // Each runs the named action with the view model as its executor and the phone informed, synchronously: the
    // action posts "OVActionExecutedNotification" before the call returns. Empty: nothing happens.
    std::function<void(float gain, const void* executor)> runPreampGainChangeAction;
    std::function<void(float volume, const void* executor)> runVolumeChangeAction;
    std::function<void(bool on, const void* executor)> runVolumeBoostAction;
    std::function<void(bool on, const void* executor)> runControlBoostStateAction;

    // The remote service's hasActiveRemoteConnection. Empty: false.
    std::function<bool()> hasActiveRemoteConnection;
    // Builds the device-profile bounds packet ("DeviceProfileSettings" with "MinOrvoVolume", "MaxOrvoVolume" and
    // "CurrentOrvoVolume") and sends it to the phone through a packet-send action. Empty: nothing is sent.
    std::function<void(float minimum, float maximum, float current)> sendDeviceProfileSettings;

    // The director's active effects player: the system-wide player while system-wide playback is on (null when
    // there is none), else the music player. Empty or null: no player.
    std::function<OrvoEffectsPlayer*()> activeEffectsPlayer;
};
