/*
 * Makes a colour the fill colour, the stroke colour or both of whichever graphics context is
 * current at the moment of the call; no context is remembered.
 */
#include "platform/ui/Color.h"

#include "platform/ui/GraphicsContext.h"

namespace ui {

void Color::set() const {
    if (auto* context = GraphicsContext::current()) {
        context->setFillColor(*this);
        context->setStrokeColor(*this);
    }
}

void Color::setFill() const {
    if (auto* context = GraphicsContext::current()) {
        context->setFillColor(*this);
    }
}

void Color::setStroke() const {
    if (auto* context = GraphicsContext::current()) {
        context->setStrokeColor(*this);
    }
}

} // namespace ui
