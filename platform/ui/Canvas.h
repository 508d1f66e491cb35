#pragma once

#include "platform/ui/AffineTransform.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Rect.h"
#include "platform/ui/Shadow.h"

namespace ui {

class Gradient;
class Image;
class TextLayout;

// A drawing surface. Its own space has the origin at the top left and y growing downward, in points; the current
// transform maps user space into it. State (transform and clip) is saved and restored in a stack. Colours,
// compositing and shadows arrive with each operation, so a canvas keeps no paint state of its own.
class Canvas {
public:
    virtual ~Canvas() = default;

    virtual Size size() const = 0;
    // Device pixels per point.
    virtual double scaleFactor() const = 0;

    virtual void save() = 0;
    virtual void restore() = 0;
    virtual AffineTransform transform() const = 0;
    virtual void setTransform(const AffineTransform& transform) = 0;

    // Intersects the clip with the path (in user space, by the path's winding rule).
    virtual void clipToPath(const BezierPath& path) = 0;
    // Intersects the clip with the image's alpha laid over `rect`.
    virtual void clipToMask(const Rect& rect, const Image& mask) = 0;
    // Makes the current clip the one resetClip returns to, until the state that set it is restored.
    virtual void markBaseClip() = 0;
    virtual void resetClip() = 0;

    virtual void fillPath(const BezierPath& path, const Paint& paint) = 0;
    // Strokes with the path's line width, dash, caps and joins.
    virtual void strokePath(const BezierPath& path, const Paint& paint) = 0;
    // Paints the clip area with the ramp along start→end (options: Gradient::kDraws…).
    virtual void drawLinearGradient(const Gradient& gradient, Point start, Point end, int options,
                                    const Paint& paint) = 0;
    // The image's top row lands at dst's max y, as in a y-up system; `src` is in the image's points (zero: whole).
    virtual void drawImage(const Image& image, const Rect& dst, const Rect& src, const Paint& paint) = 0;
    // Draws the laid-out text with its top left at `origin`, lines going toward +y of user space.
    virtual void drawText(const TextLayout& layout, Point origin, double maxHeight, const Paint& paint) = 0;

    // Everything drawn until the matching end is composited as one group with the given opacity.
    virtual void beginTransparencyLayer(double alpha) = 0;
    virtual void endTransparencyLayer() = 0;
    // The same, with the shadow cast by the group as a whole (layers' shadows).
    virtual void beginShadowedTransparencyLayer(double alpha, const Shadow&) { beginTransparencyLayer(alpha); }
    // Desaturates (1 keeps the colours, 0 makes them grey) then blurs what is already drawn inside the area, as a
    // layer's background filters do; a canvas without pixels ignores it.
    virtual void filterBackdrop(const BezierPath&, double /*saturation*/, double /*blurRadius*/) {}
};

} // namespace ui
