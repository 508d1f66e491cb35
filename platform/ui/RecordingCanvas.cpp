/*
 * Turns drawing calls into entries of a log without producing pixels. record appends an entry with
 * its kind and the current transform, and the calling method fills in the fields its kind uses;
 * the others keep their defaults. Saves and transparency layers share one stack of transforms, so
 * their begin and end calls must nest properly.
 */
#include "platform/ui/RecordingCanvas.h"

#include "platform/ui/Image.h"

namespace ui {

RecordingCanvas::RecordingCanvas(Size size, double scaleFactor) : size_(size), scale_(scaleFactor) {}

// Returns copies in drawing order, which stay valid when the log grows or is cleared.
std::vector<RecordingCanvas::Operation> RecordingCanvas::operations(Operation::Kind kind) const {
    std::vector<Operation> out;
    for (const Operation& op : operations_) {
        if (op.kind == kind) {
            out.push_back(op);
        }
    }
    return out;
}

// The reference points into operations_ and holds only until the next record call, since growing
// the vector may move its elements.
RecordingCanvas::Operation& RecordingCanvas::record(Operation::Kind kind) {
    Operation& op = operations_.emplace_back();
    op.kind = kind;
    op.transform = transform_;
    return op;
}

void RecordingCanvas::save() {
    saved_.push_back(transform_);
    record(Operation::Kind::Save);
}

void RecordingCanvas::restore() {
    // An unmatched restore leaves the transform alone but is still logged, so a test can see it.
    if (!saved_.empty()) {
        transform_ = saved_.back();
        saved_.pop_back();
    }
    // Logged after the pop, so the entry carries the restored transform, not the inner one.
    record(Operation::Kind::Restore);
}

void RecordingCanvas::clipToPath(const BezierPath& path) {
    // The clip is logged but not tracked as state: saved_ holds transforms alone.
    record(Operation::Kind::Clip).path = path;
}

void RecordingCanvas::clipToMask(const Rect& rect, const Image& mask) {
    Operation& op = record(Operation::Kind::ClipMask);
    op.rect = rect;
    // The mask is identified by name and size; its pixels are not kept.
    op.imageName = mask.name();
    op.imageSize = mask.size();
}

void RecordingCanvas::resetClip() {
    record(Operation::Kind::ResetClip);
}

void RecordingCanvas::fillPath(const BezierPath& path, const Paint& paint) {
    Operation& op = record(Operation::Kind::Fill);
    op.path = path;
    op.paint = paint;
}

void RecordingCanvas::strokePath(const BezierPath& path, const Paint& paint) {
    Operation& op = record(Operation::Kind::Stroke);
    op.path = path;
    op.paint = paint;
}

void RecordingCanvas::drawLinearGradient(const Gradient& gradient, Point start, Point end, int options,
                                         const Paint& paint) {
    Operation& op = record(Operation::Kind::Gradient);
    op.stops = gradient.stops();
    op.start = start;
    op.end = end;
    op.options = options;
    op.paint = paint;
}

void RecordingCanvas::drawImage(const Image& image, const Rect& dst, const Rect& src, const Paint& paint) {
    Operation& op = record(Operation::Kind::Image);
    op.rect = dst;
    op.sourceRect = src;
    op.imageName = image.name();
    op.imageSize = image.size();
    op.paint = paint;
}

void RecordingCanvas::drawText(const TextLayout& layout, Point origin, double maxHeight, const Paint& paint) {
    Operation& op = record(Operation::Kind::Text);
    // The text, runs and lines are stored in the entry, so a test can read them without the
    // layout.
    op.text = layout.text().string();
    op.runs = layout.text().runs();
    op.origin = origin;
    op.maxHeight = maxHeight;
    op.lines = layout.lines();
    op.paint = paint;
}

void RecordingCanvas::beginTransparencyLayer(double alpha) {
    // A layer also acts as a save: transform changes made inside it are undone by
    // endTransparencyLayer.
    saved_.push_back(transform_);
    record(Operation::Kind::BeginLayer).alpha = alpha;
}

void RecordingCanvas::endTransparencyLayer() {
    if (!saved_.empty()) {
        transform_ = saved_.back();
        saved_.pop_back();
    }
    record(Operation::Kind::EndLayer);
}

void RecordingCanvas::beginShadowedTransparencyLayer(double alpha, const Shadow& shadow) {
    saved_.push_back(transform_);
    // Shares its kind with a plain layer; paint.shadow tells the two apart.
    Operation& op = record(Operation::Kind::BeginLayer);
    op.alpha = alpha;
    op.paint.shadow = shadow;
}

void RecordingCanvas::filterBackdrop(const BezierPath& area, double saturation, double blurRadius) {
    Operation& op = record(Operation::Kind::FilterBackdrop);
    op.path = area;
    op.saturation = saturation;
    op.blurRadius = blurRadius;
}

} // namespace ui
