#include "app/settingspanels/OVPreferenceButtonCell.h"

#include "platform/ui/AttributedString.h"

ui::Rect OVPreferenceButtonCell::drawTitle(const ui::AttributedString& title, const ui::Rect& frame, ui::View* view) {
    if (isEnabled()) {
        return ui::ButtonCell::drawTitle(title, frame, view);
    }
    // The base would dim a disabled title; the plain title in the enabled look is drawn instead.
    const ui::AttributedString shown = attributedTitle();
    const ui::TextAttributes look = shown.length() > 0 ? shown.attributesAtIndex(0) : ui::TextAttributes{};
    return ui::ButtonCell::drawTitle(ui::AttributedString(this->title(), look), frame, view);
}
