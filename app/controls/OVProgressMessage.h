#pragma once

#include "platform/ui/AttributedString.h"

#include <string>

// The message of the progress panels: the system font at 13, filled and outlined (stroke −3, as the single-precision
// number the product gives) so that it reads thicker, centred, in the field's own colour.
ui::AttributedString progressPanelMessage(const std::string& message);
