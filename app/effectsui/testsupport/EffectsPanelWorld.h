#pragma once

#include "app/core/testsupport/CoreTestHome.h"
#include "app/effects/testsupport/ActionsTestHome.h"
#include "app/effectsui/OVEffectsUIServices.h"

#include "platform/foundation/ManualClock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Point.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class OVEffectsViewController;
class OVSurroundEffect;

namespace ui {
class HeadlessWindowServer;
class View;
class Window;
} // namespace ui

namespace effectsuitest {

// A fresh process for the effects panel: the core's home on the headless server with a manual clock, the real
// settings store, audio system and actions of effectstest::ActionsTestHome (headphone output, every effect set up,
// pitch and 3D surround on), two level meters, and the panel's services answered by fields here: the director's
// interruption and system-wide answers, the system player's surround switches (recorded) and the interrupt notices
// (counted). Pictures and texts come from the program's bundle in the build folder. Every speaker of the surround
// effect is on, so nothing reads as silenced until a test says so.
class EffectsPanelWorld {
public:
    EffectsPanelWorld();
    ~EffectsPanelWorld();
    EffectsPanelWorld(const EffectsPanelWorld&) = delete;
    EffectsPanelWorld& operator=(const EffectsPanelWorld&) = delete;

    static constexpr double kPanelWidth = 800;
    static constexpr double kPanelHeight = 170;

    // The panel made as the storyboard makes it, its view in a borderless window of its own that is on screen.
    std::shared_ptr<OVEffectsViewController> showPanel();
    // The window the last showPanel made.
    ui::Window& window() { return *window_; }
    void closeWindow();
    // Lays out and draws the window afresh.
    ui::Window& render();

    // State, set as the actions and the director would leave it.
    void setEffect(const std::string& identifier, bool on);
    void setValue(const std::string& identifier, float value);
    // Surround in a mode (0 3D, 1 spatial), spatial surround possible on the effect.
    void setSurround(bool on, int64_t mode);
    void setSpeaker(uint32_t channel, bool on);
    void setExclusive(const std::string& identifier, const std::vector<std::string>& exclusive);
    void setSupported(const std::string& identifier, bool supported);
    // Feeds both meters one block of a sine of that peak.
    void setLevels(float leftPeak, float rightPeak);
    OVSurroundEffect* surroundEffect();

    // Moves the manual clock, running what falls due.
    void advance(double seconds) { clock_->advance(seconds); }
    ui::HeadlessWindowServer& headless();
    // The middle of a view in its window's coordinates.
    static ui::Point centreInWindow(const ui::View& view);

    // The notifications of these names posted so far, in order, with their user info.
    struct Posted {
        std::string name;
        fnd::Value userInfo;
    };
    const std::vector<Posted>& posted() const { return posted_; }
    void clearPosted() { posted_.clear(); }
    effectstest::ActionsTestHome& effects() { return *effects_; }

    // The services' answers and records.
    bool interrupted = false;
    bool systemwidePossible = true;
    bool hasSystemPlayer = true;
    int interruptNotices = 0;
    std::vector<int64_t> surroundModeSwitches;
    fnd::Array hotKeys;
    // This computer's model, as the view models ask for it.
    std::string macModel = "Orvo1,1";

private:
    OVEffectsUIServices services();

    fnd::ScopedManualClock clock_;
    std::unique_ptr<core::test::CoreTestHome> core_;
    std::unique_ptr<effectstest::ActionsTestHome> effects_;
    std::shared_ptr<ui::Window> window_;
    std::vector<Posted> posted_;
    std::vector<std::shared_ptr<fnd::NotificationCenter::Observation>> observations_;
};

} // namespace effectsuitest
