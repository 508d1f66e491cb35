// Renders the main window's content in its states to PNG files for a person to look at: effects on and off, the
// hints, the first-run notices, the page and tips modes of the title bar, the library and the pre-amp pop-over.
// Usage: orvo_mainwindow_gallery <folder>

// The library's sources are gathered by pattern; this program's only when its own target builds it.
#ifdef ORVO_MAINWINDOW_GALLERY_PROGRAM

#include "app/controls/OVCustomPopOverWC.h"
#include "app/controls/testsupport/TextContrast.h"
#include "app/mainwindow/OVMainViewControllerGalleryScene.h"
#include "app/mainwindow/OVMainWindowEdition.h"
#include "app/mainwindow/OVTitleBarMenuButton.h"

#include "platform/foundation/ManualClock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/MenuTracker.h"
#include "platform/ui/testsupport/GalleryLook.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using mainwindow::gallery::Scene;

// One picture to write. The table in states() fills these by position, so a new field belongs at
// the end with a default, as the last one has; anywhere else it would shift the values of the
// rows.
struct State {
    const char* file;
    bool effectsOn;
    // Called for each state without a check, so a state with nothing to set up passes an empty
    // lambda; an empty std::function would throw here. The next field is tested first and may stay
    // empty.
    std::function<void(Scene&)> prepare;
    // Some states are another window than the main one (the pop-over).
    std::function<ui::Window*(Scene&)> windowToWrite;
    // The player notice is decided when the content loads.
    bool playerNoticePending = false;
};

// The defaults are shared by the whole process, so this runs before each Scene is built; otherwise
// a choice stored for one picture would carry over into the next.
void resetDefaults() {
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    for (const char* key : {OVMainViewController::kRadioOrvoStateKey, OVMainViewController::kPlayerOnboardViewKey,
                            OVMainViewController::kOrvoOffTutorialShownKey, "ActiveRadioItem"}) {
        defaults->removeObject(key);
    }
    // The hint counts as already shown, which keeps it out of the other pictures; the state that
    // wants it stores false again in its prepare step.
    defaults->setBool(OVMainViewController::kOrvoOffTutorialShownKey, true);
}

// The title-bar menu as it opens: its window is written while the menu tracks, then the menu is closed unchosen.
bool writeOpenMenu(Scene& scene, const std::filesystem::path& path, std::string& contrast) {
    bool written = false;
    // Queued before the click and only for the event-tracking mode, so it runs inside the loop the
    // open menu turns. It holds references to this function's locals, so it has to run before the
    // function returns.
    fnd::RunLoop::main().perform(
        [&] {
            for (ui::Window* window : ui::Application::shared().orderedWindows()) {
                // The menu's window is taken to be the first ordered window that is not the
                // scene's own.
                if (window != scene.window.get()) {
                    window->display();
                    written = ui::test::GalleryLook::write(*window, path.string());
                    contrast += controls::test::unreadableTextReport(*window, path.filename().string());
                    break;
                }
            }
            // Outside the search loop, so the menu is closed even when no window was found or the
            // write failed; left open, it would keep the click below from returning.
            if (auto* tracker = ui::MenuTracker::current()) {
                tracker->cancel();
            }
        },
        {fnd::kEventTrackingRunLoopMode});
    // If the queued block never runs, the result stays false and main counts a failure.
    scene.titleBar->popUpButton->performClick(nullptr);
    return written;
}

// Two of the lambdas keep a reference to the clock, so it must outlive the returned list.
std::vector<State> states(fnd::ManualClock& clock) {
    return {
        {"effects-on.png", true, [](Scene&) {}, {}},
        {"effects-off.png", false, [](Scene&) {}, {}},
        {"effects-off-experience-more.png", false,
         [](Scene& scene) {
             fnd::UserDefaults::standardUserDefaults()->setBool(OVMainViewController::kRadioOrvoStateKey, true);
             scene.routing->access = OVDeviceAccessState::microphoneNotDetermined;
             scene.content->showEffectsOffOverlay();
         },
         {}},
        {"enable-effects-hint.png", false,
         [](Scene& scene) {
             fnd::UserDefaults::standardUserDefaults()->setBool(OVMainViewController::kOrvoOffTutorialShownKey,
                                                                false);
             scene.content->showSectionOverlays(true);
         },
         {}},
        {"hint-controlled-boost.png", true, [](Scene& scene) { scene.content->showControlBoostTutorial(); }, {}},
        {"hint-distortion.png", true, [](Scene& scene) { scene.content->showDistortionTutorial(); }, {}},
        {"notice-player.png", true, [](Scene&) {}, {}, true},
        {"notice-system-wide.png", true,
         [&clock](Scene& scene) {
             // Lives until this lambda ends: it covers the click and the clock's advance, but is
             // gone before main renders the scene.
             OVMainWindowEdition::ScopedSystemwideNotice edition;
             scene.routing->access = OVDeviceAccessState::driverUnavailable;
             scene.content->orvoPlayerOkButtonClick(nullptr);
             clock.advance(OVMainViewController::kSystemWideInterval);
         },
         {}},
        {"player-effects-warning.png", true,
         [](Scene& scene) {
             scene.routing->access = OVDeviceAccessState::driverUnavailable;
             scene.routing->playerWithoutEffects = true;
             scene.content->updateWarningButton();
         },
         {}},
        {"page-settings.png", true,
         [](Scene& scene) {
             scene.routing->screen = OVActiveScreen::eSettingScreen;
             scene.titleBar->showPageMode(true, 2, false);
         },
         {}},
        {"page-about.png", true, [](Scene& scene) { scene.titleBar->showPageMode(false, 2, true); }, {}},
        {"tips.png", true,
         [](Scene& scene) {
             scene.routing->screen = OVActiveScreen::eFeatureTipsWebScreen;
             scene.titleBar->showFeatureTipsTitle();
         },
         {}},
        {"tips-indicator.png", true,
         [](Scene& scene) {
             scene.routing->tipsVersion = 2;
             scene.titleBar->tipsSchemaViewStateUpdate();
         },
         {}},
        {"library.png", true,
         [](Scene& scene) {
             scene.routing->screen = OVActiveScreen::eLibraryScreen;
             scene.content->playerContainerViewHeight()->setConstant(577);
         },
         {}},
        {"preamp-popover.png", true,
         [&clock](Scene& scene) {
             scene.titleBar->didTapPreAmpButton(nullptr);
             clock.advance(0.5);
         },
         [](Scene& scene) -> ui::Window* {
             // Null when the pop-over was not made, which main counts as a failure instead of
             // writing the main window under this name.
             return scene.titleBar->preAmpPopOverWC() ? scene.titleBar->preAmpPopOverWC()->window().get() : nullptr;
         }},
    };
}

} // namespace

// Returns 2 for wrong usage, 1 when anything could not be written and 0 otherwise. A failed
// picture is counted and the rest are still made.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    fnd::ScopedManualClock clock;
    ui::Application::setShared(std::make_shared<ui::Application>(std::make_unique<ui::HeadlessWindowServer>()));
    int failed = 0;
    std::string contrast;
    for (const State& state : states(clock.clock())) {
        resetDefaults();
        // Has to come between the reset, which removes this key, and the Scene, whose content
        // reads it while loading.
        if (state.playerNoticePending) {
            fnd::UserDefaults::standardUserDefaults()->setBool(OVMainViewController::kPlayerOnboardViewKey, false);
        }
        Scene scene(state.effectsOn);
        state.prepare(scene);
        // Added to what prepare advanced itself: the pop-over's 0.5 becomes 1.0 in all before it
        // is drawn.
        clock->advance(0.5);
        scene.render();
        // Asked only after prepare and render, since the pop-over's window does not exist earlier.
        // The pointer is good only while this turn's scene lives.
        ui::Window* window = state.windowToWrite ? state.windowToWrite(scene) : scene.window.get();
        const std::string path = (folder / state.file).string();
        if (window) {
            window->display();
        }
        if (!window || !ui::test::GalleryLook::write(*window, path)) {
            ++failed;
        } else {
            contrast += controls::test::unreadableTextReport(*window, state.file);
        }
    }
    {
        // The menu has no row in the table because its window is there only while the click is
        // being handled. The braces end this scene before the shared application is taken away
        // below.
        resetDefaults();
        Scene scene(true);
        scene.render();
        if (!writeOpenMenu(scene, folder / "menu.png", contrast)) {
            std::fprintf(stderr, "could not write the open menu\n");
            ++failed;
        }
    }
    // Texts a reader cannot make out, one a line; the gallery test expects none.
    if (FILE* report = std::fopen((folder / "contrast.txt").c_str(), "w")) {
        std::fputs(contrast.c_str(), report);
        std::fclose(report);
    } else {
        ++failed;
    }
    ui::Application::setShared(nullptr);
    return failed == 0 ? 0 : 1;
}

#endif
