#pragma once

#include "platform/foundation/Expected.h"
#include "platform/foundation/ValueFwd.h"
#include "platform/ui/Color.h"
#include "platform/ui/CompositingOperation.h"
#include "platform/ui/Point.h"
#include "platform/ui/Rect.h"
#include "platform/ui/Size.h"

#include <memory>
#include <string>
#include <string_view>

namespace ui {

struct ImageRep;

// A picture: vector (SVG, drawn sharp at any scale) or bitmap. Shared by reference like the platform's images:
// whoever holds the same object sees its size or template flag change.
class Image {
public:
    // Images from bytes larger than this, or with more pixels than kMaxPixels, are refused.
    static constexpr size_t kMaxDataBytes = 32u * 1024u * 1024u;
    static constexpr size_t kMaxPixels = 8192u * 8192u;
    static constexpr const char* kErrorDomain = "ui.Image";
    enum ErrorCode { kUnreadable = 1, kTooLarge = 2, kUnsupportedFormat = 3 };

    explicit Image(std::unique_ptr<ImageRep> rep);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // An image from the resources' images folder, by name with or without extension (SVG preferred over PNG).
    // The same object is answered for the same name; nullptr when there is no such image.
    static std::shared_ptr<Image> named(std::string_view name);
    // Gets the SVG renderer's one-time set-up done on a thread of its own while the program starts, so the first
    // window's pictures do not wait for it.
    static void prepareRendererInBackground();
    // PNG, JPEG or WebP bytes, e.g. album art or a station logo. Malformed, oversized or other data fail.
    static fnd::Expected<std::shared_ptr<Image>> fromData(const fnd::Data& bytes);
    // An SVG, PNG, JPEG or WebP file.
    static fnd::Expected<std::shared_ptr<Image>> fromFile(const std::string& path);
    // A transparent bitmap of the given size in points at the given pixel density.
    static std::shared_ptr<Image> blank(Size size, double scale = 1.0);

    const std::string& name() const;
    // The size in points at which the image draws by default.
    Size size() const;
    void setSize(Size size);
    // Pixel dimensions of a bitmap; a vector image reports its size in points.
    int pixelsWide() const;
    int pixelsHigh() const;
    bool isVector() const;

    // Template images are shapes whose colour comes from where they are shown (menus, status items, controls),
    // which draw them through tintedWithColor. Drawing one directly shows its own pixels.
    bool isTemplate() const;
    void setTemplate(bool isTemplate);
    // A bitmap copy painted in `color` wherever the image has coverage.
    std::shared_ptr<Image> tintedWithColor(Color color) const;
    // A bitmap copy in shades of grey (alpha kept).
    std::shared_ptr<Image> grayscale() const;
    // The colour of a bitmap pixel (row 0 at the top), not premultiplied; clear outside.
    Color colorAtPixel(int x, int y) const;
    fnd::Status writePNG(const std::string& path) const;

    // Draws in the current graphics context; `src` is in the image's points, y up, zero for the whole image.
    void drawInRect(const Rect& dst, const Rect& src, CompositingOperation op, double fraction,
                    bool respectFlipped = false) const;
    // Whole image, source-over, opaque, upright in flipped views.
    void drawInRect(const Rect& dst) const;
    // At the image's own size with its bottom-left corner at `point` (not corrected for flipped views).
    void drawAtPoint(Point point, const Rect& src, CompositingOperation op, double fraction) const;

    const ImageRep& rep() const { return *rep_; }
    ImageRep& rep() { return *rep_; }

private:
    std::unique_ptr<ImageRep> rep_;
};

} // namespace ui
