#pragma once

#include <cstdint>
#include <optional>
#include <string>

// One row of the per-application volume list as it was when the list last rebuilt, changed between rebuilds only by
// the row's own slider and mute button. `tag` is both the client's index in the view model's list and the row index.
class OVOtherAppsNode {
public:
    // The client's icon name; absent for groups and clients without one.
    std::optional<std::string> nodeImage;
    std::optional<std::string> nodeName;
    // Group rows only.
    std::optional<std::string> nodeDescription;
    bool isGroupNode = false;
    bool isActive = false;
    // true while the client sounds, false while it is muted.
    bool volumeState = true;
    int64_t tag = 0;
    // 0 to 100.
    double volumeLevel = 0;
};
