#pragma once

#include "platform/foundation/Expected.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Color.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ui {

class Image;

// A canvas that renders with cairo into an image surface of size × scaleFactor pixels (premultiplied ARGB, row 0
// at the top). Window backing stores, snapshots and pixel-probing tests use it.
class CairoCanvas : public Canvas {
public:
    explicit CairoCanvas(Size size, double scaleFactor = 1.0);
    ~CairoCanvas() override;
    CairoCanvas(const CairoCanvas&) = delete;
    CairoCanvas& operator=(const CairoCanvas&) = delete;

    int pixelWidth() const;
    int pixelHeight() const;
    // Bytes per row of pixels().
    int stride() const;
    // 32-bit native-endian premultiplied ARGB words.
    const uint8_t* pixels() const;
    // A device pixel (top-left origin), not premultiplied; clear outside the surface.
    Color pixelAt(int x, int y) const;
    // The pixel under a point of the canvas's own space (points, top-left origin).
    Color colorAtPoint(Point p) const;
    // Fills every pixel with the colour, ignoring clip and transform.
    void clear(Color color = Color::clear());
    fnd::Status writePNG(const std::string& path) const;
    // A bitmap copy of the current pixels, sized in points.
    std::shared_ptr<Image> makeImage() const;

    Size size() const override;
    double scaleFactor() const override;
    void save() override;
    void restore() override;
    AffineTransform transform() const override;
    void setTransform(const AffineTransform& transform) override;
    void clipToPath(const BezierPath& path) override;
    void clipToMask(const Rect& rect, const Image& mask) override;
    void markBaseClip() override;
    void resetClip() override;
    void fillPath(const BezierPath& path, const Paint& paint) override;
    void strokePath(const BezierPath& path, const Paint& paint) override;
    void drawLinearGradient(const Gradient& gradient, Point start, Point end, int options, const Paint& paint) override;
    void drawImage(const Image& image, const Rect& dst, const Rect& src, const Paint& paint) override;
    void drawText(const TextLayout& layout, Point origin, double maxHeight, const Paint& paint) override;
    void beginTransparencyLayer(double alpha) override;
    void beginShadowedTransparencyLayer(double alpha, const Shadow& shadow) override;
    void endTransparencyLayer() override;
    void filterBackdrop(const BezierPath& area, double saturation, double blurRadius) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace ui
