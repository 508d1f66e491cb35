/*
 * Draws the effect view into a recording canvas and inspects the recorded operations instead of
 * pixels. One view is drawn twice, first blending within the window and then inactive.
 */
#include "platform/ui/VisualEffectView.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/RecordingCanvas.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

TEST(VisualEffectViewTest, WithinTheWindowItBlursWhatLiesBehindThenTints) {
    VisualEffectView view(Rect(0, 0, 100, 60));
    view.setMaterial(VisualEffectView::Material::Dark);
    view.setBlendingMode(VisualEffectView::BlendingMode::WithinWindow);
    RecordingCanvas canvas;
    GraphicsContext context(canvas);
    {
        // Makes the context current for the block; drawRect looks it up and returns without
        // drawing if there is none.
        GraphicsContext::Scope scope(context);
        view.drawRect(view.bounds());
    }
    auto filters = canvas.operations(RecordingCanvas::Operation::Kind::FilterBackdrop);
    // Stops the test here if the count is wrong, since the next line indexes the first element.
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0].blurRadius, VisualEffectView::kBlurRadius);
    auto fills = canvas.operations(RecordingCanvas::Operation::Kind::Fill);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_LT(fills[0].paint.color.alphaComponent(), 1.0);

    // Inactive: an opaque fill and no blur.
    view.setState(VisualEffectView::State::Inactive);
    // Drops the first pass's operations, which would otherwise still show a blur and put the
    // translucent fill at index 0.
    canvas.clear();
    {
        GraphicsContext::Scope scope(context);
        view.drawRect(view.bounds());
    }
    EXPECT_TRUE(canvas.operations(RecordingCanvas::Operation::Kind::FilterBackdrop).empty());
    EXPECT_EQ(canvas.operations(RecordingCanvas::Operation::Kind::Fill)[0].paint.color.alphaComponent(), 1.0);
}

} // namespace
} // namespace ui
