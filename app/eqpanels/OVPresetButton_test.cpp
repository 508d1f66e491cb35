/*
 * Draws the button into a recording canvas and reads the face, picture and title back as
 * operations. The tests cover a bare button that relies on the context's colour, a button with a
 * picture taller than itself, and the redisplay request after a title change. Expected positions
 * are worked out from the measured title and picture sizes, so they don't depend on particular
 * font metrics or artwork.
 */
#include "app/eqpanels/OVPresetButton.h"

#include "platform/ui/AttributedString.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/RecordingCanvas.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Kind = ui::RecordingCanvas::Operation::Kind;
using Operation = ui::RecordingCanvas::Operation;

class OVPresetButtonTest : public ui::test::UiTest {
protected:
    // The button's drawing over a context whose current colour is red.
    static std::vector<Operation> draw(OVPresetButton& button) {
        ui::RecordingCanvas canvas;
        ui::GraphicsContext context(canvas, button.isFlipped());
        ui::GraphicsContext::Scope scope(context);
        // Red is set beforehand so that a face without its own colour can be recognised by what it
        // inherits.
        ui::Color::red().set();
        button.drawRect(button.bounds());
        return canvas.operations();
    }

    // The result points into `ops`, so the vector must outlive it; null means that no operation of
    // that kind was recorded.
    static const Operation* first(const std::vector<Operation>& ops, Kind kind) {
        for (const auto& op : ops) {
            if (op.kind == kind) {
                return &op;
            }
        }
        return nullptr;
    }
};

TEST_F(OVPresetButtonTest, WithoutPictureOrColourTheTitleStartsAtTheLeftOverTheContextsColour) {
    OVPresetButton button({0, 0, 160, 30});
    button.setAttributedTitle(ui::AttributedString("Rock"));
    const double titleHeight = button.attributedTitle().size().height;
    const auto ops = draw(button);

    const Operation* fill = first(ops, Kind::Fill);
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->paint.color, ui::Color::red());
    EXPECT_EQ(first(ops, Kind::Image), nullptr);
    const Operation* text = first(ops, Kind::Text);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, "Rock");
    EXPECT_DOUBLE_EQ(text->origin.x, 0);
    EXPECT_DOUBLE_EQ(text->origin.y, (30 - titleHeight) / 2 - 2) << "centred, then 2 points up";
}

TEST_F(OVPresetButtonTest, APictureTallerThanTheButtonIsCentredAndClippedToTheRoundedFace) {
    OVPresetButton button({0, 0, 160, 10});
    const auto picture = ui::Image::named("eq_slider");
    ASSERT_NE(picture, nullptr);
    // The centring check needs a picture that overflows; with a shorter one the clipping case
    // would not be exercised.
    ASSERT_GT(picture->size().height, 10);
    button.setImage(picture);
    button.setBackgroundColor(ui::Color::rgb(0.25, 0.5, 0.75));
    button.setCornerRadius(6);
    button.setOffset(12);
    button.setAttributedTitle(ui::AttributedString("Jazz"));
    const auto ops = draw(button);

    const Operation* clip = first(ops, Kind::Clip);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->path.bounds(), button.bounds());
    const Operation* fill = first(ops, Kind::Fill);
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->paint.color, ui::Color::rgb(0.25, 0.5, 0.75));

    const Operation* image = first(ops, Kind::Image);
    ASSERT_NE(image, nullptr);
    const ui::Size size = picture->size();
    // The 5 is the button's default picture offset. The y is negative here: a picture 20 high
    // would run from -5 to 15.
    EXPECT_EQ(image->rect, ui::Rect(5, (10 - size.height) / 2, size.width, size.height));
    // The two edges add up to 10 exactly when the picture's middle is at 5, the middle of the
    // button.
    EXPECT_DOUBLE_EQ(image->rect.minY() + image->rect.maxY(), 10) << "overflows equally above and below";
    const Operation* text = first(ops, Kind::Text);
    ASSERT_NE(text, nullptr);
    // The 12 set above takes the place of the default gap of 16.
    EXPECT_DOUBLE_EQ(text->origin.x, size.width + 5 + 12);
}

TEST_F(OVPresetButtonTest, ANewTitleAsksForARedraw) {
    OVPresetButton button({0, 0, 160, 30});
    // Cleared first, so that the flag seen below can come only from the title change.
    button.setNeedsDisplay(false);
    button.setAttributedTitle(ui::AttributedString("Pop"));
    EXPECT_TRUE(button.needsDisplay());
}

} // namespace
