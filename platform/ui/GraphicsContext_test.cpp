/*
 * Exercises the current-context stack, saved state, compositing, clipping and transforms. Contexts
 * draw into a RecordingCanvas, and the tests inspect the logged operations. Since the context
 * stack is shared by the whole process, the tests use Scope objects so that no context stays
 * current afterwards.
 */
#include "platform/ui/GraphicsContext.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/RecordingCanvas.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

using Kind = RecordingCanvas::Operation::Kind;

TEST(GraphicsContextTest, NothingHappensWithoutACurrentContext) {
    // The rest of the test means something only if no earlier test has left a context current.
    ASSERT_EQ(GraphicsContext::current(), nullptr);
    EXPECT_EQ(GraphicsContext::currentCompositingOperation(), CompositingOperation::SourceOver);
    Color::red().set();
    BezierPath::fillRect({0, 0, 10, 10});
    GraphicsContext::rectFill({0, 0, 10, 10});
    // The save stores a null context and the restore makes null current again, so the pair changes
    // nothing visible.
    GraphicsContext::saveGraphicsState();
    GraphicsContext::restoreGraphicsState();
    EXPECT_EQ(GraphicsContext::current(), nullptr);
}

TEST(GraphicsContextTest, ScopesNestAndStateIsSavedWithTheContext) {
    RecordingCanvas canvas;
    GraphicsContext outer(canvas);
    GraphicsContext inner(canvas);
    {
        GraphicsContext::Scope a(outer);
        {
            GraphicsContext::Scope b(inner);
            EXPECT_EQ(GraphicsContext::current(), &inner);
        }
        EXPECT_EQ(GraphicsContext::current(), &outer);
        // Covers all three things changed below: fill and operation live in the context's state,
        // the translation in the canvas, and one restore must bring back both.
        GraphicsContext::saveGraphicsState();
        Color::blue().setFill();
        outer.setCompositingOperation(CompositingOperation::Copy);
        outer.translate(5, 6);
        GraphicsContext::restoreGraphicsState();
        EXPECT_EQ(outer.fillColor(), Color::black());
        EXPECT_EQ(outer.compositingOperation(), CompositingOperation::SourceOver);
        EXPECT_TRUE(outer.transform().isIdentity());
    }
    EXPECT_EQ(GraphicsContext::current(), nullptr);
}

TEST(GraphicsContextTest, RectFillCopiesWhilePathFillComposites) {
    RecordingCanvas canvas;
    GraphicsContext context(canvas);
    GraphicsContext::Scope scope(context);
    Color::clear().set();
    GraphicsContext::rectFill({0, 0, 10, 10});
    BezierPath::rect({0, 0, 10, 10}).fill();
    // The operation read here is still source-over, because rectFill passed Copy for its own fill
    // and did not store it in the context.
    GraphicsContext::rectFillUsingOperation({1, 1, 2, 2}, GraphicsContext::currentCompositingOperation());
    auto fills = canvas.operations(Kind::Fill);
    ASSERT_EQ(fills.size(), 3u);
    EXPECT_EQ(fills[0].paint.operation, CompositingOperation::Copy);
    EXPECT_EQ(fills[1].paint.operation, CompositingOperation::SourceOver);
    EXPECT_EQ(fills[2].paint.operation, CompositingOperation::SourceOver);
    EXPECT_EQ(fills[0].paint.color, Color::clear());
}

TEST(GraphicsContextTest, ClipsIntersectOrReplaceDownToTheBaseClip) {
    RecordingCanvas canvas;
    GraphicsContext context(canvas);
    GraphicsContext::Scope scope(context);
    context.clipToRect({0, 0, 50, 50});
    context.markBaseClip();
    BezierPath::clipRect({10, 10, 5, 5});
    BezierPath::oval({0, 0, 20, 20}).setClip();
    const auto& ops = canvas.operations();
    // The four are the clip to 50 by 50, the clip to 5 by 5, then a reset and a clip for setClip;
    // marking the base clip logs nothing.
    ASSERT_EQ(ops.size(), 4u);
    EXPECT_EQ(ops[1].kind, Kind::Clip);
    EXPECT_EQ(ops[2].kind, Kind::ResetClip);
    EXPECT_EQ(ops[3].kind, Kind::Clip);
    EXPECT_EQ(ops[3].path, BezierPath::oval({0, 0, 20, 20}));
}

TEST(GraphicsContextTest, OperationsCarryTheTransformAndShadowInForce) {
    RecordingCanvas canvas;
    GraphicsContext context(canvas);
    GraphicsContext::Scope scope(context);
    context.translate(10, 20);
    context.rotate(90);
    context.scale(2, 2);
    Shadow({3, -3}, 4, Color::black()).set();
    BezierPath::strokeLine({0, 0}, {1, 0});
    auto strokes = canvas.operations(Kind::Stroke);
    ASSERT_EQ(strokes.size(), 1u);
    // The latest transform applies first: (1, 0) scales to (2, 0), rotates by 90° to (0, 2) and
    // moves to (10, 22).
    EXPECT_EQ(strokes[0].transform.apply({1, 0}), Point(10, 22));
    ASSERT_TRUE(strokes[0].paint.shadow);
    EXPECT_EQ(strokes[0].paint.shadow->shadowBlurRadius(), 4);
    // The path is logged in its own coordinates, with the transform kept beside it rather than
    // applied.
    EXPECT_EQ(strokes[0].path.elementAt(1).points[0], Point(1, 0));
}

} // namespace
} // namespace ui
