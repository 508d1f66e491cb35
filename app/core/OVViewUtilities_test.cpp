/*
 * Checks the view, path and text helpers by looking at the objects they leave behind: frames and
 * constraints, path elements, text runs. Expected geometry is written out as numbers, so the tests
 * do not repeat the formulas they check. The two refusals, a view without a superview and a path
 * without a current point, are covered by showing that nothing changed.
 */
#include "app/core/OVViewUtilities.h"

#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Type = ui::BezierPath::ElementType;
using Element = ui::BezierPath::Element;

TEST(OVViewUtilities, APinnedViewFillsItsSuperviewAndFollowsItsSize) {
    auto container = std::make_shared<ui::View>(ui::Rect(0, 0, 300, 200));
    // Starts away from the container's edges, so the frame checked below can only come from the
    // constraints.
    auto content = std::make_shared<ui::View>(ui::Rect(10, 20, 50, 40));
    container->addSubview(content);

    pinContentViewEdges(*content);
    EXPECT_FALSE(content->translatesAutoresizingMaskIntoConstraints());
    // Two per axis, one for each edge, and they are held by the container, not by the pinned view.
    EXPECT_EQ(container->constraints().size(), 4u);
    container->layoutSubtreeIfNeeded();
    EXPECT_EQ(content->frame(), ui::Rect(0, 0, 300, 200));

    // The pins are not made again: the constraints already in place must carry the new size over
    // to the content.
    container->setFrameSize({420, 90});
    container->layoutSubtreeIfNeeded();
    EXPECT_EQ(content->frame(), ui::Rect(0, 0, 420, 90));
    EXPECT_EQ(container->subviews().size(), 1u); // adds nothing to the view tree
}

TEST(OVViewUtilities, AViewWithoutASuperviewIsLeftAsItIs) {
    auto loose = std::make_shared<ui::View>(ui::Rect(10, 20, 50, 40));
    pinContentViewEdges(*loose);
    // Still true because the superview is checked before the mask is switched off.
    EXPECT_TRUE(loose->translatesAutoresizingMaskIntoConstraints());
    EXPECT_TRUE(loose->constraints().empty());
    EXPECT_EQ(loose->frame(), ui::Rect(10, 20, 50, 40));
}

TEST(OVViewUtilities, APathCopiesElementForElementWithoutItsStrokeSettings) {
    ui::BezierPath rectangle = ui::BezierPath::rect({1, 2, 30, 40});
    // The corners follow from origin (1, 2) and size 30 by 40: 1 + 30 = 31 and 2 + 40 = 42.
    const std::vector<Element> rectangleElements{
        {Type::MoveTo, {ui::Point(1, 2)}},
        {Type::LineTo, {ui::Point(31, 2)}},
        {Type::LineTo, {ui::Point(31, 42)}},
        {Type::LineTo, {ui::Point(1, 42)}},
        {Type::ClosePath, {}},
    };
    ui::BezierPath curves;
    curves.moveTo({0, 0});
    curves.curveTo({10, 0}, {2, 5}, {8, 5}); // end, then both control points, kept in their places
    curves.lineTo({10, 10});
    curves.closePath();
    // Ends with a move that draws nothing, which must still be copied.
    curves.moveTo({20, 20});
    // A width and dash unlike the defaults, so finding 1.0 and no dash in the copy proves that
    // they were not carried over.
    curves.setLineWidth(5);
    curves.setLineDash({2, 1}, 0);
    struct Case {
        const char* name;
        const ui::BezierPath& path;
    };
    for (const Case& c : {Case{"rectangle", rectangle}, Case{"curves", curves},
                          Case{"oval", ui::BezierPath::oval({0, 0, 20, 10})}, Case{"empty", ui::BezierPath()}}) {
        ui::BezierPath copy = bezierPathCGPath(c.path);
        EXPECT_EQ(copy.elements(), c.path.elements()) << c.name;
        EXPECT_EQ(copy.lineWidth(), 1.0) << c.name;
        EXPECT_TRUE(copy.lineDash().empty()) << c.name;
    }
    // Compares with the written-out list as well, since comparing copy and source alone would not
    // show what the elements are.
    EXPECT_EQ(bezierPathCGPath(rectangle).elements(), rectangleElements);
}

// Each row gives a path, the quadratic curve to add and the cubic element it must become. In the
// second row the start is (6, 3), so the first control point is (6, 3 + 2/3 * 3) = (6, 5) and the
// second is (0 + 2/3 * 6, 6) = (4, 6). In the third, closing moves the current point back to (3,
// 3), which gives (1, 5); starting from (9, 3) would have given (3, 5).
TEST(OVViewUtilities, AQuadraticCurveBecomesTheCubicCurveOfTheSameShape) {
    struct Case {
        const char* name;
        std::vector<ui::Point> before; // moves to the first point, lines to the rest
        bool close;
        ui::Point end;
        ui::Point control;
        Element appended;
    };
    const Case cases[] = {
        {"from the origin", {{0, 0}}, false, {3, 0}, {0, 3}, {Type::CurveTo, {ui::Point(3, 0), {0, 2}, {1, 2}}}},
        {"from the last point",
         {{0, 0}, {6, 3}},
         false,
         {0, 6},
         {6, 6},
         {Type::CurveTo, {ui::Point(0, 6), {6, 5}, {4, 6}}}},
        {"after a close, from the subpath's start",
         {{3, 3}, {9, 3}},
         true,
         {3, 9},
         {0, 6},
         {Type::CurveTo, {ui::Point(3, 9), {1, 5}, {1, 7}}}},
    };
    for (const auto& c : cases) {
        ui::BezierPath path;
        // The list of earlier points must not be empty, as its first one opens the path.
        path.moveTo(c.before.front());
        for (size_t i = 1; i < c.before.size(); ++i) {
            path.lineTo(c.before[i]);
        }
        if (c.close) {
            path.closePath();
        }
        addQuadCurve(path, c.end, c.control);
        const Element& last = path.elements().back();
        EXPECT_EQ(last.type, c.appended.type) << c.name;
        for (size_t i = 0; i < 3; ++i) {
            // Two thirds has no exact binary form, so the points are compared with a small
            // tolerance.
            EXPECT_NEAR(last.points[i].x, c.appended.points[i].x, 1e-12) << c.name << " point " << i;
            EXPECT_NEAR(last.points[i].y, c.appended.points[i].y, 1e-12) << c.name << " point " << i;
        }
    }
    ui::BezierPath empty;
    addQuadCurve(empty, {3, 0}, {0, 3});
    EXPECT_TRUE(empty.isEmpty()); // no start, no curve
}

TEST(OVViewUtilities, TutorialTextCarriesItsLookOverTheWholeText) {
    const ui::Font font = ui::Font::systemFont(16);
    const std::vector<std::string> texts{"Click the 3D button to hear it.\nThen try the equalizer.", ""};
    for (const std::string& text : texts) {
        ui::AttributedString tutorial = tutorialAttributedString(text, font);
        EXPECT_EQ(tutorial.string(), text);
        // An empty text has no characters to carry attributes, so only its length is checked and
        // the run checks are skipped.
        if (text.empty()) {
            EXPECT_EQ(tutorial.length(), 0u);
            continue;
        }
        // A single run over the full range means that the look does not break at the newline. It
        // is an ASSERT because the lines below index the first run.
        ASSERT_EQ(tutorial.runs().size(), 1u);
        EXPECT_EQ(tutorial.runs()[0].range, (ui::AttributedString::Range{0, tutorial.length()}));
        const ui::TextAttributes& attributes = tutorial.runs()[0].attributes;
        EXPECT_EQ(attributes.font, font);
        ASSERT_TRUE(attributes.foregroundColor.has_value());
        EXPECT_EQ(attributes.foregroundColor->redComponent(), 0.0);
        EXPECT_EQ(attributes.foregroundColor->greenComponent(), 0.0);
        EXPECT_EQ(attributes.foregroundColor->blueComponent(), 0.0);
        EXPECT_EQ(attributes.foregroundColor->alphaComponent(), 1.0);
        ASSERT_TRUE(attributes.paragraphStyle.has_value());
        EXPECT_EQ(attributes.paragraphStyle->alignment(), ui::TextAlignment::Natural);
        // Pins the number behind the enumerator too, so reordering the enumeration would be
        // noticed.
        EXPECT_EQ(static_cast<int>(attributes.paragraphStyle->alignment()), 4);
        EXPECT_EQ(attributes.paragraphStyle->lineSpacing(), 0.0);
        EXPECT_EQ(attributes.paragraphStyle->maximumLineHeight(), 18.0);
    }
}

} // namespace
