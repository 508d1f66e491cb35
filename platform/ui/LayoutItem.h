#pragma once

#include "platform/ui/LayoutAttribute.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ui {

class LayoutConstraint;
class LayoutEngine;

// A view's constraint-layout state, made the first time the view takes part in constraint layout.
struct LayoutItem {
    LayoutItem();
    ~LayoutItem();
    LayoutItem(const LayoutItem&) = delete;
    LayoutItem& operator=(const LayoutItem&) = delete;

    // Unique for the process; the layout engine keys the view's variables by it.
    const uint64_t serial;
    bool translatesAutoresizingMask = true;
    LayoutPriority hugging[2] = {kLayoutPriorityDefaultLow, kLayoutPriorityDefaultLow};
    LayoutPriority compressionResistance[2] = {kLayoutPriorityDefaultHigh, kLayoutPriorityDefaultHigh};
    // Constraints installed on the view.
    std::vector<std::shared_ptr<LayoutConstraint>> constraints;
    // A constraint naming the view has been installed (it stays set): a view never named, placed by its frame, takes
    // no part in the solution, so it comes and goes without a full pass.
    bool namedByConstraint = false;
    // layout() is due for the view.
    bool needsLayout = false;
    // For the root of a view tree: the constraints must be solved again, by this engine.
    bool needsSolve = false;
    std::unique_ptr<LayoutEngine> engine;
};

} // namespace ui
