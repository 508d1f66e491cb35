#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Rect.h"

#include <memory>

// A song row's borderless picture button (play/pause, more, remove): pinned to the row's right edge and hidden
// until the row shows its buttons. The up-next panel's rows and the library's song list make theirs alike.
inline std::shared_ptr<ui::Button> makeMusicRowButton(ui::Rect frame, const char* image) {
    auto button = std::make_shared<ui::Button>(frame);
    button->setBordered(false);
    button->setAutoresizingMask(ui::View::kMinXMargin);
    button->setImageScaling(ui::ImageScaling::ProportionallyUpOrDown);
    if (auto picture = ui::Image::named(image)) {
        button->setImage(picture);
    }
    button->setHidden(true);
    return button;
}
