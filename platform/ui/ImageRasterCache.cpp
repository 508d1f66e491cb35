/*
 * Keeps rendered bitmaps of vector pictures so that repeated drawing copies pixels instead of
 * running the SVG renderer. A list holds the entries from most to least recently used, and a map
 * finds them by picture, scale, pixel fraction and size. Both containers and the byte total must
 * change together, which is why removal goes through one place.
 */
#include "platform/ui/ImageRasterCache.h"

#include "platform/ui/ImageRep.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace ui {

ImageRasterCache& ImageRasterCache::shared() {
    // Never destroyed: pictures held by statics may go away after it would have been.
    static auto* cache = new ImageRasterCache();
    return *cache;
}

ImageRasterCache::~ImageRasterCache() {
    removeAll();
}

// Returns false when the picture was not drawn, so the caller has to render it itself.
bool ImageRasterCache::draw(const ImageRep& rep, cairo_t* cr, double alpha) {
    if (!rep.svg || byteLimit_ == 0) {
        return false;
    }
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // Rotation, skew and zero scale are left out; mirrored axes are fine, since the bounds below
    // use min and max.
    if (m.xy != 0 || m.yx != 0 || m.xx == 0 || m.yy == 0) {
        return false;
    }
    const double w = rep.size.width;
    const double h = rep.size.height;
    const double minX = std::min(m.x0, m.x0 + m.xx * w);
    const double maxX = std::max(m.x0, m.x0 + m.xx * w);
    const double minY = std::min(m.y0, m.y0 + m.yy * h);
    const double maxY = std::max(m.y0, m.y0 + m.yy * h);
    const double left = std::floor(minX);
    const double top = std::floor(minY);
    const double pw = std::ceil(maxX) - left;
    const double ph = std::ceil(maxY) - top;
    // Also refuses NaN and infinite geometry.
    if (!(pw >= 1 && ph >= 1 && pw * ph * 4 <= static_cast<double>(byteLimit_ / 4))) {
        return false;
    }
    // Only the fraction of the position counts: at x 10.25 or 50.25 the key holds 0.25, so one
    // bitmap serves both.
    const Key key{rep.serial, m.xx, m.yy, minX - left, minY - top, w, h};
    cairo_surface_t* bitmap = nullptr;
    if (auto found = entries_.find(key); found != entries_.end()) {
        ++hits_;
        order_.splice(order_.begin(), order_, found->second);
        bitmap = found->second->bitmap;
    } else {
        ++misses_;
        bitmap = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(pw), static_cast<int>(ph));
        if (cairo_surface_status(bitmap) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(bitmap);
            return false;
        }
        // The same matrix moved by whole pixels, so the renderer lays every edge on the same pixel fractions.
        cairo_t* t = cairo_create(bitmap);
        cairo_matrix_t shifted{m.xx, 0, 0, m.yy, m.x0 - left, m.y0 - top};
        cairo_set_matrix(t, &shifted);
        // Rendered opaque; the caller's alpha is applied while copying, so one entry serves every
        // opacity.
        rep.render(t, 1.0);
        cairo_destroy(t);
        cairo_surface_flush(bitmap);
        const auto size = static_cast<size_t>(cairo_image_surface_get_stride(bitmap)) * static_cast<size_t>(ph);
        order_.push_front(Entry{key, bitmap, size});
        entries_.emplace(key, order_.begin());
        bytes_ += size;
        // Tells the picture's destructor to call forget.
        rep.rasterKept = true;
        trimTo(byteLimit_);
    }
    // As the renderer clips to the picture's own rectangle, so does the copy; whole-pixel offsets copy exactly.
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_clip(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, bitmap, left, top);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
    return true;
}

void ImageRasterCache::forget(uint64_t serial) {
    // The serial sorts first, so this finds the picture's first entry and the rest follow it.
    auto it = entries_.lower_bound(Key{serial, -INFINITY, -INFINITY, -INFINITY, -INFINITY, -INFINITY, -INFINITY});
    while (it != entries_.end() && std::get<0>(it->first) == serial) {
        auto entry = it->second;
        // Advance first, because erase invalidates the current map position.
        ++it;
        erase(entry);
    }
}

void ImageRasterCache::removeAll() {
    trimTo(0);
}

void ImageRasterCache::setByteLimit(size_t bytes) {
    byteLimit_ = bytes;
    trimTo(bytes);
}

void ImageRasterCache::erase(Order::iterator it) {
    bytes_ -= it->bytes;
    cairo_surface_destroy(it->bitmap);
    // The key lives in the list node, so the node goes last.
    entries_.erase(it->key);
    order_.erase(it);
}

void ImageRasterCache::trimTo(size_t bytes) {
    // A limit of zero empties the list regardless of the byte total.
    while (!order_.empty() && (bytes_ > bytes || bytes == 0)) {
        erase(std::prev(order_.end()));
    }
}

} // namespace ui
