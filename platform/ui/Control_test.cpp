/*
 * Exercises controls through real windows, views and constraints. The tests follow an action
 * without a target along the responder chain, convert values between types, and move the control
 * view from one cell to another. The layout tests check both directions: a change of content that
 * alters the natural size must resize a constrained control, while a slider's new value must not
 * ask for another solve.
 */
#include "platform/ui/Control.h"

#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/LayoutItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {
namespace {

// Answers an action along the responder chain.
class Handler : public View {
public:
    using View::View;
    // Logs the sender's tag, so a test sees both that the action arrived and who sent it; -1
    // stands for a null sender.
    void refresh(Control* sender) { log.push_back("view:" + std::to_string(sender ? sender->tag() : -1)); }
    std::vector<std::string> log;
};

using ControlTest = test::UiTest;

// The button is never added to the window, so the action can't reach the handler through the
// button's own superviews. It has to start at the key window's first responder and climb from
// focus through inner to handler.
TEST_F(ControlTest, ActionsWithoutATargetTravelTheResponderChain) {
    auto window = std::make_shared<Window>(Rect(0, 0, 200, 200), Window::kTitled);
    window->makeKeyAndOrderFront();
    auto handler = std::make_shared<Handler>(Rect(0, 0, 200, 200));
    auto inner = std::make_shared<View>(Rect(0, 0, 100, 100));
    window->contentView()->addSubview(handler);
    handler->addSubview(inner);
    auto button = std::make_shared<Button>(Rect(0, 0, 10, 10));
    button->setTag(4);
    button->setAction(Action("refresh:", &Handler::refresh));
    // The first responder is the window itself: nobody on the chain understands the action.
    EXPECT_FALSE(button->sendAction());
    class Focusable : public View {
    public:
        using View::View;
        // Lets the view become first responder, which puts the start of the chain below the
        // handler.
        bool acceptsFirstResponder() const override { return true; }
    };
    auto focus = std::make_shared<Focusable>(Rect(0, 0, 10, 10));
    inner->addSubview(focus);
    window->makeFirstResponder(focus.get());
    EXPECT_TRUE(button->sendAction());
    EXPECT_EQ(handler->log, std::vector<std::string>{"view:4"});
    // An explicit target that does not understand it gets nothing.
    View stranger;
    // An explicit target ends the search: the handler is still on the chain and could answer, yet
    // the send must fail.
    EXPECT_FALSE(button->sendAction(button->action(), &stranger));
    // A block action goes whatever the target.
    int ran = 0;
    // Adds 1 only when the sender is this button, so the count checks the sender as well as the
    // call.
    button->setAction(Action::block("run:", [&](ActionTarget* sender) { ran += sender == button.get(); }));
    EXPECT_TRUE(button->sendAction());
    EXPECT_EQ(ran, 1);
    // A new control has an empty action, so sendAction returns false before looking for a target.
    EXPECT_FALSE(Control().sendAction());
}

TEST_F(ControlTest, ValuesConvertAndSetCellMovesTheControlView) {
    Control control(Rect(0, 0, 50, 20));
    control.setStringValue("42.5");
    // The integer reading drops the fraction of the text "42.5", while the double reading keeps
    // it.
    EXPECT_EQ(control.intValue(), 42);
    EXPECT_DOUBLE_EQ(control.doubleValue(), 42.5);
    control.setDoubleValue(0.25);
    // Compared with the value type's own text, so the test doesn't fix how 0.25 is written.
    EXPECT_EQ(control.stringValue(), fnd::Value(0.25).stringValue());
    auto old = control.cell();
    auto replacement = std::make_shared<Cell>("x");
    control.setCell(replacement);
    EXPECT_EQ(old->controlView(), nullptr);
    EXPECT_EQ(replacement->controlView(), &control);
    EXPECT_EQ(control.stringValue(), "x");
}

// Each case builds a control, lays it out, changes its content or look, and lays it out again. The
// test never invalidates anything itself, so the change alone must make the second layout pick up
// the new size.
TEST_F(ControlTest, ChangesOfTextOrFontResizeAControlPlacedByConstraints) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<Control>()> make;
        std::function<void(Control&)> change;
    };
    const Case cases[] = {
        {"label font", [] { return TextField::labelWithString("Preamp"); },
         [](Control& c) { c.setFont(Font::systemFont(30)); }},
        {"label text", [] { return TextField::labelWithString("Preamp"); },
         [](Control& c) { c.setStringValue("Preamp and bass boost"); }},
        {"label attributed text", [] { return TextField::labelWithString("Preamp"); },
         [](Control& c) {
             TextAttributes large;
             large.font = Font::systemFont(24);
             c.setAttributedStringValue(AttributedString("Preamp", large));
         }},
        {"button title", [] { return std::make_shared<Button>(); },
         [](Control& c) { static_cast<Button&>(c).setTitle("Restore Defaults"); }},
        {"button size", [] { return std::make_shared<Button>(); },
         [](Control& c) { c.setControlSize(ControlSize::Mini); }},
        {"pop-up items",
         [] {
             auto popUp = std::make_shared<PopUpButton>();
             popUp->addItemWithTitle("Off");
             return popUp;
         },
         [](Control& c) { static_cast<PopUpButton&>(c).addItemWithTitle("Headphones (wired)"); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto root = std::make_shared<View>(Rect(0, 0, 600, 200));
        auto control = test.make();
        // A button without a title gets one before the first layout, so the size measured before
        // the change already includes some text.
        if (auto* button = dynamic_cast<Button*>(control.get()); button && button->title().empty()) {
            button->setTitle("OK");
        }
        control->setTranslatesAutoresizingMaskIntoConstraints(false);
        root->addSubview(control);
        // Only the leading and top edges are constrained, which leaves width and height to the
        // intrinsic size.
        LayoutConstraint::activateConstraints({control->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor()),
                                               control->topAnchor().constraintEqualToAnchor(root->topAnchor())});
        root->layoutSubtreeIfNeeded();
        Size before = control->frame().size;
        test.change(*control);
        root->layoutSubtreeIfNeeded();
        Size wanted = control->intrinsicContentSize();
        // Without this check, a change that left the intrinsic size alone would pass the two
        // comparisons below on the old frame.
        EXPECT_NE(control->frame().size, before);
        EXPECT_NEAR(control->frame().width(), wanted.width, 1.0); // frames fall on whole pixels
        EXPECT_NEAR(control->frame().height(), wanted.height, 1.0);
    }
}

TEST_F(ControlTest, MovingASliderLeavesLayoutAlone) {
    auto root = std::make_shared<View>(Rect(0, 0, 300, 100));
    auto slider = std::make_shared<Slider>();
    slider->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(slider);
    LayoutConstraint::activateConstraints({slider->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor()),
                                           slider->widthAnchor().constraintEqualToConstant(200)});
    root->layoutSubtreeIfNeeded();
    // The layout must be settled first; otherwise a solve still pending from the setup would look
    // as if the value change had caused it.
    ASSERT_FALSE(root->layoutItem().needsSolve);
    slider->setDoubleValue(0.75);
    EXPECT_FALSE(root->layoutItem().needsSolve);
}

} // namespace
} // namespace ui
