#pragma once

#include "platform/ui/View.h"

// The dark backdrop with rounded corners behind the preset browser (the equalizer panel's preset header and the
// preset browser itself). No state of its own.
class OVPresetBackgroundView : public ui::View {
public:
    static constexpr double kCornerRadius = 6.0;

    explicit OVPresetBackgroundView(ui::Rect frame = {});

    void drawRect(const ui::Rect& dirtyRect) override;
};
