#pragma once

#include "platform/foundation/Value.h"

#include <vector>

// Given what a drop brought: one value per dropped object, read under the type the drop zone took it as (a path
// string for each file of the file-names type).
class OVDragAndDropViewDelegate {
public:
    virtual ~OVDragAndDropViewDelegate() = default;

    virtual void didDropItems(const std::vector<fnd::Value>& items) = 0;
};
