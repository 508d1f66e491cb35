#include "platform/ui/Control.h"

#include "platform/ui/Button.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui {
namespace {

// Answers an action along the responder chain.
class Handler : public View {
public:
    using View::View;
    void refresh(Control* sender) { log.push_back("view:" + std::to_string(sender ? sender->tag() : -1)); }
    std::vector<std::string> log;
};

using ControlTest = test::UiTest;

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
        bool acceptsFirstResponder() const override { return true; }
    };
    auto focus = std::make_shared<Focusable>(Rect(0, 0, 10, 10));
    inner->addSubview(focus);
    window->makeFirstResponder(focus.get());
    EXPECT_TRUE(button->sendAction());
    EXPECT_EQ(handler->log, std::vector<std::string>{"view:4"});
    // An explicit target that does not understand it gets nothing.
    View stranger;
    EXPECT_FALSE(button->sendAction(button->action(), &stranger));
    // A block action goes whatever the target.
    int ran = 0;
    button->setAction(Action::block("run:", [&](ActionTarget* sender) { ran += sender == button.get(); }));
    EXPECT_TRUE(button->sendAction());
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(Control().sendAction());
}

TEST_F(ControlTest, ValuesConvertAndSetCellMovesTheControlView) {
    Control control(Rect(0, 0, 50, 20));
    control.setStringValue("42.5");
    EXPECT_EQ(control.intValue(), 42);
    EXPECT_DOUBLE_EQ(control.doubleValue(), 42.5);
    control.setDoubleValue(0.25);
    EXPECT_EQ(control.stringValue(), fnd::Value(0.25).stringValue());
    auto old = control.cell();
    auto replacement = std::make_shared<Cell>("x");
    control.setCell(replacement);
    EXPECT_EQ(old->controlView(), nullptr);
    EXPECT_EQ(replacement->controlView(), &control);
    EXPECT_EQ(control.stringValue(), "x");
}

} // namespace
} // namespace ui
