/*
 * Exercises constraint layout end to end: most tests build a small view tree, activate
 * constraints, run a layout pass and compare the resulting frames with numbers worked out by hand.
 * Frames are read in each parent's own space, where y grows upward unless the parent is flipped,
 * while constraint constants grow downward, so many expected y values are counted from the bottom.
 * Several tests also look at the engine itself, at how many constraints its solver holds or
 * whether a pass gathered the whole tree, to show that changes are handed over piecemeal. The last
 * two tests lay out one window under two window servers and expect the same frames.
 */
#include "platform/ui/LayoutEngine.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/LayoutItem.h"
#include "platform/ui/RecordingCanvas.h"
#include "platform/ui/SdlWindowServer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"
#include "platform/ui/testsupport/XvfbDisplay.h"

#include <functional>
#include <string>
#include <vector>

namespace ui {
namespace {

using Constraints = std::vector<std::shared_ptr<LayoutConstraint>>;

// Gives a container whose own y grows downward, so that frames inside it read the same way as
// constraint constants do.
class FlippedView : public View {
public:
    using View::View;
    bool isFlipped() const override { return true; }
};

// A label-like view: it wants 80 × 20 points.
class SizedView : public View {
public:
    using View::View;
    Size intrinsicContentSize() const override { return size; }
    // Nothing watches this field. A test that changes it must call
    // invalidateIntrinsicContentSize() as well, or the engine is not told of the new size.
    Size size{80, 20};
};

// Adds the view, or a new empty one when none is given, with mask translation turned off; left on,
// the view would be held at its frame instead of being placed by the solution. Call it before
// writing constraints against the parent, since they need both views in one tree. The result is
// typed as a plain View, so callers that need the subclass cast it back.
std::shared_ptr<View> constrained(const std::shared_ptr<View>& parent, std::shared_ptr<View> view = nullptr) {
    if (!view) {
        view = std::make_shared<View>();
    }
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    parent->addSubview(view);
    return view;
}

// Activates the constraints at once. The only name the text may use is "v", and "|" stands for the
// view's superview, so the view must already have been added to its parent.
void format(const char* text, View* view) {
    LayoutConstraint::activateConstraints(LayoutConstraint::constraintsWithVisualFormat(text, 0, {}, {{"v", view}}));
}

TEST(LayoutEngineTest, PinsEdgesFixesSizesAndCentres) {
    auto root = std::make_shared<View>(Rect(0, 0, 400, 300));
    // Left and right insets of 27 leave 400 - 54 = 346 points of width. The vertical format ties
    // only the bottom edge, so a height of 64 puts the frame's y at 15.
    auto player = constrained(root);
    format("H:|-27-[v]-27-|", player.get());
    format("V:[v(64)]-15-|", player.get());
    auto centred = constrained(root);
    // The constant -20 moves the centre up, because constants grow downward. In the root's y-up
    // space the centre goes from 150 to 170, and half the height of 50 below that gives y = 145.
    LayoutConstraint::activateConstraints({
        centred->widthAnchor().constraintEqualToConstant(100),
        centred->heightAnchor().constraintEqualToConstant(50),
        centred->centerXAnchor().constraintEqualToAnchor(root->centerXAnchor()),
        centred->centerYAnchor().constraintEqualToAnchor(root->centerYAnchor(), -20),
    });
    // In a flipped container "top + 10" is 10 points from the top in its own coordinates too.
    auto flipped = std::make_shared<FlippedView>(Rect(0, 0, 400, 300));
    root->addSubview(flipped);
    auto page = constrained(flipped);
    LayoutConstraint::activateConstraints({
        page->topAnchor().constraintEqualToAnchor(flipped->topAnchor(), 50),
        page->bottomAnchor().constraintEqualToAnchor(flipped->bottomAnchor()),
        page->leadingAnchor().constraintEqualToAnchor(flipped->leadingAnchor()),
        page->trailingAnchor().constraintEqualToAnchor(flipped->trailingAnchor()),
    });
    root->layoutSubtreeIfNeeded();
    EXPECT_EQ(player->frame(), Rect(27, 15, 346, 64));
    EXPECT_EQ(centred->frame(), Rect(150, 145, 100, 50)); // 20 points above the middle
    EXPECT_EQ(page->frame(), Rect(0, 50, 400, 250));
}

TEST(LayoutEngineTest, PrioritiesInequalitiesAndIntrinsicSizes) {
    auto root = std::make_shared<View>(Rect(0, 0, 300, 100));
    auto label = std::dynamic_pointer_cast<SizedView>(constrained(root, std::make_shared<SizedView>()));
    // No width or height is given, so both come from the intrinsic size. The trailing edge is only
    // bounded, which leaves hugging to settle the width at 80; a top at 100 and a height of 20
    // give y = 80.
    LayoutConstraint::activateConstraints({
        label->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor(), 10),
        label->trailingAnchor().constraintLessThanOrEqualToAnchor(root->trailingAnchor(), -10),
        label->topAnchor().constraintEqualToAnchor(root->topAnchor()),
    });
    root->layoutSubtreeIfNeeded();
    EXPECT_EQ(label->frame(), Rect(10, 80, 80, 20)); // hugs its content

    // Too little room: the required bound beats compression resistance.
    root->setFrameSize({60, 100});
    root->layoutSubtreeIfNeeded();
    // The leading edge is at 10 and the trailing edge may reach 60 - 10 = 50, which leaves 40 of
    // the 80 points wanted.
    EXPECT_EQ(label->frame().width(), 40);

    // A stretch wish above the hugging priority wins over hugging, but not over a required maximum.
    root->setFrameSize({300, 100});
    auto stretch = label->trailingAnchor().constraintEqualToAnchor(root->trailingAnchor(), -10);
    stretch->setPriority(kLayoutPriorityDefaultLow + 1);
    stretch->setActive(true);
    root->layoutSubtreeIfNeeded();
    // The wish pulls the trailing edge to 300 - 10 = 290, and 290 - 10 = 280.
    EXPECT_EQ(label->frame().width(), 280);
    // Hugging now outranks the stretch wish, so the width falls back to the intrinsic 80. The
    // trailing inequality still holds, with the edge at 90 against a limit of 290.
    label->setContentHuggingPriority(kLayoutPriorityDefaultHigh, LayoutOrientation::Horizontal);
    root->layoutSubtreeIfNeeded();
    EXPECT_EQ(label->frame().width(), 80);
    label->size = {120, 20};
    label->invalidateIntrinsicContentSize();
    root->layoutSubtreeIfNeeded();
    EXPECT_EQ(label->frame().width(), 120);
}

TEST(LayoutEngineTest, ConstantsChangeAtRunTimeWithoutRebuilding) {
    auto root = std::make_shared<View>(Rect(0, 0, 400, 700));
    auto container = constrained(root);
    auto height = container->heightAnchor().constraintEqualToConstant(64);
    LayoutConstraint::activateConstraints({height});
    format("H:|-0-[v]-0-|", container.get());
    format("V:[v]-0-|", container.get());
    root->layoutSubtreeIfNeeded();
    // Read after the first pass, once the solver has been handed its constraints, to serve as the
    // baseline for both later comparisons.
    size_t rows = root->layoutItem().engine->solverConstraintCount();
    EXPECT_EQ(container->frame(), Rect(0, 0, 400, 64));
    for (double constant : {577.0, 120.0, 64.0}) {
        height->setConstant(constant);
        root->layoutSubtreeIfNeeded();
        EXPECT_EQ(container->frame().height(), constant);
    }
    // An equal count shows that each new constant took the place of the old one, with no rows left
    // behind by the three changes.
    EXPECT_EQ(root->layoutItem().engine->solverConstraintCount(), rows);
    // Swapping one constraint for another takes the old one out of the solver.
    height->setActive(false);
    container->heightAnchor().constraintEqualToConstant(100)->setActive(true);
    root->layoutSubtreeIfNeeded();
    EXPECT_EQ(container->frame().height(), 100);
    EXPECT_EQ(root->layoutItem().engine->solverConstraintCount(), rows);
}

TEST(LayoutEngineTest, TranslatingViewsFollowTheirMaskUnderAConstrainedParent) {
    auto root = std::make_shared<View>(Rect(0, 0, 200, 200));
    auto panel = constrained(root);
    format("H:|-10-[v]-10-|", panel.get());
    format("V:|-10-[v]-10-|", panel.get());
    root->layoutSubtreeIfNeeded();
    // The panel must have its size before the next view joins it: the mask arithmetic below starts
    // from a panel 180 wide, with margins of 20 on both sides of the 140-wide view.
    ASSERT_EQ(panel->frame(), Rect(10, 10, 180, 180));
    auto stretching = std::make_shared<View>(Rect(20, 20, 140, 30));
    stretching->setAutoresizingMask(View::kWidthSizable | View::kMaxYMargin);
    panel->addSubview(stretching);
    auto badge = constrained(panel);
    LayoutConstraint::activateConstraints({
        badge->leadingAnchor().constraintEqualToAnchor(stretching->trailingAnchor(), 5),
        badge->centerYAnchor().constraintEqualToAnchor(stretching->centerYAnchor()),
        badge->widthAnchor().constraintEqualToConstant(10),
        badge->heightAnchor().constraintEqualToConstant(10),
    });
    // The panel grows by 100, from 180 to 280, and the flexible width takes all of it: 140 + 100 =
    // 240. The badge then starts at 20 + 240 + 5 = 265, and its centre at 20 + 15 = 35 gives y =
    // 30.
    root->setFrameSize({300, 200});
    root->layoutSubtreeIfNeeded();
    EXPECT_EQ(panel->frame(), Rect(10, 10, 280, 180));
    EXPECT_EQ(stretching->frame(), Rect(20, 20, 240, 30));
    EXPECT_EQ(badge->frame(), Rect(265, 30, 10, 10));
}

// Views placed by their frames that no constraint names (a view building its controls while it draws) come and go
// without gathering the whole tree again; whatever the path, the frames are those a full pass gives.
TEST(LayoutEngineTest, FramePlacedViewsNoConstraintNamesComeAndGoWithoutAFullPass) {
    auto root = std::make_shared<View>(Rect(0, 0, 300, 200));
    auto panel = constrained(root);
    format("H:|-10-[v]-10-|", panel.get());
    format("V:|-10-[v]-10-|", panel.get());
    auto label = std::static_pointer_cast<SizedView>(constrained(panel, std::make_shared<SizedView>()));
    format("H:|-4-[v]", label.get());
    format("V:|-4-[v]", label.get());
    auto named = std::make_shared<View>(Rect(100, 100, 40, 20));
    panel->addSubview(named);
    auto badge = constrained(panel);
    LayoutConstraint::activateConstraints({
        badge->leadingAnchor().constraintEqualToAnchor(named->trailingAnchor(), 5),
        badge->topAnchor().constraintEqualToAnchor(named->topAnchor()),
        badge->widthAnchor().constraintEqualToConstant(10),
        badge->heightAnchor().constraintEqualToConstant(10),
    });
    // Neither this view nor the holder is in the tree yet. The steps below add and remove them,
    // while these local pointers keep them alive so that their frames can be read at any time.
    auto button = std::make_shared<View>(Rect(50, 60, 30, 30));
    auto holder = std::make_shared<View>(Rect(150, 20, 100, 50));
    // These constraints lie wholly within the holder's subtree, so they arrive and leave together
    // with it.
    auto inner = constrained(holder);
    format("H:|-5-[v]-5-|", inner.get());
    format("V:|-5-[v]-5-|", inner.get());
    root->layoutSubtreeIfNeeded();
    ASSERT_EQ(badge->frame(), Rect(145, 110, 10, 10)); // tops level, in the panel's y-up space
    LayoutEngine& engine = *root->layoutItem().engine;
    struct Step {
        const char* what;
        std::function<void()> act;
        bool fullPass;
    };
    // The steps run in order on one tree, each starting from what the previous one left, so moving
    // or dropping one changes what the later ones test. The flag says whether the step should cost
    // a full pass: it is false only while the button, which no constraint names, is the view being
    // changed.
    const Step steps[] = {
        {"a frame-placed view joins a constrained parent", [&] { panel->addSubview(button); }, false},
        {"its intrinsic size changes", [&] { button->invalidateIntrinsicContentSize(); }, false},
        {"it moves",
         [&] {
             button->setFrameOrigin({70, 60});
         },
         false},
        {"it leaves", [&] { button->removeFromSuperview(); }, false},
        {"a view holding constraints joins", [&] { panel->addSubview(holder); }, true},
        {"a constrained view's intrinsic size changes",
         [&] {
             label->size = {120, 24};
             label->invalidateIntrinsicContentSize();
         },
         true},
        {"a frame-placed view a constraint names changes", [&] { named->invalidateIntrinsicContentSize(); }, true},
        {"the view holding constraints leaves", [&] { holder->removeFromSuperview(); }, true},
    };
    auto frames = [&] {
        std::vector<Rect> all;
        for (View* v : std::initializer_list<View*>{root.get(), panel.get(), label.get(), named.get(), badge.get(),
                                                    button.get(), holder.get(), inner.get()}) {
            all.push_back(v->frame());
        }
        return all;
    };
    for (const Step& step : steps) {
        // Taken afresh for each step, because the comparison at the end of the loop runs another
        // layout pass that may raise the count too.
        const uint64_t before = engine.fullPassCount();
        step.act();
        root->layoutSubtreeIfNeeded();
        EXPECT_EQ(engine.fullPassCount() > before, step.fullPass) << step.what;
        const auto placed = frames();
        // Marking the root asks for the layout to be worked out again with nothing else changed,
        // so a shortcut that left a stale frame would show up as a difference.
        root->setNeedsLayout(true);
        root->layoutSubtreeIfNeeded();
        EXPECT_EQ(frames(), placed) << step.what << ": as a full pass places them";
    }
    // The button keeps the origin it was moved to, even though it has since left the tree.
    EXPECT_EQ(button->frame(), Rect(70, 60, 30, 30));
    EXPECT_EQ(inner->frame(), Rect(5, 5, 90, 40));
    // The panel is 180 high, so a top inset of 4 and the new height of 24 give y = 180 - 4 - 24 =
    // 152.
    EXPECT_EQ(label->frame(), Rect(4, 152, 120, 24));
}

TEST(LayoutEngineTest, UnsatisfiableRequiredConstraintsAreReportedOnceAndBroken) {
    // Has to exist before the first pass, since the conflict is logged while solving.
    fnd::LogCapture log;
    auto root = std::make_shared<View>(Rect(0, 0, 300, 100));
    auto box = constrained(root);
    auto narrow = box->widthAnchor().constraintEqualToConstant(100);
    auto wide = box->widthAnchor().constraintEqualToConstant(200);
    wide->setIdentifier("too-wide");
    LayoutConstraint::activateConstraints({narrow, wide});
    format("V:|-0-[v(20)]", box.get());
    format("H:|-5-[v]", box.get());
    // Changing the root's width gives every round something to solve, so the refused constraint
    // gets three chances to be reported again. The box is tied to the left edge alone, so its own
    // frame should not move.
    for (double width : {300.0, 310.0, 320.0}) {
        root->setFrameSize({width, 100});
        root->layoutSubtreeIfNeeded();
        EXPECT_EQ(box->frame(), Rect(5, 80, 100, 20));
    }
    int reports = 0;
    for (const auto& entry : log.entries()) {
        if (entry.message.find("Unable to simultaneously satisfy constraints") != std::string::npos) {
            ++reports;
            EXPECT_NE(entry.message.find("too-wide"), std::string::npos);
        }
    }
    EXPECT_EQ(reports, 1);
    // Once the first one goes, the refused one takes effect.
    narrow->setActive(false);
    root->layoutSubtreeIfNeeded();
    EXPECT_EQ(box->frame().width(), 200);
}

TEST(LayoutEngineTest, RemovingAViewDropsTheConstraintsThatTieItToTheRest) {
    auto root = std::make_shared<View>(Rect(0, 0, 100, 100));
    auto child = constrained(root);
    auto inner = constrained(child);
    format("H:|-0-[v]-0-|", child.get());
    format("H:|-3-[v]-3-|", inner.get());
    auto width = inner->heightAnchor().constraintEqualToConstant(4);
    width->setActive(true);
    // One constraint for each edge in the child's horizontal format; the root holds them because
    // they join it to the child. No layout pass is needed here, as removal works on the
    // constraints themselves.
    ASSERT_EQ(root->constraints().size(), 2u);
    child->removeFromSuperview();
    EXPECT_TRUE(root->constraints().empty());
    EXPECT_EQ(child->constraints().size(), 2u); // inside the subtree they stay
    EXPECT_TRUE(width->isActive());
}

// Where the first line of text a view draws sits, in `root`'s coordinates: what the eye lines up.
double drawnFirstBaseline(View& view, View& root) {
    RecordingCanvas canvas;
    GraphicsContext context(canvas, view.isFlipped());
    GraphicsContext::Scope scope(context);
    view.drawRect(view.bounds());
    auto texts = canvas.operations(RecordingCanvas::Operation::Kind::Text);
    if (texts.empty() || texts.front().lines.empty()) {
        // A function that returns a value cannot use the fatal assertions, so the failure is
        // recorded and the caller carries on with 0.
        ADD_FAILURE() << "no text drawn";
        return 0.0;
    }
    const auto& text = texts.front();
    return view.convertPointToView({0, text.origin.y + text.lines.front().baseline}, &root).y;
}

TEST(LayoutEngineTest, FirstBaselinesOfTextInDifferentSizesAndControlsLineUp) {
    auto root = std::make_shared<View>(Rect(0, 0, 500, 120));
    auto heading = TextField::labelWithString("Preamp");
    heading->setFont(Font::systemFont(26));
    auto caption = TextField::labelWithString("dB");
    caption->setFont(Font::systemFont(10));
    auto button = Button::buttonWithTitle("Reset", nullptr, {});
    auto check = Button::checkboxWithTitle("Bypass", nullptr, {});
    std::vector<std::shared_ptr<View>> followers = {caption, button, check};
    constrained(root, heading);
    Constraints constraints = {
        heading->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor(), 10),
        heading->topAnchor().constraintEqualToAnchor(root->topAnchor(), 20),
    };
    View* previous = heading.get();
    // Each view starts 8 points after the one before it, but all take their baseline from the
    // heading, so an error in one does not carry over to the next. Widths are left to the
    // intrinsic sizes.
    for (const auto& view : followers) {
        constrained(root, view);
        constraints.push_back(view->leadingAnchor().constraintEqualToAnchor(previous->trailingAnchor(), 8));
        constraints.push_back(view->firstBaselineAnchor().constraintEqualToAnchor(heading->firstBaselineAnchor()));
        previous = view.get();
    }
    // A fixed height taller than the title's: centred text moves with the height, and still lines up.
    constraints.push_back(button->heightAnchor().constraintEqualToConstant(40));
    LayoutConstraint::activateConstraints(constraints);
    root->layoutSubtreeIfNeeded();
    double line = drawnFirstBaseline(*heading, *root);
    for (const auto& view : followers) {
        EXPECT_NEAR(drawnFirstBaseline(*view, *root), line, 0.5) << view->frame().minX();
    }
    // A change of font moves the text, and the next pass follows it.
    heading->setFont(Font::systemFont(40));
    root->layoutSubtreeIfNeeded();
    line = drawnFirstBaseline(*heading, *root);
    EXPECT_NEAR(drawnFirstBaseline(*caption, *root), line, 0.5);
}

// The same window of constrained views, laid out by whichever window server the application runs on.
std::vector<Rect> layOutWindow() {
    auto window = std::make_shared<Window>(Rect(100, 100, 480, 320), Window::kTitled);
    auto content = window->contentView();
    auto title = constrained(content);
    auto body = constrained(content);
    auto player = constrained(content);
    LayoutConstraint::activateConstraints(LayoutConstraint::constraintsWithVisualFormat(
        "V:|-0-[title(50)]-0-[body]-10-[player(64)]-15-|", 0, {},
        {{"title", title.get()}, {"body", body.get()}, {"player", player.get()}}));
    format("H:|-0-[v]-0-|", title.get());
    format("H:|-0-[v]-0-|", body.get());
    format("H:|-27-[v]-27-|", player.get());
    window->display();
    return {title->frame(), body->frame(), player->frame()};
}

// From the bottom up in 320 points: the player sits at 15 and is 64 high, a gap of 10 puts the
// body at 89, and the title's 50 begins at 270, which leaves the body 270 - 89 = 181. The player's
// width is 480 - 54 = 426.
const std::vector<Rect> kExpectedWindowLayout = {Rect(0, 270, 480, 50), Rect(0, 89, 480, 181), Rect(27, 15, 426, 64)};

// Adds nothing to the fixture; it gives the test its own suite name, apart from the plain TEST
// suites, because GoogleTest does not allow both kinds in one suite.
class LayoutEngineWindowTest : public test::UiTest {};

TEST_F(LayoutEngineWindowTest, AWindowLaysOutBeforeItDrawsOnTheHeadlessServer) {
    EXPECT_EQ(layOutWindow(), kExpectedWindowLayout);
}

// Opens a real window, on a private X display.
TEST(LayoutEngineSdlTest, AWindowLaysOutTheSameOnTheSdlServer) {
    ORVO_SKIP_WITHOUT_XVFB(test::XvfbDisplay::WindowManager::None);
    std::string why;
    // Must be running before the window server is created, and stays in scope until the shared
    // application has been cleared.
    const auto display = test::XvfbDisplay::start(test::XvfbDisplay::WindowManager::None, &why);
    ASSERT_TRUE(display) << why;
    auto server = SdlWindowServer::create();
    ASSERT_TRUE(server);
    Application::setShared(std::make_shared<Application>(std::move(server)));
    // A non-fatal check, so that a mismatch still reaches the line that clears the shared
    // application and later tests do not inherit it.
    EXPECT_EQ(layOutWindow(), kExpectedWindowLayout);
    Application::setShared(nullptr);
}

} // namespace
} // namespace ui
