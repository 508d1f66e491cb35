/*
 * Renders the canvas interface into an in-memory ARGB32 cairo surface, taking coordinates in
 * points and multiplying them by the scale factor to reach pixels. Fills, strokes, gradients,
 * images and text pass a drawing callback to Impl::paint(), which adds the shadow, the compositing
 * operator and the mask around it. Clips and the transform are kept in State as well as in the
 * cairo context, because shadows replay them on a scratch context and resetClip() rebuilds from
 * them. The state stack and cairo's own save and group stack must therefore move in step, and
 * layers and saves must be closed in reverse order.
 */
#include "platform/ui/CairoCanvas.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Gradient.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageRasterCache.h"
#include "platform/ui/ImageRep.h"
#include "platform/ui/PagePrefault.h"
#include "platform/ui/TextLayout.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace ui {
namespace {

// The return after the switch covers values outside the enumeration, which draw as ordinary
// source-over.
cairo_operator_t cairoOperator(CompositingOperation op) {
    switch (op) {
    case CompositingOperation::Clear:
        return CAIRO_OPERATOR_CLEAR;
    case CompositingOperation::Copy:
        return CAIRO_OPERATOR_SOURCE;
    case CompositingOperation::SourceOver:
        return CAIRO_OPERATOR_OVER;
    case CompositingOperation::SourceIn:
        return CAIRO_OPERATOR_IN;
    case CompositingOperation::SourceOut:
        return CAIRO_OPERATOR_OUT;
    case CompositingOperation::SourceAtop:
        return CAIRO_OPERATOR_ATOP;
    case CompositingOperation::DestinationOver:
        return CAIRO_OPERATOR_DEST_OVER;
    case CompositingOperation::DestinationIn:
        return CAIRO_OPERATOR_DEST_IN;
    case CompositingOperation::DestinationOut:
        return CAIRO_OPERATOR_DEST_OUT;
    case CompositingOperation::DestinationAtop:
        return CAIRO_OPERATOR_DEST_ATOP;
    case CompositingOperation::XOR:
        return CAIRO_OPERATOR_XOR;
    case CompositingOperation::PlusDarker:
        return CAIRO_OPERATOR_DARKEN; // cairo has no plus-darker; darken is the nearest look
    case CompositingOperation::PlusLighter:
        return CAIRO_OPERATOR_ADD;
    case CompositingOperation::Multiply:
        return CAIRO_OPERATOR_MULTIPLY;
    case CompositingOperation::Screen:
        return CAIRO_OPERATOR_SCREEN;
    case CompositingOperation::Overlay:
        return CAIRO_OPERATOR_OVERLAY;
    case CompositingOperation::Darken:
        return CAIRO_OPERATOR_DARKEN;
    case CompositingOperation::Lighten:
        return CAIRO_OPERATOR_LIGHTEN;
    case CompositingOperation::ColorDodge:
        return CAIRO_OPERATOR_COLOR_DODGE;
    case CompositingOperation::ColorBurn:
        return CAIRO_OPERATOR_COLOR_BURN;
    case CompositingOperation::SoftLight:
        return CAIRO_OPERATOR_SOFT_LIGHT;
    case CompositingOperation::HardLight:
        return CAIRO_OPERATOR_HARD_LIGHT;
    case CompositingOperation::Difference:
        return CAIRO_OPERATOR_DIFFERENCE;
    case CompositingOperation::Exclusion:
        return CAIRO_OPERATOR_EXCLUSION;
    case CompositingOperation::Hue:
        return CAIRO_OPERATOR_HSL_HUE;
    case CompositingOperation::Saturation:
        return CAIRO_OPERATOR_HSL_SATURATION;
    case CompositingOperation::Color:
        return CAIRO_OPERATOR_HSL_COLOR;
    case CompositingOperation::Luminosity:
        return CAIRO_OPERATOR_HSL_LUMINOSITY;
    }
    return CAIRO_OPERATOR_OVER;
}

// Replaces the context's current path rather than adding to it. Points pass through the matrix in
// force during the call, so a later matrix change does not move the path.
void appendPath(cairo_t* cr, const BezierPath& path) {
    cairo_new_path(cr);
    for (const BezierPath::Element& e : path.elements()) {
        switch (e.type) {
        case BezierPath::ElementType::MoveTo:
            cairo_move_to(cr, e.points[0].x, e.points[0].y);
            break;
        case BezierPath::ElementType::LineTo:
            cairo_line_to(cr, e.points[0].x, e.points[0].y);
            break;
        case BezierPath::ElementType::CurveTo:
            // Elements store the end point first and the two control points after it, while cairo
            // wants the end point last.
            cairo_curve_to(cr, e.points[1].x, e.points[1].y, e.points[2].x, e.points[2].y, e.points[0].x,
                           e.points[0].y);
            break;
        case BezierPath::ElementType::ClosePath:
            cairo_close_path(cr);
            break;
        }
    }
}

// The raster cache is the display cycle's; pictures drawn on other threads render directly.
bool onMainThread() {
    // Asked once per thread and then remembered, since drawImage() needs the answer for each
    // vector image.
    thread_local const bool main = fnd::DispatchQueue::isMainThread();
    return main;
}

// The rule governs cairo_clip() as well as cairo_fill(), so clipping needs it as much as filling
// does.
void setFillRule(cairo_t* cr, const BezierPath& path) {
    cairo_set_fill_rule(cr, path.windingRule() == BezierPath::WindingRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                                                   : CAIRO_FILL_RULE_WINDING);
}

// The two alphas multiply: a colour at 0.5 painted with alpha 0.5 ends at 0.25.
void setSource(cairo_t* cr, Color c, double alpha) {
    cairo_set_source_rgba(cr, c.redComponent(), c.greenComponent(), c.blueComponent(), c.alphaComponent() * alpha);
}

// One pass of a box blur with radius r along rows (step 1) or columns (step = stride).
void boxBlur(std::vector<uint8_t>& buffer, std::vector<uint8_t>& scratch, int length, int lines, int step, int lineStep,
             int r) {
    // Keeps a running sum over the samples from i - r to i + r, so the cost does not grow with the
    // radius. Samples past either end count as zero, which fades the edges. With r = 1 the row 0,
    // 90, 0 becomes 30, 30, 30. The scratch buffer must hold at least length bytes.
    const int window = 2 * r + 1;
    for (int line = 0; line < lines; ++line) {
        // For rows lineStep is the row width and step is 1; for columns the two swap.
        uint8_t* src = buffer.data() + static_cast<size_t>(line) * lineStep;
        int sum = 0;
        for (int i = -r; i <= r; ++i) {
            sum += (i >= 0 && i < length) ? src[static_cast<size_t>(i) * step] : 0;
        }
        for (int i = 0; i < length; ++i) {
            // Adding half the window before dividing rounds to the nearest value instead of down.
            scratch[static_cast<size_t>(i)] = static_cast<uint8_t>((sum + window / 2) / window);
            // Moves the window one sample on: the one at i - r leaves and the one at i + r + 1
            // enters.
            int out = i - r;
            int in = i + r + 1;
            sum -= (out >= 0) ? src[static_cast<size_t>(out) * step] : 0;
            sum += (in < length) ? src[static_cast<size_t>(in) * step] : 0;
        }
        // Written back only after the whole line is done, because the running sum still subtracts
        // original samples that lie behind i.
        for (int i = 0; i < length; ++i) {
            src[static_cast<size_t>(i) * step] = scratch[static_cast<size_t>(i)];
        }
    }
}

// Owns the copied path and frees it once. Copying is disabled so that two entries never free the
// same path; saved states share an entry through shared_ptr instead.
struct ClipEntry {
    ClipEntry(cairo_path_t* p, cairo_fill_rule_t r) : path(p), rule(r) {}
    ~ClipEntry() { cairo_path_destroy(path); }
    ClipEntry(const ClipEntry&) = delete;
    ClipEntry& operator=(const ClipEntry&) = delete;

    cairo_path_t* path; // in device space
    cairo_fill_rule_t rule;
};

// Owns one coverage surface. A mask is not changed after clipToMask() installs it, so saved states
// can share it. Destroying a null surface does nothing in cairo.
struct MaskClip {
    cairo_surface_t* surface = nullptr; // A8, device sized
    ~MaskClip() { cairo_surface_destroy(surface); }
};

// The part of the graphics state that is kept outside cairo. It is copied whole on each save,
// which stays cheap because clips and masks are shared pointers.
struct State {
    AffineTransform transform;
    std::vector<std::shared_ptr<ClipEntry>> clips;
    // The number of leading clips that resetClip() keeps; baseMask is its counterpart for the
    // mask.
    size_t baseClips = 0;
    std::shared_ptr<MaskClip> mask;
    std::shared_ptr<MaskClip> baseMask;
};

// A saved state, or the state at the start of a transparency layer (which only ending the layer restores).
struct Saved {
    State state;
    // Tells the two kinds of entry apart, so that restore() does not pop a layer and
    // endTransparencyLayer() does not pop a plain save.
    bool layer = false;
    double layerAlpha = 1.0;
    std::optional<Shadow> layerShadow;
};

} // namespace

// Pairs the cairo context with the mirrored state and does the work shared by the drawing methods.
// Whoever changes the transform or the clip of cr must change state with it, or shadows and clip
// resets will use stale values.
struct CairoCanvas::Impl {
    Size size;
    double scale = 1.0;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    State state;
    std::vector<Saved> stack;

    ~Impl() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }

    int width() const { return cairo_image_surface_get_width(surface); }
    int height() const { return cairo_image_surface_get_height(surface); }

    // Joins the canvas transform with the scale by multiplying all six terms. At scale 2, a
    // translation of 10 points becomes 20 pixels and a unit length becomes 2.
    void applyMatrix(cairo_t* target) const {
        const AffineTransform& t = state.transform;
        cairo_matrix_t m{t.a * scale, t.b * scale, t.c * scale, t.d * scale, t.tx * scale, t.ty * scale};
        cairo_set_matrix(target, &m);
    }

    // Intersects the first count clips with whatever clip the target already has, so callers pass
    // a fresh context or reset the clip first. The paths are in device space and need the identity
    // matrix; the drawing matrix is put back at the end so the caller can go on in points.
    void applyClips(cairo_t* target, size_t count) const {
        cairo_identity_matrix(target);
        for (size_t i = 0; i < count && i < state.clips.size(); ++i) {
            cairo_new_path(target);
            cairo_append_path(target, state.clips[i]->path);
            cairo_set_fill_rule(target, state.clips[i]->rule);
            cairo_clip(target);
        }
        applyMatrix(target);
    }

    // Draws one operation with its shadow, compositing and mask clip around it.
    void paint(const Paint& paint, const std::function<void(cairo_t*)>& draw) {
        // The shadow goes first so that the shape lands on top of it. The callback then runs
        // twice, so it must be repeatable and must draw into the context it is handed, not into
        // cr. A fully transparent shadow is skipped to save the scratch surface.
        if (paint.shadow && paint.shadow->shadowColor().alphaComponent() > 0) {
            drawShadow(*paint.shadow, draw);
        }
        cairo_save(cr);
        cairo_set_operator(cr, cairoOperator(paint.operation));
        if (state.mask) {
            // With a mask the drawing is collected in a group, then painted through the mask's
            // coverage in a single step.
            cairo_push_group(cr);
            cairo_set_operator(cr, cairoOperator(paint.operation));
            draw(cr);
            cairo_pop_group_to_source(cr);
            // The mask has one sample per device pixel with its origin at the corner, so the
            // drawing matrix must not stretch it. The group is already set as source and keeps its
            // own placement.
            cairo_identity_matrix(cr);
            cairo_mask_surface(cr, state.mask->surface, 0, 0);
        } else {
            draw(cr);
        }
        cairo_restore(cr);
    }

    // The shape is drawn alone into a scratch surface under the same clip, its coverage blurred, and the shadow
    // colour painted through it at the offset. Offsets are in device space and y-up, as the platform's are.
    void drawShadow(const Shadow& shadow, const std::function<void(cairo_t*)>& draw) {
        int w = width(), h = height();
        // An A8 surface keeps coverage alone, so the colours used by the callback do not matter
        // here.
        cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
        cairo_t* t = cairo_create(scratch);
        applyClips(t, state.clips.size());
        draw(t);
        cairo_destroy(t);
        cairo_surface_flush(scratch);
        int stride = cairo_image_surface_get_stride(scratch);
        unsigned char* data = cairo_image_surface_get_data(scratch);
        // Half the blur radius in pixels serves as the box radius: 4 points at scale 2 make 8
        // pixels and a box radius of 4.
        int radius = static_cast<int>(std::lround(shadow.shadowBlurRadius() * scale / 2.0));
        // Only the part with coverage, widened by what the blur spreads, needs blurring.
        int x0 = w, y0 = h, x1 = -1, y1 = -1;
        for (int y = 0; y < h; ++y) {
            const unsigned char* row = data + static_cast<size_t>(y) * stride;
            for (int x = 0; x < w; ++x) {
                if (row[x]) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    // Rows are visited from the top down, so the latest row with coverage is also
                    // the largest.
                    y1 = y;
                }
            }
        }
        // x1 is still -1 when no pixel was covered, for example when the clip hides the shape, and
        // then there is nothing to cast a shadow.
        if (x1 < 0) {
            cairo_surface_destroy(scratch);
            return;
        }
        if (radius > 0) {
            // Each of the three passes spreads coverage by one radius, so a box radius of 4 needs
            // 12 extra pixels on each side. The widened box is then cut to the surface.
            const int pad = 3 * radius;
            const int left = std::max(0, x0 - pad), top = std::max(0, y0 - pad);
            const int bw = std::min(w - 1, x1 + pad) - left + 1, bh = std::min(h - 1, y1 + pad) - top + 1;
            // Packed without the surface's row padding, so that a step of bw moves down exactly
            // one row.
            std::vector<uint8_t> buffer(static_cast<size_t>(bw) * bh);
            for (int y = 0; y < bh; ++y) {
                std::copy_n(data + static_cast<size_t>(top + y) * stride + left, bw,
                            buffer.begin() + static_cast<std::ptrdiff_t>(y) * bw);
            }
            // Long enough for a row or a column, as the same scratch line serves both directions.
            std::vector<uint8_t> line(static_cast<size_t>(std::max(bw, bh)));
            // Repeated box blurs come close to a Gaussian. The second call swaps length and lines
            // to run down the columns.
            for (int pass = 0; pass < 3; ++pass) {
                boxBlur(buffer, line, bw, bh, 1, bw, radius);
                boxBlur(buffer, line, bh, bw, bw, 1, radius);
            }
            for (int y = 0; y < bh; ++y) {
                std::copy_n(buffer.begin() + static_cast<std::ptrdiff_t>(y) * bw, bw,
                            data + static_cast<size_t>(top + y) * stride + left);
            }
            // The bytes were written behind cairo's back, so it has to be told before the surface
            // is used again.
            cairo_surface_mark_dirty(scratch);
        }
        cairo_save(cr);
        cairo_identity_matrix(cr);
        setSource(cr, shadow.shadowColor(), 1.0);
        // The offset is y-up while device rows run down, hence the minus sign: a height of -2 at
        // scale 2 moves the shadow 4 pixels down. With the identity matrix set above, a rotated or
        // scaled canvas does not turn or stretch the offset.
        cairo_mask_surface(cr, scratch, shadow.shadowOffset().width * scale, -shadow.shadowOffset().height * scale);
        cairo_restore(cr);
        cairo_surface_destroy(scratch);
    }
};

CairoCanvas::CairoCanvas(Size size, double scaleFactor) : impl_(std::make_unique<Impl>()) {
    impl_->size = size;
    // A zero, negative or NaN scale fails the comparison and falls back to 1.
    impl_->scale = scaleFactor > 0 ? scaleFactor : 1.0;
    // Rounded up so that a partly covered last pixel has room: 10.2 points at scale 1.5 give 15.3,
    // so 16 pixels. An empty size still gets one pixel.
    int w = std::max(1, static_cast<int>(std::ceil(size.width * impl_->scale)));
    int h = std::max(1, static_cast<int>(std::ceil(size.height * impl_->scale)));
    impl_->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    // A surface that could not be created has no pixel data to prepare.
    if (cairo_surface_status(impl_->surface) == CAIRO_STATUS_SUCCESS) {
        PagePrefault::makeWritable(cairo_image_surface_get_data(impl_->surface),
                                   static_cast<size_t>(cairo_image_surface_get_stride(impl_->surface)) *
                                       static_cast<size_t>(h));
    }
    impl_->cr = cairo_create(impl_->surface);
    // A new context starts with the identity matrix, so the scale must be set before the first
    // drawing call.
    impl_->applyMatrix(impl_->cr);
}

CairoCanvas::~CairoCanvas() = default;

int CairoCanvas::pixelWidth() const {
    return impl_->width();
}

int CairoCanvas::pixelHeight() const {
    return impl_->height();
}

int CairoCanvas::stride() const {
    return cairo_image_surface_get_stride(impl_->surface);
}

const uint8_t* CairoCanvas::pixels() const {
    // Drawing still pending in cairo must reach the memory before it is read directly. The memory
    // belongs to the surface, so the pointer must not outlive the canvas, and rows lie stride()
    // bytes apart.
    cairo_surface_flush(impl_->surface);
    return cairo_image_surface_get_data(impl_->surface);
}

Color CairoCanvas::pixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) {
        return Color::clear();
    }
    const uint8_t* row = pixels() + static_cast<size_t>(y) * stride();
    uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
    double a = (p >> 24) / 255.0;
    // A fully transparent pixel carries no colour, and the division below would be by zero.
    if (a == 0) {
        return Color::deviceRGB(0, 0, 0, 0);
    }
    // Stored channels are premultiplied, so they are divided by alpha: 0x80400000 has alpha 128
    // and red 64, which reads back as red 0.5 at about half opacity.
    return Color::deviceRGB(((p >> 16) & 0xff) / 255.0 / a, ((p >> 8) & 0xff) / 255.0 / a, (p & 0xff) / 255.0 / a, a);
}

Color CairoCanvas::colorAtPoint(Point p) const {
    // Floor rather than truncation, so that a point just left of the canvas, such as -0.2, gives
    // pixel -1 and counts as outside instead of hitting pixel 0.
    return pixelAt(static_cast<int>(std::floor(p.x * impl_->scale)), static_cast<int>(std::floor(p.y * impl_->scale)));
}

void CairoCanvas::clear(Color color) {
    // A fresh context has neither clip nor transform, so the whole surface is replaced whatever
    // the current state is. The source operator overwrites instead of blending, even for a
    // translucent colour. An open layer's group is not touched.
    cairo_t* cr = cairo_create(impl_->surface);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    setSource(cr, color, 1.0);
    cairo_paint(cr);
    cairo_destroy(cr);
}

fnd::Status CairoCanvas::writePNG(const std::string& path) const {
    cairo_status_t status = cairo_surface_write_to_png(impl_->surface, path.c_str());
    if (status != CAIRO_STATUS_SUCCESS) {
        return fnd::Error::make(Image::kErrorDomain, Image::kUnreadable,
                                "Could not write " + path + ": " + cairo_status_to_string(status));
    }
    return fnd::Status::success();
}

std::shared_ptr<Image> CairoCanvas::makeImage() const {
    // Copies the pixels so that later drawing on the canvas does not alter the image.
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth(), pixelHeight());
    cairo_t* cr = cairo_create(copy);
    cairo_set_source_surface(cr, impl_->surface, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    auto rep = std::make_unique<ImageRep>();
    // The copy is not destroyed here; it is handed to the representation. The size stays in
    // points, so an image from a canvas at scale 2 has twice as many pixels per point.
    rep->bitmap = copy;
    rep->size = impl_->size;
    return std::make_shared<Image>(std::move(rep));
}

Size CairoCanvas::size() const {
    return impl_->size;
}

double CairoCanvas::scaleFactor() const {
    return impl_->scale;
}

void CairoCanvas::save() {
    // Pushed together with cairo_save(); restore() undoes both, and one without the other would
    // put the two stacks out of step.
    impl_->stack.push_back({impl_->state, false, 1.0, std::nullopt});
    cairo_save(impl_->cr);
}

void CairoCanvas::restore() {
    // An unmatched restore is ignored, and so is one that would reach past the start of an open
    // layer. Passing it on to cairo would pop the wrong state or put the context into an error.
    if (impl_->stack.empty() || impl_->stack.back().layer) {
        return;
    }
    impl_->state = impl_->stack.back().state;
    impl_->stack.pop_back();
    cairo_restore(impl_->cr);
}

AffineTransform CairoCanvas::transform() const {
    return impl_->state.transform;
}

void CairoCanvas::setTransform(const AffineTransform& transform) {
    // Replaces the transform instead of combining with the previous one. Clips already set keep
    // their place, since they are held in device space.
    impl_->state.transform = transform;
    impl_->applyMatrix(impl_->cr);
}

void CairoCanvas::clipToPath(const BezierPath& path) {
    cairo_t* cr = impl_->cr;
    appendPath(cr, path);
    setFillRule(cr, path);
    // Kept in device space so a reset can rebuild the base clip whatever the transform is then.
    cairo_save(cr);
    // The path was built under the drawing matrix; reading it back under the identity yields
    // device coordinates. The copy has to come before cairo_clip(), which consumes the path.
    // Saving and restoring the context leaves the path in place.
    cairo_identity_matrix(cr);
    auto entry = std::make_shared<ClipEntry>(cairo_copy_path(cr), cairo_get_fill_rule(cr));
    cairo_restore(cr);
    cairo_clip(cr);
    impl_->state.clips.push_back(std::move(entry));
}

// Builds a new coverage surface from the previous mask and the image instead of editing the old
// one, which saved states may still share. Cairo's own clip is not involved: Impl::paint() applies
// the mask to each operation.
void CairoCanvas::clipToMask(const Rect& rect, const Image& mask) {
    int w = pixelWidth(), h = pixelHeight();
    auto clip = std::make_shared<MaskClip>();
    clip->surface = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* t = cairo_create(clip->surface);
    if (impl_->state.mask) {
        cairo_set_source_surface(t, impl_->state.mask->surface, 0, 0);
    } else {
        // Without an earlier mask, start from full coverage, so the result is the image's coverage
        // alone.
        cairo_set_source_rgba(t, 0, 0, 0, 1);
    }
    cairo_paint(t);
    // Keep the old coverage only where the mask image covers; outside the image nothing remains.
    cairo_set_operator(t, CAIRO_OPERATOR_DEST_IN);
    impl_->applyMatrix(t);
    const Size s = mask.size();
    // Maps the image onto the rectangle and flips it, as image rows run down. For an image 100
    // high and a rectangle from y = 10 to 60, image row 0 lands at 60 and row 100 at 10.
    cairo_matrix_t m{rect.width() / s.width, 0, 0, -rect.height() / s.height, rect.minX(), rect.maxY()};
    cairo_transform(t, &m);
    mask.rep().render(t, 1.0);
    cairo_destroy(t);
    impl_->state.mask = clip;
}

// Remembers the present clips and mask as the floor for resetClip(). The mark is part of State, so
// restoring an earlier save brings back the earlier mark.
void CairoCanvas::markBaseClip() {
    impl_->state.baseClips = impl_->state.clips.size();
    impl_->state.baseMask = impl_->state.mask;
}

void CairoCanvas::resetClip() {
    cairo_t* cr = impl_->cr;
    // A cairo clip can only shrink, so returning to the base means dropping everything and
    // replaying the base clips. applyClips() also sets the drawing matrix again.
    cairo_reset_clip(cr);
    impl_->applyClips(cr, impl_->state.baseClips);
    // The minimum keeps resize() from growing the list, which would add null entries.
    impl_->state.clips.resize(std::min(impl_->state.clips.size(), impl_->state.baseClips));
    impl_->state.mask = impl_->state.baseMask;
}

void CairoCanvas::fillPath(const BezierPath& path, const Paint& paint) {
    // The callback captures by reference, which holds because paint() runs it before returning and
    // does not store it.
    impl_->paint(paint, [&](cairo_t* cr) {
        appendPath(cr, path);
        setFillRule(cr, path);
        setSource(cr, paint.color, paint.alpha);
        cairo_fill(cr);
    });
}

void CairoCanvas::strokePath(const BezierPath& path, const Paint& paint) {
    impl_->paint(paint, [&](cairo_t* cr) {
        appendPath(cr, path);
        cairo_set_line_width(cr, path.lineWidth());
        cairo_set_line_cap(cr, path.lineCapStyle() == BezierPath::LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                               : path.lineCapStyle() == BezierPath::LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                                                    : CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr, path.lineJoinStyle() == BezierPath::LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                                : path.lineJoinStyle() == BezierPath::LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                                                      : CAIRO_LINE_JOIN_MITER);
        cairo_set_miter_limit(cr, path.miterLimit());
        const auto& dash = path.lineDash();
        // An empty dash list gives a count of zero, which cairo takes as a solid line.
        cairo_set_dash(cr, dash.data(), static_cast<int>(dash.size()), path.lineDashPhase());
        setSource(cr, paint.color, paint.alpha);
        cairo_stroke(cr);
    });
}

void CairoCanvas::drawLinearGradient(const Gradient& gradient, Point start, Point end, int options,
                                     const Paint& paint) {
    Point d = end - start;
    double len = std::hypot(d.x, d.y);
    // Coinciding end points give no direction, and normalising would divide by zero.
    if (len == 0.0) {
        return;
    }
    Point u = d / len;
    // Perpendicular to the ramp; it sets the direction of the cut at either end.
    Point n{-u.y, u.x};
    constexpr double kFar = 1e6;
    impl_->paint(paint, [&](cairo_t* cr) {
        cairo_save(cr);
        // Without the extend options nothing is painted beyond that end of the ramp.
        auto clipHalf = [&](Point at, Point inward) {
            // Approximates a half plane by a very large rectangle that has one edge through the
            // given point and extends along inward. For a ramp from x = 0 to x = 100 the two cuts
            // together leave the band between them.
            Point a = at + n * kFar, b = at - n * kFar;
            cairo_new_path(cr);
            cairo_move_to(cr, a.x, a.y);
            cairo_line_to(cr, b.x, b.y);
            cairo_line_to(cr, b.x + inward.x * kFar, b.y + inward.y * kFar);
            cairo_line_to(cr, a.x + inward.x * kFar, a.y + inward.y * kFar);
            cairo_close_path(cr);
            cairo_clip(cr);
        };
        if (!(options & Gradient::kDrawsBeforeStartingLocation)) {
            clipHalf(start, u);
        }
        if (!(options & Gradient::kDrawsAfterEndingLocation)) {
            clipHalf(end, u * -1.0);
        }
        cairo_pattern_t* pattern = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
        for (const Gradient::Stop& stop : gradient.stops()) {
            const Color& c = stop.color;
            cairo_pattern_add_color_stop_rgba(pattern, std::clamp(stop.location, 0.0, 1.0), c.redComponent(),
                                              c.greenComponent(), c.blueComponent(), c.alphaComponent());
        }
        // Carries the end colours on past the ramp, which shows only on the sides that were not
        // clipped above.
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        cairo_set_source(cr, pattern);
        // Paints the whole clip area, so the clips alone bound the gradient.
        cairo_paint_with_alpha(cr, paint.alpha);
        cairo_pattern_destroy(pattern);
        cairo_restore(cr);
    });
}

void CairoCanvas::drawImage(const Image& image, const Rect& dst, const Rect& src, const Paint& paint) {
    const Size s = image.size();
    if (s.width <= 0 || s.height <= 0 || dst.isEmpty()) {
        return;
    }
    // An empty source rectangle stands for the whole image.
    Rect from = src.isEmpty() ? Rect{0, 0, s.width, s.height} : src;
    double kx = dst.width() / from.width();
    double ky = dst.height() / from.height();
    impl_->paint(paint, [&](cairo_t* cr) {
        cairo_save(cr);
        // Image points run y-down inside the renderer; source rectangles are given y-up.
        cairo_matrix_t m{kx, 0, 0, -ky, dst.minX() - from.minX() * kx, dst.minY() + (s.height - from.minY()) * ky};
        // Example: take y 20 to 60 of an image 100 high into a destination from y = 0 to 80. The
        // factor is 2 and the offset 160, so renderer row 80 lands at 0 and row 40 at 80. The clip
        // below covers the same rows, 40 to 80, and hides the rest of the image.
        cairo_transform(cr, &m);
        cairo_rectangle(cr, from.minX(), s.height - from.maxY(), from.width(), from.height());
        cairo_clip(cr);
        // The cache is tried for vector images on the main thread; when it returns false the image
        // is rendered directly, as in the remaining cases.
        if (!image.isVector() || !onMainThread() || !ImageRasterCache::shared().draw(image.rep(), cr, paint.alpha)) {
            image.rep().render(cr, paint.alpha);
        }
        cairo_restore(cr);
    });
}

void CairoCanvas::drawText(const TextLayout& layout, Point origin, double maxHeight, const Paint& paint) {
    impl_->paint(paint, [&](cairo_t* cr) {
        // Rendering into a group first fades the text as one picture, so overlapping parts do not
        // show through each other. The layout brings its own colours, and paint.color is not used.
        if (paint.alpha < 1.0) {
            cairo_push_group(cr);
            layout.render(cr, origin, maxHeight);
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, paint.alpha);
        } else {
            layout.render(cr, origin, maxHeight);
        }
    });
}

void CairoCanvas::beginTransparencyLayer(double alpha) {
    impl_->stack.push_back({impl_->state, true, alpha, std::nullopt});
    // A group saves the cairo state by itself, so the entry on the stack needs no cairo_save() of
    // its own.
    cairo_push_group(impl_->cr);
}

void CairoCanvas::beginShadowedTransparencyLayer(double alpha, const Shadow& shadow) {
    // The shadow is only stored here. It can be cast once the layer's full content is known, when
    // the layer ends.
    impl_->stack.push_back({impl_->state, true, alpha, shadow});
    cairo_push_group(impl_->cr);
}

void CairoCanvas::endTransparencyLayer() {
    // Does nothing unless the innermost entry is a layer, so saves made inside the layer have to
    // be restored first.
    if (impl_->stack.empty() || !impl_->stack.back().layer) {
        return;
    }
    double alpha = impl_->stack.back().layerAlpha;
    std::optional<Shadow> shadow = impl_->stack.back().layerShadow;
    // The outer state must be back before the shadow is drawn, because drawShadow() replays the
    // clips found in state. Popping the group restores the cairo side to match.
    impl_->state = impl_->stack.back().state;
    impl_->stack.pop_back();
    cairo_pattern_t* group = cairo_pop_group(impl_->cr);
    if (shadow && shadow->shadowColor().alphaComponent() > 0) {
        // The group's pattern is in the user space it was made in; the scratch context takes the same matrix.
        impl_->drawShadow(*shadow, [&](cairo_t* t) {
            // Layer alpha applies to the shadow's coverage as well, so a faded layer casts a
            // fainter shadow.
            impl_->applyMatrix(t);
            cairo_set_source(t, group);
            cairo_paint_with_alpha(t, alpha);
        });
    }
    // Painted after the shadow so that the layer covers it.
    cairo_set_source(impl_->cr, group);
    cairo_paint_with_alpha(impl_->cr, alpha);
    cairo_pattern_destroy(group);
}

void CairoCanvas::filterBackdrop(const BezierPath& area, double saturation, double blurRadius) {
    // Inside a group the pixels underneath are not at hand, so the filter applies only at the top level.
    if (std::any_of(impl_->stack.begin(), impl_->stack.end(), [](const Saved& s) { return s.layer; })) {
        return;
    }
    cairo_t* cr = impl_->cr;
    cairo_save(cr);
    appendPath(cr, area);
    setFillRule(cr, area);
    cairo_identity_matrix(cr);
    double x1, y1, x2, y2;
    // Measured under the identity matrix, so the extents come out in device pixels.
    cairo_path_extents(cr, &x1, &y1, &x2, &y2);
    const int radius = static_cast<int>(std::lround(std::max(0.0, blurRadius) * impl_->scale / 2.0));
    // The region is widened by the reach of three blur passes, so that pixels at the area's edge
    // mix with their real neighbours and not with the zeros boxBlur() assumes outside. The clip
    // hides the margin later.
    const int pad = radius * 3;
    const int left = std::max(0, static_cast<int>(std::floor(x1)) - pad);
    const int top = std::max(0, static_cast<int>(std::floor(y1)) - pad);
    const int right = std::min(pixelWidth(), static_cast<int>(std::ceil(x2)) + pad);
    const int bottom = std::min(pixelHeight(), static_cast<int>(std::ceil(y2)) + pad);
    if (right <= left || bottom <= top) {
        // The path is not part of the saved cairo state, so it is dropped explicitly when the area
        // lies off the canvas.
        cairo_new_path(cr);
        cairo_restore(cr);
        return;
    }
    const int w = right - left, h = bottom - top;
    cairo_surface_t* region = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    const int stride = cairo_image_surface_get_stride(region);
    // Pending drawing must be in memory before the rows are copied out.
    cairo_surface_flush(impl_->surface);
    cairo_surface_flush(region);
    const uint8_t* source = cairo_image_surface_get_data(impl_->surface);
    const int sourceStride = cairo_image_surface_get_stride(impl_->surface);
    uint8_t* data = cairo_image_surface_get_data(region);
    for (int y = 0; y < h; ++y) {
        std::copy_n(source + static_cast<size_t>(top + y) * sourceStride + static_cast<size_t>(left) * 4,
                    static_cast<size_t>(w) * 4, data + static_cast<size_t>(y) * stride);
    }
    if (saturation != 1.0) {
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
            for (int x = 0; x < w; ++x) {
                uint32_t p = row[x];
                double a = p >> 24, r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
                double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
                auto channel = [&](double c) {
                    // Moves each channel away from or towards the pixel's brightness: 0 gives
                    // grey, above 1 strengthens colour. With saturation 1.5 an opaque 200, 100,
                    // 100 has luma 121.26 and becomes 239, 89, 89. The upper bound is alpha
                    // because a premultiplied channel may not exceed it.
                    return static_cast<uint32_t>(std::lround(std::clamp(luma + saturation * (c - luma), 0.0, a)));
                };
                row[x] = (p & 0xff000000u) | (channel(r) << 16) | (channel(g) << 8) | channel(b);
            }
        }
    }
    if (radius > 0) {
        std::vector<uint8_t> plane(static_cast<size_t>(w) * h);
        std::vector<uint8_t> line(static_cast<size_t>(std::max(w, h)));
        // boxBlur() works on one byte per sample, so the four interleaved channels are taken out,
        // blurred and put back one at a time. Alpha is blurred too, which keeps the premultiplied
        // colours consistent with it.
        for (int channel = 0; channel < 4; ++channel) {
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    plane[static_cast<size_t>(y) * w + x] = data[static_cast<size_t>(y) * stride + x * 4 + channel];
                }
            }
            for (int pass = 0; pass < 3; ++pass) {
                boxBlur(plane, line, w, h, 1, w, radius);
                boxBlur(plane, line, h, w, w, 1, radius);
            }
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    data[static_cast<size_t>(y) * stride + x * 4 + channel] = plane[static_cast<size_t>(y) * w + x];
                }
            }
        }
    }
    cairo_surface_mark_dirty(region);
    // Uses the path and fill rule set at the start, which are still current, and narrows the
    // existing clip rather than replacing it.
    cairo_clip(cr);
    cairo_set_source_surface(cr, region, left, top);
    // The filtered pixels replace the old ones; blending would leave the sharp original showing
    // through where the backdrop is translucent.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(region);
}

} // namespace ui
