#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Gradient.h"
#include "platform/ui/TextLayout.h"

#include <string>
#include <vector>

namespace ui {

// A canvas that draws nothing and logs every operation with the geometry as given (user space) and the transform
// in force, so tests can check exact paths, clips, gradients and text placement.
class RecordingCanvas : public Canvas {
public:
    struct Operation {
        enum class Kind {
            Save,
            Restore,
            Clip,
            ClipMask,
            ResetClip,
            Fill,
            Stroke,
            Gradient,
            Image,
            Text,
            BeginLayer,
            EndLayer,
            FilterBackdrop
        };
        Kind kind = Kind::Save;
        // User space → canvas space at the time of the operation.
        AffineTransform transform;
        // Fill, Stroke, Clip.
        BezierPath path;
        // Fill, Stroke, Gradient, Image, Text.
        Paint paint;
        // Gradient.
        std::vector<Gradient::Stop> stops;
        Point start;
        Point end;
        int options = 0;
        // Image and ClipMask: destination; Image: source rectangle and the image's name and size.
        Rect rect;
        Rect sourceRect;
        std::string imageName;
        Size imageSize;
        // Text: what was drawn, the layout's top-left, the height limit, and the laid-out lines.
        std::string text;
        std::vector<AttributedString::Run> runs;
        Point origin;
        double maxHeight = 0.0;
        std::vector<TextLayout::Line> lines;
        // BeginLayer (a shadowed group carries its shadow in paint.shadow).
        double alpha = 1.0;
        // FilterBackdrop: the area in `path`.
        double saturation = 1.0;
        double blurRadius = 0.0;
    };

    explicit RecordingCanvas(Size size = {1000, 1000}, double scaleFactor = 1.0);

    const std::vector<Operation>& operations() const { return operations_; }
    std::vector<Operation> operations(Operation::Kind kind) const;
    void clear() { operations_.clear(); }

    Size size() const override { return size_; }
    double scaleFactor() const override { return scale_; }
    void save() override;
    void restore() override;
    AffineTransform transform() const override { return transform_; }
    void setTransform(const AffineTransform& transform) override { transform_ = transform; }
    void clipToPath(const BezierPath& path) override;
    void clipToMask(const Rect& rect, const Image& mask) override;
    void markBaseClip() override {}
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
    Operation& record(Operation::Kind kind);

    Size size_;
    double scale_;
    AffineTransform transform_;
    std::vector<AffineTransform> saved_;
    std::vector<Operation> operations_;
};

} // namespace ui
