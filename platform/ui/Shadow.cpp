/*
 * Applies a shadow by handing it to whichever graphics context is current.
 */
#include "platform/ui/Shadow.h"

#include "platform/ui/GraphicsContext.h"

namespace ui {

void Shadow::set() const {
    if (auto* context = GraphicsContext::current()) {
        context->setShadow(*this);
    }
}

} // namespace ui
