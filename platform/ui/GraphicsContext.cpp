/*
 * Keeps drawing state next to a Canvas and tracks which context is current. Scope pushes and pops
 * the context stack, setCurrent overwrites its top, and the static save and restore use a second
 * stack to remember contexts across changes. Drawing calls combine the state into a Paint and
 * forward it to the canvas, where the transform and clip live. Saves and restores must pair up,
 * since state_ and the canvas are pushed and popped together.
 */
#include "platform/ui/GraphicsContext.h"

#include "platform/ui/Gradient.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextLayout.h"

#include <algorithm>

namespace ui {
namespace {

// Drawing happens on the main thread only; the stack holds the current context of each nesting level, and saved
// graphics states remember which context was current.
std::vector<GraphicsContext*>& contextStack() {
    static std::vector<GraphicsContext*> stack;
    return stack;
}

std::vector<GraphicsContext*>& savedCurrents() {
    static std::vector<GraphicsContext*> saved;
    return saved;
}

} // namespace

GraphicsContext::GraphicsContext(Canvas& canvas, bool flipped) : canvas_(canvas) {
    state_.flipped = flipped;
}

GraphicsContext::~GraphicsContext() {
    // A context that dies while still current must not be drawn into afterwards.
    for (auto* stack : {&contextStack(), &savedCurrents()}) {
        // Entries are nulled rather than erased so that the depth stays right: each live Scope
        // still pops its own entry, and each pending restoreGraphicsState finds its own.
        std::replace(stack->begin(), stack->end(), this, static_cast<GraphicsContext*>(nullptr));
    }
}

GraphicsContext* GraphicsContext::current() {
    auto& stack = contextStack();
    return stack.empty() ? nullptr : stack.back();
}

void GraphicsContext::setCurrent(GraphicsContext* context) {
    auto& stack = contextStack();
    if (stack.empty()) {
        // With no Scope open there is no entry to replace, so one is added; later calls at this
        // level overwrite it.
        stack.push_back(context);
    } else {
        stack.back() = context;
    }
}

void GraphicsContext::saveGraphicsState() {
    GraphicsContext* context = current();
    // A null is remembered too, so a save made without a context still matches one restore.
    savedCurrents().push_back(context);
    if (context) {
        context->save();
    }
}

void GraphicsContext::restoreGraphicsState() {
    auto& saved = savedCurrents();
    if (saved.empty()) {
        return;
    }
    GraphicsContext* context = saved.back();
    saved.pop_back();
    // The remembered context becomes current again even if setCurrent has changed it since the
    // save, and it is that context whose state is restored.
    setCurrent(context);
    if (context) {
        context->restore();
    }
}

CompositingOperation GraphicsContext::currentCompositingOperation() {
    GraphicsContext* context = current();
    return context ? context->compositingOperation() : CompositingOperation::SourceOver;
}

GraphicsContext::Scope::Scope(GraphicsContext& context) {
    contextStack().push_back(&context);
}

GraphicsContext::Scope::~Scope() {
    contextStack().pop_back();
}

void GraphicsContext::save() {
    saved_.push_back(state_);
    canvas_.save();
}

void GraphicsContext::restore() {
    // An unmatched restore is ignored for the canvas as well, which keeps the two stacks at the
    // same depth.
    if (saved_.empty()) {
        return;
    }
    state_ = saved_.back();
    saved_.pop_back();
    canvas_.restore();
}

void GraphicsContext::concat(const AffineTransform& t) {
    // The new transform goes on the right, so it applies to points before the existing ones: after
    // translate then scale, points are scaled first.
    canvas_.setTransform(canvas_.transform() * t);
}

void GraphicsContext::clipToRect(const Rect& rect) {
    canvas_.clipToPath(BezierPath::rect(rect));
}

void GraphicsContext::clipToPath(const BezierPath& path) {
    canvas_.clipToPath(path);
}

void GraphicsContext::setClipPath(const BezierPath& path) {
    canvas_.resetClip();
    canvas_.clipToPath(path);
}

void GraphicsContext::resetClip() {
    canvas_.resetClip();
}

void GraphicsContext::clipToMask(const Rect& rect, const Image& mask) {
    canvas_.clipToMask(rect, mask);
}

Paint GraphicsContext::paint(Color color) const {
    return Paint{color, state_.operation, state_.shadow, 1.0};
}

void GraphicsContext::fillPath(const BezierPath& path) {
    canvas_.fillPath(path, paint(state_.fill));
}

void GraphicsContext::strokePath(const BezierPath& path) {
    canvas_.strokePath(path, paint(state_.stroke));
}

void GraphicsContext::fillRect(const Rect& rect, CompositingOperation op) {
    Paint p = paint(state_.fill);
    // The operation is changed in the copy only, so the context's own operation is untouched.
    p.operation = op;
    canvas_.fillPath(BezierPath::rect(rect), p);
}

void GraphicsContext::rectFill(const Rect& rect) {
    rectFillUsingOperation(rect, CompositingOperation::Copy);
}

void GraphicsContext::rectFillUsingOperation(const Rect& rect, CompositingOperation op) {
    if (auto* context = current()) {
        context->fillRect(rect, op);
    }
}

void GraphicsContext::drawLinearGradient(const Gradient& gradient, Point start, Point end, int options) {
    // The paint is needed for the operation and shadow in force; the context's fill colour is not
    // used.
    canvas_.drawLinearGradient(gradient, start, end, options, paint(Color::black()));
}

void GraphicsContext::drawImage(const Image& image, const Rect& dst, const Rect& src, CompositingOperation op,
                                double fraction, bool respectFlipped) {
    Paint p = paint(Color::black());
    p.operation = op;
    p.alpha = fraction;
    if (respectFlipped && state_.flipped) {
        AffineTransform saved = canvas_.transform();
        // This mirrors y within the destination, sending y to minY + maxY - y. For a rectangle
        // from 10 to 30, 10 becomes 30 and 30 becomes 10, so the image keeps its place and only
        // its content turns over.
        canvas_.setTransform(saved * AffineTransform::translation(0, dst.minY() + dst.maxY()).scaled(1, -1));
        canvas_.drawImage(image, dst, src, p);
        canvas_.setTransform(saved);
        return;
    }
    canvas_.drawImage(image, dst, src, p);
}

void GraphicsContext::drawText(const TextLayout& layout, Point topLeft, double maxHeight) {
    if (state_.flipped) {
        canvas_.drawText(layout, topLeft, maxHeight, paint(Color::black()));
        return;
    }
    // In a y-up system the text block hangs below its top edge: flip locally so lines still run down the screen.
    AffineTransform saved = canvas_.transform();
    canvas_.setTransform(saved * AffineTransform::translation(topLeft.x, topLeft.y).scaled(1, -1));
    canvas_.drawText(layout, {0, 0}, maxHeight, paint(Color::black()));
    canvas_.setTransform(saved);
}

void GraphicsContext::beginTransparencyLayer(double alpha) {
    canvas_.beginTransparencyLayer(alpha);
}

void GraphicsContext::beginShadowedTransparencyLayer(double alpha, const Shadow& shadow) {
    canvas_.beginShadowedTransparencyLayer(alpha, shadow);
}

void GraphicsContext::endTransparencyLayer() {
    canvas_.endTransparencyLayer();
}

void GraphicsContext::filterBackdrop(const BezierPath& area, double saturation, double blurRadius) {
    canvas_.filterBackdrop(area, saturation, blurRadius);
}

} // namespace ui
