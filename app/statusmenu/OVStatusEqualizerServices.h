#pragma once

#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class OVAutoEqualizer;

// What the status menu's equalizer, Auto-EQ and content-source rows ask of the director, the devices, the router
// and the hotkey defaults. An entry left empty answers as its comment says, so the program needs to fill in
// nothing; tests put fakes here. Main thread only.
struct OVStatusEqualizerServices {
    // The capture player of the system-wide player, as the content-source row reads it.
    struct Capture {
        int64_t playerStatus = 0;
        double silenceDuration = 0;
        // 0 none, 1 mono, 2 stereo, 3 multichannel.
        uint64_t sourceType = 0;
    };
    // The active list's 3D surround model, as the content-source row reads it.
    struct Surround {
        // The engine effect plays (it is not a muted 3D surround unit).
        bool running = false;
        bool enableSpatialSurround = false;
        // The stored mode: 0 3D surround, 1 spatial surround.
        int64_t storedMode = 0;
    };

    // The director's Auto-EQ object. Empty: the director's audio system's.
    std::function<std::shared_ptr<OVAutoEqualizer>()> autoEQSetting;
    // Has an open equalizer panel refresh its Auto-EQ controls. Empty: the router's equalizer panel, when it holds
    // one.
    std::function<void()> refreshEqualizerPanelAutoEQ;
    // The capture player; none without a system-wide player or capture player. Empty: the director's.
    std::function<std::optional<Capture>()> capturePlayer;
    // The surround model; none when the list's model for 3D surround is not one. Empty: the director's audio system.
    std::function<std::optional<Surround>()> surroundEffect;
    // Channels per frame of the active output device's stream format; 0 when it does not read. Empty: read through
    // the hal layer.
    std::function<uint32_t()> outputChannelCount;
    // The active output is a headphone. Empty: the device manager's output type.
    std::function<bool()> isHeadphoneOutput;
    // This computer's family id (0 iMac ... 6), for the picture of a computer preset. Empty: detected.
    std::function<int64_t()> macDeviceId;
    // The default hotkey list ({"HotKeyList": entries}). Empty: the bundle's defaults.
    std::function<fnd::Value()> defaultHotKeysList;

    // The installed entries, or their fallbacks.
    std::shared_ptr<OVAutoEqualizer> autoEQ() const;
    void refreshEqualizerPanel() const;
    std::optional<Capture> capture() const;
    std::optional<Surround> surround() const;
    uint32_t outputChannels() const;
    bool headphoneOutput() const;
    int64_t currentMacDeviceId() const;
    // The "ShortCutString" of the hotkey list's entry at a position; none when the list is shorter, the entry is no
    // dictionary or shows no string there.
    std::optional<std::string> shortcut(size_t position) const;

    // The services the status menus made from now on use.
    static const OVStatusEqualizerServices& shared();
    static void setShared(OVStatusEqualizerServices services);
};
