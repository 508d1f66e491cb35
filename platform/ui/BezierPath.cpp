/*
 * Builds paths from move, line, curve and close elements, measures them, tests points against them
 * and turns strokes into fillable outlines. The shape builders go through moveTo, lineTo, curveTo
 * and closePath, which keep a MoveTo at the front of a non-empty path and put another one in
 * before drawing goes on after a close. Flattening depends on that rule, because it adds points to
 * the polyline that the last MoveTo opened. Hit tests and stroke outlines work on flattened
 * polylines, while the tight bounds are solved on the curves themselves. Filling, stroking and
 * clipping are handed to the current graphics context.
 */
#include "platform/ui/BezierPath.h"

#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ui {
namespace {

// Control-point distance for a quarter ellipse drawn as one cubic segment.
constexpr double kKappa = 0.5522847498307936;

// Weights the four points with the Bernstein polynomials; the weights sum to 1, so t = 0 gives p0
// and t = 1 gives p3.
Point cubicAt(Point p0, Point c1, Point c2, Point p3, double t) {
    double u = 1.0 - t;
    double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
    return {b0 * p0.x + b1 * c1.x + b2 * c2.x + b3 * p3.x, b0 * p0.y + b1 * c1.y + b2 * c2.y + b3 * p3.y};
}

// Parameters in (0, 1) where one coordinate of a cubic has an extreme.
void extremes(double p0, double p1, double p2, double p3, std::vector<double>& out) {
    // a, b and c are the coefficients of one third of the cubic's derivative, a·t² + b·t + c;
    // dropping the factor 3 does not move the roots.
    double a = -p0 + 3 * p1 - 3 * p2 + p3;
    double b = 2 * (p0 - 2 * p1 + p2);
    double c = p1 - p0;
    auto keep = [&](double t) {
        if (t > 0.0 && t < 1.0) {
            out.push_back(t);
        }
    };
    // With a near zero the derivative is linear, and the quadratic formula would divide by almost
    // nothing. Coordinates 0, 10, 10, 0 give a = 0, b = -20 and c = 10, so the extreme is at t =
    // 0.5. If b vanishes too, the coordinate changes at a constant rate and has no inner extreme.
    if (std::abs(a) < 1e-12) {
        if (std::abs(b) > 1e-12) {
            keep(-c / b);
        }
        return;
    }
    double disc = b * b - 4 * a * c;
    // Without real roots the coordinate runs one way only, so its extremes are the segment's end
    // points, which the caller adds itself.
    if (disc < 0) {
        return;
    }
    double s = std::sqrt(disc);
    keep((-b + s) / (2 * a));
    keep((-b - s) / (2 * a));
}

double length(Point p) {
    return std::hypot(p.x, p.y);
}

// Shoelace formula: positive when the corners run from the x axis towards the y axis, negative the
// other way round. The modulo joins the last corner to the first.
double signedArea(const std::vector<Point>& poly) {
    double area = 0.0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const Point& p = poly[i];
        const Point& q = poly[(i + 1) % poly.size()];
        area += p.x * q.y - q.x * p.y;
    }
    return area * 0.5;
}

// Adds a closed polygon with positive orientation, so that pieces united under the non-zero rule never cancel.
void addPolygon(BezierPath& out, std::vector<Point> poly) {
    // Fewer than three corners enclose no area.
    if (poly.size() < 3) {
        return;
    }
    // The join pieces of right turns arrive with negative area and are turned round here. Left as
    // they are, they would count -1 where they overlap a segment's +1, and the non-zero rule would
    // leave a hole.
    if (signedArea(poly) < 0) {
        std::reverse(poly.begin(), poly.end());
    }
    out.moveTo(poly[0]);
    for (size_t i = 1; i < poly.size(); ++i) {
        out.lineTo(poly[i]);
    }
    out.closePath();
}

// appendOval runs from the x axis towards the y axis, the same positive orientation that
// addPolygon enforces, so discs and polygons can overlap freely.
void addDisc(BezierPath& out, Point c, double r) {
    out.appendOval({c.x - r, c.y - r, 2 * r, 2 * r});
}

} // namespace

BezierPath BezierPath::rect(const Rect& r) {
    BezierPath p;
    p.appendRect(r);
    return p;
}

BezierPath BezierPath::oval(const Rect& r) {
    BezierPath p;
    p.appendOval(r);
    return p;
}

BezierPath BezierPath::roundedRect(const Rect& r, double xRadius, double yRadius) {
    BezierPath p;
    p.appendRoundedRect(r, xRadius, yRadius);
    return p;
}

Point BezierPath::currentPoint() const {
    if (elements_.empty()) {
        return {};
    }
    // A ClosePath element carries no useful point, so the position after a close is the start of
    // the closed subpath.
    if (elements_.back().type == ElementType::ClosePath) {
        return subpathStart();
    }
    return elements_.back().points[0];
}

Point BezierPath::subpathStart() const {
    // Searches backwards, so the nearest MoveTo wins when the path has several subpaths.
    for (auto it = elements_.rbegin(); it != elements_.rend(); ++it) {
        if (it->type == ElementType::MoveTo) {
            return it->points[0];
        }
    }
    return {};
}

void BezierPath::ensureStarted() {
    // Drawing on after a close starts a new subpath at the closed one's start, as the platform does.
    if (!elements_.empty() && elements_.back().type == ElementType::ClosePath) {
        // Without this MoveTo, flattened() would add the new points to the polyline already marked
        // closed.
        elements_.push_back({ElementType::MoveTo, {subpathStart(), Point{}, Point{}}});
    }
}

void BezierPath::moveTo(Point p) {
    elements_.push_back({ElementType::MoveTo, {p, Point{}, Point{}}});
}

void BezierPath::lineTo(Point p) {
    if (elements_.empty()) {
        moveTo(p);
        return;
    }
    ensureStarted();
    elements_.push_back({ElementType::LineTo, {p, Point{}, Point{}}});
}

void BezierPath::curveTo(Point end, Point control1, Point control2) {
    // An empty path has no start point for the curve, so it begins at its own first control point.
    if (elements_.empty()) {
        moveTo(control1);
    }
    ensureStarted();
    elements_.push_back({ElementType::CurveTo, {end, control1, control2}});
}

void BezierPath::closePath() {
    // A close on an empty path or straight after another close is dropped, so ClosePath never
    // comes first and flattened() can rely on an open polyline.
    if (!elements_.empty() && elements_.back().type != ElementType::ClosePath) {
        elements_.push_back({ElementType::ClosePath, {}});
    }
}

void BezierPath::relativeMoveTo(Point d) {
    moveTo(currentPoint() + d);
}

void BezierPath::relativeLineTo(Point d) {
    lineTo(currentPoint() + d);
}

void BezierPath::relativeCurveTo(Point end, Point control1, Point control2) {
    // The current point is read once, so all three offsets count from the curve's start and not
    // from one another.
    Point c = currentPoint();
    curveTo(c + end, c + control1, c + control2);
}

void BezierPath::appendRect(const Rect& r) {
    moveTo({r.minX(), r.minY()});
    lineTo({r.maxX(), r.minY()});
    lineTo({r.maxX(), r.maxY()});
    lineTo({r.minX(), r.maxY()});
    closePath();
}

void BezierPath::appendOval(const Rect& r) {
    double rx = r.width() / 2, ry = r.height() / 2;
    double cx = r.midX(), cy = r.midY();
    // Each axis has its own tangent length, which keeps the four quarters smooth when width and
    // height differ.
    double kx = rx * kKappa, ky = ry * kKappa;
    // Starts at the right-most point and goes through maximum y, minimum x and minimum y. The
    // outermost points of the oval are therefore segment ends.
    moveTo({cx + rx, cy});
    curveTo({cx, cy + ry}, {cx + rx, cy + ky}, {cx + kx, cy + ry});
    curveTo({cx - rx, cy}, {cx - kx, cy + ry}, {cx - rx, cy + ky});
    curveTo({cx, cy - ry}, {cx - rx, cy - ky}, {cx - kx, cy - ry});
    curveTo({cx + rx, cy}, {cx + kx, cy - ry}, {cx + rx, cy - ky});
    closePath();
}

void BezierPath::appendRoundedRect(const Rect& r, double xRadius, double yRadius) {
    // The inner max keeps the upper limit at zero or more, because std::clamp needs its low bound
    // not to exceed its high bound. A 20 × 10 rectangle with radii 8 and 8 gets rx = 8 and ry = 5.
    double rx = std::clamp(xRadius, 0.0, std::max(0.0, r.width() / 2));
    double ry = std::clamp(yRadius, 0.0, std::max(0.0, r.height() / 2));
    if (rx <= 0.0 || ry <= 0.0) {
        appendRect(r);
        return;
    }
    double kx = rx * kKappa, ky = ry * kKappa;
    double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
    // Always ten elements, even when a radius takes up a whole half side: the straight piece
    // between two corners then has zero length but is still stored.
    moveTo({x0 + rx, y0});
    lineTo({x1 - rx, y0});
    curveTo({x1, y0 + ry}, {x1 - rx + kx, y0}, {x1, y0 + ry - ky});
    lineTo({x1, y1 - ry});
    curveTo({x1 - rx, y1}, {x1, y1 - ry + ky}, {x1 - rx + kx, y1});
    lineTo({x0 + rx, y1});
    curveTo({x0, y1 - ry}, {x0 + rx - kx, y1}, {x0, y1 - ry + ky});
    lineTo({x0, y0 + ry});
    curveTo({x0 + rx, y0}, {x0, y0 + ry - ky}, {x0 + rx - kx, y0});
    closePath();
}

void BezierPath::appendArc(Point center, double radius, double startAngle, double endAngle, bool clockwise) {
    // Brings the sweep to the sign of the requested direction and to one full turn at most.
    // Clockwise from 0 to 270 has a sweep of 270, which becomes 270 - 360 = -90; counter-clockwise
    // from 0 to -90 becomes 270. A sweep that already has the right sign is only cut to 360
    // degrees.
    double sweep = endAngle - startAngle;
    if (clockwise) {
        if (sweep > 0) {
            sweep = std::fmod(sweep, 360.0) - 360.0;
        } else if (sweep < -360.0) {
            sweep = -360.0;
        }
    } else {
        if (sweep < 0) {
            sweep = std::fmod(sweep, 360.0) + 360.0;
        } else if (sweep > 360.0) {
            sweep = 360.0;
        }
    }
    auto pointAt = [&](double degrees) {
        double a = degrees * std::numbers::pi / 180.0;
        return Point{center.x + radius * std::cos(a), center.y + radius * std::sin(a)};
    };
    Point start = pointAt(startAngle);
    if (elements_.empty()) {
        moveTo(start);
    } else {
        lineTo(start);
    }
    // One cubic covers at most a quarter turn. The small subtraction stops a sweep that rounding
    // put just above a multiple of 90 from getting an extra segment, and the lower limit of 1
    // keeps the division below valid for a zero sweep.
    int segments = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / 90.0 - 1e-9)));
    double step = sweep / segments;
    // Tangent length for an arc of this step, as a multiple of the radius. For 90 degrees it
    // equals kKappa; for a clockwise step it is negative, which turns the tangents round without a
    // separate case.
    double k = 4.0 / 3.0 * std::tan(step * std::numbers::pi / 180.0 / 4.0);
    double angle = startAngle;
    // A zero sweep adds no curve; only the start point has been added.
    for (int i = 0; i < segments && sweep != 0.0; ++i) {
        double a0 = angle * std::numbers::pi / 180.0;
        double a1 = (angle + step) * std::numbers::pi / 180.0;
        Point p0 = pointAt(angle);
        Point p1 = pointAt(angle + step);
        Point c1{p0.x - k * radius * std::sin(a0), p0.y + k * radius * std::cos(a0)};
        Point c2{p1.x + k * radius * std::sin(a1), p1.y - k * radius * std::cos(a1)};
        curveTo(p1, c1, c2);
        angle += step;
    }
}

void BezierPath::appendPath(const BezierPath& other) {
    elements_.insert(elements_.end(), other.elements_.begin(), other.elements_.end());
}

void BezierPath::transform(const AffineTransform& t) {
    for (Element& e : elements_) {
        // Only the points an element uses are mapped. The unused ones keep their default value, so
        // a moved path still compares equal to the same path built in place, as operator==
        // compares all three. The line width is not scaled.
        int n = e.type == ElementType::CurveTo ? 3 : (e.type == ElementType::ClosePath ? 0 : 1);
        for (int i = 0; i < n; ++i) {
            e.points[i] = t.apply(e.points[i]);
        }
    }
}

Rect BezierPath::controlPointBounds() const {
    bool any = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    auto add = [&](Point p) {
        // The first point sets the box; starting from the zero values would pull the origin into
        // it.
        if (!any) {
            x0 = x1 = p.x;
            y0 = y1 = p.y;
            any = true;
            return;
        }
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    };
    for (const Element& e : elements_) {
        int n = e.type == ElementType::CurveTo ? 3 : (e.type == ElementType::ClosePath ? 0 : 1);
        for (int i = 0; i < n; ++i) {
            add(e.points[i]);
        }
    }
    return any ? Rect{x0, y0, x1 - x0, y1 - y0} : Rect{};
}

Rect BezierPath::bounds() const {
    bool any = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    auto add = [&](Point p) {
        if (!any) {
            x0 = x1 = p.x;
            y0 = y1 = p.y;
            any = true;
            return;
        }
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    };
    Point current;
    Point start;
    std::vector<double> ts;
    for (const Element& e : elements_) {
        switch (e.type) {
        case ElementType::MoveTo:
            current = start = e.points[0];
            add(current);
            break;
        case ElementType::LineTo:
            current = e.points[0];
            add(current);
            break;
        case ElementType::CurveTo: {
            ts.clear();
            // Both coordinates are solved separately, and the curve point at each parameter found
            // goes into the box. Together with the end points this gives the exact extent: a curve
            // whose y values are 0, 10, 10, 0 reaches only 7.5.
            extremes(current.x, e.points[1].x, e.points[2].x, e.points[0].x, ts);
            extremes(current.y, e.points[1].y, e.points[2].y, e.points[0].y, ts);
            for (double t : ts) {
                add(cubicAt(current, e.points[1], e.points[2], e.points[0], t));
            }
            current = e.points[0];
            add(current);
            break;
        }
        case ElementType::ClosePath:
            // Nothing to add, as the closing line ends at a start point that is already in the
            // box.
            current = start;
            break;
        }
    }
    return any ? Rect{x0, y0, x1 - x0, y1 - y0} : Rect{};
}

std::vector<BezierPath::Polyline> BezierPath::flattened(double tolerance) const {
    std::vector<Polyline> out;
    Point current;
    for (const Element& e : elements_) {
        switch (e.type) {
        case ElementType::MoveTo:
            // Each MoveTo opens its own polyline, even if nothing is drawn from it; a lone point
            // later becomes a dot in strokedOutline().
            out.push_back({{e.points[0]}, false});
            current = e.points[0];
            break;
        case ElementType::LineTo:
            out.back().points.push_back(e.points[0]);
            current = e.points[0];
            break;
        case ElementType::CurveTo: {
            const Point& c1 = e.points[1];
            const Point& c2 = e.points[2];
            const Point& p3 = e.points[0];
            // The larger second difference of the control points limits how far the curve bends
            // away from its chords.
            double dd = std::max(length(current - c1 * 2 + c2), length(c1 - c2 * 2 + p3));
            // Splitting into n equal parameter steps leaves an error of at most 0.75 · dd / n²,
            // and this solves for n, so the tolerance must be above zero. A quarter circle of
            // radius 100 has dd of about 46, which gives 19 pieces at tolerance 0.1. A straight
            // curve with even spacing gets one piece, and 1000 is the ceiling.
            int n = std::clamp(static_cast<int>(std::ceil(std::sqrt(0.75 * dd / tolerance))), 1, 1000);
            for (int i = 1; i <= n; ++i) {
                out.back().points.push_back(cubicAt(current, c1, c2, p3, static_cast<double>(i) / n));
            }
            current = p3;
            break;
        }
        case ElementType::ClosePath:
            // The start point is not repeated; the flag alone stands for the closing edge.
            out.back().closed = true;
            current = out.back().points.front();
            break;
        }
    }
    return out;
}

bool BezierPath::containsPoint(Point p) const {
    int winding = 0;
    int crossings = 0;
    for (const Polyline& poly : flattened()) {
        const auto& pts = poly.points;
        for (size_t i = 0; i < pts.size(); ++i) {
            // Filling closes every subpath, so the last point always joins the first.
            const Point& a = pts[i];
            const Point& b = pts[(i + 1) % pts.size()];
            // Counts edges that cross the horizontal ray to the right of p. The test is half-open,
            // so a vertex lying exactly on the ray is not counted twice where the outline passes
            // through it, and horizontal edges drop out before the division by b.y - a.y.
            if ((a.y <= p.y) != (b.y <= p.y)) {
                double x = a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x);
                if (x > p.x) {
                    ++crossings;
                    winding += b.y > a.y ? 1 : -1;
                }
            }
        }
    }
    // Inside two nested rectangles of the same direction there are 2 crossings and a winding of 2:
    // inside by the non-zero rule, outside by even-odd.
    return windingRule_ == WindingRule::EvenOdd ? (crossings % 2) == 1 : winding != 0;
}

BezierPath BezierPath::strokedOutline() const {
    BezierPath out;
    double h = lineWidth_ / 2.0;
    // A zero or negative width covers nothing, so the outline is empty.
    if (h <= 0.0) {
        return out;
    }
    // The polyline is taken by value because its points are edited below. The outline is a pile of
    // overlapping pieces, one per segment, join and cap, which the non-zero rule merges.
    for (Polyline poly : flattened()) {
        auto& pts = poly.points;
        // Points that coincide with their predecessor go, because dir() divides by the distance
        // between neighbours.
        pts.erase(std::unique(pts.begin(), pts.end(), [](Point a, Point b) { return length(a - b) < 1e-9; }),
                  pts.end());
        // A closed oval ends its last curve on its start point; the implied closing edge would
        // then have zero length.
        if (poly.closed && pts.size() > 1 && length(pts.front() - pts.back()) < 1e-9) {
            pts.pop_back();
        }
        // A subpath shrunk to one point has no direction: round caps give a disc, square caps an
        // axis-aligned square, butt caps nothing. Leaving here also keeps dir() from dividing by
        // zero.
        if (pts.size() == 1) {
            if (lineCap_ == LineCap::Round) {
                addDisc(out, pts[0], h);
            } else if (lineCap_ == LineCap::Square) {
                addPolygon(out, {{pts[0].x - h, pts[0].y - h},
                                 {pts[0].x + h, pts[0].y - h},
                                 {pts[0].x + h, pts[0].y + h},
                                 {pts[0].x - h, pts[0].y + h}});
            }
            continue;
        }
        // A closed polyline has one more segment, from the last point back to the first.
        size_t segCount = poly.closed ? pts.size() : pts.size() - 1;
        auto dir = [&](size_t i) {
            Point d = pts[(i + 1) % pts.size()] - pts[i];
            return d / length(d);
        };
        for (size_t i = 0; i < segCount; ++i) {
            Point u = dir(i);
            Point n{-u.y * h, u.x * h};
            Point a = pts[i];
            Point b = pts[(i + 1) % pts.size()];
            // Square caps lengthen the first and last segment by half the width. With width 4, a
            // line from x = 0 to 10 covers -2 to 12.
            if (!poly.closed && lineCap_ == LineCap::Square) {
                if (i == 0) {
                    a = a - u * h;
                }
                if (i + 1 == segCount) {
                    b = b + u * h;
                }
            }
            addPolygon(out, {a + n, a - n, b - n, b + n});
        }
        // Joins at every vertex where two segments meet.
        size_t firstJoin = poly.closed ? 0 : 1;
        // Open ends get caps instead of joins, so an open polyline is joined only at its inner
        // vertices.
        size_t lastJoin = poly.closed ? pts.size() : pts.size() - 1;
        for (size_t v = firstJoin; v < lastJoin; ++v) {
            // The size is added before subtracting 1 because v is unsigned and may be 0.
            Point u1 = dir((v + pts.size() - 1) % pts.size());
            Point u2 = dir(v);
            Point vertex = pts[v];
            double cross = u1.x * u2.y - u1.y * u2.x;
            // A straight continuation leaves no gap to fill. A segment that doubles back also has
            // a cross product near zero, but its dot product is negative, so it still gets a join.
            if (std::abs(cross) < 1e-12 && (u1.x * u2.x + u1.y * u2.y) > 0) {
                continue;
            }
            if (lineJoin_ == LineJoin::Round) {
                addDisc(out, vertex, h);
                continue;
            }
            // The outer side of a left turn is the right-hand side.
            double side = cross > 0 ? -1.0 : 1.0;
            Point n1{-u1.y * h * side, u1.x * h * side};
            Point n2{-u2.y * h * side, u2.x * h * side};
            double cosTheta = std::clamp(u1.x * u2.x + u1.y * u2.y, -1.0, 1.0);
            // Half the angle between the two segments at the vertex: 90 degrees for a straight
            // run, 45 for a right-angled corner, 0 for a line that doubles back.
            double halfInner = std::acos(-cosTheta) / 2.0;
            // Miter length relative to the line width, about 1.41 at a right angle. A fold back
            // has no finite tip, and infinity sends it to the bevel.
            double ratio = halfInner > 1e-9 ? 1.0 / std::sin(halfInner) : INFINITY;
            if (lineJoin_ == LineJoin::Miter && ratio <= miterLimit_) {
                Point bisector = n1 + n2;
                double bl = length(bisector);
                // The tip lies on the bisector of the two outer normals. At a right angle with h =
                // 1 it is 1.41 from the vertex, one unit out along each side.
                Point tip = vertex + bisector / bl * (h * ratio);
                addPolygon(out, {vertex, vertex + n1, tip, vertex + n2});
            } else {
                // Bevel, and also the fallback for a miter over the limit: a triangle closes the
                // gap between the two outer edges.
                addPolygon(out, {vertex, vertex + n1, vertex + n2});
            }
        }
        if (!poly.closed && lineCap_ == LineCap::Round) {
            // Whole discs will do, as the inner half only overlaps the segment.
            addDisc(out, pts.front(), h);
            addDisc(out, pts.back(), h);
        }
    }
    return out;
}

void BezierPath::fill() const {
    if (auto* context = GraphicsContext::current()) {
        context->fillPath(*this);
    }
}

void BezierPath::stroke() const {
    if (auto* context = GraphicsContext::current()) {
        context->strokePath(*this);
    }
}

void BezierPath::addClip() const {
    if (auto* context = GraphicsContext::current()) {
        context->clipToPath(*this);
    }
}

void BezierPath::setClip() const {
    if (auto* context = GraphicsContext::current()) {
        context->setClipPath(*this);
    }
}

void BezierPath::fillRect(const Rect& r) {
    rect(r).fill();
}

// A fresh path is used, so the default stroke settings apply: width 1, butt caps, miter joins and
// no dashes.
void BezierPath::strokeRect(const Rect& r) {
    rect(r).stroke();
}

void BezierPath::clipRect(const Rect& r) {
    rect(r).addClip();
}

void BezierPath::strokeLine(Point from, Point to) {
    BezierPath p;
    p.moveTo(from);
    p.lineTo(to);
    p.stroke();
}

} // namespace ui
