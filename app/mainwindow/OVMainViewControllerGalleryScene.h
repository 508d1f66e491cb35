#pragma once

// The main window's content in its states, with named stand-ins in the panels' places, for the gallery program and
// the snapshot tests. Header only: neither the library nor the program uses it.

#include "app/controls/OVCustomBackgroundView.h"
#include "app/mainwindow/OVMainContentRouting.h"
#include "app/mainwindow/OVMainViewController.h"
#include "app/mainwindow/OVPanelStandIn.h"
#include "app/mainwindow/OVRouter.h"
#include "app/mainwindow/OVTitleBarViewController.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Window.h"

#include <memory>
#include <string>

namespace mainwindow::gallery {

// Drives the content's looks as the router does and answers the states a scene asks for.
class SceneRouting : public OVMainContentRouting {
public:
    OVActiveScreen activeScreen() const override { return screen; }
    OVDeviceAccessState deviceAccessState() const override { return access; }
    bool playerPlaysWithoutEffects() const override { return playerWithoutEffects; }
    std::optional<int64_t> featureTipsVersion() const override { return tipsVersion; }
    void applyEffectsOnLook() override {
        if (auto c = content.lock()) {
            c->hideEffectsOffOverlay();
            c->showSectionOverlays(false);
        }
    }
    void applyEffectsOffLook() override {
        if (auto c = content.lock()) {
            c->showSectionOverlays(true);
            c->showEffectsOffOverlay();
        }
    }

    std::weak_ptr<OVMainViewController> content;
    OVActiveScreen screen = OVActiveScreen::eMainScreen;
    OVDeviceAccessState access = OVDeviceAccessState::enabled;
    bool playerWithoutEffects = false;
    std::optional<int64_t> tipsVersion = 1;
};

// The main window's content with the title bar and stand-in panels, in a borderless window of the content's size.
struct Scene {
    std::shared_ptr<SceneRouting> routing = std::make_shared<SceneRouting>();
    std::shared_ptr<OVMainViewController> content = std::make_shared<OVMainViewController>();
    std::shared_ptr<OVTitleBarViewController> titleBar = std::make_shared<OVTitleBarViewController>();
    std::vector<std::shared_ptr<ui::ViewController>> panels;
    std::shared_ptr<ui::Window> window;

    // effectsOn: "kOrvoState" before the window appears.
    explicit Scene(bool effectsOn) {
        OVMainContentRouting::setShared(routing);
        routing->content = content;
        fnd::UserDefaults::standardUserDefaults()->setBool(OVMainViewController::kOrvoStateKey, effectsOn);
        content->loadViewIfNeeded();
        place(*content->titleBarContainerView(), titleBar);
        place<OVVolumeBoostPanel>(*content->gainLiftContainerView(), "OVGainLift");
        place<OVEffectsPanel>(*content->effectsContainerView(), "OVEffects");
        place<OVEqualizerPanel>(*content->equalizerContainerView(), "OVEqualizer");
        // The player is inset in its strip as the router lays it.
        auto player = std::make_shared<OVPanelStandIn<OVPlayerPanel>>("OVPlayerStoryboard");
        OVRouter::layPlayerPanel(*player->view(), *content->playerContainerView());
        panels.push_back(std::move(player));
        content->showTitleBarUI();
        window = std::make_shared<ui::Window>(
            ui::Rect{0, 0, OVMainViewController::kContentWidth, OVMainViewController::kContentHeight},
            ui::Window::kBorderless);
        window->setContentViewController(content);
        window->orderFront();
        content->view()->layoutSubtreeIfNeeded();
    }
    ~Scene() {
        if (window) {
            window->orderOut();
        }
        content->tearDown();
        OVMainContentRouting::setShared(nullptr);
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    template <typename Contract> void place(ui::View& container, const std::string& name) {
        place(container, std::make_shared<OVPanelStandIn<Contract>>(name));
    }
    void place(ui::View& container, std::shared_ptr<ui::ViewController> panel) {
        auto view = panel->view();
        view->setFrame(container.bounds());
        view->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
        container.addSubview(view);
        panels.push_back(std::move(panel));
    }

    // The window drawn afresh.
    ui::Window& render() {
        content->view()->layoutSubtreeIfNeeded();
        window->display();
        return *window;
    }
};

} // namespace mainwindow::gallery
