#pragma once

namespace ui {
class View;
}

// Draws attention to a view: it fades out and back (0.3 s each way) as many times as asked; two repeats take
// 1.2 s. A view without a layer does not blink.
class OVBlinkAnimation {
public:
    static constexpr const char* kAnimationKey = "opacity";

    static void blink(ui::View& view, float repeatCount);
};
