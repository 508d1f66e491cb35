/*
 * Tests index conversion, run editing, measuring and drawing of attributed strings. Sizes are
 * compared with one another or with a freshly built TextLayout, not with fixed numbers, so the
 * tests do not depend on the metrics of a particular font. Drawing goes to a recording canvas,
 * whose operations are mapped back to user space to check where the text landed.
 */
#include "platform/ui/AttributedString.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/RecordingCanvas.h"
#include "platform/ui/TextLayout.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

using Kind = RecordingCanvas::Operation::Kind;

TEST(AttributedStringTest, IndexesCountUtf16UnitsAndRunsSplitAndMerge) {
    TextAttributes red;
    red.foregroundColor = Color::red();
    // Units are 1 + 2 + 1 + 1 = 5 and bytes 1 + 4 + 1 + 2 = 8. The literal is split after \x80
    // because b is a hex digit and would be read as part of the escape.
    AttributedString s("a\xF0\x9F\x98\x80"
                       "b\xC3\xA9",
                       red); // a, an emoji (two units), b, é
    EXPECT_EQ(s.length(), 5u);
    // Unit 3 is the b, after one byte for a and four for the emoji; the next line goes the other
    // way.
    EXPECT_EQ(AttributedString::byteOffset(s.string(), 3), 5u);
    EXPECT_EQ(AttributedString::utf16Index(s.string(), 5), 3u);

    TextAttributes big;
    big.font = Font::systemFont(30);
    // Covers just the emoji and splits the single run into {0, 1}, {1, 2} and {3, 2}. Red survives
    // in the middle run because adding merges.
    s.addAttributes(big, {1, 2});
    AttributedString::Range effective;
    TextAttributes mid = s.attributesAtIndex(2, &effective);
    EXPECT_EQ(effective, (AttributedString::Range{1, 2}));
    EXPECT_EQ(mid.foregroundColor, Color::red());
    EXPECT_EQ(mid.font, Font::systemFont(30));
    EXPECT_FALSE(s.attributesAtIndex(3).font);
    ASSERT_EQ(s.runs().size(), 3u);

    // Replaces instead of merging, so the font goes, all three runs become equal and they join
    // into one.
    s.setAttributes(red, {0, 5});
    EXPECT_EQ(s.runs().size(), 1u);
    EXPECT_EQ(s.substring({1, 3}).string(), "\xF0\x9F\x98\x80"
                                            "b");
}

TEST(AttributedStringTest, BoundingRectOptions) {
    TextAttributes a;
    a.font = Font::systemFont(13);
    AttributedString s("Bounding rect of several words", a);
    Size size = s.size();
    // 1e9 is beyond the limit from which a width counts as unlimited, so the result must match
    // size().
    Rect lineFragments = s.boundingRect({1e9, 1e9}, AttributedString::kUsesLineFragmentOrigin);
    EXPECT_EQ(lineFragments, Rect(0, 0, size.width, size.height));
    // 3 sets both options. The text has one line, so leading is added once.
    Rect withLeading = s.boundingRect({1e9, 1e9}, 3);
    EXPECT_DOUBLE_EQ(withLeading.height(), size.height + a.font->leading());
    Rect fromBaseline = s.boundingRect({50, 1e9}, 0);
    EXPECT_LT(fromBaseline.minY(), 0);
    EXPECT_DOUBLE_EQ(fromBaseline.width(), size.width) << "without line fragments the text stays on one line";
    EXPECT_GT(s.boundingRect({50, 1e9}, AttributedString::kUsesLineFragmentOrigin).height(), size.height);
}

TEST(AttributedStringTest, DrawingPlacesTheTopLeftByFlippedness) {
    TextAttributes a;
    a.font = Font::systemFont(12);
    AttributedString s("Label", a);
    double height = s.size().height;
    for (bool flipped : {false, true}) {
        RecordingCanvas canvas;
        GraphicsContext context(canvas, flipped);
        // Makes the context current until the end of this pass. Canvas and context are new for
        // each orientation, so exactly two text operations are expected.
        GraphicsContext::Scope scope(context);
        s.drawAtPoint({10, 20});
        s.drawInRect({0, 0, 100, 50});
        auto texts = canvas.operations(Kind::Text);
        ASSERT_EQ(texts.size(), 2u);
        // Map the layout's top-left into user space: top-left of the text in either orientation.
        Point atPoint = texts[0].transform.apply(texts[0].origin);
        Point inRect = texts[1].transform.apply(texts[1].origin);
        if (flipped) {
            EXPECT_EQ(atPoint, Point(10, 20));
            EXPECT_EQ(inRect, Point(0, 0));
        } else {
            EXPECT_EQ(atPoint, Point(10, 20 + height));
            // The rectangle's top edge is its maxY, 50, when y grows upwards.
            EXPECT_EQ(inRect, Point(0, 50));
            EXPECT_EQ(texts[0].transform.d, -1.0) << "lines still run down the screen";
        }
        EXPECT_EQ(texts[1].maxHeight, 50);
        EXPECT_EQ(texts[0].text, "Label");
    }
}

// Layouts are kept between measurements: each text, width and leading must still get its own.
TEST(AttributedStringTest, RepeatedMeasurementsFollowTheAttributesWidthAndLeading) {
    auto with = [](Font font, std::optional<Color> color = std::nullopt, std::string text = "Front left speaker") {
        TextAttributes a;
        a.font = font;
        a.foregroundColor = color;
        return AttributedString(std::move(text), a);
    };
    struct Case {
        const char* what;
        AttributedString text;
        double width;
        bool leading;
    };
    // All but the last case share one text, so their kept layouts sit under the same key and
    // differ only in attributes, width or leading. A lookup that ignored one of these could return
    // another case's layout.
    const Case cases[] = {
        {"small", with(Font::systemFont(12)), 0, false},
        {"large", with(Font::systemFont(20)), 0, false},
        {"bold", with(Font::boldSystemFont(12)), 0, false},
        {"coloured", with(Font::systemFont(12), Color::red()), 0, false},
        {"wrapped", with(Font::systemFont(12)), 40, false},
        {"with leading", with(Font::systemFont(12)), 0, true},
        {"shorter text", with(Font::systemFont(12), std::nullopt, "Front left"), 0, false},
    };
    // The first pass fills the kept layouts and the second finds them, so both ways must give the
    // same size.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Case& c : cases) {
            // Built directly, past the kept layouts, as the reference value.
            const Size fresh = TextLayout(c.text, c.width, c.leading).size();
            const int options =
                AttributedString::kUsesLineFragmentOrigin | (c.leading ? AttributedString::kUsesFontLeading : 0);
            EXPECT_EQ(c.text.boundingRect({c.width, 0}, options).size, fresh) << c.what << ", pass " << pass;
            // size() takes neither a width nor leading, so only cases without them can be compared
            // with it.
            if (c.width == 0 && !c.leading) {
                EXPECT_EQ(c.text.size(), fresh) << c.what << ", pass " << pass;
            }
        }
    }
    EXPECT_GT(with(Font::systemFont(20)).size().width, with(Font::systemFont(12)).size().width);
    EXPECT_GT(with(Font::systemFont(12)).size().width,
              with(Font::systemFont(12)).boundingRect({40, 0}, AttributedString::kUsesLineFragmentOrigin).width());
    EXPECT_GT(Font::systemFont(20).defaultLineHeight(), Font::systemFont(12).defaultLineHeight());
    EXPECT_EQ(Font::systemFont(12).defaultLineHeight(), Font::systemFont(12).defaultLineHeight());
}

} // namespace
} // namespace ui
