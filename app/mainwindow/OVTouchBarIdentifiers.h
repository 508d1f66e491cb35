#pragma once

#include <string>
#include <vector>

// The names of the main window's Touch Bar items, shared by the window controller and the Touch Bar controller.
namespace OVTouchBarIdentifiers {

inline constexpr const char* kOrvoIcon = "com.OrvoTouchBar.orvoIconViewIdentifier";
inline constexpr const char* kVolumeSlider = "com.OrvoTouchBar.volumeSliderIdentifier";
inline constexpr const char* kThreeD = "com.OrvoTouchBar.3dViewIdentifier";
inline constexpr const char* kSpatialSurround = "com.OrvoTouchBar.SpatialSurroundViewIdentifier";
inline constexpr const char* kEffectsPopover = "com.OrvoTouchBar.effectsViewIdentifier";
inline constexpr const char* kEqualizerPopover = "com.OrvoTouchBar.equalizerIdentifier";
inline constexpr const char* kEffectsLabel = "com.OrvoTouchBar.Effects";
inline constexpr const char* kEffectsScrollView = "com.OrvoTouchBar.effectsScrollViewIdentifier";
inline constexpr const char* kEqualizerLabel = "com.OrvoTouchBar.Equalizer";
inline constexpr const char* kEqualizerScrollView = "com.OrvoTouchBar.equalizerScrollViewIdentifier";

// The main window's bar, in order: icon, volume slider, 3D, spatial surround, effects, equalizer.
const std::vector<std::string>& defaultItemIdentifiers();

} // namespace OVTouchBarIdentifiers
