/*
 * Compares two sets of views in the main window: those its view tree says a user can operate, and
 * those a round of Tab or Shift+Tab stops at. The first set must lie within the second, each stop
 * must show a focus ring, and a stop that is a text field must be editable. This is checked in
 * both directions with the effects on and then off, on a window opened for each state. The sets
 * hold raw pointers, so they are used only while that window is open.
 */
#include "app/controls/testsupport/FocusWalk.h"
#include "app/mainwindow/OVTitleBarMenuButton.h"
#include "app/mainwindow/OVTitleBarViewController.h"
#include "app/mainwindow/testsupport/RouterMainWindowTest.h"

#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using controls::test::FocusStop;

// The program's main window as it opens: every control reached by Tab and Shift+Tab shows its ring.
class MainWindowFocusTest : public mainwindowtest::RouterMainWindowTest {
protected:
    // What a user can see and operate: every shown, enabled control that is not a read-only text or a picture.
    std::set<ui::View*> operableControls() {
        std::set<ui::View*> found;
        // The lambda receives itself as an argument, since a lambda held in an auto variable
        // cannot name itself in its own body.
        auto walk = [&](auto& self, ui::View& view) -> void {
            if (view.isHidden()) {
                // Returning here drops the whole subtree, so a control inside a hidden container
                // is not expected even if its own hidden flag is unset.
                return;
            }
            auto* control = dynamic_cast<ui::Control*>(&view);
            auto* text = dynamic_cast<ui::TextField*>(&view);
            const bool picture = dynamic_cast<ui::ImageView*>(&view) != nullptr;
            if (control && !picture && control->isEnabled() && (!text || text->isEditable()) &&
                view.bounds().width() > 0 && view.bounds().height() > 0) {
                found.insert(&view);
            }
            // Children are visited even when the view itself did not qualify, so controls nested
            // in plain containers or disabled controls still count.
            for (const auto& subview : view.subviews()) {
                self(self, *subview);
            }
        };
        walk(walk, *window->contentView());
        return found;
    }

    static std::string describe(const std::set<ui::View*>& views) {
        std::string text;
        for (ui::View* view : views) {
            text += std::string(typeid(*view).name()) + " ";
        }
        return text;
    }
};

TEST_F(MainWindowFocusTest, TabAndShiftTabVisitEveryControlWithARingAndNoLabel) {
    for (const bool effectsOn : {true, false}) {
        SCOPED_TRACE(effectsOn ? "effects on" : "effects off");
        open(effectsOn);
        const std::set<ui::View*> operable = operableControls();
        auto* titleBar = dynamic_cast<OVTitleBarViewController*>(router->titleBarViewController().get());
        ASSERT_TRUE(titleBar);
        // The controls a user of this window reaches for first are among those the walk must reach.
        for (ui::View* control : {static_cast<ui::View*>(titleBar->popUpButton.get()),
                                  static_cast<ui::View*>(titleBar->preAmpButton.get())}) {
            EXPECT_TRUE(operable.count(control)) << typeid(*control).name();
        }
        for (const bool backwards : {false, true}) {
            SCOPED_TRACE(backwards ? "Shift+Tab" : "Tab");
            std::set<ui::View*> visited;
            for (const FocusStop& stop : controls::test::tabAround(*window, server(), backwards)) {
                visited.insert(stop.view);
                EXPECT_TRUE(stop.showsRing())
                    << typeid(*stop.view).name() << ": changed " << stop.changedEdgePixels << " of " << stop.edgePixels;
                auto* text = dynamic_cast<ui::TextField*>(stop.view);
                // The message is evaluated only on failure, which needs a non-null text, so
                // dereferencing it there holds.
                EXPECT_TRUE(!text || text->isEditable()) << "a label is read, not visited: " << text->stringValue();
            }
            // The comparison runs one way: with operable {A, B} and visited {A, C}, only B is
            // reported.
            std::set<ui::View*> missed;
            for (ui::View* control : operable) {
                if (!visited.count(control)) {
                    missed.insert(control);
                }
            }
            EXPECT_TRUE(missed.empty()) << "never reached: " << describe(missed) << "; visited: " << describe(visited);
        }
        window->makeFirstResponder(nullptr);
        window->orderOut();
        window.reset();
        router->releaseMainWindow();
    }
}

} // namespace
