#pragma once

#include "platform/ui/ActionTarget.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {
class TouchBarDelegate;
class TouchBarItem;
} // namespace ui

// Makes the main window's Touch Bar items (class "OVTouchBarController"). This one knows the default list and makes
// no items; the hotkeys subsystem registers the one that makes them.
class OVTouchBarController : public ui::ActionTarget {
public:
    OVTouchBarController() = default;

    static const std::vector<std::string>& defaultItemIdentifiers();

    ui::TouchBarDelegate* delegate() const { return delegate_; }
    void setDelegate(ui::TouchBarDelegate* delegate) { delegate_ = delegate; }
    // The item for an identifier, or none.
    virtual std::shared_ptr<ui::TouchBarItem> makeItem(const std::string& identifier);

private:
    ui::TouchBarDelegate* delegate_ = nullptr;
};
