#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/CompositingOperation.h"
#include "platform/ui/Shadow.h"

#include <optional>

namespace ui {

// What a canvas needs, besides geometry, to draw one operation: colour (for fills, strokes and text it is the
// source; for images and gradients only `alpha` and the rest apply), compositing and shadow.
struct Paint {
    Color color;
    CompositingOperation operation = CompositingOperation::SourceOver;
    std::optional<Shadow> shadow;
    // Extra opacity, e.g. an image's drawing fraction.
    double alpha = 1.0;
};

} // namespace ui
