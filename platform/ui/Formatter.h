#pragma once

#include <string>

namespace ui {

// Judges a text field's text while it is typed. A refused edit never reaches the field: the editor goes back to
// the text it held before, so a formatter only ever sees texts it has accepted grow or shrink by one edit.
class Formatter {
public:
    virtual ~Formatter() = default;

    // Whether the editor may hold `partial` (the whole text as it would read after the edit).
    virtual bool isPartialStringValid(const std::string& partial) const = 0;
};

} // namespace ui
