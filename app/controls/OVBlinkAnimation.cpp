/*
 * Runs an opacity animation on the view's layer, from opaque to clear and back through
 * autoreverse. The layer's own opacity is not set here, so the fade is purely the animation's
 * doing.
 */
#include "app/controls/OVBlinkAnimation.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TimingFunction.h"
#include "platform/ui/View.h"

void OVBlinkAnimation::blink(ui::View& view, float repeatCount) {
    ui::Layer* layer = view.layer();
    if (!layer) {
        return;
    }
    ui::Animation fade("opacity");
    fade.setFromValue(1.0);
    fade.setToValue(0.0);
    fade.setDuration(0.3);
    fade.setTimingFunction(ui::TimingFunction::named(ui::TimingFunction::kEaseInEaseOut));
    fade.setAutoreverses(true);
    // One repeat covers both directions, 0.6 s in all.
    fade.setRepeatCount(repeatCount);
    layer->addAnimation(fade, kAnimationKey);
}
