#include "app/eqpanels/OVCustomPresetButton.h"

#include "platform/ui/AttributedString.h"
#include "platform/ui/GraphicsContext.h"

OVCustomPresetButton::OVCustomPresetButton(ui::Rect frame) : ui::Button(frame) {}

void OVCustomPresetButton::setBackgroundColor(ui::Color color) {
    backgroundColor_ = color;
    setNeedsDisplay(true);
}

void OVCustomPresetButton::drawRect(const ui::Rect& dirtyRect) {
    ui::Button::drawRect(dirtyRect);
    const ui::Rect b = bounds();
    ui::GraphicsContext::saveGraphicsState();
    backgroundColor_.set();
    // Covers the base's face in the context's own operation, so a clear colour wipes it and leaves the title alone.
    ui::GraphicsContext::rectFillUsingOperation(b, ui::GraphicsContext::currentCompositingOperation());
    ui::GraphicsContext::restoreGraphicsState();
    const ui::AttributedString title = attributedTitle();
    const ui::Size size = title.size();
    title.drawAtPoint({(b.width() - size.width) / 2, (b.height() - size.height) / 2});
}
