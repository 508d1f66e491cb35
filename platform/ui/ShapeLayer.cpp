/*
 * Keeps a path with its paint settings and draws it, asking presented() for the five settings that
 * can be animated. Those five pass through set(), which announces a change before and after it,
 * and can also be reached by key path; the path, caps, joins and dashes are announced only
 * afterwards. Drawing fills the whole path first, then strokes it or the piece that trimmedPath
 * cuts from it, so stroke start and end leave the fill alone.
 */
#include "platform/ui/ShapeLayer.h"

#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cmath>

namespace ui {

// propertyWillChange must run while the field still holds the old value, since valueForKeyPath
// reads the field directly. Setting an equal value announces nothing.
template <typename T> void ShapeLayer::set(std::string_view keyPath, T& field, const T& value) {
    if (field == value) {
        return;
    }
    propertyWillChange(keyPath, AnimationValue(value));
    field = value;
    propertyDidChange();
}

void ShapeLayer::setPath(BezierPath path) {
    path_ = std::move(path);
    propertyDidChange();
}

void ShapeLayer::setFillColor(Color color) {
    set("fillColor", fillColor_, color);
}

void ShapeLayer::setStrokeColor(Color color) {
    set("strokeColor", strokeColor_, color);
}

void ShapeLayer::setLineWidth(double width) {
    set("lineWidth", lineWidth_, width);
}

void ShapeLayer::setLineCap(BezierPath::LineCap cap) {
    lineCap_ = cap;
    propertyDidChange();
}

void ShapeLayer::setLineJoin(BezierPath::LineJoin join) {
    lineJoin_ = join;
    propertyDidChange();
}

void ShapeLayer::setLineDashPattern(std::vector<double> pattern) {
    dash_ = std::move(pattern);
    propertyDidChange();
}

void ShapeLayer::setStrokeStart(double start) {
    set("strokeStart", strokeStart_, start);
}

void ShapeLayer::setStrokeEnd(double end) {
    set("strokeEnd", strokeEnd_, end);
}

AnimationValue ShapeLayer::valueForKeyPath(std::string_view keyPath) const {
    if (keyPath == "fillColor") {
        return fillColor_;
    }
    if (keyPath == "strokeColor") {
        return strokeColor_;
    }
    if (keyPath == "lineWidth") {
        return lineWidth_;
    }
    if (keyPath == "strokeStart") {
        return strokeStart_;
    }
    if (keyPath == "strokeEnd") {
        return strokeEnd_;
    }
    return Layer::valueForKeyPath(keyPath);
}

// A known key with a value of the wrong type, such as a number for fillColor, matches no branch
// here and goes on to Layer. The setters are used instead of the fields so that the change is
// announced.
void ShapeLayer::setValueForKeyPath(const AnimationValue& value, std::string_view keyPath) {
    const double* n = std::get_if<double>(&value);
    const Color* c = std::get_if<Color>(&value);
    if (keyPath == "fillColor" && c) {
        setFillColor(*c);
    } else if (keyPath == "strokeColor" && c) {
        setStrokeColor(*c);
    } else if (keyPath == "lineWidth" && n) {
        setLineWidth(*n);
    } else if (keyPath == "strokeStart" && n) {
        setStrokeStart(*n);
    } else if (keyPath == "strokeEnd" && n) {
        setStrokeEnd(*n);
    } else {
        Layer::setValueForKeyPath(value, keyPath);
    }
}

// These five keys must match those in valueForKeyPath and setValueForKeyPath.
bool ShapeLayer::isAnimatableKeyPath(std::string_view keyPath) const {
    return keyPath == "fillColor" || keyPath == "strokeColor" || keyPath == "lineWidth" || keyPath == "strokeStart" ||
           keyPath == "strokeEnd" || Layer::isAnimatableKeyPath(keyPath);
}

BezierPath ShapeLayer::trimmedPath(const BezierPath& path, double start, double end) {
    start = std::clamp(start, 0.0, 1.0);
    end = std::clamp(end, 0.0, 1.0);
    BezierPath out;
    if (end <= start) {
        return out;
    }
    auto polylines = path.flattened();
    double total = 0.0;
    for (auto& line : polylines) {
        // Repeating the first point turns the closing edge into a segment that is measured and cut
        // like the others.
        if (line.closed && !line.points.empty()) {
            line.points.push_back(line.points.front());
        }
        for (size_t i = 1; i < line.points.size(); ++i) {
            Point d = line.points[i] - line.points[i - 1];
            total += std::hypot(d.x, d.y);
        }
    }
    const double from = start * total, to = end * total;
    double walked = 0.0;
    for (const auto& line : polylines) {
        bool drawing = false;
        for (size_t i = 1; i < line.points.size(); ++i) {
            Point a = line.points[i - 1], b = line.points[i];
            Point d = b - a;
            double length = std::hypot(d.x, d.y);
            double s = walked, e = walked + length;
            walked = e;
            // Skipping zero lengths also keeps the divisions below from dividing by zero.
            if (length <= 0.0 || e <= from || s >= to) {
                drawing = false;
                continue;
            }
            Point p0 = s < from ? a + d * ((from - s) / length) : a;
            Point p1 = e > to ? a + d * ((to - s) / length) : b;
            if (!drawing) {
                out.moveTo(p0);
                drawing = true;
            }
            out.lineTo(p1);
        }
    }
    return out;
}

void ShapeLayer::drawInContext(GraphicsContext& context) const {
    if (path_.isEmpty()) {
        return;
    }
    if (Color fill = presented("fillColor", fillColor_); fill.alphaComponent() > 0.0) {
        context.setFillColor(fill);
        context.fillPath(path_);
    }
    Color stroke = presented("strokeColor", strokeColor_);
    double width = presented("lineWidth", lineWidth_);
    double start = presented("strokeStart", strokeStart_), end = presented("strokeEnd", strokeEnd_);
    if (stroke.alphaComponent() <= 0.0 || width <= 0.0 || end <= start) {
        return;
    }
    // The full range strokes the path itself, keeping its curves and closed corners, which
    // trimmedPath would turn into open runs of straight segments.
    BezierPath outline = start <= 0.0 && end >= 1.0 ? path_ : trimmedPath(path_, start, end);
    outline.setLineWidth(width);
    outline.setLineCapStyle(lineCap_);
    outline.setLineJoinStyle(lineJoin_);
    outline.setLineDash(dash_, 0.0);
    context.setStrokeColor(stroke);
    context.strokePath(outline);
}

} // namespace ui
