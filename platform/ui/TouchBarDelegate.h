#pragma once

#include <memory>
#include <string>

namespace ui {

class TouchBar;
class TouchBarItem;

// Makes a Touch Bar's items by identifier.
class TouchBarDelegate {
public:
    virtual ~TouchBarDelegate() = default;
    // nullptr for an identifier the delegate does not know.
    virtual std::shared_ptr<TouchBarItem> touchBarMakeItemForIdentifier(TouchBar& touchBar,
                                                                        const std::string& identifier) = 0;
};

} // namespace ui
