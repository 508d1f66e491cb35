#pragma once

#include "platform/ui/ButtonCell.h"

#include <string>

// The cell of the general preferences' buttons. A disabled option keeps its title in the font and colour of an
// enabled one: the title is drawn from the plain title with the attributes the attributed title has at its start,
// so the box alone shows that the option cannot be changed.
class OVPreferenceButtonCell : public ui::ButtonCell {
public:
    OVPreferenceButtonCell() = default;
    explicit OVPreferenceButtonCell(std::string title) : ui::ButtonCell(std::move(title)) {}

    ui::Rect drawTitle(const ui::AttributedString& title, const ui::Rect& frame, ui::View* view) override;
};
