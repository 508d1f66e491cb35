#include "app/controls/OVCustomSearchField.h"

OVCustomSearchField::OVCustomSearchField(ui::Rect frame) : ui::SearchField(frame) {}
