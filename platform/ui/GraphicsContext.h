#pragma once

#include "platform/ui/AffineTransform.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Color.h"
#include "platform/ui/CompositingOperation.h"
#include "platform/ui/Shadow.h"

#include <optional>
#include <vector>

namespace ui {

class Gradient;
class Image;
class TextLayout;

// The drawing state over a canvas: colours, compositing, shadow, flippedness, plus the canvas's transform and
// clip, all saved and restored together. Views draw into the current context; there is none outside drawing, and
// every drawing helper then does nothing.
class GraphicsContext {
public:
    explicit GraphicsContext(Canvas& canvas, bool flipped = false);
    ~GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    // The innermost current context, or nullptr.
    static GraphicsContext* current();
    // Replaces the innermost current context (nullptr: none).
    static void setCurrent(GraphicsContext* context);
    // Saves the current context's state and remembers which context is current; restore undoes both.
    static void saveGraphicsState();
    static void restoreGraphicsState();
    // The current context's compositing operation, or source-over when there is no current context.
    static CompositingOperation currentCompositingOperation();

    // Makes a context current for the scope's lifetime, then the previous one again.
    class Scope {
    public:
        explicit Scope(GraphicsContext& context);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    Canvas& canvas() { return canvas_; }
    bool isFlipped() const { return state_.flipped; }
    void setFlipped(bool flipped) { state_.flipped = flipped; }

    void save();
    void restore();

    CompositingOperation compositingOperation() const { return state_.operation; }
    void setCompositingOperation(CompositingOperation op) { state_.operation = op; }
    Color fillColor() const { return state_.fill; }
    void setFillColor(Color color) { state_.fill = color; }
    Color strokeColor() const { return state_.stroke; }
    void setStrokeColor(Color color) { state_.stroke = color; }
    const std::optional<Shadow>& shadow() const { return state_.shadow; }
    void setShadow(std::optional<Shadow> shadow) { state_.shadow = shadow; }

    AffineTransform transform() const { return canvas_.transform(); }
    void concat(const AffineTransform& t);
    void translate(double dx, double dy) { concat(AffineTransform::translation(dx, dy)); }
    void scale(double sx, double sy) { concat(AffineTransform::scaling(sx, sy)); }
    // Degrees, counter-clockwise in a y-up system.
    void rotate(double degrees) { concat(AffineTransform::rotation(degrees)); }

    void clipToRect(const Rect& rect);
    void clipToPath(const BezierPath& path);
    // Replaces the clip of the current drawing by the path; the drawing's own bounds (the view being drawn) stay.
    void setClipPath(const BezierPath& path);
    void resetClip();
    void clipToMask(const Rect& rect, const Image& mask);
    // The current clip becomes what setClipPath and resetClip return to (the window sets it per view).
    void markBaseClip() { canvas_.markBaseClip(); }

    void fillPath(const BezierPath& path);
    void strokePath(const BezierPath& path);
    // A rectangle in the fill colour with an explicit operation.
    void fillRect(const Rect& rect, CompositingOperation op);
    // Fills with the fill colour and the copy operation, so a clear colour erases.
    static void rectFill(const Rect& rect);
    static void rectFillUsingOperation(const Rect& rect, CompositingOperation op);

    void drawLinearGradient(const Gradient& gradient, Point start, Point end, int options);
    // `respectFlipped` keeps the image upright in a flipped context.
    void drawImage(const Image& image, const Rect& dst, const Rect& src, CompositingOperation op, double fraction,
                   bool respectFlipped);
    // Draws text whose visual top-left corner is `topLeft`, lines running down the screen in either orientation;
    // lines beyond `maxHeight` are left out.
    void drawText(const TextLayout& layout, Point topLeft, double maxHeight);

    void beginTransparencyLayer(double alpha);
    // A group that casts `shadow` as a whole; end it with endTransparencyLayer.
    void beginShadowedTransparencyLayer(double alpha, const Shadow& shadow);
    void endTransparencyLayer();
    // Layers' background filters: saturation, then Gaussian blur, of what lies under the area.
    void filterBackdrop(const BezierPath& area, double saturation, double blurRadius);

private:
    struct State {
        bool flipped = false;
        CompositingOperation operation = CompositingOperation::SourceOver;
        Color fill = Color::black();
        Color stroke = Color::black();
        std::optional<Shadow> shadow;
    };
    Paint paint(Color color) const;

    Canvas& canvas_;
    State state_;
    std::vector<State> saved_;
};

} // namespace ui
