/*
 * Checks decoding, refusal of bad data, named lookup and recolouring of images. Small inputs are
 * made on the spot: a drawn 3 by 2 bitmap, a PNG assembled byte by byte that can claim any size,
 * and an SVG placed in a temporary bundle. Results are judged by size, single pixels and error
 * codes.
 */
#include "platform/ui/Image.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/CairoCanvas.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace ui {
namespace {

// The checksum PNG puts after each chunk, worked out bit by bit without a table.
uint32_t crc32(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) {
            // The subtraction gives all ones when the low bit is set and zero otherwise, so the
            // constant is mixed in only for a set bit, without a branch.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// A PNG with a valid header chunk announcing the given size, followed by a scrap of image data.
fnd::Data pngHeader(uint32_t width, uint32_t height) {
    fnd::Data d = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // PNG numbers are big-endian: 20000, or 0x4E20, is written as 00 00 4E 20.
    auto put32 = [&](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            d.push_back(static_cast<uint8_t>(v >> shift));
        }
    };
    // The length counts the body alone, while the checksum covers the type and the body, so the
    // start is noted after the length is written.
    auto chunk = [&](const char* type, const fnd::Data& body) {
        put32(static_cast<uint32_t>(body.size()));
        size_t start = d.size();
        d.insert(d.end(), type, type + 4);
        d.insert(d.end(), body.begin(), body.end());
        put32(crc32(d.data() + start, d.size() - start));
    };
    fnd::Data header;
    for (uint32_t v : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            header.push_back(static_cast<uint8_t>(v >> shift));
        }
    }
    // With the eight bytes of width and height these five complete the 13-byte header body.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    chunk("IHDR", header);
    chunk("IDAT", {0x78, 0x9c, 0x03, 0x00});
    return d;
}

// Only the pixel at (0, 0) is painted; the other five stay fully transparent, which the tests use
// to check alpha.
std::shared_ptr<Image> redCornerImage() {
    CairoCanvas canvas({3, 2});
    GraphicsContext context(canvas, true);
    GraphicsContext::Scope scope(context);
    Color::red().set();
    BezierPath::fillRect({0, 0, 1, 1});
    return canvas.makeImage();
}

// Goes out to a PNG file and back, so it covers writing as well as decoding.
TEST(ImageTest, DecodesPngBytes) {
    std::string path = test::UiTest::outputPath("red-corner.png");
    ASSERT_TRUE(redCornerImage()->writePNG(path));
    auto bytes = fnd::FileSystem::read(path);
    ASSERT_TRUE(bytes);
    auto image = Image::fromData(*bytes);
    ASSERT_TRUE(image) << image.error().localizedDescription();
    EXPECT_EQ((*image)->size(), Size(3, 2));
    EXPECT_EQ((*image)->pixelsWide(), 3);
    EXPECT_EQ((*image)->colorAtPixel(0, 0), Color::deviceRGB(1, 0, 0, 1));
    EXPECT_EQ((*image)->colorAtPixel(2, 1).alphaComponent(), 0.0);
}

TEST(ImageTest, RefusesMalformedUnsupportedAndOversizedData) {
    fnd::Data truncated = pngHeader(4, 4);
    // The signature, the chunk's length and its type take 16 bytes, so the cut falls right after
    // the width and the height is lost.
    truncated.resize(20);
    fnd::Data gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
    struct Case {
        const char* what;
        fnd::Data bytes;
        int code;
    };
    // The huge picture carries almost no image data, so it can only be judged too large from its
    // header. The overlong data is all zeros, yet must be reported as too large rather than as an
    // unsupported format, so its length has to be judged first.
    const Case cases[] = {
        {"empty", {}, Image::kUnreadable},
        {"truncated png", truncated, Image::kUnreadable},
        {"gif", gif, Image::kUnsupportedFormat},
        {"text", {'h', 'e', 'l', 'l', 'o'}, Image::kUnsupportedFormat},
        {"huge dimensions", pngHeader(20000, 20000), Image::kTooLarge},
        {"too many bytes", fnd::Data(Image::kMaxDataBytes + 1, 0), Image::kTooLarge},
    };
    for (const Case& c : cases) {
        auto image = Image::fromData(c.bytes);
        // Stops the test when decoding succeeds, because the error is read next.
        ASSERT_FALSE(image) << c.what;
        EXPECT_EQ(image.error().domain(), Image::kErrorDomain) << c.what;
        EXPECT_EQ(image.error().code(), c.code) << c.what;
    }
}

TEST(ImageTest, NamedImagesComeFromTheResourcesAndAreShared) {
    Font::defaultFont(); // the font table is read from the real resources before the bundle moves
    std::string bundle = test::UiTest::outputPath("bundle");
    ASSERT_TRUE(fnd::FileSystem::createDirectories(bundle + "/Resources/images"));
    std::ofstream(bundle + "/Resources/images/probe.svg")
        << "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'>"
           "<rect width='20' height='10' fill='#00ff00'/></svg>";
    const char* previous = std::getenv(fnd::Bundle::kBundleDirEnvironmentKey);
    // Copied into a string because setenv may invalidate the pointer getenv returned.
    std::string saved = previous ? previous : "";
    setenv(fnd::Bundle::kBundleDirEnvironmentKey, bundle.c_str(), 1);
    auto probe = Image::named("probe");
    auto again = Image::named("probe");
    auto missing = Image::named("missing");
    auto escaping = Image::named("../Resources/images/probe");
    // The environment is restored before the first assertion below: a failing ASSERT leaves the
    // function at once and would leave later tests pointing at the temporary bundle. A variable
    // that was not set is removed, not set to an empty value.
    if (previous) {
        setenv(fnd::Bundle::kBundleDirEnvironmentKey, saved.c_str(), 1);
    } else {
        unsetenv(fnd::Bundle::kBundleDirEnvironmentKey);
    }
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe, again);
    EXPECT_FALSE(missing);
    EXPECT_FALSE(escaping);
    EXPECT_TRUE(probe->isVector());
    EXPECT_EQ(probe->size(), Size(20, 10));
    EXPECT_EQ(probe->name(), "probe");
    EXPECT_EQ(probe->colorAtPixel(10, 5), Color::deviceRGB(0, 1, 0, 1));
}

TEST(ImageTest, TintingAndGreyKeepTheShape) {
    auto image = redCornerImage();
    image->setTemplate(true);
    EXPECT_TRUE(image->isTemplate());
    auto tinted = image->tintedWithColor(Color::blue());
    EXPECT_EQ(tinted->colorAtPixel(0, 0), Color::deviceRGB(0, 0, 1, 1));
    // The tint replaces the colour but keeps the alpha, so unpainted pixels stay transparent.
    EXPECT_EQ(tinted->colorAtPixel(1, 0).alphaComponent(), 0.0);
    auto grey = image->grayscale();
    Color g = grey->colorAtPixel(0, 0);
    // Pure red keeps only red's share of the usual luma weights, 0.299. The tolerance allows for
    // rounding to eight bits, where 76 / 255 is about 0.298.
    EXPECT_NEAR(g.redComponent(), 0.299, 0.005);
    EXPECT_EQ(g.redComponent(), g.blueComponent());
    EXPECT_EQ(g.alphaComponent(), 1.0);
}

} // namespace
} // namespace ui
