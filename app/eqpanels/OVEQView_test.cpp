#include "app/eqpanels/OVEQView.h"

#include "app/controls/testsupport/RecordedDrawing.h"
#include "app/core/OVServiceLocator.h"
#include "app/core/testsupport/CoreTestHome.h"
#include "app/eqpanels/OVCustomEQTextField.h"
#include "app/eqpanels/OVEQAnimator.h"
#include "app/eqpanels/OVEQLineView.h"
#include "app/eqpanels/OVEQViewDataSource.h"
#include "app/eqpanels/OVEQViewDelegate.h"
#include "app/settings/OVDefaults.h"

#include "platform/ui/Application.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/SnapshotComparison.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using Kind = ui::RecordingCanvas::Operation::Kind;

std::string reference(const std::string& name) {
#ifdef ORVO_EQPANELS_SNAPSHOTS
    return std::string(ORVO_EQPANELS_SNAPSHOTS) + "/OVEQView_test_" + name + ".png";
#else
    return "OVEQView_test_" + name + ".png";
#endif
}

// The panel as the curve sees it: the bands it laid out, and a record of what the curve told it.
class FakePanel : public OVEQViewDataSource, public OVEQViewDelegate {
public:
    struct Report {
        std::string tag;
        float value;
        bool animated;
        bool operator==(const Report&) const = default;
    };

    int64_t numberOfLines() override { return static_cast<int64_t>(lines.size()); }
    std::shared_ptr<OVEQLineView> lineAtIndex(int64_t index) override {
        return index < numberOfLines() ? lines[static_cast<size_t>(index)] : nullptr;
    }
    void hoveredOnEqKnob() override { ++hovers; }
    bool shouldEnableEditing() override { return true; }
    bool shouldChangeValue(float, OVEQLineView&) override { return allowChanges; }
    void valueDidChangeForLine(OVEQLineView& line, bool shouldAnimate) override {
        reports.push_back({line.lineTag(), line.floatValue(), shouldAnimate});
    }
    void saveEdit() override { commands.push_back("save"); }
    void cancelEdit() override { commands.push_back("cancel"); }

    std::vector<std::shared_ptr<OVEQLineView>> lines;
    std::vector<Report> reports;
    std::vector<std::string> commands;
    int hovers = 0;
    bool allowChanges = true;
};

// A receiver of the moves that reach another window.
class MoveRecorder : public ui::View {
public:
    using ui::View::View;
    bool acceptsFirstResponder() const override { return true; }
    void mouseMoved(const ui::Event&) override { ++moves; }
    int moves = 0;
};

// The panel's layout: a curve 600 × 260 in the window's content, band lines (x, 24, 12, 236) at (W − 15)/(N − 1)
// apart, thin in 31 bands where the index is not a multiple of 3.
class OVEQViewTest : public ui::test::UiTest {
protected:
    static constexpr double kCurveX = 100;
    static constexpr double kCurveY = 60;

    void SetUp() override {
        UiTest::SetUp();
        window_ = std::make_shared<ui::Window>(ui::Rect(200, 200, 800, 400), ui::Window::kTitled);
        window_->setTitle("curve");
        window_->setBackgroundColor(ui::Color::rgb(0.1, 0.105, 0.12));
        curve_ = std::make_shared<OVEQView>(ui::Rect(kCurveX, kCurveY, 600, 260));
        window_->contentView()->addSubview(curve_);
        panel_ = std::make_shared<FakePanel>();
        curve_->setDatasource(panel_);
        curve_->setDelegate(panel_);
        window_->makeKeyAndOrderFront();
    }
    void TearDown() override {
        curve_.reset();
        window_->close();
        window_.reset();
        OVServiceLocator::sharedServiceLocator().reset();
        UiTest::TearDown();
    }

    static OVDefaults& defaults() { return *OVServiceLocator::sharedServiceLocator().orvoDefaults(); }

    void layout(const std::vector<float>& gains) {
        const size_t n = gains.size();
        defaults().setHasAdvancedEQStateWithState(n == 31);
        for (auto& line : panel_->lines) {
            line->removeFromSuperview();
        }
        panel_->lines.clear();
        const double spacing = (curve_->bounds().width() - 3 - 12) / static_cast<double>(n - 1);
        for (size_t i = 0; i < n; ++i) {
            auto line = std::make_shared<OVEQLineView>(ui::Rect(spacing * static_cast<double>(i), 24, 12, 236));
            line->setIsThinLine(n == 31 && i % 3 != 0);
            line->setLineTag(std::to_string(n == 31 ? i : 3 * i + 2));
            line->setMinValue(-12);
            line->setMaxValue(12);
            line->setFloatValue(gains[i]);
            curve_->addSubview(line);
            panel_->lines.push_back(line);
        }
        curve_->reloadLines(false);
        cycle();
    }
    // One display cycle: the curve draws and its lines note where their knobs are.
    void cycle() { clock_->advance(ui::Application::kDisplayInterval); }

    OVEQLineView& line(size_t index) { return *panel_->lines.at(index); }
    // A point of the curve in the window.
    ui::Point inWindow(ui::Point inCurve) const { return curve_->convertPointToView(inCurve, nullptr); }
    // The band's centre at the height of a gain.
    ui::Point at(size_t index, float gain) {
        OVEQLineView& l = line(index);
        return {l.frame().midX(), l.knobPointForValue(gain).y};
    }
    void press(ui::Point p) { headless().pressMouse(*window_, inWindow(p)); }
    void drag(ui::Point p) { headless().moveMouse(*window_, inWindow(p)); }
    void release(ui::Point p) { headless().releaseMouse(*window_, inWindow(p)); }
    void hover(ui::Point p) { headless().moveMouse(*window_, inWindow(p)); }

    // Keeps the program's pictures (the settings home would swap the bundle for an empty one).
    core::test::CoreTestHome home_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<OVEQView> curve_;
    std::shared_ptr<FakePanel> panel_;
};

const std::vector<float> kShape10 = {3, 6, 4.5f, 0, -3, -6, -2, 2, 8, 12};

// ---- The band line.

// With the panel's layout (y 24, height 236) gains and heights map onto each other both ways, the height clamped.
TEST_F(OVEQViewTest, GainsAndHeightsMapBothWays) {
    OVEQLineView band(ui::Rect(0, 24, 12, 236));
    struct Case {
        float gain;
        double y;
    };
    for (const Case& c : {Case{-12, 24}, Case{0, 130}, Case{12, 236}, Case{-6, 77}}) {
        EXPECT_DOUBLE_EQ(band.knobPointForValue(c.gain).y, c.y) << c.gain;
        EXPECT_FLOAT_EQ(band.ov_generateValuefromPoint({6, c.y}), c.gain) << c.y;
    }
    EXPECT_FLOAT_EQ(band.ov_generateValuefromPoint({6, 300}), 12);
    EXPECT_FLOAT_EQ(band.ov_generateValuefromPoint({6, 0}), -12);
    EXPECT_FLOAT_EQ(band.ov_generateValuefromPoint({6, 130.5}), 0.5f / (212.0f / 24.0f)); // no steps
}

// Every assignment is clamped: the expanded ends of a ten-band preset (24, 18, −24 dB) stay on the curve.
TEST_F(OVEQViewTest, ValuesAreClampedOnAssignment) {
    OVEQLineView band(ui::Rect(0, 24, 12, 236));
    for (auto [assigned, kept] : {std::pair{24.0f, 12.0f}, {18.0f, 12.0f}, {-24.0f, -12.0f}, {7.5f, 7.5f}}) {
        band.setFloatValue(assigned);
        EXPECT_EQ(band.floatValue(), kept) << assigned;
    }
}

// 15 points beside a band hit it among 10 bands and miss it among 31, where the lines stand close.
TEST_F(OVEQViewTest, HitMarginsNarrowInThirtyOneBands) {
    OVEQLineView band(ui::Rect(100, 24, 12, 236));
    struct Case {
        bool advanced;
        ui::Point point;
        bool hit;
    };
    const Case cases[] = {
        {false, {85, 130}, true},  {false, {126, 130}, true}, {false, {79, 130}, false},
        {false, {106, 20}, true},  {false, {106, 18}, false}, {true, {85, 130}, false},
        {true, {126, 130}, false}, {true, {96, 130}, true},   {true, {106, 20}, true},
    };
    for (const Case& c : cases) {
        defaults().setHasAdvancedEQStateWithState(c.advanced);
        EXPECT_EQ(band.hitLine(c.point), c.hit) << c.advanced << " " << c.point.x << "," << c.point.y;
    }
}

// The dB box reads one decimal, a rounded −0.04 keeping its sign, and sits 44 × 40 at the knob moved (−16, +5).
TEST_F(OVEQViewTest, TheHoverBoxReadsOneDecimalAboveTheKnob) {
    layout(std::vector<float>(10, 0.0f));
    for (auto [gain, text] : {std::pair{-0.04f, "-0.0dB"}, {12.0f, "12.0dB"}, {-7.25f, "-7.2dB"}}) {
        line(3).setFloatValue(gain);
        line(3).showDBHoverValue();
        ASSERT_NE(line(3).dbHoverField(), nullptr);
        EXPECT_EQ(line(3).dbHoverField()->stringValue(), text);
        const ui::Point knob = inWindow(line(3).knobPointForValue(gain));
        EXPECT_EQ(line(3).dbHoverView()->frame(), ui::Rect(knob.x - 16, knob.y + 5, 44, 40));
        EXPECT_EQ(line(3).dbHoverView()->superview(), window_->contentView().get());
    }
    // A band taken out of the curve (a new layout) takes its box along.
    auto box = line(3).dbHoverView();
    line(3).removeFromSuperview();
    EXPECT_EQ(line(3).dbHoverView(), nullptr);
    EXPECT_EQ(box->superview(), nullptr);
}

// ---- Pointer gestures.

// A click without a drag sets the clicked height with one animated report; its ghost knob marks the old value.
TEST_F(OVEQViewTest, AClickAnimatesToTheClickedHeight) {
    layout(kShape10);
    press(at(4, 6));
    release(at(4, 6));
    ASSERT_EQ(panel_->reports.size(), 1u);
    EXPECT_EQ(panel_->reports[0].tag, "14");
    EXPECT_NEAR(panel_->reports[0].value, 6.0f, 1e-4);
    EXPECT_TRUE(panel_->reports[0].animated);
    EXPECT_EQ(curve_->lastActiveLine().get(), &line(4));
    EXPECT_EQ(line(4).mouseDownFloatValue(), -3.0f);
    EXPECT_FALSE(line(4).hightLight());
}

// A drag reports each step that changes the value, unanimated, and nothing more at the release.
TEST_F(OVEQViewTest, ADragReportsEveryStep) {
    layout(kShape10);
    press(at(2, 4.5f));
    drag(at(2, 5));
    drag(at(2, 5)); // the same value again: nothing to report
    drag(at(2, -2));
    EXPECT_NE(line(2).dbValueView(), nullptr); // the read-out follows the knob while dragging
    release(at(2, -2));
    ASSERT_EQ(panel_->reports.size(), 2u);
    EXPECT_NEAR(panel_->reports[0].value, 5.0f, 1e-4);
    EXPECT_NEAR(panel_->reports[1].value, -2.0f, 1e-4);
    EXPECT_FALSE(panel_->reports[0].animated || panel_->reports[1].animated);
    EXPECT_EQ(line(2).dbValueView(), nullptr);
}

// Without a delegate, or when it refuses, no gesture moves a band.
TEST_F(OVEQViewTest, NoDelegateOrARefusalChangesNothing) {
    layout(kShape10);
    panel_->allowChanges = false;
    press(at(1, -9));
    release(at(1, -9));
    EXPECT_EQ(line(1).floatValue(), 6.0f);

    curve_->setDelegate({});
    press(at(1, -9));
    drag(at(1, -10));
    release(at(1, -10));
    EXPECT_EQ(line(1).floatValue(), 6.0f);
    EXPECT_TRUE(panel_->reports.empty());
}

// The ghost knob shows the value at the press; the next press on another band takes it there.
TEST_F(OVEQViewTest, TheGhostKnobMovesWithTheNextPress) {
    layout(kShape10);
    press(at(2, 0));
    release(at(2, 0));
    EXPECT_EQ(line(2).mouseDownFloatValue(), 4.5f);
    press(at(7, 2));
    EXPECT_EQ(line(2).mouseDownFloatValue(), OVEQLineView::kNoPress);
    EXPECT_EQ(line(7).mouseDownFloatValue(), 2.0f);
    release(at(7, 2));
    curve_->viewWillDisappear();
    EXPECT_EQ(line(7).mouseDownFloatValue(), OVEQLineView::kNoPress);
}

// Return saves and Escape cancels while the curve has the keyboard; other keys do nothing.
TEST_F(OVEQViewTest, ReturnAndEscapeReachTheDelegate) {
    layout(kShape10);
    press(at(0, 3));
    release(at(0, 3));
    ASSERT_EQ(window_->firstResponder(), curve_.get());
    headless().pressKey(ui::KeyCodes::kReturn);
    headless().pressKey(ui::KeyCodes::kSpace, " ");
    headless().pressKey(ui::KeyCodes::kEscape);
    EXPECT_EQ(panel_->commands, (std::vector<std::string>{"save", "cancel"}));
}

// ---- Hover.

// Within 8 points of a knob's height the box shows; at 9 the band only lights up. Leaving the curve clears both.
TEST_F(OVEQViewTest, TheKnobZoneIsEightPoints) {
    layout(kShape10);
    const ui::Point knob = at(3, 0);
    hover({knob.x, knob.y + 9});
    EXPECT_EQ(curve_->activeLine().get(), &line(3));
    EXPECT_TRUE(line(3).hightLight());
    EXPECT_EQ(line(3).dbHoverView(), nullptr);
    hover({knob.x, knob.y - 8});
    EXPECT_NE(line(3).dbHoverView(), nullptr);
    EXPECT_EQ(panel_->hovers, 1);
    hover({knob.x + 100, knob.y}); // between bands: nowhere
    EXPECT_EQ(curve_->activeLine(), nullptr);
    EXPECT_FALSE(line(3).hightLight());
    EXPECT_EQ(line(3).dbHoverView(), nullptr);
}

// With another window of the application key the curve does not hover, and the move still reaches that window.
TEST_F(OVEQViewTest, AnotherKeyWindowStillGetsItsMoves) {
    layout(kShape10);
    auto other = std::make_shared<ui::Window>(ui::Rect(1100, 200, 300, 200), ui::Window::kTitled);
    auto recorder = std::make_shared<MoveRecorder>(ui::Rect(0, 0, 300, 200));
    other->contentView()->addSubview(recorder);
    other->setAcceptsMouseMovedEvents(true);
    other->makeKeyAndOrderFront();
    other->makeFirstResponder(recorder.get());

    hover(at(3, 0));
    EXPECT_EQ(curve_->activeLine(), nullptr);
    EXPECT_EQ(line(3).dbHoverView(), nullptr);
    headless().moveMouse(*other, {50, 50});
    EXPECT_EQ(recorder->moves, 1);

    window_->makeKeyAndOrderFront();
    hover(at(3, 0));
    EXPECT_EQ(curve_->activeLine().get(), &line(3));
    other->close();
}

// ---- Typed values.

// Clicking into the box empties it and enters value edit mode; Return commits (clamped), reports with animation,
// shows the box again 0.4 s later and takes it away at 2.4 s. The ghost marks the value before the edit.
TEST_F(OVEQViewTest, ATypedValueCommitsAndTheBoxComesBackBriefly) {
    layout(kShape10);
    hover(at(4, -3));
    ASSERT_NE(line(4).dbHoverView(), nullptr);
    cycle(); // the box lays out its field
    const ui::Rect box = line(4).dbHoverView()->frame();
    headless().click(*window_, {box.midX(), box.midY() + 2});
    auto field = line(4).dbHoverField();
    ASSERT_NE(field->currentEditor(), nullptr);
    EXPECT_EQ(field->stringValue(), "");
    EXPECT_TRUE(defaults().hasEQValueEditMode());

    hover(at(6, 0)); // hover is off while typing
    EXPECT_EQ(curve_->activeLine().get(), &line(4));

    for (const char* key : {"4", "x", "0"}) {
        headless().pressKey(ui::KeyCodes::kA, key);
    }
    EXPECT_EQ(field->stringValue(), "40");
    EXPECT_EQ(headless().beepCount(), 1);
    headless().pressKey(ui::KeyCodes::kReturn);

    EXPECT_EQ(line(4).floatValue(), 12.0f);
    EXPECT_EQ(panel_->reports, (std::vector<FakePanel::Report>{{"14", 12.0f, true}}));
    EXPECT_FALSE(defaults().hasEQValueEditMode());
    EXPECT_EQ(line(4).mouseDownFloatValue(), -3.0f);
    EXPECT_EQ(line(4).dbHoverView(), nullptr);
    clock_->advance(0.39);
    EXPECT_EQ(line(4).dbHoverView(), nullptr);
    clock_->advance(0.02);
    ASSERT_NE(line(4).dbHoverView(), nullptr);
    EXPECT_EQ(field->stringValue(), "12.0dB");
    clock_->advance(1.97); // 2.38 s
    EXPECT_NE(line(4).dbHoverView(), nullptr);
    clock_->advance(0.03);
    EXPECT_EQ(line(4).dbHoverView(), nullptr);
}

// A lone "-" committed is nothing typed yet: the value stays, as with an empty box, and the panel is still told.
TEST_F(OVEQViewTest, ALoneMinusKeepsTheValue) {
    layout(kShape10);
    hover(at(5, -6));
    cycle();
    const ui::Rect box = line(5).dbHoverView()->frame();
    headless().click(*window_, {box.midX(), box.midY() + 2});
    headless().pressKey(ui::KeyCodes::kA, "-");
    headless().pressKey(ui::KeyCodes::kA, "-");
    EXPECT_EQ(line(5).dbHoverField()->stringValue(), "-");
    headless().pressKey(ui::KeyCodes::kReturn);
    EXPECT_EQ(line(5).floatValue(), -6.0f);
    EXPECT_EQ(panel_->reports, (std::vector<FakePanel::Report>{{"17", -6.0f, true}}));
}

// A press in the curve ends value edit mode before it acts.
TEST_F(OVEQViewTest, APressEndsValueEditMode) {
    layout(kShape10);
    hover(at(5, -6));
    cycle();
    const ui::Rect box = line(5).dbHoverView()->frame();
    headless().click(*window_, {box.midX(), box.midY() + 2});
    ASSERT_TRUE(defaults().hasEQValueEditMode());
    press(at(8, 10));
    EXPECT_FALSE(defaults().hasEQValueEditMode());
    EXPECT_EQ(line(5).dbHoverView(), nullptr);
    release(at(8, 10));
    EXPECT_EQ(panel_->reports.back().tag, "26");
}

// ---- Drawing.

// Guide lines lie under the fill, the 0 dB line and the knobs on top of it.
TEST_F(OVEQViewTest, GuideLinesUnderTheFillKnobsOnTop) {
    layout(kShape10);
    auto ops = controls::test::recordDrawing(*curve_);
    int firstFill = -1;
    int lastStrokeBeforeFill = -1;
    int zeroLine = -1;
    int firstKnob = -1;
    for (int i = 0; i < static_cast<int>(ops.size()); ++i) {
        const auto& op = ops[static_cast<size_t>(i)];
        if (op.kind == Kind::Fill && firstFill < 0) {
            firstFill = i;
        } else if (op.kind == Kind::Stroke && firstFill < 0) {
            lastStrokeBeforeFill = i;
        } else if (op.kind == Kind::Stroke && zeroLine < 0) {
            zeroLine = i;
        } else if (op.kind == Kind::Image && firstKnob < 0) {
            firstKnob = i;
        }
    }
    ASSERT_GE(firstFill, 0);
    EXPECT_GE(lastStrokeBeforeFill, 9); // ten guide lines
    EXPECT_GT(zeroLine, firstFill);
    EXPECT_GT(firstKnob, zeroLine);
    EXPECT_EQ(ops[static_cast<size_t>(zeroLine)].path.bounds(), ui::Rect(6, 130, 588, 0));
}

// The curve as the panel shows it, in its states.
TEST_F(OVEQViewTest, Snapshots) {
    const ui::test::SnapshotTolerance tolerance;
    layout(kShape10);
    EXPECT_TRUE(ui::test::matchesSnapshot(*window_, reference("10bands"), tolerance));

    press(at(3, -8));
    drag(at(3, 4));
    release(at(3, 4));
    cycle(); // the knob is drawn where the drag left it
    hover(at(3, 4));
    cycle();
    EXPECT_TRUE(ui::test::matchesSnapshot(*window_, reference("hoverGhost"), tolerance));

    hover({590, 250});
    curve_->setDeactiveState(true);
    cycle();
    EXPECT_TRUE(ui::test::matchesSnapshot(*window_, reference("inactive"), tolerance));
    curve_->setDeactiveState(false);

    std::vector<float> gains(31);
    for (size_t i = 0; i < gains.size(); ++i) {
        gains[i] = static_cast<float>(10.0 * std::sin(static_cast<double>(i) / 4.0));
    }
    layout(gains);
    EXPECT_TRUE(ui::test::matchesSnapshot(*window_, reference("31bands"), tolerance));
}

} // namespace
