#pragma once

#include <optional>
#include <string>

// One entry of the feature-tips list: the bundled description interface to show and the page to learn more.
struct OVFeatureTip {
    std::optional<std::string> nibDescription;
    std::optional<std::string> learnMoreURLPath;
};
