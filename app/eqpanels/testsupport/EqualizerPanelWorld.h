#pragma once

#include "app/effectsui/testsupport/EffectsPanelWorld.h"
#include "app/mainwindow/OVMainPanels.h"

#include "platform/foundation/Value.h"
#include "platform/ui/StatusBar.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class OVEqualizerViewController;
class OVRouter;

namespace ui {
class Window;
}

namespace eqpanelstest {

// A fresh process for the equalizer panel: the effects panel's world (core on the headless server with a manual
// clock, the real settings store, audio system and actions: the equalizer on at the factory preset "device01", the
// factory "Rock", the computer preset "Jazz" and the user's "Mine") with the main window as the router opens it, so
// the router lays the real panel into the equalizer container. The player control records the songs it is given;
// page openings are recorded instead of reaching a browser.
class EqualizerPanelWorld {
public:
    EqualizerPanelWorld();
    ~EqualizerPanelWorld();
    EqualizerPanelWorld(const EqualizerPanelWorld&) = delete;
    EqualizerPanelWorld& operator=(const EqualizerPanelWorld&) = delete;

    static constexpr double kPanelWidth = 800;
    static constexpr double kPanelHeight = 387;

    // Opens the main window (making it on first use) and answers the panel the router laid in.
    std::shared_ptr<OVEqualizerViewController> showPanel();
    // The router's panel now, null when it holds none (or only the stand-in).
    std::shared_ptr<OVEqualizerViewController> panel() const;
    // The main window, null while closed.
    std::shared_ptr<ui::Window> window() const;
    // Closes the main window as its close button does (the edit is kept, observers torn down).
    void closeWindow();
    // Lays out and draws the main window afresh (a display cycle).
    ui::Window& render();
    // Moves the panel's view into a borderless key window of its own size (the gallery's and the snapshots' frame,
    // free of the other panels' looks); the main window gets it back at its next show.
    ui::Window& movePanelAlone();
    // Lays out and draws that window afresh (moving the panel there first when needed).
    ui::Window& renderPanelAlone();
    // The panel's own window, the panel moved into it first when it is not there.
    ui::Window& aloneWindow();

    // State, set as the actions would leave it.
    void setEqualizerOn(bool on);
    void setAdvancedMode(bool advanced);
    // Applies the stored preset with that name ("device01", "Rock", "Jazz", "Mine", or one a test saved).
    void applyPreset(const std::string& name);
    // Writes band gains (band key to dB) into the stored preset with that name and applies it.
    void setPresetGains(const std::string& name, const std::map<std::string, float>& gains);
    // The chosen headphone model ("" none) and the Auto-EQ switch.
    void setHeadphone(const std::string& model);
    void setAutoEQ(bool on);
    // The stored preset names, in store order.
    std::vector<std::string> presetNames();
    // The gains the active preset (or the edit) plays, by band key.
    fnd::Value activeGains();

    // The middle of a view in its window's coordinates.
    static ui::Point centreInWindow(const ui::View& view);
    void advance(double seconds) { effects_.advance(seconds); }
    effectsuitest::EffectsPanelWorld& effects() { return effects_; }
    OVRouter& router() { return *router_; }

    // The headphone models the search lists when the build gives none.
    static std::vector<std::string> sampleHeadphoneModels();

    // Songs the player control was handed for its up-next list, one entry per call.
    std::vector<std::vector<OVMediaItemRef>> queued;
    // Pages asked to open.
    std::vector<std::string> openedPages;

private:
    effectsuitest::EffectsPanelWorld effects_;
    ui::StatusBar bar_{false};
    std::shared_ptr<OVRouter> router_;
    std::shared_ptr<ui::Window> aloneWindow_;
};

// The panel's looks that the gallery writes and the snapshot tests compare: each prepares the world before the panel
// is shown, then acts on the panel moved alone into its window (movePanelAlone), before the clock moves on 1 s.
struct EqualizerPanelState {
    // The PNG's name without extension.
    std::string name;
    std::function<void(EqualizerPanelWorld&)> prepare = [](EqualizerPanelWorld&) {};
    std::function<void(EqualizerPanelWorld&, OVEqualizerViewController&)> shown = [](EqualizerPanelWorld&,
                                                                                     OVEqualizerViewController&) {};
};
std::vector<EqualizerPanelState> equalizerPanelStates();

} // namespace eqpanelstest
