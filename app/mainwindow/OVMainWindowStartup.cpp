#include "app/mainwindow/OVMainWindowStartup.h"

#include "app/mainwindow/OVBrowserStandIn.h"
#include "app/mainwindow/OVGDPRViewController.h"
#include "app/mainwindow/OVMainContentRouting.h"
#include "app/mainwindow/OVMainPanels.h"
#include "app/mainwindow/OVMainViewController.h"
#include "app/mainwindow/OVMainWindowController.h"
#include "app/mainwindow/OVPanelStandIn.h"
#include "app/mainwindow/OVPlaceholderMainContent.h"
#include "app/mainwindow/OVRouter.h"
#include "app/mainwindow/OVRouterContentRouting.h"
#include "app/mainwindow/OVShortCutKeyFieldEditor.h"
#include "app/mainwindow/OVTitleBarViewController.h"
#include "app/mainwindow/OVTouchBarController.h"
#include "app/mainwindow/OVUpdateControllerStandIn.h"
#include "app/mainwindow/OVVolumeBoostStandIn.h"
#include "app/mainwindow/OVWindowStandIn.h"

#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Storyboard.h"

#include <string>

namespace {

// Whether what the window registers under a name is a placeholder for a panel of another folder (which the
// registries then report, so the start-up's check tells it from the real one) or the window's own class.
enum class Kind { standIn, own };

template <typename Contract, typename StandIn = OVPanelStandIn<Contract>>
void registerPanel(const std::string& storyboard, const std::string& scene = {}, Kind kind = Kind::standIn) {
    // Whoever registered the name first keeps it, which also makes a repeated call harmless.
    if (ui::Storyboard::isRegistered(storyboard)) {
        return;
    }
    // The names are captured by copy because the closure is kept by the registry and runs after
    // the caller's strings are gone.
    auto definition = [storyboard, scene](ui::Storyboard& board) {
        // Without a scene name the storyboard's name serves for both: "OVEffects" gets one scene,
        // "OVEffects", which is also its initial scene.
        const std::string identifier = scene.empty() ? storyboard : scene;
        board.addScene(identifier, [storyboard](ui::Storyboard&) -> std::shared_ptr<ui::Responder> {
            return std::make_shared<StandIn>(storyboard);
        });
        board.setInitialScene(identifier);
    };
    if (kind == Kind::standIn) {
        ui::Storyboard::registerStandIn(storyboard, std::move(definition));
    } else {
        ui::Storyboard::registerStoryboard(storyboard, std::move(definition));
    }
}

void registerClass(const std::string& name, ui::ClassRegistry::Factory factory, Kind kind = Kind::standIn) {
    if (ui::ClassRegistry::isRegistered(name)) {
        return;
    }
    if (kind == Kind::standIn) {
        ui::ClassRegistry::registerStandIn(name, std::move(factory));
    } else {
        ui::ClassRegistry::registerClass(name, std::move(factory));
    }
}

} // namespace

std::shared_ptr<OVRouter> OVMainWindowStartup::install() {
    registerMainWindowClasses();
    registerMainStoryboard();
    registerStandIns();
    auto router = OVRouter::install();
    // The content routing wraps the router just installed, so this has to follow
    // OVRouter::install().
    OVMainContentRouting::setShared(std::make_shared<OVRouterContentRouting>(router));
    return router;
}

// Each name is tested separately, so another registration of one of them does not keep the other
// from being added.
void OVMainWindowStartup::registerMainWindowClasses() {
    if (!ui::ClassRegistry::isRegistered("OVMainViewController")) {
        OVMainViewController::registerClass();
    }
    if (!ui::Storyboard::isRegistered("OVTitleBar")) {
        OVTitleBarViewController::registerStoryboard();
    }
}

void OVMainWindowStartup::registerMainStoryboard() {
    ui::Storyboard::registerStoryboard(OVMainWindowController::kStoryboardName, [](ui::Storyboard& board) {
        board.addScene(OVMainWindowController::kSceneIdentifier, [](ui::Storyboard&) -> std::shared_ptr<ui::Responder> {
            auto controller = std::make_shared<OVMainWindowController>();
            // Looked up when the scene is built, not when the storyboard is registered, so a
            // content class registered in between is still picked up.
            std::shared_ptr<OVMainContent> content = ui::ClassRegistry::make<OVMainContent>("OVMainViewController");
            if (!content) {
                content = std::make_shared<OVPlaceholderMainContent>();
            }
            // The content is attached before the controller is handed out, so whoever instantiates
            // the scene receives a controller that already has its content.
            controller->setContentViewController(content);
            return controller;
        });
        board.setInitialScene(OVMainWindowController::kSceneIdentifier);
    });
}

void OVMainWindowStartup::registerStandIns() {
    registerPanel<OVVolumeBoostPanel, OVVolumeBoostStandIn>("OVGainLift");
    registerPanel<OVEffectsPanel>("OVEffects");
    registerPanel<OVEqualizerPanel>("OVEqualizer");
    registerPanel<OVPlayerPanel>("OVPlayerStoryboard");
    // When install() runs, registerMainWindowClasses() has already seen to this name and the line
    // does nothing; it matters when registerStandIns() is called by itself.
    registerPanel<OVTitleBarPanel>("OVTitleBar");
    registerPanel<OVThreeDSurroundPanel>("OV3DSurround", "OV3DSurround");
    registerPanel<OVHeadphoneProfilePanel>("OVHeadphoneProfile");
    registerPanel<OVPagePanel>("OVOrvoSettings");
    registerPanel<OVPagePanel>("OVAppstoreSettings");
    registerPanel<OVPagePanel>("OVSettingsView");
    registerPanel<OVPagePanel, OVGDPRViewController>(OVGDPRViewController::kStoryboardName, {}, Kind::own);
    registerPanel<OVPagePanel>("OVFeatureTipsView");

    registerClass("OVMusicBrowserController", [] { return std::make_shared<OVBrowserStandIn>(); });
    registerClass("OVPlayerVM", [] { return std::make_shared<OVPlayerControl>(); });
    registerClass("OVStatusViewController",
                  [] { return std::make_shared<OVPanelStandIn<OVStatusMenuPanel>>("OVStatusViewController"); });
    // Kind::own again: the Touch Bar controller and the field editor below are the window's real
    // classes and must not be reported as placeholders.
    registerClass(
        "OVTouchBarController", [] { return std::make_shared<OVTouchBarController>(); }, Kind::own);
    registerClass(
        "OVShortCutKeyFieldEditor", [] { return std::make_shared<OVShortCutKeyFieldEditor>(); }, Kind::own);
    registerClass("OVUpdateController", [] { return std::make_shared<OVUpdateControllerStandIn>(); });
    registerClass("OVSurroundExtensionUIController", [] {
        return std::make_shared<OVWindowStandIn<OVSurroundExtensionPanel>>("OVSurroundExtensionUIController");
    });
    registerClass("OVFeatureTipsDescriptionWC",
                  [] { return std::make_shared<OVWindowStandIn<ui::WindowController>>("OVFeatureTipsDescriptionWC"); });
    registerClass("OVProductPromotionController", [] {
        return std::make_shared<OVWindowStandIn<ui::WindowController>>("OVProductPromotionController");
    });
}
