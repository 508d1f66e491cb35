#pragma once

#include <cstdint>

// Which form the restart screen shows: the restart request after an installation, or the caution that follows when
// the user declines the restart.
enum class OVScreenType : int64_t {
    eRestart = 0,
    eAlert = 1,
};
