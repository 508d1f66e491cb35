#pragma once

#include "platform/ui/AffineTransform.h"
#include "platform/ui/Point.h"
#include "platform/ui/Rect.h"

#include <array>
#include <cstddef>
#include <vector>

namespace ui {

// A path of straight and cubic segments with the stroke settings that travel with it. Arcs, ovals and rounded
// rectangles are stored as cubic segments, so enumerating the elements gives what a layer path needs.
class BezierPath {
public:
    enum class ElementType { MoveTo = 0, LineTo = 1, CurveTo = 2, ClosePath = 3 };
    // points[0] is the end point; a curve keeps its control points in points[1] and points[2].
    struct Element {
        ElementType type = ElementType::MoveTo;
        std::array<Point, 3> points{};
        bool operator==(const Element&) const = default;
    };
    enum class LineCap { Butt = 0, Round = 1, Square = 2 };
    enum class LineJoin { Miter = 0, Round = 1, Bevel = 2 };
    enum class WindingRule { NonZero = 0, EvenOdd = 1 };

    BezierPath() = default;
    static BezierPath rect(const Rect& r);
    static BezierPath oval(const Rect& r);
    // Radii larger than half the matching side are cut down to it; zero radii give a plain rectangle.
    static BezierPath roundedRect(const Rect& r, double xRadius, double yRadius);

    void moveTo(Point p);
    // Without a current point the line starts a new subpath at p.
    void lineTo(Point p);
    void curveTo(Point end, Point control1, Point control2);
    void closePath();
    void relativeMoveTo(Point d);
    void relativeLineTo(Point d);
    void relativeCurveTo(Point end, Point control1, Point control2);

    void appendRect(const Rect& r);
    void appendOval(const Rect& r);
    void appendRoundedRect(const Rect& r, double xRadius, double yRadius);
    // Angles in degrees; counter-clockwise (in a y-up system) unless `clockwise`. Joins the current point to the
    // arc's start with a line, or moves there when the path is empty.
    void appendArc(Point center, double radius, double startAngle, double endAngle, bool clockwise = false);
    void appendPath(const BezierPath& other);

    void transform(const AffineTransform& t);
    void removeAllPoints() { elements_.clear(); }

    bool isEmpty() const { return elements_.empty(); }
    size_t elementCount() const { return elements_.size(); }
    const Element& elementAt(size_t index) const { return elements_[index]; }
    const std::vector<Element>& elements() const { return elements_; }
    bool hasCurrentPoint() const { return !elements_.empty(); }
    Point currentPoint() const;

    // The tight bounds of the drawn outline (curve extremes, not control points); zero for an empty path.
    Rect bounds() const;
    Rect controlPointBounds() const;
    // Inside by the path's winding rule.
    bool containsPoint(Point p) const;
    // The region the stroke covers as a path to fill with the non-zero rule (line width, caps, joins; no dashes).
    BezierPath strokedOutline() const;
    // Straight-line approximation of each subpath, closed subpaths marked; used for hit tests and outlines.
    struct Polyline {
        std::vector<Point> points;
        bool closed = false;
    };
    std::vector<Polyline> flattened(double tolerance = 0.1) const;

    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double width) { lineWidth_ = width; }
    LineCap lineCapStyle() const { return lineCap_; }
    void setLineCapStyle(LineCap cap) { lineCap_ = cap; }
    LineJoin lineJoinStyle() const { return lineJoin_; }
    void setLineJoinStyle(LineJoin join) { lineJoin_ = join; }
    double miterLimit() const { return miterLimit_; }
    void setMiterLimit(double limit) { miterLimit_ = limit; }
    WindingRule windingRule() const { return windingRule_; }
    void setWindingRule(WindingRule rule) { windingRule_ = rule; }
    const std::vector<double>& lineDash() const { return dash_; }
    double lineDashPhase() const { return dashPhase_; }
    // An empty pattern draws solid lines.
    void setLineDash(std::vector<double> pattern, double phase) {
        dash_ = std::move(pattern);
        dashPhase_ = phase;
    }

    // Drawing in the current graphics context; each does nothing when there is none.
    void fill() const;
    void stroke() const;
    // Intersects the current clip with the path.
    void addClip() const;
    // Replaces the clip of the current drawing (within its view) by the path.
    void setClip() const;

    static void fillRect(const Rect& r);
    static void strokeRect(const Rect& r);
    static void clipRect(const Rect& r);
    static void strokeLine(Point from, Point to);

    bool operator==(const BezierPath&) const = default;

private:
    Point subpathStart() const;
    void ensureStarted();

    std::vector<Element> elements_;
    double lineWidth_ = 1.0;
    LineCap lineCap_ = LineCap::Butt;
    LineJoin lineJoin_ = LineJoin::Miter;
    double miterLimit_ = 10.0;
    WindingRule windingRule_ = WindingRule::NonZero;
    std::vector<double> dash_;
    double dashPhase_ = 0.0;
};

} // namespace ui
