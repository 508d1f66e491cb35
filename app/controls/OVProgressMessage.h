#pragma once

#include "platform/ui/AttributedString.h"

#include <string>

// The message of the progress panels: the system font at 13, filled and outlined (stroke −3, as the single-precision
// number the product gives) so that it reads thicker, centred, in the light text colour of the dark look (the
// fields themselves would draw it black).
ui::AttributedString progressPanelMessage(const std::string& message);
