// Writes the hotkeys' looks as PNG files for a person to look at, on the headless window server: the Hotkey tab of the
// settings (hotkeys on, off, the any-key option ticked, a field recording), the one-second feedback window in every
// look (the boost levels, the equalizer and its preset, 3D, the effects switch, the players' commands, a phone coming
// and going, the system volume), and the Touch Bar's items (the main bar with the effects on and off, and each
// pop-over's bar), each in a fresh world; then the Remote tab (no phone, paired phones, editing them, one connected
// over loopback), the remote tutorial and the question whether to accept a phone.
//
// Usage: orvo_remote_gallery <folder>

#include "app/alerts/OVAlerts.h"
#include "app/alerts/OVCustomAlertWindowController.h"
#include "app/controls/OVCheckBox.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsStateAction.h"
#include "app/mainwindow/OVTouchBarController.h"
#include "app/remote/OVHotKeyEditTextField.h"
#include "app/remote/OVHotKeyFeedback.h"
#include "app/remote/OVHotkeyHandler.h"
#include "app/remote/OVHotkeyViewController.h"
#include "app/remote/OVRemoteDevicesModel.h"
#include "app/remote/OVRemoteSettingsController.h"
#include "app/remote/OVRemoteTutorialController.h"
#include "app/remote/testsupport/FeedbackTestWorld.h"
#include "app/remote/testsupport/HotKeysTestWorld.h"
#include "app/remote/testsupport/HotkeyPanelWindow.h"

#include "frameworks/nearbykit/LTDevice.h"
#include "frameworks/nearbykit/LTDeviceSession.h"
#include "frameworks/nearbykit/LTDeviceStore.h"
#include "frameworks/nearbykit/NearbyKitConstants.h"
#include "frameworks/nearbykit/testsupport/LTEventLog.h"
#include "frameworks/nearbykit/testsupport/LTNearbyWorld.h"
#include "frameworks/nearbykit/testsupport/LTTestComputer.h"
#include "frameworks/nearbykit/testsupport/LTTestPhone.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Process.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/PopoverTouchBarItem.h"
#include "platform/ui/TouchBar.h"
#include "platform/ui/TouchBarDelegate.h"
#include "platform/ui/TouchBarItem.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/GalleryLook.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using remotetest::HotkeyPanelWindow;

// The program's pictures and texts beside the build tree's programs, for worlds that point the bundle elsewhere.
void useBuildTreeBundle() {
    const std::string bundle =
        fnd::Paths::deletingLastComponent(fnd::Paths::deletingLastComponent(fnd::Process::executablePath())) +
        "/share/orvo3d";
    if (fnd::FileSystem::isDirectory(bundle)) {
        // The last argument overwrites an existing value, so a call placed after a world's
        // constructor wins over the bundle folder that the world chose.
        setenv(fnd::Bundle::kBundleDirEnvironmentKey, bundle.c_str(), 1);
    }
}

void settle(fnd::ManualClock& clock) {
    // Time stands still under the manual clock, so half a second is added by hand to bring timers
    // and animations forward. The several loop turns let work run that was queued by earlier work.
    clock.advance(0.5);
    for (int pass = 0; pass < 4; ++pass) {
        fnd::RunLoop::main().runOnce();
    }
}

bool write(ui::Window& window, const std::filesystem::path& png) {
    // Draws the window now, so the picture shows its present state. The callers turn a false
    // result into one failure.
    window.display();
    return ui::test::GalleryLook::write(window, png.string());
}

// ---- The Hotkey tab.

struct PanelState {
    const char* file;
    // Runs once the panel is already on screen, so it can press buttons and move the focus as a
    // user would.
    std::function<void(remotetest::HotKeysTestWorld&, OVHotkeyViewController&, HotkeyPanelWindow&)> prepare;
};

std::vector<PanelState> panelStates() {
    return {
        {"hotkey-tab-on.png", [](auto&, auto&, auto&) {}},
        {"hotkey-tab-off.png",
         [](auto&, OVHotkeyViewController& panel, auto&) { panel.hotkeyStateChangeAction(panel.hotkeyButton.get()); }},
        {"hotkey-tab-any-key.png",
         [](remotetest::HotKeysTestWorld& world, OVHotkeyViewController& panel, auto&) {
             // The world's input trust starts as no, so it is granted before the option is ticked.
             world.setTrusted(true);
             panel.setAnykeyAsHotkey(panel.anyKeyAsHotkey.get());
         }},
        {"hotkey-tab-recording.png",
         [](auto&, OVHotkeyViewController& panel, HotkeyPanelWindow& window) {
             // Focusing the field starts an edit, for which HotkeyPanelWindow supplies its
             // recording editor.
             window.makeFirstResponder(panel.shortcutField(5));
         }},
    };
}

int writePanels(fnd::ManualClock& clock, const std::filesystem::path& folder) {
    int failed = 0;
    OVHotkeyViewController::registerNib();
    for (const PanelState& state : panelStates()) {
        remotetest::HotKeysTestWorld world;
        // Has to follow the world's constructor, which resets the handler and would undo an
        // earlier start.
        OVHotkeyHandler::sharedHotKeyHandler()->startRecording();
        auto panel = std::make_shared<OVHotkeyViewController>();
        HotkeyPanelWindow window;
        window.show(panel);
        state.prepare(world, *panel, window);
        settle(clock);
        failed += write(window, folder / state.file) ? 0 : 1;
        window.orderOut();
        // Detaches the panel while the world is still there. The window and the panel were
        // declared after the world, so they are also destroyed before it.
        window.setContentViewController(nullptr);
    }
    return failed;
}

// ---- The feedback window.

struct FeedbackState {
    std::string file;
    // Passed unchanged to setActionType. It selects the message, while prepare only sets the
    // values that the message shows.
    int64_t type;
    std::function<void(remotetest::FeedbackTestWorld&)> prepare;
};

std::vector<FeedbackState> feedbackStates() {
    using World = remotetest::FeedbackTestWorld;
    // The file name, the type and the prepared state have to agree, as nothing checks them against
    // each other. Entries with an empty prepare show the world's starting state, in which the
    // equalizer and 3D are on.
    std::vector<FeedbackState> states = {
        {"feedback-boost-minimum.png", 1, [](World& w) { w.setBoost(1.0, true); }},
        {"feedback-boost-1.5.png", 1, [](World& w) { w.setBoost(1.5, true); }},
        {"feedback-boost-2.5.png", 1, [](World& w) { w.setBoost(2.5, true); }},
        {"feedback-boost-3.5.png", 2, [](World& w) { w.setBoost(3.5, true); }},
        {"feedback-boost-4.5.png", 1, [](World& w) { w.setBoost(4.5, true); }},
        {"feedback-boost-off.png", 3, [](World& w) { w.setBoost(3.0, false); }},
        {"feedback-equalizer-on.png", 4, [](World& w) { w.setEqualizer(true); }},
        {"feedback-equalizer-off.png", 4, [](World& w) { w.setEqualizer(false); }},
        {"feedback-preset.png", 5, [](World&) {}},
        {"feedback-3d-on.png", 6, [](World&) {}},
        {"feedback-3d-off.png", 6,
         [](World&) { OVEffectsStateAction(false, std::string(oveffects::kSurroundSoundIdentifier)).execute(); }},
        {"feedback-effects-on.png", 7, [](World& w) { w.setEffectsOn(true); }},
        {"feedback-effects-off.png", 7, [](World& w) { w.setEffectsOn(false); }},
        {"feedback-system-volume-max.png", 17,
         [](World& w) {
             w.setSystemVolume({1.0, 0.0, 1.0, false});
         }},
        {"feedback-system-volume-down.png", 18,
         [](World& w) {
             w.setSystemVolume({0.4, 0.0, 1.0, false});
         }},
        {"feedback-system-volume-muted.png", 19,
         [](World& w) {
             w.setSystemVolume({0.4, 0.0, 1.0, true});
         }},
        {"feedback-system-volume-unmuted.png", 20,
         [](World& w) {
             // The same values as in the "down" state; only the type, 20 against 18, tells the two
             // pictures apart.
             w.setSystemVolume({0.4, 0.0, 1.0, false});
         }},
        {"feedback-remote-connected.png", 15, [](World& w) { w.setRemoteDeviceName("Phone"); }},
        {"feedback-remote-disconnected.png", 16, [](World& w) { w.setRemoteDeviceName("Phone"); }},
        {"feedback-player-change.png", 14, [](World& w) { w.setActivePlayer("com.apple.iTunes"); }},
    };
    // Adds six states that differ only in type and name, from feedback-player-8.png to
    // feedback-player-13.png.
    for (int64_t type = 8; type <= 13; ++type) {
        states.push_back({"feedback-player-" + std::to_string(type) + ".png", type,
                          [](World& w) { w.setActivePlayer("com.apple.iTunes"); }});
    }
    return states;
}

int writeFeedback(fnd::ManualClock& clock, const std::filesystem::path& folder) {
    int failed = 0;
    for (const FeedbackState& state : feedbackStates()) {
        // A new world for each state keeps one state's boost, equalizer or player from showing in
        // the next picture.
        remotetest::FeedbackTestWorld world;
        useBuildTreeBundle();
        state.prepare(world);
        // Made after prepare, so the controller starts from the finished settings. It gets this
        // world's services directly.
        auto controller = OVHotKeyFeedback::make(world.services());
        if (!controller || !controller->feedbackWindow()) {
            std::fprintf(stderr, "no feedback window for %s\n", state.file.c_str());
            ++failed;
            // A missing window costs one failure and the remaining states are still drawn.
            continue;
        }
        // The type has to be in place before updateForActionType, which fills the window according
        // to it.
        controller->setActionType(state.type);
        controller->prepareVolumeSlider();
        controller->updateForActionType();
        ui::Window& window = *controller->feedbackWindow();
        window.orderFront();
        settle(clock);
        failed += write(window, folder / state.file) ? 0 : 1;
        window.orderOut();
    }
    return failed;
}

// ---- The Touch Bar.

// Hands the pop-overs' item requests back to the controller, as the main window controller does.
class BarHost : public ui::TouchBarDelegate {
public:
    std::shared_ptr<ui::TouchBarItem> touchBarMakeItemForIdentifier(ui::TouchBar&,
                                                                    const std::string& identifier) override {
        // Without a controller the request yields no item; writeBar skips such null entries.
        return controller ? controller->makeItem(identifier) : nullptr;
    }
    // Not owned; writeTouchBar sets it and keeps the controller alive while the bars are built.
    OVTouchBarController* controller = nullptr;
};

constexpr double kBarHeight = 30;
constexpr double kBarGap = 8;

// The items' views side by side on a black strip, the way the bar lays them out.
bool writeBar(const std::vector<std::shared_ptr<ui::TouchBarItem>>& items, const std::filesystem::path& png,
              fnd::ManualClock& clock, const std::function<void()>& placed = {}) {
    // A label's frame may be narrower than its text until the bar lays it out.
    const auto widthOf = [](const ui::View& view) {
        // Used both for the total and for placing the views, so the two loops agree on each width.
        return std::max(view.frame().width(), view.intrinsicContentSize().width);
    };
    // Starts with the left gap, and each view adds its width and a gap to its right: views 40 and
    // 60 wide give 8 + 48 + 68 = 124.
    double width = kBarGap;
    for (const auto& item : items) {
        if (item && item->view()) {
            width += widthOf(*item->view()) + kBarGap;
        }
    }
    // At least 100 wide, so a list without views still gives a strip and not one 8 wide.
    ui::Window window(ui::Rect{0, 0, std::max(width, 100.0), kBarHeight}, ui::Window::kBorderless);
    window.setBackgroundColor(ui::Color::black());
    double x = kBarGap;
    for (const auto& item : items) {
        // Skips the same items as the width loop; a difference here would leave a hole or push
        // views past the edge.
        if (!item || !item->view()) {
            continue;
        }
        const std::shared_ptr<ui::View>& view = item->view();
        const ui::Rect frame = view->frame();
        const double viewWidth = widthOf(*view);
        // A view without a height fills the bar, and a taller one is cut to 30. A height of 22 is
        // kept and centred at y = (30 - 22) / 2 = 4.
        const double height = frame.height() > 0 ? std::min(frame.height(), kBarHeight) : kBarHeight;
        view->setFrame({x, (kBarHeight - height) / 2, viewWidth, height});
        window.contentView()->addSubview(view);
        x += viewWidth + kBarGap;
    }
    window.orderFront();
    // Runs with the views in a visible window but before settling, so that whatever it lays out is
    // finished in time for the picture.
    if (placed) {
        placed();
    }
    settle(clock);
    const bool written = write(window, png);
    window.orderOut();
    return written;
}

int writeTouchBar(fnd::ManualClock& clock, const std::filesystem::path& folder) {
    int failed = 0;
    for (const bool effectsOn : {true, false}) {
        remotetest::FeedbackTestWorld world;
        useBuildTreeBundle();
        // Set before the controller makes its items, so they are built for this state of the
        // switch.
        world.setEffectsOn(effectsOn);
        // Declared before the controller, which receives its plain address as delegate, so the
        // host is destroyed after it.
        BarHost host;
        auto controller = std::make_shared<OVTouchBarController>();
        host.controller = controller.get();
        controller->setDelegate(&host);
        std::vector<std::shared_ptr<ui::TouchBarItem>> items;
        for (const std::string& identifier : OVTouchBarController::mainItemIdentifiers()) {
            items.push_back(controller->makeItem(identifier));
        }
        const std::string suffix = effectsOn ? "on" : "off";
        failed += writeBar(items, folder / ("touchbar-main-" + suffix + ".png"), clock) ? 0 : 1;
        // The pop-overs are drawn in the first pass only, with the effects on; a second pass would
        // overwrite the same file names.
        if (!effectsOn) {
            continue;
        }
        int popover = 0;
        for (const auto& item : items) {
            const auto popoverItem = std::dynamic_pointer_cast<ui::PopoverTouchBarItem>(item);
            // Passes over items that are not pop-overs or have no bar. The counter rises only
            // after this check, so the files are numbered from 1 without gaps.
            if (!popoverItem || !popoverItem->popoverTouchBar()) {
                continue;
            }
            ui::TouchBar& bar = *popoverItem->popoverTouchBar();
            std::vector<std::shared_ptr<ui::TouchBarItem>> barItems;
            for (const std::string& identifier : bar.defaultItemIdentifiers()) {
                // The bar's own delegate is asked first; a bar without one gets its items straight
                // from the controller.
                barItems.push_back(bar.delegate() ? bar.delegate()->touchBarMakeItemForIdentifier(bar, identifier)
                                                  : controller->makeItem(identifier));
            }
            const std::string file = "touchbar-popover-" + std::to_string(++popover) + ".png";
            // The strip fills its cells once it is on screen.
            const auto layOutStrip = [&controller] {
                controller->reloadStrip();
                if (controller->collectionView) {
                    controller->collectionView->layoutVisibleItems();
                }
            };
            failed += writeBar(barItems, folder / file, clock, layOutStrip) ? 0 : 1;
        }
        // Releases the items before the controller that made them, and both while the world still
        // exists.
        items.clear();
        controller.reset();
    }
    return failed;
}

// ---- The Remote tab, the tutorial and the invitation.

// Runs the main loop (and lets the loopback connection's threads run) until `done`, for at most 20 s.
bool waitFor(const std::function<bool()>& done) {
    // Uses real time, since the connection's threads do not follow the manual clock. The condition
    // is tested before the deadline, so one that already holds returns true at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        fnd::RunLoop::main().runOnce();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

struct TabState {
    const char* file;
    // Names put into the device store without a connection, so they appear as paired phones that
    // are away.
    std::vector<std::string> paired;
    bool editing;
    // The phone that really connects over loopback; null leaves the state without one.
    const char* connected;
};

int writeRemoteTab(const std::filesystem::path& folder) {
    int failed = 0;
    const TabState states[] = {
        {"remote-tab-empty.png", {}, false, nullptr},
        {"remote-tab-paired.png", {"Anna's phone", "Ben's phone"}, false, nullptr},
        {"remote-tab-editing.png", {"Anna's phone", "Ben's phone"}, true, nullptr},
        {"remote-tab-connected.png", {"Ben's phone"}, false, "Anna's phone"},
    };
    for (const TabState& state : states) {
        LTNearbyWorld world;
        // Lets go of the shared defaults object used so far, so the new world does not go on with
        // the previous state's settings.
        fnd::UserDefaults::resetStandardUserDefaults();
        useBuildTreeBundle();
        auto computer = LTTestComputer::make();
        std::shared_ptr<LTTestPhone> phone;
        if (!computer->start()) {
            std::fprintf(stderr, "the advertising side did not start for %s\n", state.file);
            ++failed;
            continue;
        }
        for (const std::string& name : state.paired) {
            // Written to the store before the panel exists, so its first load already finds the
            // phones.
            computer->store().addDevice(LTDevice::deviceWithDisplayName(name, kCompatibilityVersion));
        }
        if (state.connected) {
            phone = LTTestPhone::make(state.connected, "gallery.phone");
            // The order matters: the phone invites, the computer must have logged the invitation,
            // and only then can it accept. The comma runs accept and passes on the result of the
            // second wait. Each wait ends after 20 s, so a phone that never connects costs about
            // 40 s at most.
            const bool connected =
                phone->invite(computer->publishedPeerID()) &&
                waitFor([&] { return computer->events().contains(std::string("invite ") + state.connected); }) &&
                (computer->accept(), waitFor([&] { return computer->session().isConnected(); }));
            if (!connected) {
                std::fprintf(stderr, "no phone connected for %s\n", state.file);
                ++failed;
                continue;
            }
        }
        OVRemoteDevicesModel::Service service;
        LTDeviceSession& session = computer->session();
        // Both closures refer to the computer's session by reference, so the model and its panel
        // must be gone before the computer is released.
        service.deviceStore = [&session] { return session.deviceStore(); };
        service.deviceSession = [&session] { return session.shared_from_this(); };
        auto panel = std::make_shared<OVRemoteSettingsController>(std::make_shared<OVRemoteDevicesModel>(service));
        ui::Window window(ui::Rect{0, 0, OVRemoteSettingsController::kWidth, OVRemoteSettingsController::kHeight},
                          ui::Window::kBorderless);
        window.setContentViewController(panel);
        window.orderFront();
        if (state.editing) {
            // Pressed with the panel already on screen, so the picture shows the list switched
            // over to editing.
            panel->editButtonTapped(panel->editButton.get());
        }
        LTNearbyWorld::settle();
        failed += write(window, folder / state.file) ? 0 : 1;
        window.orderOut();
        window.setContentViewController(nullptr);
        // Taken down from user to provider: the panel reads the session, and the phone is
        // connected to the computer. The settling afterwards lets the closing connection's
        // remaining work run before the world ends.
        panel.reset();
        phone.reset();
        computer.reset();
        LTNearbyWorld::settle();
    }
    fnd::UserDefaults::resetStandardUserDefaults();
    return failed;
}

int writeTutorial(fnd::ManualClock& clock, const std::filesystem::path& folder) {
    auto tutorial = OVRemoteTutorialController::instantiate({});
    // Without an instance there is nothing to draw, which counts as one failure.
    if (!tutorial) {
        std::fprintf(stderr, "no remote tutorial\n");
        return 1;
    }
    ui::Window window(ui::Rect{0, 0, OVRemoteTutorialController::kWidth, OVRemoteTutorialController::kHeight},
                      ui::Window::kBorderless);
    window.setContentViewController(tutorial);
    window.orderFront();
    settle(clock);
    const bool written = write(window, folder / "remote-tutorial.png");
    window.orderOut();
    window.setContentViewController(nullptr);
    return written ? 0 : 1;
}

// The question runs modally: it is drawn from inside its own session, then answered "reject".
int writeInviteAlert(const std::filesystem::path& folder) {
    bool written = false;
    OVAlerts::setComputerNameSource([] { return std::string("Studio"); });
    // Queued before the question is asked, because that call does not return until there is an
    // answer. The modal mode is what lets the block run inside the question's own loop. Capturing
    // locals by reference works since this function is still waiting in the call meanwhile.
    fnd::RunLoop::main().perform(
        [&] {
            ui::Window* shown = ui::Application::shared().modalWindow();
            auto* alert = shown ? dynamic_cast<OVCustomAlertWindowController*>(shown->delegate()) : nullptr;
            if (!alert) {
                std::fprintf(stderr, "the invitation question is not a custom alert\n");
                // Ends the modal session; without this no button would be pressed and the call
                // below would wait forever.
                ui::Application::shared().abortModal();
                return;
            }
            written = write(*shown, folder / "remote-invite-alert.png");
            // Pressed only after the picture is written, as the click closes the question. The
            // button at index 1 is the one whose answer is 1, checked below.
            alert->buttonsArray.at(1)->performClick(nullptr);
        },
        {fnd::kModalPanelRunLoopMode});
    const int64_t answer = OVAlerts::OVShowRemoteInviteAlert("Anna's phone");
    // Removes the computer name source set above, so "Studio" does not stay in place for later
    // alerts.
    OVAlerts::reset();
    if (answer != 1) {
        std::fprintf(stderr, "the invitation question answered %lld, not reject\n", static_cast<long long>(answer));
    }
    return written ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        // The exit status is 2 for wrong usage, 1 if at least one picture failed and 0 if all were
        // written.
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    // Created before the application and destroyed after it is released below, so the windows see
    // manual time throughout.
    fnd::ScopedManualClock clock;
    // Has to be in place before the first window is made, since the windows are shown on this
    // headless server.
    ui::Application::setShared(std::make_shared<ui::Application>(std::make_unique<ui::HeadlessWindowServer>()));
    useBuildTreeBundle();
    // The parts return their number of failures, and these are added up, so a failed part does not
    // keep the later ones from running.
    int failed = writePanels(clock.clock(), folder);
    failed += writeFeedback(clock.clock(), folder);
    failed += writeTouchBar(clock.clock(), folder);
    failed += writeTutorial(clock.clock(), folder);
    failed += writeInviteAlert(folder);
    failed += writeRemoteTab(folder);
    ui::Application::setShared(nullptr);
    return failed == 0 ? 0 : 1;
}
