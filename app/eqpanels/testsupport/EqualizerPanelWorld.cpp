/*
 * Runs the real equalizer panel on a headless window server, laid in by the real router, so that
 * tests and the gallery can drive and draw it. The constructor clears leftovers, registers
 * classes, installs the start-up pieces and switches the equalizer on; showPanel then opens the
 * main window, and movePanelAlone can carry the panel's view into a borderless one. The state
 * setters run actions or write to the stores reached through OVEffectsEnvironment, which is
 * process-wide, so the destructor has to undo what would reach the next world. The list at the end
 * pairs a step taken before the panel is shown with one taken after.
 */
#include "app/eqpanels/testsupport/EqualizerPanelWorld.h"

#include "app/controls/OVSearchTextField.h"
#include "app/devices/OVDeviceAccessState.h"
#include "app/effects/OVAdvancedEQAction.h"
#include "app/effects/OVAutoEqualizer.h"
#include "app/effects/OVEQPresetChangeAction.h"
#include "app/effects/OVEQStateChangeAction.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/effectspanels/OVEqualizerLineVM.h"
#include "app/effectspanels/OVEqualizerVM.h"
#include "app/eqpanels/OVEQLineView.h"
#include "app/eqpanels/OVEQView.h"
#include "app/eqpanels/OVEqPanelsStartup.h"
#include "app/eqpanels/OVEqualizerViewController.h"
#include "app/mainwindow/OVMainContentRouting.h"
#include "app/mainwindow/OVMainViewController.h"
#include "app/mainwindow/OVMainWindowStartup.h"
#include "app/mainwindow/OVRouter.h"
#include "app/mainwindow/OVTitleBarViewController.h"
#include "app/presets/OVEQPreset.h"
#include "app/presets/OVPresetStore.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/OVSettingsStore.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace eqpanelstest {

namespace {

// The music player's control as far as the drop zone reaches it.
class RecordingPlayer : public OVPlayerControl {
public:
    // Holds a reference to the world's list, not a copy, so a player must not be used once its
    // world is gone.
    explicit RecordingPlayer(std::vector<std::vector<OVMediaItemRef>>& queued) : queued_(queued) {}
    void addToUpNext(const std::vector<OVMediaItemRef>& items) override { queued_.push_back(items); }

private:
    std::vector<std::vector<OVMediaItemRef>>& queued_;
};

// Walks the presets in store order and answers the first whose name matches exactly, or null when
// none does.
std::shared_ptr<OVEQPreset> presetNamed(const std::string& name) {
    for (const auto& preset : OVEffectsEnvironment::currentSettingsStore()->presetStore()->allPresets()) {
        if (preset->presetName() == name) {
            return preset;
        }
    }
    return nullptr;
}

// The pointer is borrowed, not owned. It is null without an audio system, so callers test it
// before use.
OVAutoEqualizer* autoEqualizer() {
    OrvoAudioSystem* system = OVEffectsEnvironment::currentAudioSystem();
    return system ? system->autoEQSetting().get() : nullptr;
}

// Work that one pass queues gets its chance in the next. The fixed count of three keeps work that
// queues itself again from hanging a test.
void settle() {
    for (int i = 0; i < 3; ++i) {
        fnd::RunLoop::main().runOnce();
    }
}

} // namespace

namespace {

// The shared defaults live as long as the process: an edit a world left open must not reach the next world.
void forgetUnfinishedEdit() {
    // An edit is spread over a dictionary, a name and a mode flag; all three go together so that
    // no half of an edit stays behind.
    const auto defaults = OVDefaults::sharedDefaults();
    defaults->tempEqDict.reset();
    defaults->tempEqName.reset();
    defaults->setHasEQValueEditMode(false);
}

} // namespace

// The member effects_ is built before this body runs, so the stores and the audio system are there
// for the calls below. The old edit is cleared first, before a view can read it.
EqualizerPanelWorld::EqualizerPanelWorld() {
    forgetUnfinishedEdit();
    // Each call of this factory makes a new player, but all of them write to this world's one
    // queued list.
    ui::ClassRegistry::registerClass("OVPlayerVM", [this] { return std::make_shared<RecordingPlayer>(queued); });
    OVEffectsEnvironment::setOpenURL([this](const std::string& url) { openedPages.push_back(url); });
    // A model list that is already set is kept; the samples only fill an empty one.
    if (OVEffectsEnvironment::knownHeadphoneModels().empty()) {
        OVEffectsEnvironment::setHeadphoneModels([] { return sampleHeadphoneModels(); });
    }
    OVMainViewController::registerClass();
    OVTitleBarViewController::registerStoryboard();
    router_ = OVMainWindowStartup::install();
    OVEqPanelsStartup::install();
    OVRouter::AudioSide side;
    // A fixed answer, so the panel does not depend on the device access of the machine the test
    // runs on.
    side.accessState = [] { return OVDeviceAccessState::enabled; };
    router_->setAudioSide(side);
    // The router gets a plain pointer to bar_. The member bar_ is declared before router_ and so
    // destroyed after it; keep that order.
    router_->setStatusBar(&bar_);
    fnd::UserDefaults::standardUserDefaults()->setBool(OVMainViewController::kOrvoStateKey, true);
    setEqualizerOn(true);
}

// Windows go first, then the router, then the process-wide hooks, and queued work is run before
// the members are destroyed.
EqualizerPanelWorld::~EqualizerPanelWorld() {
    if (aloneWindow_) {
        aloneWindow_->orderOut();
        aloneWindow_->setContentViewController(nullptr);
        aloneWindow_.reset();
    }
    // window() asks the router, so this has to come before router_ is reset.
    if (auto shown = window()) {
        shown->orderOut();
    }
    // Drops this world's own share; the shared pointers below hold theirs until they are set to
    // null.
    router_.reset();
    OVMainContentRouting::setShared(nullptr);
    OVRouterBase::setShared(nullptr);
    OVEffectsEnvironment::setOpenURL({});
    // The body of a destructor runs before the members go, so late work still finds effects_ alive
    // here.
    settle();
    // Comes last because the teardown and the work just settled may have stored an edit again.
    forgetUnfinishedEdit();
}

// Layout comes before drawing so that frames are settled when the window is painted. The answer
// can be null, and callers have to check it.
std::shared_ptr<OVEqualizerViewController> EqualizerPanelWorld::showPanel() {
    router_->showMainWindow();
    if (auto shown = window()) {
        shown->makeKeyAndOrderFront();
        shown->contentView()->layoutSubtreeIfNeeded();
        shown->display();
    }
    return panel();
}

std::shared_ptr<OVEqualizerViewController> EqualizerPanelWorld::panel() const {
    return std::dynamic_pointer_cast<OVEqualizerViewController>(router_->equalizerViewController());
}

std::shared_ptr<ui::Window> EqualizerPanelWorld::window() const {
    return router_->getAppWindow();
}

// Does no harm when the window is already closed. The passes afterwards let work queued by the
// close finish before a test looks at the result.
void EqualizerPanelWorld::closeWindow() {
    if (auto shown = window()) {
        shown->performClose();
    }
    settle();
}

// The main window must be open, since the pointer is used without a test. The reference answered
// is good only as long as the window's owner keeps it.
ui::Window& EqualizerPanelWorld::render() {
    std::shared_ptr<ui::Window> shown = window();
    shown->contentView()->layoutSubtreeIfNeeded();
    shown->display();
    return *shown;
}

// The window is made on the first call and used again later. The panel must have been laid in
// before, since its view is taken straight from panel().
ui::Window& EqualizerPanelWorld::movePanelAlone() {
    if (!aloneWindow_) {
        aloneWindow_ = std::make_shared<ui::Window>(ui::Rect{0, 0, kPanelWidth, kPanelHeight}, ui::Window::kBorderless);
    }
    // This local pointer keeps the view alive between leaving its old superview and joining the
    // new one.
    std::shared_ptr<ui::View> view = panel()->view();
    view->removeFromSuperview();
    // In this window the view is placed by the frame set next, not by constraints from its former
    // container.
    view->setTranslatesAutoresizingMaskIntoConstraints(true);
    view->setFrame(ui::Rect{0, 0, kPanelWidth, kPanelHeight});
    aloneWindow_->contentView()->addSubview(view);
    aloneWindow_->makeKeyAndOrderFront();
    aloneWindow_->contentView()->layoutSubtreeIfNeeded();
    aloneWindow_->display();
    return *aloneWindow_;
}

// Asks the view which window it is in, because showing the main window again takes the view back
// although aloneWindow_ still exists.
ui::Window& EqualizerPanelWorld::aloneWindow() {
    if (!aloneWindow_ || panel()->view()->window() != aloneWindow_.get()) {
        movePanelAlone();
    }
    return *aloneWindow_;
}

// The second layout and drawing matter when the panel was already in place: aloneWindow() then
// does nothing, and changes made since would not be painted.
ui::Window& EqualizerPanelWorld::renderPanelAlone() {
    aloneWindow();
    aloneWindow_->contentView()->layoutSubtreeIfNeeded();
    aloneWindow_->display();
    return *aloneWindow_;
}

// The states below choose "Lumen Buds Pro" by name and search for "zzz", which occurs in none of
// these; keep both true when changing the list.
std::vector<std::string> EqualizerPanelWorld::sampleHeadphoneModels() {
    return {"Aria Over-Ear 7", "Lumen Buds Pro", "Nordwave Studio One", "Pellucid HD 58", "Quill Monitor 2"};
}

void EqualizerPanelWorld::setEqualizerOn(bool on) {
    OVEQStateChangeAction action(on);
    action.execute();
}

void EqualizerPanelWorld::setAdvancedMode(bool advanced) {
    OVAdvancedEQAction action(advanced);
    action.execute();
}

void EqualizerPanelWorld::applyPreset(const std::string& name) {
    OVEQPresetChangeAction action(presetNamed(name));
    action.execute();
}

// Lays the given gains over the preset's present ones, so bands not named keep theirs: {{"5", 4},
// {"23", -3}} changes two bands only. The name must be a stored one. The preset is applied last,
// after the new gains are written and saved.
void EqualizerPanelWorld::setPresetGains(const std::string& name, const std::map<std::string, float>& gains) {
    std::shared_ptr<OVEQPreset> preset = presetNamed(name);
    fnd::Value bands = preset->gainlist();
    for (const auto& [key, gain] : gains) {
        bands.set(key, fnd::Value(static_cast<double>(gain)));
    }
    preset->replaceWithPresetInfo(bands);
    OVEffectsEnvironment::currentSettingsStore()->save();
    applyPreset(name);
}

void EqualizerPanelWorld::setHeadphone(const std::string& model) {
    if (OVAutoEqualizer* autoEQ = autoEqualizer()) {
        autoEQ->setActiveHeadphone(model);
    }
}

void EqualizerPanelWorld::setAutoEQ(bool on) {
    if (OVAutoEqualizer* autoEQ = autoEqualizer()) {
        autoEQ->setIsAutoEqActiveWithState(on);
    }
}

std::vector<std::string> EqualizerPanelWorld::presetNames() {
    std::vector<std::string> names;
    for (const auto& preset : OVEffectsEnvironment::currentSettingsStore()->presetStore()->allPresets()) {
        names.push_back(preset->presetName());
    }
    return names;
}

// Reads through a view model made for this call and never touches the router or the panel. Without
// a line model or an active preset the answer is an empty Value.
fnd::Value EqualizerPanelWorld::activeGains() {
    OVEqualizerVM model;
    std::shared_ptr<OVEqualizerLineVM> line = model.getLineModel();
    std::shared_ptr<OVEQPreset> preset = line ? line->activePreset() : nullptr;
    return preset ? preset->gainlist() : fnd::Value();
}

ui::Point EqualizerPanelWorld::centreInWindow(const ui::View& view) {
    return effectsuitest::EffectsPanelWorld::centreInWindow(view);
}

namespace {

// Names all 31 keys, "0" to "30", because setPresetGains leaves unnamed bands as they were; a
// shorter map would let the factory curve show through.
void flatRock(EqualizerPanelWorld& world) {
    std::map<std::string, float> flat;
    for (int band = 0; band <= 30; ++band) {
        flat[std::to_string(band)] = 0.0f;
    }
    world.setPresetGains("Rock", flat);
}

// The knob's point follows from the band's present value, in eqWaveView's coordinates; converting
// to a null view gives window coordinates, which the mouse calls take. The key must be one of the
// bands the panel has.
ui::Point knobInWindow(OVEqualizerViewController& panel, const std::string& key) {
    const std::shared_ptr<OVEQLineView>& line = panel.eqBands().at(key);
    return panel.eqWaveView->convertPointToView(line->knobPointForValue(line->floatValue()), nullptr);
}

} // namespace

// Entries with two parts keep the struct's default for the third, a step that does nothing.
std::vector<EqualizerPanelState> equalizerPanelStates() {
    return {
        {"eq-10-bands",
         [](EqualizerPanelWorld& world) {
             world.setPresetGains("Rock", {{"5", 4}, {"23", -3}});
         }},
        {"eq-31-bands",
         [](EqualizerPanelWorld& world) {
             world.setAdvancedMode(true);
             world.setPresetGains("Rock", {{"4", 5}, {"13", -4}, {"20", 2}});
         }},
        {"eq-off", [](EqualizerPanelWorld& world) { world.setEqualizerOn(false); }},
        {"eq-system-preset", [](EqualizerPanelWorld& world) { world.applyPreset("Jazz"); }},
        {"eq-incrementer-ghosts",
         [](EqualizerPanelWorld& world) {
             world.setPresetGains("Rock", {{"2", 6}, {"29", -3}});
         }},
        {"eq-hover-ghost-knob", flatRock,
         [](EqualizerPanelWorld& world, OVEqualizerViewController& panel) {
             // The drag leaves the ghost knob where the band was.
             ui::Window& window = world.aloneWindow();
             // Taken before the press, since the drag changes the value the point is worked out
             // from. The pointer goes from (x, y) to (x, y + 40) and is released there, so the
             // release adds no further movement.
             const ui::Point knob = knobInWindow(panel, "17");
             ui::HeadlessWindowServer& server = world.effects().headless();
             server.pressMouse(window, knob);
             server.moveMouse(window, {knob.x, knob.y + 40});
             server.releaseMouse(window, {knob.x, knob.y + 40});
             // The box the pointer resting on the knob brings.
             panel.eqBands().at("17")->showDBHoverValue();
         }},
        {"eq-editing", flatRock,
         [](EqualizerPanelWorld&, OVEqualizerViewController& panel) {
             OVEQLineView& line = *panel.eqBands().at("8");
             // The value is set first because the panel is told only which line changed, not the
             // new number.
             line.setFloatValue(-5);
             panel.valueDidChangeForLine(line, false);
         }},
        {"eq-autoeq-off", flatRock},
        {"eq-autoeq-search-open",
         [](EqualizerPanelWorld& world) {
             flatRock(world);
             world.setHeadphone("Lumen Buds Pro");
         },
         [](EqualizerPanelWorld&, OVEqualizerViewController& panel) { panel.activateSearch(nullptr); }},
        {"eq-autoeq-no-matches",
         [](EqualizerPanelWorld& world) {
             flatRock(world);
             world.setHeadphone("Lumen Buds Pro");
         },
         [](EqualizerPanelWorld&, OVEqualizerViewController& panel) {
             panel.activateSearch(nullptr);
             // Two steps with the same text: this one fills the field that is drawn, the next
             // tells the panel what to search for.
             panel.autoEqSearchField->setStringValue("zzz");
             panel.searchTextChangedWithString("zzz");
         }},
    };
}

} // namespace eqpanelstest
