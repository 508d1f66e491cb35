/*
 * Renders an opaque red picture through the art view into a snapshot and reads pixel alpha: clear
 * at the four corners, opaque inside them.
 */
#include "app/browser/OVCustomAlbumArt.h"

#include "platform/ui/Color.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A view that paints itself one colour, to make an opaque picture from.
class Swatch : public ui::View {
public:
    using ui::View::View;
    void drawRect(const ui::Rect& /*dirtyRect*/) override {
        ui::Color::rgb(1, 0, 0).setFill();
        ui::GraphicsContext::rectFillUsingOperation(bounds(), ui::GraphicsContext::currentCompositingOperation());
    }
};

class OVCustomAlbumArtTest : public ui::test::UiTest {};

TEST_F(OVCustomAlbumArtTest, AnyPictureShowsWithItsCornersRoundedByFivePoints) {
    Swatch swatch({0, 0, 40, 40});
    std::shared_ptr<ui::Image> red = swatch.snapshot(swatch.bounds());
    ASSERT_NE(red, nullptr);
    // The source must be opaque at its own corner, or a clear corner later would prove nothing
    // about the clip.
    ASSERT_GT(red->colorAtPixel(0, 0).alphaComponent(), 0.9);

    auto art = std::make_shared<OVCustomAlbumArt>(ui::Rect{0, 0, 40, 40});
    EXPECT_DOUBLE_EQ(art->cornerRadius(), 5.0);
    // The picture fills the whole bounds, so a clear pixel cannot be an uncovered margin.
    art->setImageScaling(ui::ImageScaling::AxesIndependently);
    art->setImage(red);
    std::shared_ptr<ui::Image> shown = art->snapshot(art->bounds());
    ASSERT_NE(shown, nullptr);
    const int last = shown->pixelsWide() - 1;
    // At one pixel per point the arc's centre is (5, 5): pixel (0, 0), centred at (0.5, 0.5), lies
    // about 6.4 away and is cut, while (3, 3) lies about 2.1 away and is kept.
    for (auto [x, y] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}}) {
        EXPECT_LT(shown->colorAtPixel(x, y).alphaComponent(), 0.1) << "corner " << x << "," << y;
    }
    // Inside the radius of a corner, and the middle of an edge, are drawn.
    EXPECT_GT(shown->colorAtPixel(3, 3).alphaComponent(), 0.9);
    EXPECT_GT(shown->colorAtPixel(0, last / 2).alphaComponent(), 0.9);
    EXPECT_GT(shown->colorAtPixel(last / 2, last / 2).alphaComponent(), 0.9);
}

} // namespace
