// The status menu's effects switch heard: the real system-wide player on simulated devices plays a tone the test
// feeds into the virtual device, and the built-in output's level is measured with the boost raised, then after the
// menu's effects button was pressed the way a click presses it.

#include "app/controls/OVAdaptiveGradientSlider.h"
#include "app/director/testsupport/SoundRig.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effectspanels/OVVolumeBoostVM.h"
#include "app/mainwindow/OVMainPanels.h"
#include "app/statusmenu/OVStatusBoostSection.h"
#include "app/statusmenu/OVStatusMenuServices.h"
#include "app/statusmenu/OVStatusViewController.h"
#include "app/statusmenu/OVStatusmenuOverlay.h"
#include "app/volumeviews/OVGainLiftTableCellView.h"

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using directortest::RigSetting;
using directortest::SoundRig;

// Long enough for a change to pass the chain's ramps before anything is measured.
constexpr double kSettle = 1.0;
// How many of the rig's waits the player may take to start.
constexpr int kStartLooks = 6;

double decibels(double ratio) {
    return 20 * std::log10(ratio);
}

std::string whyNoBuiltBundle() {
    const auto root = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
    for (const auto& part : {root / "share/orvo3d/Generated/Pitch.plist", root / "lib/orvo3d/GainLift.so"}) {
        if (!std::filesystem::exists(part)) {
            return "the program's bundle is not built beside the tests: " + part.string() + " is missing";
        }
    }
    return {};
}

// The booster on at level 1 (no boost) and without the controlled boost, for every kind of output.
RigSetting boosterAtOne() {
    const fnd::Value level{{"0", 1.0}, {"2", 0}};
    fnd::Value values = level;
    for (const char* output : {"bluetoothSpeaker", "externalSpeaker", "headphone", "internalSpeaker", "usbSpeaker"}) {
        values.set(output, level);
    }
    return {oveffects::kGainLiftIdentifier, true, values};
}

// A player with nothing loaded, so that the menu has no mini player and reaches for no router.
class IdlePlayer : public OVPlayerControl {};

TEST(StatusMenuHeard, TheMenusEffectsButtonTakesTheBoostOffTheOutput) {
    if (const std::string why = whyNoBuiltBundle(); !why.empty()) {
        FAIL() << why;
    }
    SoundRig rig({boosterAtOne()}, hal::Signal::sine(1000, 0.1f), hal::Signal::sine(1000, 0.1f));
    auto app = std::make_shared<ui::Application>(std::make_unique<ui::HeadlessWindowServer>());
    ui::Application::setShared(app);
    // The player starts on threads of its own; on a loaded machine that can outlast one of the rig's waits.
    bool playing = false;
    for (int look = 0; look < kStartLooks && !playing; ++look) {
        playing = rig.waitUntilPlaying();
    }
    ASSERT_TRUE(playing) << "the system-wide player did not start";

    IdlePlayer player;
    OVStatusMenuServices services;
    services.playerControl = [&player]() -> OVPlayerControl& { return player; };
    services.isContentSourceShown = [] { return false; };
    services.autoEQHeadphoneModel = [] { return std::string(); };
    services.playVolumeChangeSound = [] {};
    OVStatusMenuServices::setShared(services);
    OVStatusViewController::registerClass();

    // The menu as the status item makes it, on screen.
    auto menu = std::make_shared<OVStatusViewController>();
    menu->setIsStatusMenu(true);
    menu->setStatusMenuMode(OVStatusMenuMode::eStatusMenuModeNormal);
    menu->setUpViewModels();
    auto window = std::make_shared<ui::Window>(ui::Rect{0, 0, OVStatusMenuPanel::kWidth, 400}, ui::Window::kBorderless);
    window->setContentViewController(menu);
    window->orderFront();
    menu->refreshLayout();
    window->contentView()->layoutSubtreeIfNeeded();
    menu->mTableView->layoutVisibleRows();

    rig.play(kSettle);
    const double unity = rig.record(1.0).level(0);
    ASSERT_GT(unity, 0.02) << "the tone is not heard";

    // The boost raised to its top through the menu's own slider.
    auto* row = dynamic_cast<OVGainLiftTableCellView*>(menu->mTableView->viewAtColumn(0, 0, true));
    ASSERT_NE(row, nullptr);
    auto slider = row->intensitySlider.lock();
    ASSERT_TRUE(slider);
    const double maximum = menu->volumeVM->maximumVolumeLevel();
    ASSERT_GT(maximum, 1.0) << "the booster offers no boost on this device";
    slider->slider()->setDoubleValue(maximum);
    slider->appKitSliderChanged(slider->slider().get());
    rig.play(kSettle);
    const double boosted = rig.record(1.0).level(0);
    EXPECT_NEAR(decibels(boosted / unity), decibels(maximum), 0.5) << "unity " << unity << ", boosted " << boosted;

    // A click on the row's effects button.
    row = dynamic_cast<OVGainLiftTableCellView*>(menu->mTableView->viewAtColumn(0, 0, true));
    ASSERT_NE(row, nullptr);
    auto power = row->orvoVolume.lock();
    ASSERT_TRUE(power);
    const ui::Rect rect = power->convertRectToView(power->bounds(), nullptr);
    const ui::Point centre{rect.midX(), rect.midY()};
    app->sendEvent(ui::Event::mouseEvent(ui::Event::Type::LeftMouseDown, centre, window->windowNumber()));
    app->sendEvent(ui::Event::mouseEvent(ui::Event::Type::LeftMouseUp, centre, window->windowNumber()));
    EXPECT_FALSE(fnd::UserDefaults::standardUserDefaults()->boolForKey(OVStatusViewController::kOrvoStateKey));
    EXPECT_TRUE(menu->overlayView && menu->overlayView->superview()) << "the menu greys out";

    rig.play(kSettle);
    const double off = rig.record(1.0).level(0);
    EXPECT_NEAR(decibels(off / unity), 0.0, 0.5) << "unity " << unity << ", with the effects off " << off;

    window->orderOut();
    window->setContentViewController(nullptr);
    menu->tearDown();
    menu.reset();
    OVStatusMenuServices::setShared({});
    ui::Application::setShared(nullptr);
}

} // namespace
