#pragma once

// Every look of the volume views that the gallery draws and the snapshot test compares: the per-application list
// over the real driver (a playing row, a muted one, the looked-at-only state), the balance slider at its ends, its
// middle and dimmed, and the tap-process list. Each look is shown in a fresh world of its own on the headless window
// server and drawn alone in its window. Headers only, for the gallery and the tests.

#include "app/volume/OVAudioClient.h"
#include "app/volumeviews/OVAppListViewController.h"
#include "app/volumeviews/OVBalanceSlider.h"
#include "app/volumeviews/OVTapAudioProcessViewController.h"
#include "app/volumeviews/testsupport/VolumeViewsWorld.h"

#include "platform/foundation/Value.h"
#include "platform/ui/Application.h"
#include "platform/ui/Color.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/OutlineView.h"
#include "platform/ui/Window.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace volumeviewstest {

// The list's world outside a test run: the gallery program and a test both start and end it by hand, on an
// application of its own on the headless server.
class VolumeViewsLooksWorld : public VolumeViewsWorld {
public:
    VolumeViewsLooksWorld() = default;
    ~VolumeViewsLooksWorld() override { end(); }

    void begin() {
        previous_ = ui::Application::sharedPointer();
        ui::Application::setShared(std::make_shared<ui::Application>(std::make_unique<ui::HeadlessWindowServer>()));
        SetUp();
        begun_ = true;
    }
    void end() {
        if (!begun_) {
            return;
        }
        begun_ = false;
        for (const auto& window : windows_) {
            window->orderOut();
        }
        windows_.clear();
        keep_.clear();
        TearDown();
        ui::Application::setShared(previous_);
    }

    // The view alone in a borderless window on the list's dark background, laid out and drawn.
    ui::Window& show(const std::shared_ptr<ui::View>& view) {
        auto window = std::make_shared<ui::Window>(ui::Rect({}, view->frame().size), ui::Window::kBorderless);
        window->setBackgroundColor(ui::Color::rgb(0x28 / 255.0, 0x2A / 255.0, 0x2E / 255.0));
        view->setFrameOrigin({0, 0});
        window->contentView()->addSubview(view);
        window->makeKeyAndOrderFront();
        window->contentView()->layoutSubtreeIfNeeded();
        window->display();
        windows_.push_back(window);
        return *window;
    }
    void keep(std::shared_ptr<void> object) { keep_.push_back(std::move(object)); }

    using VolumeViewsWorld::addApplication;
    using VolumeViewsWorld::client;
    using VolumeViewsWorld::makeList;
    using VolumeViewsWorld::setPerApplicationVolume;
    using VolumeViewsWorld::startPerApplicationVolume;

private:
    void TestBody() override {}

    bool begun_ = false;
    std::shared_ptr<ui::Application> previous_;
    std::vector<std::shared_ptr<ui::Window>> windows_;
    std::vector<std::shared_ptr<void>> keep_;
};

struct VolumeViewsLook {
    std::string name;
    // Shows the look in a begun world; nullptr with the reason in *why when it could not.
    std::function<ui::Window*(VolumeViewsLooksWorld&, std::string* why)> show;
};

namespace looks {

// Two players on the virtual device, one playing at three quarters, one muted, and the list made as a pop-over
// makes it.
inline ui::Window* appList(VolumeViewsLooksWorld& world, bool perApplicationVolume, std::string* why) {
    world.setPerApplicationVolume(perApplicationVolume);
    world.addApplication(1100, "org.example.Player", "Player");
    world.addApplication(1200, "org.example.Radio", "Radio");
    world.startPerApplicationVolume();
    const auto player = world.client("Player");
    const auto radio = world.client("Radio");
    if (!player || !radio) {
        *why = "the driver listed no client for the two players";
        return nullptr;
    }
    player->setIsActive(true);
    player->setVolumeState(true);
    player->setVolumeLevel(75);
    radio->setIsActive(false);
    radio->setVolumeState(false);
    radio->setVolumeLevel(0);
    std::shared_ptr<OVAppListViewController> list = world.makeList();
    list->reloadAppNodes();
    if (!list->view || list->applistOutlineView->numberOfRows() < 2) {
        *why = "the list shows fewer than two rows";
        return nullptr;
    }
    world.keep(list);
    return &world.show(list->view);
}

inline ui::Window* balanceSlider(VolumeViewsLooksWorld& world, double value, bool enabled) {
    auto slider = std::make_shared<OVBalanceSlider>(ui::Rect{0, 0, 200, 24});
    slider->setMinValue(0);
    slider->setMaxValue(1);
    slider->setDoubleValue(value);
    slider->setEnabled(enabled);
    auto holder = std::make_shared<ui::View>(ui::Rect{0, 0, 240, 44});
    slider->setFrameOrigin({20, 10});
    holder->addSubview(slider);
    return &world.show(holder);
}

// Four processes of a capture: one added, one left out, one without a record and one without a name.
inline ui::Window* tapList(VolumeViewsLooksWorld& world, std::string* why) {
    auto info = std::make_shared<fnd::Value>(fnd::Value::dictionary());
    info->set("301", fnd::Value{{"ProcessName", "Player"}, {"AddState", true}});
    info->set("302", fnd::Value{{"ProcessName", "Browser"}, {"AddState", false}});
    info->set("304", fnd::Value{{"AddState", true}});
    OVTapAudioProcessViewController::Source source;
    source.processList = [] { return std::optional<std::vector<hal::ObjectID>>({301, 302, 303, 304}); };
    source.processInfo = [info]() -> std::optional<fnd::Value> { return *info; };
    source.updateProcessInfo = [](const fnd::Value&) {};
    auto list = std::make_shared<OVTapAudioProcessViewController>(source);
    list->reloadProcesses();
    if (!list->view) {
        *why = "the tap list made no view";
        return nullptr;
    }
    world.keep(list);
    return &world.show(list->view);
}

} // namespace looks

inline const std::vector<VolumeViewsLook>& volumeViewsLooks() {
    static const std::vector<VolumeViewsLook> all{
        {"app-list", [](VolumeViewsLooksWorld& w, std::string* why) { return looks::appList(w, true, why); }},
        {"app-list-looked-at-only",
         [](VolumeViewsLooksWorld& w, std::string* why) { return looks::appList(w, false, why); }},
        {"balance-left", [](VolumeViewsLooksWorld& w, std::string*) { return looks::balanceSlider(w, 0, true); }},
        {"balance-centre", [](VolumeViewsLooksWorld& w, std::string*) { return looks::balanceSlider(w, 0.5, true); }},
        {"balance-right", [](VolumeViewsLooksWorld& w, std::string*) { return looks::balanceSlider(w, 1, true); }},
        {"balance-disabled",
         [](VolumeViewsLooksWorld& w, std::string*) { return looks::balanceSlider(w, 0.5, false); }},
        {"tap-list", [](VolumeViewsLooksWorld& w, std::string* why) { return looks::tapList(w, why); }},
    };
    return all;
}

} // namespace volumeviewstest
