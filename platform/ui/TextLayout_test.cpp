/*
 * Checks line breaking, truncation, hit testing, vertical spacing and stroke drawing of the text
 * layout. Font metrics differ between machines, so most expected values come from a second
 * measurement in the same test, such as the unwrapped width or the natural line height. The stroke
 * test goes through a real canvas and compares pixel counts, because strokes leave no trace in the
 * layout's own numbers.
 */
#include "platform/ui/TextLayout.h"

#include "platform/ui/CairoCanvas.h"
#include "platform/ui/GraphicsContext.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

// 43 characters without a separator, so it forms one paragraph and any further line comes from
// wrapping.
constexpr const char* kSentence = "The quick brown fox jumps over the lazy dog";

// Fixes the font at 13 points so that layouts built within a test can be compared with each other.
TextAttributes withStyle(LineBreakMode mode, TextAlignment alignment = TextAlignment::Natural) {
    ParagraphStyle style;
    style.setLineBreakMode(mode);
    style.setAlignment(alignment);
    TextAttributes a;
    a.font = Font::systemFont(13);
    a.paragraphStyle = style;
    return a;
}

TEST(TextLayoutTest, WrapsAtTheWidthWithoutLosingCharacters) {
    AttributedString text(kSentence, withStyle(LineBreakMode::ByWordWrapping));
    TextLayout single(text, 0);
    ASSERT_EQ(single.lines().size(), 1u);
    double fullWidth = single.size().width;

    // Half of the unwrapped width can't hold the sentence on one line.
    TextLayout wrapped(text, fullWidth / 2);
    ASSERT_GE(wrapped.lines().size(), 2u);
    // next and height carry the end of the previous line. Each line must start exactly there,
    // which proves that no character is dropped or repeated at a break and that no gap appears
    // without spacing.
    size_t next = 0;
    double height = 0;
    for (const auto& line : wrapped.lines()) {
        // The small tolerance absorbs rounding between Pango units and doubles.
        EXPECT_LE(line.frame.width(), fullWidth / 2 + 0.01);
        EXPECT_EQ(line.range.location, next);
        EXPECT_DOUBLE_EQ(line.frame.minY(), height);
        EXPECT_GT(line.baseline, line.frame.minY());
        next = line.range.end();
        height += line.frame.height();
    }
    EXPECT_EQ(next, text.length());
    EXPECT_DOUBLE_EQ(wrapped.size().height, height);
    EXPECT_FALSE(wrapped.isTruncated());
}

TEST(TextLayoutTest, TruncationKeepsOneLineAndCutsTheTailOrTheMiddle) {
    for (LineBreakMode mode : {LineBreakMode::ByTruncatingTail, LineBreakMode::ByTruncatingMiddle}) {
        AttributedString text(kSentence, withStyle(mode));
        TextLayout layout(text, 90);
        ASSERT_EQ(layout.lines().size(), 1u);
        EXPECT_TRUE(layout.isTruncated());
        EXPECT_LE(layout.size().width, 90.01);
        const auto& line = layout.lines().front();
        EXPECT_EQ(layout.characterIndexAtPoint({1, line.baseline}), 0u);
        // Three quarters across lies before the ellipsis of a cut tail, and after that of a cut middle.
        size_t index = layout.characterIndexAtPoint({line.frame.width() * 0.75, line.baseline});
        if (mode == LineBreakMode::ByTruncatingTail) {
            // Half of 43 is 21. With the tail cut, the visible text is the start of the sentence,
            // so the index stays below it; with the middle cut, the right part shows the
            // sentence's end.
            EXPECT_LT(index, text.length() / 2);
        } else {
            EXPECT_GT(index, text.length() / 2);
        }
    }
}

TEST(TextLayoutTest, FindsTheLinkUnderAPoint) {
    TextAttributes plain;
    plain.font = Font::systemFont(14);
    AttributedString text("Read the ", plain);
    TextAttributes linked = plain;
    linked.link = "https://example.org/terms";
    linked.underlineStyle = TextAttributes::kUnderlineStyleSingle;
    text.append(AttributedString("terms", linked));
    text.append(AttributedString(" today", plain));

    // The pieces are measured alone to find the link's place in the combined line. The underline
    // is left out of the measurement.
    double prefix = AttributedString("Read the ", plain).size().width;
    double word = AttributedString("terms", plain).size().width;
    TextLayout layout(text, 0);
    // Slightly above the baseline, so the point lies within the line's frame.
    double y = layout.lines().front().baseline - 3;
    bool inside = false;
    size_t index = layout.characterIndexAtPoint({prefix + word / 2, y}, &inside);
    EXPECT_TRUE(inside);
    // "Read the " has 9 characters and "terms" 5, so the link covers indices 9 to 13.
    EXPECT_GE(index, 9u);
    EXPECT_LT(index, 14u);
    EXPECT_EQ(text.attributesAtIndex(index).link, linked.link);
    EXPECT_FALSE(text.attributesAtIndex(layout.characterIndexAtPoint({2, y})).link);

    // Far to the right of the text an index is still found, but the point is on no character.
    layout.characterIndexAtPoint({layout.size().width + 50, y}, &inside);
    EXPECT_FALSE(inside);
}

TEST(TextLayoutTest, ParagraphStyleSpacingAndLineHeightLimits) {
    TextAttributes base = withStyle(LineBreakMode::ByWordWrapping);
    double natural = TextLayout(AttributedString("One", base), 0).size().height;

    ParagraphStyle spaced;
    spaced.setParagraphSpacing(6);
    spaced.setLineSpacing(2);
    TextAttributes a = base;
    a.paragraphStyle = spaced;
    TextLayout twoParagraphs(AttributedString("One\nTwo", a), 0);
    ASSERT_EQ(twoParagraphs.lines().size(), 2u);
    // Each paragraph has one line, so the line spacing of 2 must not show up, only the paragraph
    // spacing of 6.
    EXPECT_DOUBLE_EQ(twoParagraphs.lines()[1].frame.minY(), natural + 6);
    // The separator at index 3 belongs to neither line, so the second starts at 4.
    EXPECT_EQ(twoParagraphs.lines()[1].range, (AttributedString::Range{4, 3}));

    ParagraphStyle capped;
    capped.setMaximumLineHeight(10);
    a.paragraphStyle = capped;
    // The cap applies to a line that would naturally be taller than 10.
    EXPECT_DOUBLE_EQ(TextLayout(AttributedString("One", a), 0).size().height, 10);
    ParagraphStyle raised;
    raised.setMinimumLineHeight(40);
    a.paragraphStyle = raised;
    TextLayout tall(AttributedString("One", a), 0);
    EXPECT_DOUBLE_EQ(tall.size().height, 40);
    // The baseline sits at 40 minus the descent, and the descent is less than the natural height.
    EXPECT_GT(tall.lines()[0].baseline, 40 - natural); // extra room goes above the text

    TextLayout withLeading(AttributedString("One", base), 0, true);
    EXPECT_DOUBLE_EQ(withLeading.size().height, natural + Font::systemFont(13).leading());
}

TEST(TextLayoutTest, NegativeStrokeWidthThickensTheGlyphs) {
    // Draws the word on a fresh canvas and counts the pixels that are more than half opaque, a
    // measure of how thick the glyphs are.
    auto inkIn = [](const TextAttributes& attributes) {
        CairoCanvas canvas({120, 30});
        GraphicsContext context(canvas, true);
        GraphicsContext::Scope scope(context);
        AttributedString("Stroke", attributes).drawAtPoint({2, 2});
        int ink = 0;
        for (int y = 0; y < canvas.pixelHeight(); ++y) {
            for (int x = 0; x < canvas.pixelWidth(); ++x) {
                ink += canvas.pixelAt(x, y).alphaComponent() > 0.5 ? 1 : 0;
            }
        }
        return ink;
    };
    TextAttributes plain;
    plain.font = Font::systemFont(18);
    TextAttributes thick = plain;
    thick.strokeWidth = -4.0;
    int plainInk = inkIn(plain);
    // Guards the comparison below: a canvas left blank would make it meaningless.
    EXPECT_GT(plainInk, 50);
    // The margin of 20 pixels keeps small differences in antialiasing from passing as a thicker
    // stroke.
    EXPECT_GT(inkIn(thick), plainInk + 20);
}

} // namespace
} // namespace ui
