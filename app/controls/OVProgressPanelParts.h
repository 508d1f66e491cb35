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

// A 40-point spinner with its picture, centred across `block` at the given top.
std::shared_ptr<OVInDeterminateCircularProgress> addSpinner(ui::View& block, double top);
// A one-line centred message field across `block`.
std::shared_ptr<ui::TextField> addMessageField(ui::View& block, double top);
// A block of the given size centred in `host`, following it as it resizes.
std::shared_ptr<ui::View> addCentredBlock(ui::View& host, ui::Size size);

} // namespace progresspanel
