#pragma once

#include "platform/ui/SearchField.h"

// The product's search field. An `OrvoWindow` edits every one of them with the process-wide search editor.
class OVCustomSearchField : public ui::SearchField {
public:
    explicit OVCustomSearchField(ui::Rect frame = {});
};
