/*
 * Drives overlays and cards with synthetic input in a headless window. A counting view fills the
 * window's content and each overlay is added above it, so a test can tell three things apart:
 * which question the delegate got, whether the event went on to the view beneath, and whether the
 * monitors are still installed. The delegate writes a short tag for each question it is asked, and
 * the tests compare the list of tags. The last test checks what the views paint instead.
 */
#include "app/controls/OVBlurBackgroundViewController.h"
#include "app/controls/OVCardBackgroundView.h"
#include "app/controls/OVCardView.h"
#include "app/controls/OVOverlayView.h"
#include "app/controls/testsupport/RecordedDrawing.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Layer.h"
#include "platform/ui/RecordingCanvas.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Lies beneath the overlay and counts what gets through; an event that a dismissal swallows leaves
// both counters as they were.
class Recorder : public ui::View {
public:
    using ui::View::View;
    void mouseDown(const ui::Event&) override { ++clicks; }
    void keyDown(const ui::Event&) override { ++keys; }
    // SetUp makes this view first responder, which is how key presses that are let through come to
    // be counted.
    bool acceptsFirstResponder() const override { return true; }
    int clicks = 0;
    int keys = 0;
};

// Serves both overlays and cards: "resign" and "escape" come from an overlay, "card" from a card.
// The same dismiss value answers them all, and the order of the tags is the order of the
// questions.
class Delegate : public OVOverlayViewClickDelegate, public OVCardBackgroundViewDelegate {
public:
    bool viewDidResignActive(OVOverlayView&) override { return answer("resign"); }
    bool viewDidResignActive(OVCardView&) override { return answer("card"); }
    std::optional<bool> shouldDismissView(OVOverlayView&, const ui::Event&) override {
        // With the switch off nothing is recorded here and nullopt sends Escape on to
        // viewDidResignActive, so the list reads "resign". With it on, "escape" is the whole list.
        return escapeQuestion ? std::optional<bool>(answer("escape")) : std::nullopt;
    }
    bool answer(const char* question) {
        asked.emplace_back(question);
        return dismiss;
    }
    bool dismiss = true;
    bool escapeQuestion = false;
    std::vector<std::string> asked;
};

class OVOverlayViewTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window_ = std::make_shared<ui::Window>(ui::Rect(0, 0, 400, 300), ui::Window::kTitled);
        // Covers the full 400 by 300 content, so a click at any point the tests use would land
        // here if nothing above took it.
        below_ = std::make_shared<Recorder>(ui::Rect(0, 0, 400, 300));
        window_->contentView()->addSubview(below_);
        window_->makeKeyAndOrderFront();
        window_->makeFirstResponder(below_.get());
    }

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<Recorder> below_;
};

// Runs each row with its own overlay and delegate, then compares the questions asked, the monitors
// and the events that reached the view beneath.
TEST_F(OVOverlayViewTest, ClicksOutsideAndPlainEscapeAskTheDelegateAndADismissalSwallowsTheEvent) {
    using ui::Event;
    struct Case {
        const char* name;
        // 0: click inside, 1: click outside, 2: Escape, 3: click in another application
        int action;
        uint64_t flags;
        // What the delegate would answer, as against `dismissed`, which is the outcome. They
        // differ where nobody is asked: the "inside" row has a willing delegate and still no
        // dismissal.
        bool dismiss;
        bool hasDelegate;
        bool escapeQuestion;
        std::vector<std::string> asked;
        bool dismissed;
    };
    const Case cases[] = {
        {"inside", 0, 0, true, true, false, {}, false},
        {"outside", 1, 0, true, true, false, {"resign"}, true},
        {"outside, refused", 1, 0, false, true, false, {"resign"}, false},
        {"plain Escape", 2, 0, true, true, false, {"resign"}, true},
        {"Escape's own question", 2, 0, true, true, true, {"escape"}, true},
        {"Escape with Caps Lock", 2, Event::kCapsLockFlag, true, true, false, {"resign"}, true},
        {"Escape with Shift", 2, Event::kShiftFlag, true, true, false, {}, false},
        {"Escape with the shortcut key", 2, Event::kCommandFlag, true, true, false, {}, false},
        {"no delegate", 1, 0, true, false, false, {}, false},
        {"another application", 3, 0, true, true, false, {"resign"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto overlay = std::make_shared<OVCardBackgroundView>(ui::Rect(100, 100, 200, 100));
        // Entering the window is enough to install the monitors; the test makes no call for it,
        // yet expects them in the rows without a dismissal.
        window_->contentView()->addSubview(overlay);
        // Held here because the overlay keeps only a weak pointer. In the "no delegate" row it
        // exists but is not connected, so its list must stay empty.
        auto delegate = std::make_shared<Delegate>();
        delegate->dismiss = c.dismiss;
        delegate->escapeQuestion = c.escapeQuestion;
        if (c.hasDelegate) {
            overlay->setClickDelegate(delegate);
        }
        // The view beneath is shared by all rows, so its counts start again for each.
        below_->clicks = below_->keys = 0;
        switch (c.action) {
        case 0:
            // The overlay spans 100 to 300 across and 100 to 200 up, so (150, 150) is inside it
            // and (20, 20) outside.
            headless().click(*window_, {150, 150});
            break;
        case 1:
            headless().click(*window_, {20, 20});
            break;
        case 2:
            headless().pressKey(ui::KeyCodes::kEscape, {}, c.flags);
            break;
        default:
            headless().clickElsewhere({20, 20});
            break;
        }
        EXPECT_EQ(delegate->asked, c.asked);
        // A refusal leaves the monitors in place, ready for the next click.
        EXPECT_EQ(overlay->hasEventMonitors(), !c.dismissed);
        if (c.action == 0) {
            EXPECT_EQ(below_->clicks, 0); // the cover itself takes the click and does nothing with it
        } else if (c.action == 1) {
            // An outside click that dismisses nothing goes on as usual: "outside, refused" and "no
            // delegate" both expect one click here.
            EXPECT_EQ(below_->clicks, c.dismissed ? 0 : 1);
        } else if (c.action == 2) {
            // Escape with Shift or the shortcut key is not plain, so it raises no question and
            // arrives here as an ordinary key press.
            EXPECT_EQ(below_->keys, c.dismissed ? 0 : 1);
        }
        // Ends this overlay's monitoring, so that it does not take part in the next row's events.
        overlay->removeFromSuperview();
    }
}

TEST_F(OVOverlayViewTest, MonitorsGoWithTheirViewAndNeverKeepItAlive) {
    auto delegate = std::make_shared<Delegate>();
    std::weak_ptr<OVOverlayView> gone;
    {
        auto overlay = std::make_shared<OVOverlayView>(ui::Rect(100, 100, 200, 100));
        overlay->setClickDelegate(delegate);
        window_->contentView()->addSubview(overlay);
        gone = overlay;
        overlay->removeFromSuperview();
    }
    // The window and the local pointer have both let go, so a view still alive here would mean
    // that the monitors own it.
    EXPECT_TRUE(gone.expired());
    headless().click(*window_, {20, 20});
    headless().pressKey(ui::KeyCodes::kEscape);
    EXPECT_TRUE(delegate->asked.empty());
    EXPECT_EQ(below_->clicks, 1);

    // Taken down by its owner: no more questions, until the monitors are added again.
    auto overlay = std::make_shared<OVOverlayView>(ui::Rect(100, 100, 200, 100));
    overlay->setClickDelegate(delegate);
    window_->contentView()->addSubview(overlay);
    // The overlay stays in the window; only its monitors go, so the next click raises no question.
    overlay->viewWillDismiss();
    headless().click(*window_, {20, 20});
    EXPECT_TRUE(delegate->asked.empty());
    overlay->ov_addEventMonitors();
    headless().click(*window_, {20, 20});
    // One entry, not two: the click made while the monitors were off is not asked about later.
    EXPECT_EQ(delegate->asked, std::vector<std::string>{"resign"});
}

TEST_F(OVOverlayViewTest, TheCardAsksItsDelegateForEscapeAndOutsideClicksAndKeepsItsFirstTintSize) {
    auto delegate = std::make_shared<Delegate>();
    // The delegate refuses, and the two "card" entries below show that the card asks again after a
    // refusal.
    delegate->dismiss = false;
    delegate->escapeQuestion = true; // a card's delegate has no Escape question of its own
    std::weak_ptr<OVCardView> gone;
    {
        auto card = std::make_shared<OVCardView>(ui::Rect(100, 100, 200, 100));
        card->setClickDelegate(delegate);
        window_->contentView()->addSubview(card);
        gone = card;
        headless().pressKey(ui::KeyCodes::kEscape);
        headless().clickElsewhere({5, 5});
        EXPECT_EQ(delegate->asked, (std::vector<std::string>{"card", "card"}));
        EXPECT_EQ(card->material(), ui::VisualEffectView::Material::Dark);
        EXPECT_EQ(card->appearance(), "NSAppearanceNameVibrantLight");
        EXPECT_EQ(card->blendingMode(), ui::VisualEffectView::BlendingMode::WithinWindow);
        ASSERT_EQ(card->layer()->sublayers().size(), 1u);
        card->setFrameSize({300, 200});
        // The card has grown to 300 by 200, but its tint layer keeps the 200 by 100 it was created
        // with.
        EXPECT_EQ(card->layer()->sublayers()[0]->frame(), ui::Rect(0, 0, 200, 100));
        card->removeFromSuperview();
    }
    EXPECT_TRUE(gone.expired());
    headless().clickElsewhere({5, 5});
    // Still the two questions from before: the click after removal adds none.
    EXPECT_EQ(delegate->asked.size(), 2u);
}

TEST_F(OVOverlayViewTest, TintsAndTheBlurredBackdrop) {
    auto draw = [](ui::View& view) {
        auto fills = controls::test::recordDrawing(view, ui::RecordingCanvas::Operation::Kind::Fill);
        // The last fill recorded is the tint. Red stands for no fill at all, so a view that paints
        // nothing cannot pass for one that paints clear.
        return fills.empty() ? ui::Color::red() : fills.back().paint.color;
    };
    OVOverlayView clear({0, 0, 10, 10});
    OVCardBackgroundView card({0, 0, 10, 10});
    EXPECT_EQ(draw(clear), ui::Color::clear());
    EXPECT_EQ(draw(card), ui::Color::black().withAlphaComponent(0.3));

    OVBlurBackgroundViewController backdrop;
    EXPECT_NE(std::dynamic_pointer_cast<ui::VisualEffectView>(backdrop.view()), nullptr);
}

} // namespace
