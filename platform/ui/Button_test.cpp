/*
 * Drives buttons in a window with synthetic mouse and key input, and checks their highlight, their
 * state and the actions that reach a recording target. Drawing is checked by calling drawRect()
 * straight into a RecordingCanvas, without an event, and sizing by measuring titles against the
 * space a button gives them. The fixture holds one window and one action log. GoogleTest builds a
 * fresh fixture for each test, but inside a test the log keeps growing unless it is cleared, so
 * later size checks count the earlier presses too.
 */
#include "platform/ui/Button.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/RecordingCanvas.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/LayoutAudit.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace ui {
namespace {

// Serves as the action target. It logs the sender's state as it is when the action runs, so the
// text shows whether the state changed before or after sending: a checkbox switched on logs
// "pressed:1". A null sender logs -9 instead of being dereferenced.
class Recorder : public Responder {
public:
    void pressed(Button* sender) { log.push_back("pressed:" + std::to_string(sender ? sender->state() : -9)); }
    std::vector<std::string> log;
};

class ButtonTest : public test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window_ = std::make_shared<Window>(Rect(100, 100, 300, 200), Window::kTitled);
        window_->makeKeyAndOrderFront();
    }

    // Gives the button the shared recorder as target and puts it in the window, so that mouse
    // input aimed at the window can reach it. Tests that place several buttons pass their own
    // frames to keep them from overlapping.
    std::shared_ptr<Button> add(ButtonType type, Rect frame = {20, 20, 100, 24}) {
        auto button = std::make_shared<Button>(frame);
        button->setTitle("OK");
        button->setButtonType(type);
        button->setTarget(&recorder_);
        button->setAction(Action("pressed:", &Recorder::pressed));
        window_->contentView()->addSubview(button);
        return button;
    }
    // The mouse helpers take a point together with a window, so the centre is converted out of the
    // button's own coordinates; a null view asks for the window's.
    Point centre(const Button& b) { return b.convertPointToView(b.bounds().center(), nullptr); }
    // Ten points before the button's own origin on both axes. With the default frame at x = 20
    // this is still at x = 10 in the content view.
    Point outside(const Button& b) { return b.convertPointToView({-10, -10}, nullptr); }

    std::shared_ptr<Window> window_;
    Recorder recorder_;
};

TEST_F(ButtonTest, PushButtonSendsOnceOnReleaseInsideAndHighlightsWhilePressed) {
    auto button = add(ButtonType::MomentaryPushIn);
    headless().pressMouse(*window_, centre(*button));
    EXPECT_TRUE(button->isHighlighted());
    EXPECT_TRUE(recorder_.log.empty());
    // Dragging out drops the highlight and dragging back restores it while the mouse stays down.
    // The action still waits for the release.
    headless().moveMouse(*window_, outside(*button));
    EXPECT_FALSE(button->isHighlighted());
    headless().moveMouse(*window_, centre(*button));
    EXPECT_TRUE(button->isHighlighted());
    headless().releaseMouse(*window_, centre(*button));
    EXPECT_FALSE(button->isHighlighted());
    // The logged state is 0 because a momentary button does not stay on after a press.
    EXPECT_EQ(recorder_.log, std::vector<std::string>{"pressed:0"});

    // A release outside cancels the press, so the log keeps its single entry from the first part.
    headless().pressMouse(*window_, centre(*button));
    headless().releaseMouse(*window_, outside(*button));
    EXPECT_EQ(recorder_.log.size(), 1u);

    button->setEnabled(false);
    headless().click(*window_, centre(*button));
    EXPECT_EQ(recorder_.log.size(), 1u);
}

TEST_F(ButtonTest, ClicksMoveTheStateByButtonType) {
    auto checkbox = add(ButtonType::Switch);
    headless().click(*window_, centre(*checkbox));
    EXPECT_EQ(checkbox->state(), kControlStateValueOn);
    headless().click(*window_, centre(*checkbox));
    EXPECT_EQ(checkbox->state(), kControlStateValueOff);
    // The state has changed by the time the action arrives.
    EXPECT_EQ(recorder_.log, (std::vector<std::string>{"pressed:1", "pressed:0"}));

    // The last click left the state off, so the cycle starts there: off to mixed, mixed to on, on
    // to off. A different starting state would rotate the expected list.
    checkbox->setAllowsMixedState(true);
    std::vector<int> states;
    for (int i = 0; i < 3; ++i) {
        headless().click(*window_, centre(*checkbox));
        states.push_back(checkbox->state());
    }
    EXPECT_EQ(states, (std::vector<int>{kControlStateValueMixed, kControlStateValueOn, kControlStateValueOff}));

    // Placed at y = 60, clear of the checkbox that ends at y = 44, so the click cannot land on the
    // wrong button.
    auto momentary = add(ButtonType::MomentaryLight, {20, 60, 100, 24});
    headless().click(*window_, centre(*momentary));
    EXPECT_EQ(momentary->state(), kControlStateValueOff);
}

TEST_F(ButtonTest, RadioButtonsWithTheSameActionTurnEachOtherOff) {
    auto a = add(ButtonType::Radio, {10, 10, 80, 20});
    auto b = add(ButtonType::Radio, {10, 40, 80, 20});
    auto other = add(ButtonType::Radio, {10, 70, 80, 20});
    // Replaces the action given by add(), which is what takes this button out of the group formed
    // by the other two. All three share the same superview and target.
    other->setAction(Action::block("other:", nullptr));
    // Set directly rather than by a click, so that the later checks show that clicks on the other
    // two leave it alone.
    other->setState(kControlStateValueOn);
    headless().click(*window_, centre(*a));
    headless().click(*window_, centre(*b));
    EXPECT_EQ(a->state(), kControlStateValueOff);
    EXPECT_EQ(b->state(), kControlStateValueOn);
    EXPECT_EQ(other->state(), kControlStateValueOn);
    headless().click(*window_, centre(*b)); // a radio button stays on when clicked again
    EXPECT_EQ(b->state(), kControlStateValueOn);
}

TEST_F(ButtonTest, MouseUpHookRunsBeforeTheButtonsOwnHandling) {
    auto checkbox = add(ButtonType::Switch);
    std::vector<std::string> seen;
    {
        // The hook lives as long as this object, so the inner braces decide which of the two
        // clicks it sees.
        Button::ScopedMouseUpHook hook(
            [&](Button& b, const Event&) { seen.push_back("hook:" + std::to_string(b.state())); });
        headless().click(*window_, centre(*checkbox));
    }
    headless().click(*window_, centre(*checkbox)); // the hook went with its scope
    ASSERT_EQ(seen.size(), 1u);
    // The hook saw state 0 while the action of the same click logged state 1, which places the
    // hook ahead of the state change.
    EXPECT_EQ(seen[0], "hook:0");
    EXPECT_EQ(recorder_.log, (std::vector<std::string>{"pressed:1", "pressed:0"}));
}

TEST_F(ButtonTest, KeyEquivalentAndAccessibilityPressClick) {
    auto button = add(ButtonType::MomentaryPushIn);
    button->setKeyEquivalent("k");
    headless().pressKey(KeyCodes::kK, "k");
    EXPECT_TRUE(recorder_.log.empty()); // without the command key
    headless().pressKey(KeyCodes::kK, "k", Event::kCommandFlag);
    EXPECT_EQ(recorder_.log.size(), 1u);
    // The return value tells whether the press was carried out: true here along with a new log
    // entry, false once the button is disabled.
    EXPECT_TRUE(button->accessibilityPerformPress());
    EXPECT_EQ(recorder_.log.size(), 2u);
    button->setEnabled(false);
    EXPECT_FALSE(button->accessibilityPerformPress());
    headless().pressKey(KeyCodes::kK, "k", Event::kCommandFlag);
    EXPECT_EQ(recorder_.log.size(), 2u);
}

TEST_F(ButtonTest, DoubleClickIgnoredByASubclassPressesOnce) {
    // A subclass that ignores the second click of a double click: the base never sees it.
    class SingleClickButton : public Button {
    public:
        using Button::Button;
        // Swallows the press but not the release, so the base class gets a mouse up for the second
        // click without the mouse down that belongs to it. The single log entry shows that such a
        // release sends nothing.
        void mouseDown(const Event& event) override {
            if (event.clickCount() < 2) {
                Button::mouseDown(event);
            }
        }
    };
    // Built by hand because add() creates a plain Button.
    auto button = std::make_shared<SingleClickButton>(Rect(20, 20, 100, 24));
    button->setTarget(&recorder_);
    button->setAction(Action("pressed:", &Recorder::pressed));
    window_->contentView()->addSubview(button);
    headless().click(*window_, centre(*button));
    headless().click(*window_, centre(*button));
    EXPECT_EQ(recorder_.log.size(), 1u);
}

TEST_F(ButtonTest, IgnoringMultipleClicksPressesOncePerDoubleClick) {
    // Off (the default), each press of a double click acts; on, only the first does. The two buttons sit apart, so
    // the second's clicks do not count on from the first's.
    for (const bool ignores : {false, true}) {
        // Names the value of the flag in a failure message, since both rounds run the same checks.
        SCOPED_TRACE(ignores);
        // Both rounds share the recorder; without this the second would start with the two presses
        // of the first.
        recorder_.log.clear();
        auto button = add(ButtonType::MomentaryPushIn, {20, ignores ? 100.0 : 20.0, 100, 24});
        EXPECT_FALSE(button->ignoresMultiClick());
        button->setIgnoresMultiClick(ignores);
        headless().click(*window_, centre(*button));
        headless().click(*window_, centre(*button));
        EXPECT_EQ(recorder_.log.size(), ignores ? 1u : 2u);
        // When the second press is ignored its release must not leave a highlight behind, so this
        // is checked in both rounds.
        EXPECT_FALSE(button->isHighlighted()) << "the ignored release left the button pressed";
    }
}

// A cell whose parts report what they drew.
class LoggingButtonCell : public ButtonCell {
public:
    using ButtonCell::ButtonCell;
    // Records the frame without calling the base class, so no bezel reaches the canvas. The image
    // part is silenced in the same way.
    void drawBezelWithFrame(const Rect& frame, View*) override {
        log.push_back("bezel");
        bezel = frame;
    }
    void drawImage(const Image&, const Rect&, View*) override { log.push_back("image"); }
    // Calls the base class, unlike the other parts, because the returned rectangle is what the
    // centring checks need and the text has to reach the canvas to be counted there.
    Rect drawTitle(const AttributedString& title, const Rect& frame, View* view) override {
        log.push_back("title:" + title.string());
        titleRect = ButtonCell::drawTitle(title, frame, view);
        return titleRect;
    }
    std::vector<std::string> log;
    Rect bezel;
    Rect titleRect;
};

TEST_F(ButtonTest, CellDrawsBezelThenTitleThroughOverridableParts) {
    auto cell = std::make_shared<LoggingButtonCell>("Save");
    auto button = std::make_shared<Button>(Rect(0, 0, 120, 30), cell);
    RecordingCanvas canvas;
    GraphicsContext context(canvas, true);
    // Makes the context current for the drawRect() calls below, which receive only a rectangle.
    GraphicsContext::Scope scope(context);
    button->drawRect(button->bounds());
    EXPECT_EQ(cell->log, (std::vector<std::string>{"bezel", "title:Save"}));
    EXPECT_EQ(cell->bezel, Rect(0, 0, 120, 30));
    // Centred horizontally and vertically in the padded content.
    EXPECT_NEAR(cell->titleRect.midX(), 60, 0.5);
    // The bounds are 120 by 30, so the centre is at (60, 15); half a point of tolerance allows for
    // rounding.
    EXPECT_NEAR(cell->titleRect.midY(), 15, 0.5);
    ASSERT_EQ(canvas.operations(RecordingCanvas::Operation::Kind::Text).size(), 1u);

    // A toggle that is on shows its alternate title, and the drawing still goes through the same
    // parts in the same order.
    cell->log.clear();
    button->setButtonType(ButtonType::Toggle);
    button->setAlternateTitle("Saved");
    button->setState(kControlStateValueOn);
    button->drawRect(button->bounds());
    EXPECT_EQ(cell->log, (std::vector<std::string>{"bezel", "title:Saved"}));

    cell->log.clear();
    button->setTransparent(true);
    button->drawRect(button->bounds());
    // Transparent means that none of the overridable parts is called, not that they draw with zero
    // alpha.
    EXPECT_TRUE(cell->log.empty());
}

TEST_F(ButtonTest, OnlyAButtonPressedByAPlainReturnWearsTheAccent) {
    struct Case {
        const char* key;
        uint64_t modifiers;
        // Empty means that no bezel colour was asked for, which leaves the choice to the key
        // equivalent.
        std::optional<Color> bezel;
        Color fill;
    };
    const Case cases[] = {
        {"\r", 0, std::nullopt, Color::systemBlue()},
        {"\r", Event::kCommandFlag, std::nullopt, Color::white(0.40)}, // Command-Return is no default
        {"\x1b", 0, std::nullopt, Color::white(0.40)},
        {"\r", 0, Color::rgb(0.8, 0.1, 0.1), Color::rgb(0.8, 0.1, 0.1)}, // a colour asked for wins
    };
    for (const Case& c : cases) {
        // Buttons of earlier cases stay in the window at the same frame. That does not disturb the
        // check, as each button is drawn directly into its own canvas.
        auto button = add(ButtonType::MomentaryPushIn);
        button->setKeyEquivalent(c.key);
        button->setKeyEquivalentModifierMask(c.modifiers);
        button->setBezelColor(c.bezel);
        RecordingCanvas canvas;
        GraphicsContext context(canvas, true);
        GraphicsContext::Scope scope(context);
        button->drawRect(button->bounds());
        auto fills = canvas.operations(RecordingCanvas::Operation::Kind::Fill);
        // Fatal, because front() on an empty list is undefined.
        ASSERT_FALSE(fills.empty());
        // The first fill is taken as the bezel. The key is printed as a number since it is a
        // control character: 13 for Return, 27 for Escape.
        EXPECT_EQ(fills.front().paint.color, c.fill) << int(c.key[0]) << " " << c.modifiers;
    }
}

TEST_F(ButtonTest, APlainPushButtonsTitleReadsOnItsBezel) {
    window_->setBackgroundColor(Color::windowBackground());
    add(ButtonType::MomentaryPushIn)->setTitle("?");
    // Passes when the audit returns no findings; every finding becomes a separate failure with its
    // own description.
    for (const auto& finding : test::LayoutAudit::audit({window_.get()})) {
        ADD_FAILURE() << test::LayoutAudit::describe(finding);
    }
}

TEST_F(ButtonTest, IntrinsicSizeAddsPaddingToTheTitle) {
    auto button = Button::buttonWithTitle("Apply", nullptr, Action());
    Size title = button->attributedTitle().size();
    // The title width is rounded up before the padding is added, so a title 35.2 points wide
    // counts as 36 plus the padding on both sides.
    EXPECT_DOUBLE_EQ(button->intrinsicContentSize().width, std::ceil(title.width) + 2 * ButtonCell::kHorizontalPadding);
    EXPECT_DOUBLE_EQ(button->intrinsicContentSize().height, ButtonCell::pushButtonHeight(ControlSize::Regular));
    EXPECT_EQ(button->frame().size, button->intrinsicContentSize());
    auto box = Button::checkboxWithTitle("Loud", nullptr, Action());
    // A checkbox has no bezel padding: its width is the indicator, the gap and the rounded title.
    EXPECT_DOUBLE_EQ(box->intrinsicContentSize().width, ButtonCell::indicatorSize(ControlSize::Regular) +
                                                            ButtonCell::kIndicatorSpacing +
                                                            std::ceil(box->attributedTitle().size().width));
}

TEST_F(ButtonTest, TitlesStayOnOneLineWhenLayoutLeavesLessRoomThanTheyNeed) {
    const char* titles[] = {
        "OK", "Cancel", "Apply", "Pre-amp\u2026", "Don't Save", "Enable Equalizer", "Caf\u00e9 \u2014 Bar"};
    // Layout rounds to the pixel grid of the screen: up to a pixel less than the intrinsic width at 1×, 1.5×, 2×;
    // far less room ends the title in "…" but still on one line.
    const double deficits[] = {0.0, 0.4, 1.0 / 1.5, 1.0, 30.0};
    for (bool checkbox : {false, true}) {
        for (const char* title : titles) {
            auto button = checkbox ? Button::checkboxWithTitle(title, nullptr, Action())
                                   : Button::buttonWithTitle(title, nullptr, Action());
            Size natural = button->intrinsicContentSize();
            // Comparing the width with its own ceiling checks that it is a whole number of points.
            EXPECT_EQ(natural.width, std::ceil(natural.width)) << title;
            double lineHeight = button->attributedTitle().size().height;
            for (double deficit : deficits) {
                button->setFrameSize({natural.width - deficit, natural.height});
                Rect room = button->cell()->titleRectForBounds(button->bounds());
                // Measures the title in the width the cell really grants. A title that wrapped
                // would come out taller than the single line measured above, so equal heights mean
                // one line.
                Rect used = button->attributedTitle().boundingRect({room.width(), 0},
                                                                   AttributedString::kUsesLineFragmentOrigin);
                EXPECT_DOUBLE_EQ(used.height(), lineHeight) << title << " short by " << deficit;
            }
        }
    }
}

} // namespace
} // namespace ui
