#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/TextAttributes.h"

#include <memory>
#include <vector>

// The text looks alert and dialog code gives plain buttons. Each call builds a new set.
class OVButtonAttribute {
public:
    static ui::TextAttributes defaultTextButtonAttributes();
    static ui::TextAttributes alternateTextButtonAttributes();
    static ui::TextAttributes defaultHoverButtonAttributes();

    // Titles in the default text look; alternate titles (the title when there is none) in the alternate look.
    static void applyAttributesToTextButtons(const std::vector<std::shared_ptr<ui::Button>>& buttons);
};
