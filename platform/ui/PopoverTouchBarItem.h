#pragma once

#include "platform/ui/TouchBarItem.h"

#include <memory>
#include <string>

namespace ui {

class Image;
class TouchBar;

// A Touch Bar item that shows collapsed (a label, an image or a view) and opens a bar of its own, with a close
// button when asked, in place of the bar it is on.
class PopoverTouchBarItem : public TouchBarItem {
public:
    using TouchBarItem::TouchBarItem;

    const std::shared_ptr<TouchBar>& popoverTouchBar() const { return popoverTouchBar_; }
    void setPopoverTouchBar(std::shared_ptr<TouchBar> bar) { popoverTouchBar_ = std::move(bar); }
    const std::shared_ptr<TouchBar>& pressAndHoldTouchBar() const { return pressAndHoldTouchBar_; }
    void setPressAndHoldTouchBar(std::shared_ptr<TouchBar> bar) { pressAndHoldTouchBar_ = std::move(bar); }
    bool showsCloseButton() const { return showsCloseButton_; }
    void setShowsCloseButton(bool shows) { showsCloseButton_ = shows; }
    const std::string& collapsedRepresentationLabel() const { return collapsedLabel_; }
    void setCollapsedRepresentationLabel(std::string label) { collapsedLabel_ = std::move(label); }
    const std::shared_ptr<Image>& collapsedRepresentationImage() const { return collapsedImage_; }
    void setCollapsedRepresentationImage(std::shared_ptr<Image> image) { collapsedImage_ = std::move(image); }
    // The collapsed look; it is the item's view.
    const std::shared_ptr<View>& collapsedRepresentation() const { return view(); }
    void setCollapsedRepresentation(std::shared_ptr<View> view) { setView(std::move(view)); }

    void showPopover() { shown_ = true; }
    void dismissPopover() { shown_ = false; }
    bool isPopoverShown() const { return shown_; }

private:
    std::shared_ptr<TouchBar> popoverTouchBar_;
    std::shared_ptr<TouchBar> pressAndHoldTouchBar_;
    bool showsCloseButton_ = false;
    std::string collapsedLabel_;
    std::shared_ptr<Image> collapsedImage_;
    bool shown_ = false;
};

} // namespace ui
