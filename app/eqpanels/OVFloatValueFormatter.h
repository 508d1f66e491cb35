#pragma once

#include "platform/ui/Formatter.h"

#include <optional>
#include <string>

// Lets only the beginnings of a decimal number be typed into a dB box: an empty text, one leading "-", or a
// number read to its end. Anything else is refused with the alert sound and the box keeps its text. The range is
// not checked here: the band clamps what is committed.
class OVFloatValueFormatter : public ui::Formatter {
public:
    bool isPartialStringValid(const std::string& partial) const override;

    // The value a committed text stands for; nullopt for an empty or incomplete one ("-"), which keeps the band's
    // value.
    static std::optional<float> valueForString(const std::string& text);
};
