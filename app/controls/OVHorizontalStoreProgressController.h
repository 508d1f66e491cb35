#pragma once

#include "app/controls/OVProgressController.h"

#include <string>

// The progress panel of the sign-out flows: only the message layout; without a message it shows just its dim
// background. Used as `OVProgressController` is; it has no plain spinner block, and no gap for `bottomSpacing`.
class OVHorizontalStoreProgressController : public OVProgressController {
public:
    // Spelt as the interface file is named.
    static constexpr const char* kNibName = "OVHorizintalProgressController";

    // With the interface file's name the view loads the ordinary way.
    explicit OVHorizontalStoreProgressController(std::string nibName = {});
};
