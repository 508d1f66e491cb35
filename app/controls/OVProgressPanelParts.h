#pragma once

#include "platform/ui/Rect.h"

#include <memory>

namespace ui {
class TextField;
class View;
} // namespace ui

class OVInDeterminateCircularProgress;

// Pieces the progress panels' interface builders share.
namespace progresspanel {

// A 40-point spinner with its picture, centred across `block`, its lower edge at y (the block is not flipped).
std::shared_ptr<OVInDeterminateCircularProgress> addSpinner(ui::View& block, double y);
// A one-line centred message field across `block`, its lower edge at y.
std::shared_ptr<ui::TextField> addMessageField(ui::View& block, double y);
// A block of the given size centred in `host`, following it as it resizes.
std::shared_ptr<ui::View> addCentredBlock(ui::View& host, ui::Size size);

} // namespace progresspanel
