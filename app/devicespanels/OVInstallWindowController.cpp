/*
 * Builds the window that the whole install flow runs in, from a storyboard registered in code.
 * Registration supplies the builder of the window scene and lets the other screens add theirs;
 * instantiate() later finds the storyboard by name and makes its initial scene. Registration
 * therefore has to come first, and a caller has to be ready for null.
 */
#include "app/devicespanels/OVInstallWindowController.h"

#include "app/devicespanels/OVAudioComponentUpgradeVC.h"
#include "app/devicespanels/OVInstallSuccessController.h"
#include "app/devicespanels/OVInstallViewController.h"
#include "app/devicespanels/OVRestartViewController.h"

#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"

OVInstallWindowController::OVInstallWindowController() = default;

OVInstallWindowController::~OVInstallWindowController() = default;

void OVInstallWindowController::registerStoryboard() {
    ui::Storyboard::registerStoryboard(kStoryboardName, [](ui::Storyboard& board) {
        board.addScene(kSceneIdentifier, [](ui::Storyboard& storyboard) -> std::shared_ptr<ui::Responder> {
            auto controller = std::make_shared<OVInstallWindowController>();
            // The content is made from the same storyboard, by its identifier; the cast gives null
            // if that scene is no ui::ViewController.
            auto content = std::dynamic_pointer_cast<ui::ViewController>(
                storyboard.instantiateControllerWithIdentifier(OVInstallViewController::kSceneIdentifier));
            controller->setContentViewController(content);
            return controller;
        });
        // instantiate() makes whichever scene is initial, so this has to stay the window's own
        // scene for the cast there to succeed.
        board.setInitialScene(kSceneIdentifier);
        OVInstallViewController::addScene(board);
        OVRestartViewController::addScenes(board);
        OVInstallSuccessController::addScene(board);
        OVAudioComponentUpgradeVC::addToStoryboard(board);
    });
}

std::shared_ptr<OVInstallWindowController> OVInstallWindowController::instantiate() {
    auto storyboard = ui::Storyboard::storyboardWithName(kStoryboardName);
    if (!storyboard) {
        return nullptr;
    }
    // A failed cast also gives null, so one test by the caller covers both failures.
    return std::dynamic_pointer_cast<OVInstallWindowController>(storyboard->instantiateInitialController());
}

void OVInstallWindowController::loadWindow() {
    // Titled and closable: closing the install window quits the program, as on the screens that follow it.
    setWindow(
        std::make_shared<ui::Window>(ui::Rect{0, 0, OVInstallViewController::kWidth, OVInstallViewController::kHeight},
                                     ui::Window::kTitled | ui::Window::kClosable | ui::Window::kMiniaturizable));
}
