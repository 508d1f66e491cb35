#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The analytics reports about the product's state: the session report sent when the main window or the status menu
// closes, and the 3D surround report sent when its panel closes. Each fact comes from a source; an empty source
// reads the real model.
class OVSessionStateReport {
public:
    using Report = std::vector<std::pair<std::string, fnd::Value>>;

    struct ActiveEffect {
        std::string name;
        double level = 0.0;
    };

    struct Sources {
        std::function<bool()> systemWideEnabled;
        std::function<double()> volumeLevel;
        std::function<bool()> controlledBoostOn;
        // Only while the equalizer panel exists.
        std::function<std::optional<float>()> eqSliderValue;
        std::function<double()> systemVolume;
        std::function<std::string()> headphoneType;
        // The effects that are on, in catalogue order, with their levels.
        std::function<std::vector<ActiveEffect>()> activeEffects;
        std::function<bool()> equalizerOn;
        std::function<std::string()> activePresetName;
        // The surround effect: the first six speakers' levels, its intensity and its full bass.
        std::function<std::vector<float>()> speakerLevels;
        std::function<double()> surroundIntensity;
        std::function<double()> surroundBass;
    };

    // Keys in the order they are sent.
    static Report sessionState(const Sources& sources);
    static Report threeDSettingsState(const Sources& sources);
    static fnd::Dictionary dictionary(const Report& report);
    static const char* onOff(bool on) { return on ? "ON" : "OFF"; }
};
