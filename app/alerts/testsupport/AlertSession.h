#pragma once

#include "app/alerts/OVAlerts.h"
#include "app/alerts/OVCustomAlertWindowController.h"
#include "app/core/testsupport/CoreTestHome.h"

#include "platform/foundation/ManualClock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace alerts::test {

// What a scripted step saw of the alert window that was running.
struct SeenAlert {
    std::string title = {};
    std::string message = {};
    std::vector<std::string> buttons = {};
    std::optional<std::string> box = {};
};

// One scripted modal step: what to do to the custom alert window once its modal session runs.
struct Step {
    enum class Kind { Press, Close };
    Kind kind = Kind::Press;
    size_t button = 0;
    bool tick = false;

    static Step press(size_t index, bool tickBox = false) { return {Kind::Press, index, tickBox}; }
    static Step close(bool tickBox = false) { return {Kind::Close, 0, tickBox}; }
};

// A fresh program world (temporary home, empty defaults, a headless application) with a manual clock, and the
// means to act inside a modal session as a user would.
class AlertSession : public ::testing::Test {
protected:
    void TearDown() override { OVAlerts::reset(); }

    // The custom alert window running modally now, or null.
    static OVCustomAlertWindowController* runningAlert() {
        ui::Window* window = ui::Application::shared().modalWindow();
        return window ? dynamic_cast<OVCustomAlertWindowController*>(window->delegate()) : nullptr;
    }

    static SeenAlert describe(OVCustomAlertWindowController& alert) {
        SeenAlert seen;
        seen.title = alert.alertTitle();
        seen.message = alert.alertDescription();
        for (const auto& button : alert.buttonsArray) {
            if (!button->isHidden()) {
                seen.buttons.push_back(button->title());
            }
        }
        if (alert.suppressCheckboxButton->superview()) {
            seen.box = alert.suppressCheckboxButton->attributedTitle().string();
        }
        return seen;
    }

    // Schedules `step` for the next modal session of a custom alert window and records what it showed.
    void script(Step step, SeenAlert* seen = nullptr) {
        fnd::RunLoop::main().perform(
            [step, seen] {
                OVCustomAlertWindowController* alert = runningAlert();
                ASSERT_NE(alert, nullptr) << "no custom alert window is running";
                if (seen) {
                    *seen = describe(*alert);
                }
                if (step.tick) {
                    alert->suppressCheckboxButton->performClick(nullptr);
                }
                if (step.kind == Step::Kind::Close) {
                    alert->window()->performClose();
                } else {
                    ASSERT_LT(step.button, alert->buttonsArray.size());
                    alert->buttonsArray[step.button]->performClick(nullptr);
                }
            },
            {fnd::kModalPanelRunLoopMode});
    }

    // Runs the main loop until the fade-outs and other animations have ended.
    void settle() {
        clock_->advance(1.0);
        for (int i = 0; i < 10; ++i) {
            fnd::RunLoop::main().runOnce();
        }
    }

    core::test::CoreTestHome home_;
    fnd::ScopedManualClock clock_;
};

} // namespace alerts::test
