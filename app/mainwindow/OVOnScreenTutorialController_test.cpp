/*
 * Checks where tutorial balloons land, what text they carry and when they go away, using a window
 * set up on the headless UI fixture. A test shows a tip through a controller, takes the balloon
 * from shownBalloons or from showBalloon's result, and compares its arrow tip with the anchor.
 * Both are first turned into the same top-down coordinates of the window's content, so the offsets
 * of the nested views drop out. The dismissal tests look at the balloon's superview as well as at
 * the controller's list, since a balloon has to leave both.
 */
#include "app/mainwindow/OVOnScreenTutorialController.h"

#include "app/controls/OVFont.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/CairoCanvas.h"
#include "platform/ui/Control.h"
#include "platform/ui/LayoutAnchor.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using Side = OVOnScreenTutorialController::Side;

class OVOnScreenTutorialControllerTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window = std::make_shared<ui::Window>(ui::Rect{100, 100, 800, 600}, ui::Window::kBorderless);
        // Anchors inside a nested, offset view, as a panel's controls sit inside the main window's containers.
        panel = std::make_shared<ui::View>(ui::Rect{50, 40, 700, 520});
        window->contentView()->addSubview(panel);
        // The panel's offset of (50, 40) puts this anchor at x 350 to 390 and y 290 to 310 of the
        // 800 by 600 content, which leaves room for a balloon whichever side a layout code asks
        // for.
        anchor = std::make_shared<ui::View>(ui::Rect{300, 250, 40, 20});
        panel->addSubview(anchor);
        window->orderFront();
    }

    // The anchor in the window's content, top-down as the user sees it.
    ui::Rect anchorSeen() const {
        // The content is bottom-up, so maxY is the anchor's upper edge and the height minus maxY
        // its top-down origin: 600 - 310 = 290 for the default anchor. In the result minY is the
        // upper edge and maxY the lower one.
        ui::Rect rect = anchor->convertRectToView(anchor->bounds(), window->contentView().get());
        rect.origin.y = window->contentView()->bounds().height() - rect.maxY();
        return rect;
    }
    // The balloon's arrow tip in the same terms.
    ui::Point tipSeen(const OVTutorialBalloonView& balloon) const {
        // The tip is converted from the balloon's own coordinates, so the result stays right
        // wherever the balloon was placed.
        ui::Point tip = balloon.convertPointToView(balloon.arrowTip(), window->contentView().get());
        tip.y = window->contentView()->bounds().height() - tip.y;
        return tip;
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::View> panel;
    std::shared_ptr<ui::View> anchor;
};

// Runs each tip through the same checks: parent view, stacking order, text, emphasis, arrow
// position and dismissal. The arrow has to meet the middle of the anchor's edge exactly, which
// holds because the default anchor is far enough from the window's edges that no balloon has to
// switch sides.
TEST_F(OVOnScreenTutorialControllerTest, EachTipPointsAtItsAnchorFromTheSideItsLayoutCodeGives) {
    struct Case {
        const char* name;
        std::function<void(OVOnScreenTutorialController&, ui::View&)> show;
        std::string text;
        std::string emphasis;
        Side side;
    };
    // The import tip takes a tutorial kind, not a layout code, so its 4 says nothing about a side;
    // it goes below by itself. Its empty emphasis skips the check of the emphasised run.
    const Case cases[] = {
        {"3D set-up", [](auto& tutor, auto& at) { tutor.show3DSetupTip(at, 3); },
         "Click here to set up 3D Surround for your speakers", "set up 3D Surround", Side::below},
        {"spatial set-up", [](auto& tutor, auto& at) { tutor.showSpatialSetupTip(at, 3); },
         "Click here to set up Spatial Surround for your speakers", "set up Spatial Surround", Side::below},
        {"speaker", [](auto& tutor, auto& at) { tutor.showSpeakerTip(at, 5); },
         "Click on individual speakers to turn ON/OFF ", "turn ON/OFF", Side::right},
        {"full bass", [](auto& tutor, auto& at) { tutor.showFullBassTip(at, 6); }, "Adjust the slider for optimum Bass",
         "optimum Bass", Side::left},
        {"intensity", [](auto& tutor, auto& at) { tutor.showIntensityTip(at, 1); },
         "Offers full control of 3D audio output", "3D audio output", Side::above},
        {"import", [](auto& tutor, auto& at) { tutor.showTutorial(at, 4); }, "Import your Orvo 2\nequalizer presets.",
         "", Side::below},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new controller for each case keeps the count of one below independent of the cases
        // before it.
        OVOnScreenTutorialController tutor;
        c.show(tutor, *anchor);
        const auto shown = tutor.shownBalloons();
        ASSERT_EQ(shown.size(), 1u);
        // The reference stays valid after the dismissal further down because `shown` holds a
        // shared pointer; the controller itself keeps only weak ones.
        const OVTutorialBalloonView& balloon = *shown[0];
        EXPECT_EQ(balloon.superview(), window->contentView().get()) << "over the whole window, not clipped by a panel";
        EXPECT_EQ(window->contentView()->subviews().back().get(), &balloon) << "on top";

        const ui::AttributedString text = balloon.infoLabel()->attributedStringValue();
        EXPECT_EQ(text.string(), c.text);
        // No case emphasises its first character, so the font at index 0 is the plain one to
        // compare against.
        const ui::Font plain = *text.attributesAtIndex(0).font;
        EXPECT_EQ(plain, OVFont::tutorialFont());
        if (!c.emphasis.empty()) {
            // The run must cover the emphasised words and nothing more. In "Click here to set up
            // 3D Surround for your speakers" the emphasis starts at 14 and is 18 characters long,
            // so the expected range is {14, 18}.
            const size_t at = c.text.find(c.emphasis);
            ui::AttributedString::Range run;
            const ui::Font emphasised = *text.attributesAtIndex(at, &run).font;
            EXPECT_NE(emphasised, plain);
            EXPECT_EQ(run, (ui::AttributedString::Range{at, c.emphasis.size()}));
        }

        const ui::Rect target = anchorSeen();
        const ui::Point tip = tipSeen(balloon);
        // For the default anchor the expected tips are (370, 290) above, (370, 310) below, (350,
        // 300) left and (390, 300) right.
        switch (c.side) {
        case Side::above:
            EXPECT_EQ(tip, (ui::Point{target.midX(), target.minY()}));
            break;
        case Side::below:
            EXPECT_EQ(tip, (ui::Point{target.midX(), target.maxY()}));
            break;
        case Side::left:
            EXPECT_EQ(tip, (ui::Point{target.minX(), target.midY()}));
            break;
        case Side::right:
            EXPECT_EQ(tip, (ui::Point{target.maxX(), target.midY()}));
            break;
        }
        tutor.dismissTutorials();
        EXPECT_TRUE(tutor.shownBalloons().empty());
        EXPECT_EQ(balloon.superview(), nullptr);
    }
}

// Puts the anchor so near an edge that the side its layout code asks for has no room, and expects
// the opposite side with the whole balloon inside the content. In the first case the anchor's
// upper edge is only 40 points below the window's top (600 - 40 - 500 - 20), so the balloon goes
// below instead.
TEST_F(OVOnScreenTutorialControllerTest, ABalloonThatWouldLeaveTheWindowGoesToTheOtherSideAndStaysInside) {
    struct Case {
        const char* name;
        ui::Rect anchorFrame;
        int layoutCode;
        Side expected;
    };
    // Panel coordinates are bottom-up: y 500 is near the window's top.
    const Case cases[] = {
        {"above at the top edge", {300, 500, 40, 20}, 1, Side::below},
        {"below at the bottom edge", {300, 0, 40, 20}, 3, Side::above},
        {"left at the left edge", {0, 250, 40, 20}, 6, Side::right},
        {"right in the right corner", {660, 500, 40, 20}, 5, Side::left},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The frame is set before the balloon is shown, since the side is chosen from where the
        // anchor is at that time.
        anchor->setFrame(c.anchorFrame);
        OVOnScreenTutorialController tutor;
        auto balloon = tutor.showBalloon(*anchor, "A tip long enough to need a few words", "", c.layoutCode);
        ASSERT_TRUE(balloon);
        const ui::Rect bounds = window->contentView()->bounds();
        const ui::Rect frame = balloon->frame();
        EXPECT_GE(frame.minX(), 0);
        EXPECT_GE(frame.minY(), 0);
        EXPECT_LE(frame.maxX(), bounds.maxX());
        EXPECT_LE(frame.maxY(), bounds.maxY());
        const ui::Rect target = anchorSeen();
        const ui::Point tip = tipSeen(*balloon);
        // Only the coordinate that tells the side is compared. The corner case is also close to
        // the top, and the test leaves open where along the anchor's edge the arrow lands.
        switch (c.expected) {
        case Side::above:
            EXPECT_EQ(tip.y, target.minY());
            break;
        case Side::below:
            EXPECT_EQ(tip.y, target.maxY());
            break;
        case Side::left:
            EXPECT_EQ(tip.x, target.minX());
            break;
        case Side::right:
            EXPECT_EQ(tip.x, target.maxX());
            break;
        }
        tutor.dismissTutorials();
    }
}

// Covers both exceptions to dismissal in turn: first a modal window protects both balloons, then,
// with it gone, the plain one leaves and the one with an OK button stays until it is pressed.
TEST_F(OVOnScreenTutorialControllerTest, DismissingSparesABalloonWithOKAndEveryBalloonUnderAModalWindow) {
    OVOnScreenTutorialController tutor;
    auto plain = tutor.showBalloon(*anchor, "Plain", "", 3);
    auto acknowledged = tutor.showBalloon(*anchor, "Needs OK", "", 1, true);
    ASSERT_TRUE(acknowledged && acknowledged->okButton());
    EXPECT_FALSE(plain->okButton());

    auto modal = std::make_shared<ui::Window>(ui::Rect{200, 200, 200, 100}, ui::Window::kTitled);
    // Queued before the modal run starts, because runModalForWindow returns only after stopModal.
    // Registering for the modal panel mode alone makes the callback run inside that loop, so the
    // dismissal really happens while the modal window is up.
    fnd::RunLoop::main().perform(
        [&] {
            tutor.dismissTutorials();
            app().stopModal();
        },
        {fnd::kModalPanelRunLoopMode});
    app().runModalForWindow(*modal);
    EXPECT_EQ(tutor.shownBalloons().size(), 2u) << "nothing goes while a modal window is up";

    // The same call as in the callback; only the end of the modal run makes the difference.
    tutor.dismissTutorials();
    EXPECT_EQ(plain->superview(), nullptr);
    ASSERT_EQ(tutor.shownBalloons().size(), 1u);
    EXPECT_EQ(tutor.shownBalloons()[0], acknowledged);

    // OK ends the balloon even once a newer tutorial controller has taken the old one's place.
    bool pressed = false;
    acknowledged->okPressed = [&] { pressed = true; };
    {
        // This controller has shown nothing, so its dismissal has no balloon to act on and the
        // older one's must survive it.
        OVOnScreenTutorialController newer;
        newer.dismissTutorials();
    }
    // The press has to do both things: call okPressed and take the balloon off the window. The old
    // controller's list then empties without any call to it.
    acknowledged->okButton()->performClick(nullptr);
    EXPECT_TRUE(pressed);
    EXPECT_EQ(acknowledged->superview(), nullptr);
    EXPECT_TRUE(tutor.shownBalloons().empty());
}

// Two ways to show nothing share one check: a tip whose anchor is in no window, and a tutorial
// kind other than 4 on an anchor that could carry a balloon.
TEST_F(OVOnScreenTutorialControllerTest, AnAnchorOffScreenShowsNothingAndOtherKindsAreNotTutorials) {
    OVOnScreenTutorialController tutor;
    auto loose = std::make_shared<ui::View>(ui::Rect{0, 0, 10, 10});
    tutor.showSpeakerTip(*loose, 5);
    tutor.showTutorial(*anchor, 3);
    EXPECT_TRUE(tutor.shownBalloons().empty());
}

// Reads pixels of the displayed window to prove that the arrow is painted where arrowTip says,
// which the geometry tests cannot tell.
TEST_F(OVOnScreenTutorialControllerTest, TheBalloonIsDrawnUnderItsArrowTip) {
    OVOnScreenTutorialController tutor;
    // Black behind a light balloon lets the red component alone tell the two apart.
    window->setBackgroundColor(ui::Color::black());
    auto balloon = tutor.showBalloon(*anchor, "Drawn", "", 3);
    ASSERT_TRUE(balloon);
    // Without this pass the backing canvas would not yet hold the balloon.
    window->display();
    const ui::CairoCanvas& canvas = window->backingCanvas();
    const double scale = canvas.scaleFactor();
    // The tip is in points and the canvas in pixels, hence the scale factor below. With the tip at
    // (370, 310) the samples are at (370, 316) and (385, 312), before scaling.
    const ui::Point tip = tipSeen(*balloon);
    // Just below the tip the arrow is filled; beside the tip, outside the arrow, the window shows.
    const ui::Color inArrow = canvas.pixelAt(static_cast<int>(tip.x * scale), static_cast<int>((tip.y + 6) * scale));
    const ui::Color beside =
        canvas.pixelAt(static_cast<int>((tip.x + 15) * scale), static_cast<int>((tip.y + 2) * scale));
    EXPECT_GT(inArrow.redComponent(), 0.8);
    EXPECT_LT(beside.redComponent(), 0.2);
}

// Neither the view nor the control is in a window here: the reason is kept all the same, as this
// tip needs no place for a balloon.
TEST_F(OVOnScreenTutorialControllerTest, TheUnavailableTipStaysUntilTheTutorialsAreDismissed) {
    OVOnScreenTutorialController tutor;
    auto view = std::make_shared<ui::View>();
    auto control = std::make_shared<ui::Control>();
    EXPECT_FALSE(tutor.shownUnavailableReason());

    tutor.showSystemWideUnavailableTip(*view, *control, 1);
    tutor.showSystemWideUnavailableTip(*view, *control, 2);
    EXPECT_EQ(tutor.shownUnavailableReason(), 2) << "the latest reason is the one up";

    tutor.dismissTutorials();
    EXPECT_FALSE(tutor.shownUnavailableReason());
    // Dismissing again with no reason left must change nothing.
    tutor.dismissTutorials();
    EXPECT_FALSE(tutor.shownUnavailableReason());
}

// The anchor has no frame of its own until a layout pass runs, and the test never asks for one.
// Showing the tip has to bring the layout up to date first, or the arrow would point at the
// unplaced anchor.
TEST_F(OVOnScreenTutorialControllerTest, ATipShownBeforeItsPanelsLayoutPassPointsAtWhereTheLayoutPutsTheAnchor) {
    // As a panel shows its tips when it appears: its anchors are placed by constraints that no pass has applied yet.
    auto placed = std::make_shared<ui::View>();
    // Otherwise constraints made from the empty frame would compete with the ones below.
    placed->setTranslatesAutoresizingMaskIntoConstraints(false);
    panel->addSubview(placed);
    ui::LayoutConstraint::activateConstraints({
        placed->leadingAnchor().constraintEqualToAnchor(panel->leadingAnchor(), 200),
        placed->topAnchor().constraintEqualToAnchor(panel->topAnchor(), 150),
        placed->widthAnchor().constraintEqualToConstant(1),
        placed->heightAnchor().constraintEqualToConstant(10),
    });
    OVOnScreenTutorialController tutor;
    tutor.showSpeakerTip(*placed, 5);
    ASSERT_EQ(tutor.shownBalloons().size(), 1u);

    // Lets anchorSeen measure the constrained view instead of the fixture's anchor.
    anchor = placed;
    const ui::Rect seen = anchorSeen();
    // 250 is the panel's x of 50 plus the leading distance of 200. With a width of 1 the tip
    // belongs near x 251, and near y 195: the panel's top at 40, plus 150, plus half the height of
    // 10.
    EXPECT_EQ(seen.origin.x, 250) << "the anchor was not laid out";
    const ui::Point tip = tipSeen(*tutor.shownBalloons().front());
    EXPECT_NEAR(tip.x, seen.maxX(), 0.5);
    EXPECT_NEAR(tip.y, seen.midY(), 0.5);
}

// Sends a click through the window to the middle of the label and checks that no editing session
// begins: no editor, no first responder, text unchanged.
TEST_F(OVOnScreenTutorialControllerTest, AClickOnATipsTextLeavesItATipAndNotAnEditingBox) {
    OVOnScreenTutorialController tutor;
    auto balloon = tutor.showBalloon(*anchor, "Only to be read", "", 3);
    ASSERT_TRUE(balloon);
    window->display();
    const ui::TextField& label = *balloon->infoLabel();
    // With no target view the point comes out in window coordinates, which the simulated click
    // takes.
    const ui::Point inLabel = label.convertPointToView(label.bounds().center(), nullptr);
    headless().click(*window, inLabel);
    EXPECT_FALSE(label.isSelectable());
    EXPECT_EQ(label.currentEditor(), nullptr);
    EXPECT_NE(window->firstResponder(), static_cast<const ui::Responder*>(&label));
    EXPECT_EQ(label.stringValue(), "Only to be read");
}

} // namespace
