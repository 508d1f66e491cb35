/*
 * Checks where an image view places its image and how rotation changes the drawing. Placement is
 * read straight from the view's rectangle, while rotation is checked on a recording canvas, by
 * passing points of the recorded image through its recorded transform.
 */
#include "platform/ui/ImageView.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/RecordingCanvas.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

TEST(ImageViewTest, ScalingAndAlignmentPlaceTheImage) {
    auto view = std::make_shared<ImageView>(Rect(0, 0, 100, 50));
    view->setImage(Image::blank({40, 20}));
    struct Case {
        ImageScaling scaling;
        ImageAlignment alignment;
        Rect expected;
    };
    // The 40 by 20 image has the view's proportions, so growing it by 2.5 fills the view under
    // both the proportional and the independent rule. Unscaled at the bottom right it starts at
    // 100 - 40 = 60 and 50 - 20 = 30.
    const Case cases[] = {
        {ImageScaling::ProportionallyDown, ImageAlignment::Center, {30, 15, 40, 20}},
        {ImageScaling::ProportionallyUpOrDown, ImageAlignment::Center, {0, 0, 100, 50}},
        {ImageScaling::AxesIndependently, ImageAlignment::Center, {0, 0, 100, 50}},
        {ImageScaling::None, ImageAlignment::TopLeft, {0, 0, 40, 20}},
        {ImageScaling::None, ImageAlignment::BottomRight, {60, 30, 40, 20}}, // flipped: the bottom is the large y
        {ImageScaling::None, ImageAlignment::Right, {60, 15, 40, 20}},
    };
    for (const Case& c : cases) {
        view->setImageScaling(c.scaling);
        view->setImageAlignment(c.alignment);
        EXPECT_EQ(view->imageRect(), c.expected) << static_cast<int>(c.scaling) << "/" << static_cast<int>(c.alignment);
    }
    view->setImage(Image::blank({400, 100}));
    view->setImageScaling(ImageScaling::ProportionallyDown);
    view->setImageAlignment(ImageAlignment::Center);
    // The width decides: 100 / 400 is smaller than 50 / 100, so the image shrinks to 100 by 25 and
    // is centred at (50 - 25) / 2 = 12.5.
    EXPECT_EQ(view->imageRect(), Rect(0, 12.5, 100, 25));
}

TEST(ImageViewTest, RotationTurnsTheDrawingAboutTheImageCentre) {
    auto view = std::make_shared<ImageView>(Rect(0, 0, 40, 40));
    view->setImage(Image::blank({20, 20}));
    view->setRotation(90);
    RecordingCanvas canvas;
    GraphicsContext context(canvas, true);
    GraphicsContext::Scope scope(context);
    view->drawRect(view->bounds());
    auto images = canvas.operations(RecordingCanvas::Operation::Kind::Image);
    ASSERT_EQ(images.size(), 1u);
    // The image's centre stays where it was.
    Point centre = images[0].transform.apply(images[0].rect.center());
    EXPECT_NEAR(centre.x, 20, 1e-9);
    EXPECT_NEAR(centre.y, 20, 1e-9);
    // A quarter turn counter-clockwise on screen maps the image's right edge to its top (flipped y).
    Point right = images[0].transform.apply({images[0].rect.maxX(), images[0].rect.midY()});
    // The image spans 10 to 30 on both axes. Its right edge's middle, (30, 20), turns about (20,
    // 20) to (20, 10).
    EXPECT_NEAR(right.x, 20, 1e-9);
    EXPECT_NEAR(right.y, 10, 1e-9);
    EXPECT_EQ(view->intrinsicContentSize(), Size(20, 20));
}

} // namespace
} // namespace ui
