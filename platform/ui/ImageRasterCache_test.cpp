/*
 * Checks that pictures drawn through the shared raster cache match direct rendering pixel for
 * pixel, and that the cache keeps, reuses and drops bitmaps when it should. The fixture returns
 * the process-wide cache to empty with its default limit around each test. Pictures are small SVG
 * files written to the test output and loaded back, then drawn on Cairo canvases or by a window.
 * The tests watch the cache from outside, through its counters, entry count and byte total.
 */
#include "platform/ui/ImageRasterCache.h"

#include "platform/ui/CairoCanvas.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Shadow.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>

namespace ui {
namespace {

// Curves, a thin stroke and soft edges, so that any shift of a fraction of a pixel changes what lands where.
std::shared_ptr<Image> picture(const std::string& fileName) {
    std::string path = test::UiTest::outputPath(fileName);
    // The stream is a temporary that closes at the end of this statement, so the whole file is on
    // disk before it is loaded below.
    std::ofstream(path) << "<svg xmlns='http://www.w3.org/2000/svg' width='24' height='16'>"
                           "<defs><linearGradient id='g'><stop offset='0' stop-color='#2060ff'/>"
                           "<stop offset='1' stop-color='#ff4010' stop-opacity='0.5'/></linearGradient></defs>"
                           "<circle cx='9' cy='8' r='6.3' fill='url(#g)'/>"
                           "<path d='M2 14 C8 1 15 15 22 2' stroke='#103010' stroke-width='0.7' fill='none'/></svg>";
    auto image = Image::fromFile(path);
    // A failed load becomes null, which the tests must check before drawing.
    return image ? *image : nullptr;
}

class ImageRasterCacheTest : public test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Hits and misses are not expected to start at zero here; the tests compare differences
        // instead.
        cache().removeAll();
        cache().setByteLimit(ImageRasterCache::kDefaultByteLimit);
    }
    void TearDown() override {
        // The bounded test and the unkept passes change the limit, so it is put back along with
        // the contents before another test sees the cache.
        cache().removeAll();
        cache().setByteLimit(ImageRasterCache::kDefaultByteLimit);
        UiTest::TearDown();
    }
    static ImageRasterCache& cache() { return ImageRasterCache::shared(); }

    // The scope makes the context current, since drawInRect is given none. Saving and restoring
    // around the callback keeps its transforms, clips and shadows from reaching the next drawing
    // on the same canvas, which several steps share.
    static void drawOn(CairoCanvas& canvas, const std::function<void(GraphicsContext&)>& draw) {
        GraphicsContext context(canvas, false);
        GraphicsContext::Scope scope(context);
        context.save();
        draw(context);
        context.restore();
    }

    // The canvas's pixels after `draw`, rendered with the cache kept or turned off.
    static std::string pixels(Size size, double scale, const std::function<void(GraphicsContext&)>& draw, bool keep) {
        // A limit of zero also drops what was kept earlier, so an unkept pass leaves the cache
        // empty for the pass after it.
        cache().setByteLimit(keep ? ImageRasterCache::kDefaultByteLimit : 0);
        CairoCanvas canvas(size, scale);
        canvas.clear(Color::deviceRGB(0.9, 0.9, 0.8, 1));
        drawOn(canvas, draw);
        // The string covers each full row of stride bytes, so a comparison takes in the complete
        // buffer.
        return {reinterpret_cast<const char*>(canvas.pixels()),
                static_cast<size_t>(canvas.stride()) * static_cast<size_t>(canvas.pixelHeight())};
    }
};

// Each case is drawn three times on fresh canvases: without the cache, with an empty cache, and
// with the cache as the second pass left it. All three must agree to the byte.
TEST_F(ImageRasterCacheTest, KeptBitmapsDrawTheSamePixelsAsTheRenderer) {
    auto image = picture("kept.svg");
    ASSERT_TRUE(image);
    struct Case {
        const char* what;
        double scale;
        std::function<void(GraphicsContext&)> draw;
    };
    const Case cases[] = {
        {"whole points", 1.0,
         [&](GraphicsContext&) {
             image->drawInRect({4, 5, 24, 16});
         }},
        {"fractions of a point", 1.0,
         [&](GraphicsContext&) {
             // The corner lands a quarter of a pixel across and six tenths down, so the kept
             // bitmap has to be made at that phase.
             image->drawInRect({4.25, 5.6, 24, 16});
         }},
        {"double scale, fractions", 2.0,
         [&](GraphicsContext&) {
             // Phases are counted in pixels, not points: at double scale the corner (3.3, 2.15)
             // becomes (6.6, 4.3), leaving fractions of 0.6 and 0.3.
             image->drawInRect({3.3, 2.15, 24, 16});
         }},
        {"one and a half scale", 1.5,
         [&](GraphicsContext&) {
             // The picture covers 36 by 24 pixels, with its corner half a pixel in on both axes.
             image->drawInRect({1, 1, 24, 16});
         }},
        {"stretched", 1.0,
         [&](GraphicsContext&) {
             // The axes scale differently, 37 / 24 or about 1.54 across and 11.5 / 16 or about
             // 0.72 down, which is why the key holds one scale for each.
             image->drawInRect({2.5, 3, 37, 11.5});
         }},
        {"part of the picture", 2.0,
         [&](GraphicsContext&) {
             // Only the middle 12 by 8 points of the picture are drawn, at their own size, so the
             // rest must be clipped away from the kept bitmap too.
             image->drawInRect({6, 6, 12, 8}, {6, 4, 12, 8}, CompositingOperation::SourceOver, 1.0, false);
         }},
        {"faded, copied over", 1.0,
         [&](GraphicsContext&) {
             image->drawInRect({4, 5, 24, 16}, {}, CompositingOperation::SourceOver, 0.4, false);
             // This overlaps the first drawing from x 14 to 28 and y 9 to 21, so the result shows
             // whether Copy replaces what lies beneath.
             image->drawInRect({14, 9, 24, 16}, {}, CompositingOperation::Copy, 0.7, false);
         }},
        {"upside down", 1.0,
         [&](GraphicsContext& c) {
             // The two calls map y to 30 - y, so the picture's 5.5 to 21.5 lands on 8.5 to 24.5. A
             // flip is a negative scale, not a rotation, and can still be kept.
             c.translate(0, 30);
             c.scale(1, -1);
             image->drawInRect({4, 5.5, 24, 16});
         }},
        {"in a transparency layer", 1.0,
         [&](GraphicsContext& c) {
             c.beginTransparencyLayer(0.6);
             image->drawInRect({4.5, 5, 24, 16});
             c.endTransparencyLayer();
         }},
        {"with a shadow", 1.0,
         [&](GraphicsContext& c) {
             c.setShadow(Shadow({2, -2}, 3, Color::deviceRGB(0, 0, 0, 0.5)));
             image->drawInRect({4, 5, 24, 16});
         }},
        {"through a mask", 1.0,
         [&](GraphicsContext& c) {
             c.clipToMask({0, 0, 40, 30}, *image);
             image->drawInRect({4, 5, 24, 16});
         }},
        {"rotated (rendered directly)", 1.0,
         [&](GraphicsContext& c) {
             // The cache declines a rotating matrix, so here all three passes go through the
             // renderer.
             c.translate(20, 2);
             c.rotate(30);
             image->drawInRect({0, 0, 24, 16});
         }},
    };
    for (const Case& c : cases) {
        const Size size(40, 30);
        // The order matters: the unkept pass empties the cache, the next one has to make the
        // bitmap, and the last can copy it.
        std::string rendered = pixels(size, c.scale, c.draw, false);
        std::string first = pixels(size, c.scale, c.draw, true);
        std::string again = pixels(size, c.scale, c.draw, true);
        // Comparing inside EXPECT_TRUE keeps a failure from printing two whole pixel buffers.
        EXPECT_TRUE(rendered == first) << c.what;
        EXPECT_TRUE(rendered == again) << c.what << " (from the kept bitmap)";
    }
}

// The steps run in order on one cache, so each expected count builds on the steps before it; hits
// and misses are those of the step alone.
TEST_F(ImageRasterCacheTest, KeepsOneBitmapPerSizeScaleAndPixelPhase) {
    auto image = picture("phases.svg");
    auto other = picture("other.svg");
    ASSERT_TRUE(image && other);
    CairoCanvas single({80, 60}, 1.0);
    CairoCanvas twice({80, 60}, 2.0);
    struct Step {
        const char* what;
        std::function<void()> act;
        int hits;
        int misses;
        size_t count;
    };
    // The canvas is captured by reference and must outlive the steps. The image is captured as a
    // shared pointer, so a step made here keeps its picture alive until the table is destroyed.
    auto at = [&](CairoCanvas& canvas, Rect rect, std::shared_ptr<Image> drawn) {
        return [&canvas, rect, drawn] { drawOn(canvas, [&](GraphicsContext&) { drawn->drawInRect(rect); }); };
    };
    const Step steps[] = {
        {"first draw", at(single, {0, 0, 24, 16}, image), 0, 1, 1},
        {"same place", at(single, {0, 0, 24, 16}, image), 1, 0, 1},
        {"moved by whole pixels", at(single, {30, 21, 24, 16}, image), 1, 0, 1},
        {"moved by half a pixel", at(single, {30.5, 21, 24, 16}, image), 0, 1, 2},
        {"another scale", at(twice, {0, 0, 24, 16}, image), 0, 1, 3},
        {"another size", at(single, {0, 0, 36, 24}, image), 0, 1, 4},
        {"another picture", [&] { drawOn(single, [&](GraphicsContext&) {
                                      // Captured by reference rather than through the helper
                                      // above: a copy held by this step would keep the picture
                                      // alive when a later step resets it, and its bitmap would
                                      // not be dropped.
                                      other->drawInRect({0, 0, 24, 16});
                                  }); }, 0, 1,
         5},
        {"a bitmap image is never kept", at(single, {0, 0, 10, 10}, Image::blank({10, 10})), 0, 0, 5},
        {"rotated is rendered, not kept",
         [&] {
             drawOn(single, [&](GraphicsContext& c) {
                 c.rotate(10);
                 image->drawInRect({0, 0, 24, 16});
             });
         },
         0, 0, 5},
        {"the image's own size changed",
         [&] {
             // A 12 by 8 picture drawn at 24 by 16 has a scale of 2, the same as in the
             // double-scale step, with the same phase. Only the size in the key tells the two
             // bitmaps apart.
             image->setSize({12, 8});
             drawOn(single, [&](GraphicsContext&) { image->drawInRect({0, 0, 24, 16}); });
         },
         0, 1, 6},
        {"the picture went away", [&] { other.reset(); }, 0, 0, 5},
        {"everything dropped", [&] { cache().removeAll(); }, 0, 0, 0},
        {"drawn anew after that", at(single, {0, 0, 24, 16}, image), 0, 1, 1},
    };
    for (const Step& step : steps) {
        const uint64_t hits = cache().hits();
        const uint64_t misses = cache().misses();
        step.act();
        EXPECT_EQ(cache().hits() - hits, static_cast<uint64_t>(step.hits)) << step.what;
        EXPECT_EQ(cache().misses() - misses, static_cast<uint64_t>(step.misses)) << step.what;
        EXPECT_EQ(cache().count(), step.count) << step.what;
    }
}

TEST_F(ImageRasterCacheTest, StaysWithinItsBytesDroppingTheLeastRecentlyDrawn) {
    auto image = picture("bounded.svg");
    ASSERT_TRUE(image);
    CairoCanvas canvas({200, 200}, 1.0);
    auto draw = [&](double width) { drawOn(canvas, [&](GraphicsContext&) { image->drawInRect({0, 0, width, 16}); }); };
    // Room for four 24 × 16 bitmaps; a bitmap above a quarter of the limit is never kept.
    cache().setByteLimit(4 * 4 * 24 * 16);
    // At four bytes a pixel the limit is 6144 bytes. This bitmap takes 1536, exactly a quarter,
    // and so may still be kept.
    draw(24);
    draw(23);
    draw(22);
    draw(24); // the first is the most recent again
    draw(21);
    // Widths 24, 23, 22 and 21 hold 5760 bytes and this one adds 1280, making 7040. Width 23, now
    // the longest undrawn, goes, and 5568 bytes remain.
    draw(20);
    EXPECT_LE(cache().bytes(), cache().byteLimit());
    EXPECT_EQ(cache().count(), 4u);
    const uint64_t misses = cache().misses();
    draw(24);
    EXPECT_EQ(cache().misses(), misses) << "the bitmap drawn again stayed";
    // Bringing width 23 back pushes out width 22 in turn, so four bitmaps are still kept.
    draw(23);
    EXPECT_EQ(cache().misses(), misses + 1) << "the least recently drawn went first";
    const size_t kept = cache().count();
    // It would take 30 * 16 * 4 = 1920 bytes, above the quarter of 1536, so it is rendered without
    // displacing anything.
    draw(30);
    EXPECT_EQ(cache().count(), kept) << "too large to keep";
    // The new limit of 1536 bytes has to take effect at once, with no draw in between.
    cache().setByteLimit(4 * 24 * 16);
    EXPECT_LE(cache().bytes(), 4u * 24 * 16);
}

TEST_F(ImageRasterCacheTest, AWindowChangingScaleDropsTheBitmapsOfTheOldScale) {
    auto image = picture("window.svg");
    ASSERT_TRUE(image);
    auto window = std::make_shared<Window>(Rect(100, 100, 60, 40), Window::kBorderless);
    auto view = std::make_shared<ImageView>(Rect(0, 0, 60, 40));
    view->setImage(image);
    window->contentView()->addSubview(view);
    window->makeKeyAndOrderFront();
    window->display();
    ASSERT_EQ(cache().count(), 1u);
    window->display();
    EXPECT_EQ(cache().count(), 1u);
    // The screen now has a scale of 2, which the window takes on. A bitmap of the old scale left
    // behind would make the final count two.
    headless().setScreens({Screen({0, 0, 1920, 1080}, {0, 0, 1920, 1048}, 2.0, "Headless")});
    const uint64_t misses = cache().misses();
    window->display();
    EXPECT_EQ(cache().misses(), misses + 1);
    EXPECT_EQ(cache().count(), 1u) << "only the new scale's bitmap is kept";
}

} // namespace
} // namespace ui
