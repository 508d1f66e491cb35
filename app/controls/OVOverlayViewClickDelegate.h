#pragma once

#include "platform/ui/Event.h"

#include <optional>

class OVOverlayView;

// Told when the user clicks outside an overlay or presses a plain Escape; answers whether to dismiss it.
class OVOverlayViewClickDelegate {
public:
    virtual ~OVOverlayViewClickDelegate() = default;
    virtual bool viewDidResignActive(OVOverlayView& view) = 0;
    // Escape's own question; nullopt (the default) leaves Escape to viewDidResignActive.
    virtual std::optional<bool> shouldDismissView(OVOverlayView&, const ui::Event&) { return std::nullopt; }
};
