/*
 * Makes the hook that has the shared router end equalizer editing, whichever button or event set
 * it off.
 */
#include "app/controls/OVButtonMouseUpRule.h"

#include "app/core/OVRouterBase.h"

std::unique_ptr<ui::Button::ScopedMouseUpHook> OVButtonMouseUpRule::install() {
    return std::make_unique<ui::Button::ScopedMouseUpHook>(
        [](ui::Button&, const ui::Event&) { OVRouterBase::shared().exitEqualizerEditingIfNeeded(); });
}
