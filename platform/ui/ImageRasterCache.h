#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <tuple>

struct _cairo;
struct _cairo_surface;

namespace ui {

struct ImageRep;

// Bitmaps of vector pictures as they were last rendered, so a picture drawn again at the same size, scale and pixel
// phase is copied instead of being rendered through the SVG renderer on every draw. The copy lands on the same
// pixels the renderer would have produced. Bounded by bytes, least recently drawn first out; emptied when a window
// changes scale. Main thread only (the display cycle's thread).
class ImageRasterCache {
public:
    static constexpr size_t kDefaultByteLimit = 32u * 1024u * 1024u;

    static ImageRasterCache& shared();

    // Draws the picture of `rep` (a vector image) through the current matrix of `cr` with `alpha`, as
    // ImageRep::render does, from a kept bitmap or one made now. Answers false, drawing nothing, when it cannot keep
    // one: a rotating or skewing matrix, or a bitmap larger than a quarter of the limit.
    bool draw(const ImageRep& rep, _cairo* cr, double alpha);
    // Drops what is kept for a picture (by its ImageRep serial) that goes away.
    void forget(uint64_t serial);
    void removeAll();

    // Zero turns keeping off (every draw answers false). Lowering the limit drops the oldest bitmaps at once.
    void setByteLimit(size_t bytes);
    size_t byteLimit() const { return byteLimit_; }
    size_t count() const { return entries_.size(); }
    size_t bytes() const { return bytes_; }
    uint64_t hits() const { return hits_; }
    uint64_t misses() const { return misses_; }

private:
    ImageRasterCache() = default;
    ~ImageRasterCache();
    ImageRasterCache(const ImageRasterCache&) = delete;
    ImageRasterCache& operator=(const ImageRasterCache&) = delete;

    // The picture, its scale in pixels per point on each axis (signed: a flip is a scale), the fraction of a pixel
    // its corner sits at, and its size in points.
    using Key = std::tuple<uint64_t, double, double, double, double, double, double>;
    struct Entry {
        Key key;
        _cairo_surface* bitmap = nullptr;
        size_t bytes = 0;
    };
    using Order = std::list<Entry>; // most recently drawn first

    void erase(Order::iterator it);
    void trimTo(size_t bytes);

    Order order_;
    std::map<Key, Order::iterator> entries_;
    size_t byteLimit_ = kDefaultByteLimit;
    size_t bytes_ = 0;
    uint64_t hits_ = 0;
    uint64_t misses_ = 0;
};

} // namespace ui
