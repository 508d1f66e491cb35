/*
 * Checks keyboard focus across the product's controls in one real window. One test walks the Tab
 * loop in both directions and compares the views visited, and the ring each one shows, with the
 * fixture's list of controls. The other works the switch by key and by mouse and watches its
 * state, its action and the first responder.
 */
#include "app/controls/OVCheckBox.h"
#include "app/controls/OVCustomSwitch.h"
#include "app/controls/OVSmallStrokeButton.h"
#include "app/controls/OVStrokeButton.h"
#include "app/controls/OVThemeColor.h"
#include "app/controls/testsupport/FocusWalk.h"

#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

namespace {

using controls::test::FocusStop;
using controls::test::tabAround;

// Counts the actions the switch sends, so a test can tell a flip that was reported from one that
// only changed the state.
struct Sink : ui::ActionTarget {
    void changed(ui::Control*) { ++count; }
    int count = 0;
};

// A window like a gallery sheet: the product's own buttons, a check box and a switch among labels, one of them
// selectable, and a field one can type into.
class ProductControlsFocusTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window = std::make_shared<ui::Window>(ui::Rect{100, 100, 420, 220}, ui::Window::kTitled);
        window->setBackgroundColor(OVThemeColor::equalizerBackground());
        auto& content = *window->contentView();

        auto label = ui::TextField::labelWithString("Output");
        label->setFrame({10, 180, 100, 20});
        content.addSubview(label);
        stroke = std::make_shared<OVStrokeButton>(ui::Rect{10, 140, 120, 30});
        stroke->setTitle("Apply");
        stroke->setStrokeColor(OVThemeColor::primaryButton());
        content.addSubview(stroke);
        small = std::make_shared<OVSmallStrokeButton>(ui::Rect{150, 140, 100, 24});
        small->setTitle("Cancel");
        content.addSubview(small);
        // Selectable text could plausibly take the focus, which makes this label the harder case
        // for the rule that labels are not visited.
        auto selectable = ui::TextField::wrappingLabelWithString("Selectable words");
        selectable->setFrame({10, 100, 200, 20});
        content.addSubview(selectable);
        checkBox = std::make_shared<OVCheckBox>(ui::Rect{10, 60, 160, 24});
        checkBox->setTitle("Remember");
        content.addSubview(checkBox);
        toggle = std::make_shared<OVCustomSwitch>();
        toggle->setFrameOrigin({200, 62});
        toggle->setTarget(&sink);
        toggle->setAction(ui::Action("changed:", &Sink::changed));
        content.addSubview(toggle);
        field = ui::TextField::textFieldWithString("name");
        field->setFrame({10, 20, 200, 24});
        content.addSubview(field);
        // The window is made key before any test runs, since key presses are meant for the key
        // window.
        window->makeKeyAndOrderFront();
        window->display();
    }

    // The controls Tab must reach; both labels are left out on purpose. A control added in SetUp
    // that takes the focus belongs here too, or the comparison of sets fails.
    std::vector<ui::View*> expected() const { return {stroke.get(), small.get(), checkBox.get(), toggle.get(), field.get()}; }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<OVStrokeButton> stroke;
    std::shared_ptr<OVSmallStrokeButton> small;
    std::shared_ptr<OVCheckBox> checkBox;
    std::shared_ptr<OVCustomSwitch> toggle;
    std::shared_ptr<ui::TextField> field;
    Sink sink;
};

TEST_F(ProductControlsFocusTest, TabAndShiftTabVisitEveryControlWithARingAndNoLabel) {
    for (const bool backwards : {false, true}) {
        SCOPED_TRACE(backwards ? "Shift+Tab" : "Tab");
        const std::vector<FocusStop> stops = tabAround(*window, headless(), backwards);
        // A set drops order and repeats, so the walk may pass a view twice; what counts is which
        // views it reaches.
        std::set<ui::View*> visited;
        for (const FocusStop& stop : stops) {
            visited.insert(stop.view);
            EXPECT_TRUE(stop.showsRing()) << "changed " << stop.changedEdgePixels << " of " << stop.edgePixels;
            // Labels and the input field are both TextField objects, so editability tells them
            // apart; other controls give null here and pass.
            auto* text = dynamic_cast<ui::TextField*>(stop.view);
            EXPECT_TRUE(!text || text->isEditable()) << "a label is read, not visited";
        }
        const std::vector<ui::View*> all = expected();
        // Equality works both ways: a control that was missed fails the test, and so does an
        // unexpected stop.
        EXPECT_EQ(visited, std::set<ui::View*>(all.begin(), all.end()));
    }
}

TEST_F(ProductControlsFocusTest, SpaceFlipsTheFocusedSwitchAndAClickLeavesTheFocusAlone) {
    // Without this the key press below would have no switch to reach, so the test stops here if
    // the switch refuses the focus.
    ASSERT_TRUE(toggle->canBecomeKeyView());
    ASSERT_TRUE(window->makeFirstResponder(toggle.get()));
    const bool before = toggle->isOn();
    headless().pressKey(ui::KeyCodes::kSpace, " ");
    EXPECT_NE(toggle->isOn(), before);
    // One flip by keyboard sends the action exactly once.
    EXPECT_EQ(sink.count, 1);

    // The focus is moved to another control first, so the check after the click can show that the
    // switch did not take it.
    window->makeFirstResponder(stroke.get());
    // The switch's origin is (200, 62), so this point lies 10 points inside it on both axes.
    headless().click(*window, {210, 72});
    EXPECT_EQ(toggle->isOn(), before) << "the click flips it back";
    EXPECT_EQ(window->firstResponder(), stroke.get()) << "but does not take the keyboard";

    // Disabling takes the switch out of the views that Tab can reach.
    toggle->setEnabled(false);
    EXPECT_FALSE(toggle->canBecomeKeyView());
}

} // namespace
