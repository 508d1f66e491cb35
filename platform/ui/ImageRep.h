#pragma once

// Internal to platform/ui: the storage behind ui::Image. Only .cpp files include it, since it pulls in cairo and
// librsvg.

#include "platform/ui/Size.h"

#include <cairo.h>
#include <cstdint>
#include <librsvg/rsvg.h>
#include <string>

namespace ui {

struct ImageRep {
    ImageRep() = default;
    ~ImageRep();
    ImageRep(const ImageRep&) = delete;
    ImageRep& operator=(const ImageRep&) = delete;

    // Unique for the process, so what is kept for a picture never answers for a later one at the same address.
    const uint64_t serial = nextSerial();
    std::string name;
    Size size;
    bool isTemplate = false;
    // Exactly one of these is set: a premultiplied ARGB32 bitmap (row 0 at the top) or an SVG document.
    cairo_surface_t* bitmap = nullptr;
    RsvgHandle* svg = nullptr;
    // SVG documents in their own pixels.
    Size svgSize;
    // Set once ImageRasterCache keeps a bitmap of this picture, which it must then be told to drop.
    mutable bool rasterKept = false;

    // Renders the image so that its own points (y down, origin top-left, size() wide) map through the current
    // matrix of `cr`; clipping and alpha are the caller's.
    void render(cairo_t* cr, double alpha) const;

    static uint64_t nextSerial();
};

} // namespace ui
