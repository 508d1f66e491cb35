#pragma once

#include <cstdint>

// The look of a list row: at rest, under the pointer, selected in the focused list, selected in a list without focus.
enum class OVRowViewState : uint8_t {
    ovRowViewStateNormal = 0,
    ovRowViewStateHighlight = 1,
    ovRowViewStateActive = 2,
    ovRowViewStateDeActive = 3,
};
