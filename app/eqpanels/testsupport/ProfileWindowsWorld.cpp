/*
 * Hosts the profile title in a window laid out like the main one and opens its drop-downs with
 * real clicks on a headless server. The constructor registers the nibs and the title's class, then
 * builds the window around the title. Profiles are written straight to the effects world's store,
 * while openList and openSaveOptions go through the buttons: each click is followed by an advance
 * of the manual clock, so the fade is over before the controller is handed out. The states at the
 * end combine these steps into pictures to compare.
 */
#include "app/eqpanels/testsupport/ProfileWindowsWorld.h"

#include "app/controls/OVCustomButton.h"
#include "app/effects/OVAction.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/eqpanels/OVCustomProfilesInfoViewController.h"
#include "app/eqpanels/OVProfileListWindowController.h"
#include "app/eqpanels/OVSaveOptionWindowController.h"
#include "app/presets/OVPresetsEnvironment.h"
#include "app/presets/OVProfileStore.h"
#include "app/settings/OVSettingsStore.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/ManagedObject.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace eqpanelstest {

namespace {

// A null record and one whose identifier is not a string both answer with an empty string, so
// callers cannot tell the two apart.
std::string identifierOf(const std::shared_ptr<store::ManagedObject>& record) {
    const std::string* identifier = record ? record->value("identifier").asString() : nullptr;
    return identifier ? *identifier : std::string();
}

} // namespace

// Registration has to come first, since the title is made by its class name further down.
ProfileWindowsWorld::ProfileWindowsWorld() {
    OVProfileListWindowController::registerNib();
    OVSaveOptionWindowController::registerNib();
    OVCustomProfilesInfoViewController::registerClass();
    // The callback captures this world, which is why the destructor takes it out again. It counts
    // the request, then has the audio system reload its settings from the profile.
    OVPresetsEnvironment::setApplyProfileChange([this] {
        ++profileChanges;
        effects_.effects().audioSystem().reloadProfileSettings();
    });

    window_ = std::make_shared<ui::Window>(ui::Rect{100, 200, kWindowWidth, kWindowHeight}, ui::Window::kTitled);
    auto content = std::make_shared<ui::View>(ui::Rect{0, 0, kWindowWidth, kWindowHeight});
    window_->setContentView(content);
    // The y axis runs upwards: 600 - 50 = 550, so the bar covers 550 to 600, the top of the
    // window.
    auto titleBar =
        std::make_shared<ui::View>(ui::Rect{0, kWindowHeight - kTitleBarHeight, kWindowWidth, kTitleBarHeight});
    content->addSubview(titleBar);
    // With a size of 212 × 32 the container spans 724 to 936 across and 9 to 41 up the 50-point
    // bar, leaving 9 points above and below.
    container_ =
        std::make_shared<ui::View>(ui::Rect{kContainerX, kContainerY, OVCustomProfilesInfoViewController::kViewWidth,
                                            OVCustomProfilesInfoViewController::kViewHeight});
    titleBar->addSubview(container_);
    title_ =
        ui::ClassRegistry::make<OVCustomProfilesInfoViewController>(OVCustomProfilesInfoViewController::kClassName);
    // If the class name makes nothing, the container stays empty; title() and the open methods
    // need the title to be there.
    if (title_) {
        title_->view()->setFrame(container_->bounds());
        container_->addSubview(title_->view());
    }
    window_->makeKeyAndOrderFront();
    // No time passes, but work already due runs, together with one pass of the run loop.
    advance(0);
}

// The title is told its popover closed while it is still alive, and the pass of the run loop lets
// work queued by that run before the title is released.
ProfileWindowsWorld::~ProfileWindowsWorld() {
    if (title_) {
        title_->popOverDidClose();
    }
    fnd::RunLoop::main().runOnce();
    title_.reset();
    // Must not outlast this world, because the callback writes to profileChanges and effects_.
    OVPresetsEnvironment::setApplyProfileChange(nullptr);
    if (window_) {
        window_->close();
    }
}

// The default profile must exist, as its settings are the source of the copy. The new profile is
// fetched again so that the equalizer setting changed is the new profile's own: "rock" stores
// {"0": "rock"} there. One save at the end covers both the profile and its preset.
void ProfileWindowsWorld::addProfile(const std::string& identifier, const std::string& name,
                                     const std::string& preset) {
    auto profiles = effects_.effects().store().profileStore();
    auto source = profiles->fetchProfile(OVSettingsStore::kDefaultProfileIdentifier);
    profiles->createProfile(source->objects("settings"), identifier, name);
    auto created = profiles->fetchProfile(identifier);
    if (auto equalizer = OVProfileStore::settingWithIdentifier(created, OVSettingsStore::kEqualizerIdentifier)) {
        equalizer->setValue("valuesDict", fnd::Value{{"0", preset}});
    }
    effects_.effects().store().save();
}

void ProfileWindowsWorld::makeUnsavedChanges() {
    saveCurrentSettingsAsTempProfile();
}

void ProfileWindowsWorld::activate(const std::string& identifier) {
    OVProfileStore::activateProfile(effects_.effects().store(), identifier);
}

std::vector<std::string> ProfileWindowsWorld::profileIdentifiers() {
    std::vector<std::string> identifiers;
    for (const auto& profile : effects_.effects().store().profileStore()->allProfiles()) {
        identifiers.push_back(identifierOf(profile));
    }
    return identifiers;
}

std::string ProfileWindowsWorld::activeProfileIdentifier() {
    return identifierOf(effects_.effects().store().activeProfile());
}

// Reads the user defaults, whereas activeProfileIdentifier asks the store, so a test can compare
// the two. A key that was never written gives an empty string.
std::string ProfileWindowsWorld::storedActiveProfileIdentifier() {
    return fnd::UserDefaults::standardUserDefaults()->stringForKey("ActiveProfileIdentifier").value_or("");
}

// An unknown identifier and a profile without a string name both give an empty string.
std::string ProfileWindowsWorld::profileName(const std::string& identifier) {
    auto profile = effects_.effects().store().profileStore()->fetchProfile(identifier);
    const std::string* name = profile ? profile->value("name").asString() : nullptr;
    return name ? *name : std::string();
}

// The clock moves by exactly the fade's length. The controller is asked for only after the click,
// since the title makes it then.
OVProfileListWindowController& ProfileWindowsWorld::openList() {
    click(*title_->profileTitleButton);
    advance(OVProfileListWindowController::kFadeDuration);
    return *title_->profileListWindowController();
}

// Opens the list itself, because the Save button belongs to it; callers need not do so first.
OVSaveOptionWindowController& ProfileWindowsWorld::openSaveOptions() {
    OVProfileListWindowController& list = openList();
    click(*list.saveButton);
    advance(OVSaveOptionWindowController::kFadeDuration);
    return *title_->saveWindowController();
}

// A view outside a window is passed over silently. Layout runs first so the middle is taken from
// settled frames: for the container it is (724 + 106, 550 + 9 + 16) = (830, 575). The point is
// worked out once, so repeated clicks land on the same spot even if the view moves.
void ProfileWindowsWorld::click(ui::View& view, int times) {
    ui::Window* window = view.window();
    if (!window) {
        return;
    }
    window->contentView()->layoutSubtreeIfNeeded();
    const ui::Point centre = view.convertPointToView({view.bounds().midX(), view.bounds().midY()}, nullptr);
    for (int i = 0; i < times; ++i) {
        effects_.headless().click(*window, centre);
    }
}

// The pass of the run loop comes after the clock, so that it can pick up work the timers queued.
void ProfileWindowsWorld::advance(double seconds) {
    effects_.advance(seconds);
    fnd::RunLoop::main().runOnce();
}

ui::Window& ProfileWindowsWorld::render(ui::Window& window) {
    if (window.contentView()) {
        window.contentView()->layoutSubtreeIfNeeded();
    }
    window.display();
    return window;
}

// Each step answers a reference to a window the world's controllers own, so draw it before the
// world is destroyed.
std::vector<ProfileWindowsState> profileWindowsStates() {
    return {
        {"profiles-one-unsaved",
         [](ProfileWindowsWorld& world) -> ui::Window& {
             world.makeUnsavedChanges();
             return *world.openList().window();
         }},
        {"profiles-several-renaming",
         [](ProfileWindowsWorld& world) -> ui::Window& {
             world.addProfile("Profile_02", "Movies", "rock");
             world.addProfile("Profile_03", "Late night listening with a long name", "jazz");
             OVProfileListWindowController& list = world.openList();
             world.click(*list.editButton);
             // Rows count from zero, so this is the second one; it exists only because profiles
             // were added above.
             list.makeEditableWithRow(1);
             return *list.window();
         }},
        {"save-options-overwrite",
         [](ProfileWindowsWorld& world) -> ui::Window& {
             world.addProfile("Profile_02", "Movies", "rock");
             // An added profile is made active before the changes, while the next state leaves the
             // default one active; that is the difference between the two looks.
             world.activate("Profile_02");
             world.makeUnsavedChanges();
             return *world.openSaveOptions().window();
         }},
        {"save-options-no-overwrite",
         [](ProfileWindowsWorld& world) -> ui::Window& {
             world.makeUnsavedChanges();
             return *world.openSaveOptions().window();
         }},
    };
}

} // namespace eqpanelstest
