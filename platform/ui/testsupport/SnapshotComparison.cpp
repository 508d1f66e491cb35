/*
 * Checks a rendered canvas against a reference PNG and reports the outcome as a gtest assertion
 * result. The window overload draws the window and hands its backing store to the canvas overload,
 * which either rewrites the reference or loads it into a canvas of its own and compares the two
 * pixel by pixel. On a mismatch it writes the rendering and a diff image to the test output folder
 * and names both in the failure message. The count and the diff image use the same per-pixel
 * measure and tolerance, so for equal sizes the red pixels are the counted ones.
 */
#include "platform/ui/testsupport/SnapshotComparison.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/CairoCanvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace ui::test {
namespace {

Paint paint(Color color, CompositingOperation operation = CompositingOperation::SourceOver, double alpha = 1.0) {
    Paint p;
    p.color = color;
    p.operation = operation;
    p.alpha = alpha;
    return p;
}

// Only the exact value "1" turns rewriting on; unset, empty, "0" or "true" all leave the
// comparison running.
bool updatingReferences() {
    const char* value = std::getenv("ORVO_UPDATE_SNAPSHOTS");
    return value && std::strcmp(value, "1") == 0;
}

// Does no bounds check, so callers keep x and y inside the canvas's pixel size. Rows are found by
// stride, which may be larger than width * 4.
uint32_t pixelWord(const CairoCanvas& canvas, int x, int y) {
    const uint8_t* row = canvas.pixels() + static_cast<size_t>(y) * static_cast<size_t>(canvas.stride());
    uint32_t word = 0;
    std::memcpy(&word, row + static_cast<size_t>(x) * 4, sizeof word);
    return word;
}

// The largest difference over the four bytes, not their sum: 0xff102030 against 0xff122034 gives
// 4. The casts to int come before the subtraction, which would otherwise wrap around as unsigned.
int channelDifference(uint32_t a, uint32_t b) {
    int largest = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        largest = std::max(largest, std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)));
    }
    return largest;
}

// The rendering faded, with the pixels beyond the tolerance in red, for a person to look at.
void writeDiffImage(const CairoCanvas& actual, const CairoCanvas* reference, int channelTolerance,
                    const std::string& path) {
    const int w = actual.pixelWidth();
    const int h = actual.pixelHeight();
    CairoCanvas diff(Size(w, h), 1.0);
    diff.clear(Color::whiteColor());
    // Maps y to h - y for the image only; the marks below need the plain transform back, since
    // they use the row numbers of pixelWord.
    diff.setTransform({1, 0, 0, -1, 0, static_cast<double>(h)});
    diff.drawImage(*actual.makeImage(), Rect(0, 0, w, h), Rect(),
                   paint(Color::black(), CompositingOperation::SourceOver, 0.3));
    diff.setTransform({});
    // Without a reference of the same size there is nothing to mark, and the image shows just the
    // faded rendering.
    if (reference && reference->pixelWidth() == w && reference->pixelHeight() == h) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (channelDifference(pixelWord(actual, x, y), pixelWord(*reference, x, y)) > channelTolerance) {
                    diff.fillPath(BezierPath::rect(Rect(x, y, 1, 1)), paint(Color::red()));
                }
            }
        }
    }
    (void)diff.writePNG(path);
}

} // namespace

SnapshotDifference compareSnapshots(const CairoCanvas& actual, const CairoCanvas& reference, int channelTolerance) {
    SnapshotDifference result;
    result.sameSize = actual.pixelWidth() == reference.pixelWidth() && actual.pixelHeight() == reference.pixelHeight();
    // The loops below index both canvases with one size. On this early return the counts stay 0,
    // so callers must look at sameSize first.
    if (!result.sameSize) {
        return result;
    }
    for (int y = 0; y < actual.pixelHeight(); ++y) {
        for (int x = 0; x < actual.pixelWidth(); ++x) {
            const int d = channelDifference(pixelWord(actual, x, y), pixelWord(reference, x, y));
            // Taken over every pixel, so it can be above 0 while differingPixels is 0.
            result.largestChannelDifference = std::max(result.largestChannelDifference, d);
            // Adds 0 or 1. A difference equal to the tolerance passes: with 3, a difference of 3
            // is not counted and 4 is.
            result.differingPixels += d > channelTolerance;
        }
    }
    return result;
}

std::unique_ptr<CairoCanvas> loadSnapshot(const std::string& path) {
    auto image = Image::fromFile(path);
    // Covers both a failed load and a result that holds a null image.
    if (!image || !*image) {
        return nullptr;
    }
    const int w = (*image)->pixelsWide();
    const int h = (*image)->pixelsHigh();
    auto canvas = std::make_unique<CairoCanvas>(Size(w, h), 1.0);
    canvas->setTransform({1, 0, 0, -1, 0, static_cast<double>(h)});
    // Copy replaces the canvas's pixels, alpha included, instead of blending over them.
    canvas->drawImage(**image, Rect(0, 0, w, h), Rect(), paint(Color::black(), CompositingOperation::Copy));
    canvas->setTransform({});
    return canvas;
}

::testing::AssertionResult matchesSnapshot(const CairoCanvas& actual, const std::string& referencePath,
                                           SnapshotTolerance tolerance) {
    // Returns before any comparison, so in this mode a changed rendering still passes; only a
    // failed write is reported as a failure.
    if (updatingReferences()) {
        std::filesystem::create_directories(std::filesystem::path(referencePath).parent_path());
        if (auto status = actual.writePNG(referencePath); !status) {
            return ::testing::AssertionFailure() << "cannot rewrite " << referencePath;
        }
        return ::testing::AssertionSuccess();
    }
    const std::string name = std::filesystem::path(referencePath).stem().string();
    const std::unique_ptr<CairoCanvas> reference = loadSnapshot(referencePath);
    std::string problem;
    if (!reference) {
        problem = "no readable reference at " + referencePath;
    } else {
        const SnapshotDifference d = compareSnapshots(actual, *reference, tolerance.channel);
        // Has to come before the pixel count, which is 0 for different sizes and would read as a
        // match.
        if (!d.sameSize) {
            problem = "size " + std::to_string(actual.pixelWidth()) + "x" + std::to_string(actual.pixelHeight()) +
                      ", reference " + std::to_string(reference->pixelWidth()) + "x" +
                      std::to_string(reference->pixelHeight());
        } else if (d.differingPixels > tolerance.pixels) {
            problem = std::to_string(d.differingPixels) + " pixels differ by more than " +
                      std::to_string(tolerance.channel) + " (largest " + std::to_string(d.largestChannelDifference) +
                      "), " + std::to_string(tolerance.pixels) + " allowed";
        }
    }
    // An empty problem is what marks a match; each failing branch above sets a text.
    if (problem.empty()) {
        return ::testing::AssertionSuccess();
    }
    const std::string actualPath = UiTest::outputPath(name + ".actual.png");
    const std::string diffPath = UiTest::outputPath(name + ".diff.png");
    (void)actual.writePNG(actualPath);
    writeDiffImage(actual, reference.get(), tolerance.channel, diffPath);
    return ::testing::AssertionFailure() << name << ": " << problem << "; see " << actualPath << " and " << diffPath
                                         << " (ORVO_UPDATE_SNAPSHOTS=1 rewrites the reference)";
}

::testing::AssertionResult matchesSnapshot(Window& window, const std::string& referencePath,
                                           SnapshotTolerance tolerance) {
    // Must run before the backing store is read, or pending changes would be missing from the
    // comparison.
    window.displayIfNeeded();
    const CairoCanvas* backing = window.backingStore();
    if (!backing) {
        return ::testing::AssertionFailure() << "the window has no backing store";
    }
    return matchesSnapshot(*backing, referencePath, tolerance);
}

} // namespace ui::test
