#pragma once

#include "app/effectsui/testsupport/EffectsPanelWorld.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class OVCustomProfilesInfoViewController;
class OVProfileListWindowController;
class OVSaveOptionWindowController;

namespace ui {
class View;
class Window;
} // namespace ui

namespace eqpanelstest {

// The profile title as the title bar hosts it, over the effects panel's world (headless server, manual clock, the
// real settings store and actions with the one profile "Profile_01" named "Default" on the preset "device01"): a
// window of the main window's width with a 50-point title bar along its top and the 212 × 32 profile container in it,
// the title made by its registered class name and laid in, the product on, and the director's profile change
// filled in (see profileChanges). Profiles are added through the real
// profile store.
class ProfileWindowsWorld {
public:
    static constexpr double kWindowWidth = 1000;
    static constexpr double kWindowHeight = 600;
    static constexpr double kTitleBarHeight = 50;
    // The container in the title bar (the bar's own coordinates).
    static constexpr double kContainerX = 724;
    static constexpr double kContainerY = 9;

    ProfileWindowsWorld();
    ~ProfileWindowsWorld();
    ProfileWindowsWorld(const ProfileWindowsWorld&) = delete;
    ProfileWindowsWorld& operator=(const ProfileWindowsWorld&) = delete;

    // The host window, its title bar and container, and the title in it.
    ui::Window& window() { return *window_; }
    ui::View& container() { return *container_; }
    OVCustomProfilesInfoViewController& title() { return *title_; }

    // A stored profile copying "Profile_01"'s settings, its equalizer on the preset (by identifier: "device01",
    // "rock", "jazz", "Custom-mine").
    void addProfile(const std::string& identifier, const std::string& name, const std::string& preset = "device01");
    // An effect change as the actions make it: the active profile snapshot as "TempProfile", which becomes active.
    void makeUnsavedChanges();
    // Makes the profile active as a switch in the list does (no sound is asked for).
    void activate(const std::string& identifier);
    // The stored profiles' identifiers in store order, "TempProfile" included.
    std::vector<std::string> profileIdentifiers();
    std::string activeProfileIdentifier();
    std::string storedActiveProfileIdentifier();
    std::string profileName(const std::string& identifier);

    // Clicks the title and lets the fade finish; the list controller the title made.
    OVProfileListWindowController& openList();
    // Presses the list's Save and lets the fade finish; the save-option controller the title made.
    OVSaveOptionWindowController& openSaveOptions();
    // Clicks the middle of a view in its window.
    void click(ui::View& view, int times = 1);
    // Moves the clock and runs what falls due, then one pass of the run loop.
    void advance(double seconds);
    // Lays out and draws a window afresh.
    static ui::Window& render(ui::Window& window);

    effectsuitest::EffectsPanelWorld& effects() { return effects_; }

    // How often the director was asked to apply a switched profile. The world answers as the director's first step
    // does (every effect takes its setting from the new profile), since the program's start-up does not wire it yet.
    int profileChanges = 0;

private:
    effectsuitest::EffectsPanelWorld effects_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::View> container_;
    std::shared_ptr<OVCustomProfilesInfoViewController> title_;
};

// The looks the snapshot test compares and a gallery may write: each acts on a fresh world and answers the
// drop-down window to draw.
struct ProfileWindowsState {
    // The PNG's name without extension.
    std::string name;
    std::function<ui::Window&(ProfileWindowsWorld&)> show;
};
std::vector<ProfileWindowsState> profileWindowsStates();

} // namespace eqpanelstest
