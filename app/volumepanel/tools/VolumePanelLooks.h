#pragma once

// Every look of the main window's volume column that the gallery draws and the snapshot test compares: the column
// while processing runs (with and without a player on a usable output), with each output
// notice, with tap capture, and before system-wide processing (no driver, capture refused, capture not asked). Each
// look is the main window as the router lays the column into it, in a fresh world of its own on the headless window
// server. Headers only, for the gallery and the tests.

#include "app/devices/OVDeviceAccessState.h"
#include "app/volumepanel/OVVolumeBoostViewController.h"
#include "app/volumepanel/testsupport/VolumeColumnWorld.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Window.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace volumepaneltest {

// The column's world outside a test run: the gallery program and a test both start and end it by hand.
class VolumeColumnLooksWorld : public VolumeColumnWorld {
public:
    VolumeColumnLooksWorld() = default;
    ~VolumeColumnLooksWorld() override { end(); }

    void begin() {
        SetUp();
        begun_ = true;
    }
    void end() {
        if (begun_) {
            begun_ = false;
            TearDown();
        }
    }

    // The main window with the column in the state asked for, laid out and drawn; nullptr when the router made no
    // column.
    ui::Window* showColumn(OVDeviceAccessState state, bool tap, std::optional<int64_t> output) {
        access = state;
        outputState = output;
        fnd::UserDefaults::standardUserDefaults()->setBool(OVVolumeBoostViewController::kShouldUseTapPlaythrough, tap);
        OVVolumeBoostViewController& panel = open();
        if (!column || !window) {
            return nullptr;
        }
        panel.viewWillAppear();
        pass(1.0);
        window->contentView()->layoutSubtreeIfNeeded();
        window->display();
        return window.get();
    }

    // The column shown last, and a view's frame in its window from the window's top-left corner, as a screen has it.
    const std::shared_ptr<OVVolumeBoostViewController>& shownColumn() const { return column; }
    ui::Rect frameFromTopLeft(const ui::View& view) const {
        const ui::Rect frame = frameInWindow(view);
        if (!window || window->contentView()->isFlipped()) {
            return frame;
        }
        const double height = window->contentView()->bounds().height();
        return ui::Rect(frame.minX(), height - frame.maxY(), frame.width(), frame.height());
    }

private:
    void TestBody() override {}

    bool begun_ = false;
};

struct VolumePanelLook {
    std::string name;
    OVDeviceAccessState access = OVDeviceAccessState::enabled;
    bool tap = false;
    std::optional<int64_t> output;
};

inline const std::vector<VolumePanelLook>& volumePanelLooks() {
    using State = OVDeviceAccessState;
    static const std::vector<VolumePanelLook> all{
        {"running-no-player", State::enabled, false, std::nullopt},
        {"running-usable-output", State::enabled, false, 0},
        {"notice-network-output", State::enabled, false, 1},
        {"notice-call", State::enabled, false, 2},
        {"notice-unsupported-device", State::enabled, false, 3},
        {"tap-capture", State::enabled, true, 0},
        {"tap-capture-during-call", State::enabled, true, 2},
        {"no-driver", State::driverUnavailable, false, std::nullopt},
        {"capture-refused", State::microphoneDenied, false, std::nullopt},
        {"capture-not-asked", State::microphoneNotDetermined, false, std::nullopt},
    };
    return all;
}

} // namespace volumepaneltest
