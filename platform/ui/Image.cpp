/*
 * Loads pictures from resources, files or bytes, and draws, recolours, inspects and saves them.
 * Each Image owns one ImageRep, which holds either an SVG handle or a cairo bitmap together with
 * the size in points; both kinds are drawn by the same render step. Outside bytes pass through
 * checks on length, format and pixel count before their pixels are converted to cairo's
 * premultiplied layout. Operations that need pixels first turn the picture into a bitmap, and the
 * recolouring ones return a new Image and leave the source as it was. A picture whose drawings
 * were kept in the raster cache has them dropped when it is destroyed.
 */
#include "platform/ui/Image.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageRasterCache.h"
#include "platform/ui/ImageRep.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <future>
#include <map>
#include <optional>
#include <utility>

namespace ui {
namespace {

fnd::Error imageError(int code, std::string description) {
    return fnd::Error::make(Image::kErrorDomain, code, std::move(description));
}

// Strips the folders and the last extension only: "/a/b.c.png" gives "b.c", and a name without a
// dot comes back whole.
std::string baseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Names the decoder to use from the first bytes; only formats that outside data is expected in are accepted.
const char* sniffFormat(const fnd::Data& bytes) {
    // The length is tested before the comparison, so input shorter than a signature simply does
    // not match.
    auto starts = [&](const char* sig, size_t n, size_t at = 0) {
        return bytes.size() >= at + n && std::memcmp(bytes.data() + at, sig, n) == 0;
    };
    if (starts("\x89PNG\r\n\x1a\n", 8)) {
        return "png";
    }
    if (starts("\xff\xd8\xff", 3)) {
        return "jpeg";
    }
    // A RIFF container can hold other content, so the type at offset 8, after the four-byte
    // length, must match too.
    if (starts("RIFF", 4) && starts("WEBP", 4, 8)) {
        return "webp";
    }
    return nullptr;
}

// Copies decoded RGB or RGBA bytes into a new cairo surface that the caller owns; nullptr when
// cairo cannot create it. The pixbuf stays the caller's.
cairo_surface_t* surfaceFromPixbuf(GdkPixbuf* pixbuf) {
    int w = gdk_pixbuf_get_width(pixbuf);
    int h = gdk_pixbuf_get_height(pixbuf);
    int channels = gdk_pixbuf_get_n_channels(pixbuf);
    int srcStride = gdk_pixbuf_get_rowstride(pixbuf);
    bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    const guchar* src = gdk_pixbuf_read_pixels(pixbuf);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    unsigned char* dst = cairo_image_surface_get_data(surface);
    int dstStride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y) {
        // Each side has its own stride, since rows may be padded; the offset is computed as size_t
        // so that large pictures do not overflow int.
        const guchar* s = src + static_cast<size_t>(y) * srcStride;
        auto* d = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * dstStride);
        for (int x = 0; x < w; ++x, s += channels) {
            uint32_t a = alpha ? s[3] : 255;
            // cairo expects colour already multiplied by alpha, while the pixbuf stores it
            // straight. Adding 127 rounds to nearest: 200 at alpha 128 gives (25600 + 127) / 255 =
            // 100. No channel can exceed its alpha.
            uint32_t r = (s[0] * a + 127) / 255, g = (s[1] * a + 127) / 255, b = (s[2] * a + 127) / 255;
            d[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    // cairo must be told that the pixels were written directly, or it may go on using what it held
    // before.
    cairo_surface_mark_dirty(surface);
    return surface;
}

// Carries the verdict from the size callback back to fromData, which would otherwise see only a
// failed decode and could not report the size as the cause.
struct LoadGuard {
    bool tooLarge = false;
};

bool tooManyPixels(size_t width, size_t height) {
    return width == 0 || height == 0 || width * height > Image::kMaxPixels;
}

// Asking for a zero size makes the decoders stop before they allocate the picture.
void onSizePrepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
    auto* guard = static_cast<LoadGuard*>(data);
    if (width <= 0 || height <= 0 || tooManyPixels(static_cast<size_t>(width), static_cast<size_t>(height))) {
        guard->tooLarge = true;
        gdk_pixbuf_loader_set_size(loader, 0, 0);
    }
}

// The canvas size a WebP header declares, read before any decoder sees the data; nullopt when it cannot tell.
std::optional<std::pair<size_t, size_t>> webpDimensions(const fnd::Data& b) {
    // Widening each byte to size_t keeps the shifts below unsigned; an index past the end reads as
    // 0.
    auto at = [&](size_t i) -> size_t { return i < b.size() ? b[i] : 0; };
    if (b.size() < 30) {
        return std::nullopt;
    }
    if (std::memcmp(b.data() + 12, "VP8X", 4) == 0) {
        // The extended header stores each side minus one in 24 bits, low byte first: FF 03 00 is
        // 0x3FF, so 1024 pixels.
        return std::pair{1 + (at(24) | at(25) << 8 | at(26) << 16), 1 + (at(27) | at(28) << 8 | at(29) << 16)};
    }
    if (std::memcmp(b.data() + 12, "VP8L", 4) == 0) {
        // The lossless header packs two 14-bit sides, each minus one, into one little-endian word:
        // width in the low bits, height directly above.
        size_t bits = at(21) | at(22) << 8 | at(23) << 16 | at(24) << 24;
        return std::pair{1 + (bits & 0x3FFF), 1 + ((bits >> 14) & 0x3FFF)};
    }
    if (std::memcmp(b.data() + 12, "VP8 ", 4) == 0) {
        // The lossy header stores the sides as they are; the mask drops the two upper bits, which
        // hold a scaling hint and not size.
        return std::pair{(at(26) | at(27) << 8) & 0x3FFF, (at(28) | at(29) << 8) & 0x3FFF};
    }
    return std::nullopt;
}

// The image as a bitmap: a bitmap as it is, a vector image at `scale` pixels per point.
cairo_surface_t* rasterize(const ImageRep& rep, double scale) {
    if (rep.bitmap) {
        return cairo_surface_reference(rep.bitmap);
    }
    // Rounding up keeps a partly covered last pixel: 16.2 points at scale 2 is 32.4, so 33 pixels.
    // The minimum of 1 gives an empty size a surface as well.
    int w = std::max(1, static_cast<int>(std::ceil(rep.size.width * scale)));
    int h = std::max(1, static_cast<int>(std::ceil(rep.size.height * scale)));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    rep.render(cr, 1.0);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return surface;
}

// Takes over the caller's reference to the surface; the ImageRep destructor releases it.
std::shared_ptr<Image> imageFromSurface(cairo_surface_t* surface, Size size, std::string name) {
    auto rep = std::make_unique<ImageRep>();
    rep->bitmap = surface;
    rep->size = size;
    rep->name = std::move(name);
    return std::make_shared<Image>(std::move(rep));
}

} // namespace

// Gives each call a different number, counting from 1, which the raster cache uses to tell
// pictures apart. Relaxed order is enough because only uniqueness matters, not the order seen
// between threads.
uint64_t ImageRep::nextSerial() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

ImageRep::~ImageRep() {
    if (rasterKept) {
        // The cache is the main thread's; a picture let go elsewhere has its bitmaps dropped there.
        if (fnd::DispatchQueue::isMainThread()) {
            ImageRasterCache::shared().forget(serial);
        } else {
            // The serial is captured by value because this object is gone by the time the block
            // runs.
            fnd::DispatchQueue::main()->async([kept = serial] { ImageRasterCache::shared().forget(kept); });
        }
    }
    if (bitmap) {
        cairo_surface_destroy(bitmap);
    }
    if (svg) {
        g_object_unref(svg);
    }
}

// Draws the picture into the rectangle from the origin to `size`, in the coordinates `cr` has on
// entry. Save and restore keep the clip, scale and source from leaking to the caller. Both
// branches only set a source; the shared paint at the end applies `alpha` once.
void ImageRep::render(cairo_t* cr, double alpha) const {
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, size.width, size.height);
    cairo_clip(cr);
    if (svg) {
        // Rendered as one group so the caller's operator and alpha apply to the picture as a whole.
        cairo_push_group(cr);
        RsvgRectangle viewport{0, 0, size.width, size.height};
        rsvg_handle_render_document(svg, cr, &viewport, nullptr);
        cairo_pop_group_to_source(cr);
    } else if (bitmap) {
        double pw = cairo_image_surface_get_width(bitmap);
        double ph = cairo_image_surface_get_height(bitmap);
        // Stretches the pixels to the size in points: a 64 pixel wide bitmap shown at 32 points is
        // scaled by 0.5. This must come before the source is set, since cairo fixes the pattern to
        // the matrix in force then.
        cairo_scale(cr, size.width / pw, size.height / ph);
        cairo_set_source_surface(cr, bitmap, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        // Padding repeats the edge pixels, so filtering at the border does not mix in transparency
        // and leave a soft rim.
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    }
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

Image::Image(std::unique_ptr<ImageRep> rep) : rep_(std::move(rep)) {}

Image::~Image() = default;

std::shared_ptr<Image> Image::named(std::string_view name) {
    // Holds strong references, so a named image lives until the process ends. The key is the name
    // as asked for, so "x" and "x.png" are separate entries even when they lead to the same file.
    // The transparent comparator allows lookup by string_view without building a string.
    static std::map<std::string, std::shared_ptr<Image>, std::less<>> cache;
    if (auto it = cache.find(name); it != cache.end()) {
        return it->second;
    }
    auto bundle = fnd::Bundle::main();
    // Names are plain file names inside the images folder.
    if (!bundle || name.empty() || name.find('/') != std::string_view::npos) {
        return nullptr;
    }
    std::optional<std::string> path;
    // A name with a dot is first tried as a complete file name. If that finds nothing, the loop
    // still appends the extensions, so a name that merely contains a dot can resolve.
    if (name.find('.') != std::string_view::npos) {
        path = bundle->pathForResource(name, {}, "images");
    }
    for (const char* type : {"svg", "png"}) {
        if (!path) {
            path = bundle->pathForResource(name, type, "images");
        }
    }
    if (!path) {
        return nullptr;
    }
    // Only successes reach the cache; a missing or broken file is looked up again at the next
    // call.
    auto image = fromFile(*path);
    if (!image) {
        fnd::Log::error("ui", "image \"" + std::string(name) + "\": " + image.error().localizedDescription());
        return nullptr;
    }
    (*image)->rep_->name = std::string(name);
    cache.emplace(std::string(name), *image);
    return *image;
}

// Checks run from cheap to costly: length, signature, declared WebP size, then decoding, where the
// size callback can still stop the work. The result is one point per pixel and has no name.
fnd::Expected<std::shared_ptr<Image>> Image::fromData(const fnd::Data& bytes) {
    if (bytes.empty()) {
        return imageError(kUnreadable, "The image data is empty.");
    }
    if (bytes.size() > kMaxDataBytes) {
        return imageError(kTooLarge, "The image data is too large.");
    }
    const char* format = sniffFormat(bytes);
    if (!format) {
        return imageError(kUnsupportedFormat, "The image data is not PNG, JPEG or WebP.");
    }
    // Only a known, excessive size is refused here; when the header gives no answer, the decoder
    // and its size callback decide.
    if (std::string_view(format) == "webp") {
        auto size = webpDimensions(bytes);
        if (size && tooManyPixels(size->first, size->second)) {
            return imageError(kTooLarge, "The image has too many pixels.");
        }
    }
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(format, nullptr);
    if (!loader) {
        return imageError(kUnsupportedFormat, std::string("No decoder for ") + format + " images.");
    }
    LoadGuard guard;
    // The callback writes to a local variable, so the loader must not outlive this function; each
    // path below releases it before returning.
    g_signal_connect(loader, "size-prepared", G_CALLBACK(onSizePrepared), &guard);
    // Fed in pieces so that an oversized picture is refused as soon as its header is read.
    constexpr size_t kChunk = 64 * 1024;
    bool ok = true;
    for (size_t offset = 0; offset < bytes.size() && ok && !guard.tooLarge; offset += kChunk) {
        size_t n = std::min(kChunk, bytes.size() - offset);
        ok = gdk_pixbuf_loader_write(loader, bytes.data() + offset, n, nullptr);
    }
    // A loader must be closed before its last reference goes, even after a failed write. Closing
    // also reports data that ended too early, so both results are needed before the pixbuf is
    // used.
    bool closed = gdk_pixbuf_loader_close(loader, nullptr);
    // Tested before the general failure, because refusing a size also makes decoding fail and the
    // caller would get kUnreadable instead of kTooLarge.
    if (guard.tooLarge) {
        g_object_unref(loader);
        return imageError(kTooLarge, "The image has too many pixels.");
    }
    // The loader keeps ownership of the pixbuf, so the pixels are copied out before the loader is
    // released.
    GdkPixbuf* pixbuf = ok && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    cairo_surface_t* surface = pixbuf ? surfaceFromPixbuf(pixbuf) : nullptr;
    g_object_unref(loader);
    if (!surface) {
        return imageError(kUnreadable, "The image data could not be decoded.");
    }
    Size size(cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface));
    return imageFromSurface(surface, size, {});
}

fnd::Expected<std::shared_ptr<Image>> Image::fromFile(const std::string& path) {
    // The match is case-sensitive and needs at least one character before ".svg"; other paths go
    // through fromData, which judges by content and not by extension.
    bool isSvg = path.size() > 4 && path.compare(path.size() - 4, 4, ".svg") == 0;
    if (!isSvg) {
        // One byte above the limit is requested, so that a file over it still fails the size check
        // in fromData and is not decoded as a cut-off piece.
        auto bytes = fnd::FileSystem::read(path, kMaxDataBytes + 1);
        if (!bytes) {
            return bytes.error();
        }
        auto image = fromData(*bytes);
        if (image) {
            (*image)->rep_->name = baseName(path);
        }
        return image;
    }
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_file(path.c_str(), &error);
    if (!handle) {
        std::string message = error ? error->message : "unreadable";
        g_clear_error(&error);
        return imageError(kUnreadable, "The SVG file could not be read: " + message);
    }
    gdouble w = 0, h = 0;
    // A document may lack a usable pixel size, for instance when it is given in percentages; the
    // logical bounds of the whole drawing are used then.
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h) || w <= 0 || h <= 0) {
        RsvgRectangle ink{}, logical{};
        rsvg_handle_get_geometry_for_element(handle, nullptr, &ink, &logical, nullptr);
        w = logical.width;
        h = logical.height;
    }
    auto rep = std::make_unique<ImageRep>();
    // The rep takes over the handle and unreferences it in its destructor.
    rep->svg = handle;
    rep->size = Size(w, h);
    rep->svgSize = rep->size;
    rep->name = baseName(path);
    return std::make_shared<Image>(std::move(rep));
}

void Image::prepareRendererInBackground() {
    // Separate handles may be used on separate threads; this one never leaves its thread.
    static std::future<void> preparing = std::async(std::launch::async, [] {
        static constexpr char kPicture[] = "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'>"
                                           "<path d='M0 0h8v8z' fill='#123456' stroke='#654321'/></svg>";
        RsvgHandle* handle =
            rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(kPicture), sizeof kPicture - 1, nullptr);
        if (!handle) {
            return;
        }
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
        cairo_t* cr = cairo_create(surface);
        RsvgRectangle viewport{0, 0, 8, 8};
        rsvg_handle_render_document(handle, cr, &viewport, nullptr);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        g_object_unref(handle);
    });
}

std::shared_ptr<Image> Image::blank(Size size, double scale) {
    int w = std::max(1, static_cast<int>(std::ceil(size.width * scale)));
    int h = std::max(1, static_cast<int>(std::ceil(size.height * scale)));
    // A new ARGB32 surface starts fully transparent. The size in points is kept as given, so 10
    // points at scale 2 is backed by 20 pixels and still draws at 10.
    return imageFromSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h), size, {});
}

const std::string& Image::name() const {
    return rep_->name;
}

Size Image::size() const {
    return rep_->size;
}

void Image::setSize(Size size) {
    // Only the size in points changes, not the bitmap's pixels. The raster cache has the size in
    // its key, so drawings kept at the old size are not reused.
    rep_->size = size;
}

int Image::pixelsWide() const {
    // A vector's size is cut to whole numbers, so 16.5 points reports 16.
    return rep_->bitmap ? cairo_image_surface_get_width(rep_->bitmap) : static_cast<int>(rep_->size.width);
}

int Image::pixelsHigh() const {
    return rep_->bitmap ? cairo_image_surface_get_height(rep_->bitmap) : static_cast<int>(rep_->size.height);
}

bool Image::isVector() const {
    return rep_->svg != nullptr;
}

bool Image::isTemplate() const {
    return rep_->isTemplate;
}

void Image::setTemplate(bool isTemplate) {
    rep_->isTemplate = isTemplate;
}

std::shared_ptr<Image> Image::tintedWithColor(Color color) const {
    // Vectors are drawn at two pixels per point, so a 20 point icon becomes 40 pixels wide; a
    // bitmap keeps its own pixels. The copy keeps the original size in points either way.
    cairo_surface_t* source = rasterize(*rep_, 2.0);
    int w = cairo_image_surface_get_width(source);
    int h = cairo_image_surface_get_height(source);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_paint(cr);
    // IN keeps the new colour only in proportion to the alpha already painted, so the original
    // colours vanish and the shape stays. Half coverage with a colour of alpha 0.5 ends at 0.25.
    cairo_set_operator(cr, CAIRO_OPERATOR_IN);
    cairo_set_source_rgba(cr, color.redComponent(), color.greenComponent(), color.blueComponent(),
                          color.alphaComponent());
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(source);
    cairo_surface_flush(surface);
    return imageFromSurface(surface, rep_->size, rep_->name);
}

std::shared_ptr<Image> Image::grayscale() const {
    cairo_surface_t* source = rasterize(*rep_, 2.0);
    int w = cairo_image_surface_get_width(source);
    int h = cairo_image_surface_get_height(source);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    // Pending drawing must reach memory before the pixels are read directly.
    cairo_surface_flush(source);
    const unsigned char* src = cairo_image_surface_get_data(source);
    unsigned char* dst = cairo_image_surface_get_data(surface);
    int srcStride = cairo_image_surface_get_stride(source);
    int dstStride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y) {
        auto* s = reinterpret_cast<const uint32_t*>(src + static_cast<size_t>(y) * srcStride);
        auto* d = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * dstStride);
        for (int x = 0; x < w; ++x) {
            uint32_t p = s[x];
            uint32_t a = p >> 24, r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
            // Rec. 601 luma on premultiplied values stays premultiplied.
            uint32_t l = (299 * r + 587 * g + 114 * b + 500) / 1000;
            d[x] = (a << 24) | (l << 16) | (l << 8) | l;
        }
    }
    cairo_surface_mark_dirty(surface);
    cairo_surface_destroy(source);
    return imageFromSurface(surface, rep_->size, rep_->name);
}

Color Image::colorAtPixel(int x, int y) const {
    // At scale 1 a vector's coordinates are points; for a bitmap they are its real pixels,
    // whatever its size in points.
    cairo_surface_t* surface = rasterize(*rep_, 1.0);
    Color result = Color::clear();
    if (x >= 0 && y >= 0 && x < cairo_image_surface_get_width(surface) && y < cairo_image_surface_get_height(surface)) {
        cairo_surface_flush(surface);
        const unsigned char* row =
            cairo_image_surface_get_data(surface) + static_cast<size_t>(y) * cairo_image_surface_get_stride(surface);
        uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
        double a = (p >> 24) / 255.0;
        // Dividing by alpha undoes the premultiplication: red 64 at alpha 128 gives 0.5. Full
        // transparency would divide by zero, so it keeps the clear colour.
        if (a > 0) {
            result = Color::deviceRGB(((p >> 16) & 0xff) / 255.0 / a, ((p >> 8) & 0xff) / 255.0 / a,
                                      (p & 0xff) / 255.0 / a, a);
        }
    }
    cairo_surface_destroy(surface);
    return result;
}

fnd::Status Image::writePNG(const std::string& path) const {
    // A bitmap is written at its full pixel size, a vector at one pixel per point.
    cairo_surface_t* surface = rasterize(*rep_, 1.0);
    cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        return imageError(kUnreadable, "Could not write " + path + ": " + cairo_status_to_string(status));
    }
    return fnd::Status::success();
}

void Image::drawInRect(const Rect& dst, const Rect& src, CompositingOperation op, double fraction,
                       bool respectFlipped) const {
    // Without a current graphics context nothing is drawn and no error is raised.
    if (auto* context = GraphicsContext::current()) {
        context->drawImage(*this, dst, src, op, fraction, respectFlipped);
    }
}

void Image::drawInRect(const Rect& dst) const {
    drawInRect(dst, {}, CompositingOperation::SourceOver, 1.0, true);
}

void Image::drawAtPoint(Point point, const Rect& src, CompositingOperation op, double fraction) const {
    // The target takes the size of the chosen part, so it is drawn unscaled; an empty `src` means
    // the whole picture at its own size.
    Size size = src.isEmpty() ? rep_->size : src.size;
    drawInRect({point, size}, src, op, fraction, false);
}

} // namespace ui
