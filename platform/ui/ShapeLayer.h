#pragma once

#include "platform/ui/BezierPath.h"
#include "platform/ui/Layer.h"

#include <vector>

namespace ui {

// A layer that fills and strokes a path in its bounds' coordinates. Stroke start and end (0…1 of the path's
// length) draw part of the outline, as progress rings do.
class ShapeLayer : public Layer {
public:
    static std::shared_ptr<ShapeLayer> layer() { return std::make_shared<ShapeLayer>(); }

    const BezierPath& path() const { return path_; }
    void setPath(BezierPath path);
    // Opaque black by default; clear fills nothing.
    Color fillColor() const { return fillColor_; }
    void setFillColor(Color color);
    // Clear (no stroke) by default.
    Color strokeColor() const { return strokeColor_; }
    void setStrokeColor(Color color);
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double width);
    BezierPath::LineCap lineCap() const { return lineCap_; }
    void setLineCap(BezierPath::LineCap cap);
    BezierPath::LineJoin lineJoin() const { return lineJoin_; }
    void setLineJoin(BezierPath::LineJoin join);
    const std::vector<double>& lineDashPattern() const { return dash_; }
    void setLineDashPattern(std::vector<double> pattern);
    double strokeStart() const { return strokeStart_; }
    void setStrokeStart(double start);
    double strokeEnd() const { return strokeEnd_; }
    void setStrokeEnd(double end);

    AnimationValue valueForKeyPath(std::string_view keyPath) const override;
    void setValueForKeyPath(const AnimationValue& value, std::string_view keyPath) override;

    // The part of the path between two fractions of its length, as straight segments.
    static BezierPath trimmedPath(const BezierPath& path, double start, double end);

protected:
    void drawInContext(GraphicsContext& context) const override;
    bool isAnimatableKeyPath(std::string_view keyPath) const override;

private:
    template <typename T> void set(std::string_view keyPath, T& field, const T& value);

    BezierPath path_;
    Color fillColor_ = Color::black();
    Color strokeColor_ = Color::clear();
    double lineWidth_ = 1.0;
    BezierPath::LineCap lineCap_ = BezierPath::LineCap::Butt;
    BezierPath::LineJoin lineJoin_ = BezierPath::LineJoin::Miter;
    std::vector<double> dash_;
    double strokeStart_ = 0.0;
    double strokeEnd_ = 1.0;
};

} // namespace ui
