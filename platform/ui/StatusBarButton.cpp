/*
 * Sends a press or a programmatic click to the item's menu when it has one and to the plain
 * button's handling otherwise, and reports a new picture to the item.
 */
#include "platform/ui/StatusBarButton.h"

#include "platform/ui/Image.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/StatusItem.h"

#include <algorithm>

namespace ui {

StatusBarButton::StatusBarButton(Rect frame, StatusItem& item) : Button(frame), item_(item) {
    setButtonType(ButtonType::MomentaryChange);
    setBordered(false);
    setImagePosition(CellImagePosition::ImageOnly);
}

void StatusBarButton::setImage(std::shared_ptr<Image> image) {
    Button::setImage(std::move(image));
    // Comes after the base setter, because the layout it starts may measure the new image.
    item_.buttonImageChanged();
}

void StatusBarButton::setAlternateImage(std::shared_ptr<Image> image) {
    Button::setAlternateImage(std::move(image));
}

void StatusBarButton::mouseDown(const Event& event) {
    if (item_.menu()) {
        item_.popUpMenu();
        return;
    }
    Button::mouseDown(event);
}

void StatusBarButton::performClick(ActionTarget* sender) {
    if (item_.menu()) {
        item_.popUpMenu();
        return;
    }
    Button::performClick(sender);
}

Size StatusBarButton::intrinsicContentSize() const {
    // A picture 30 points wide gives 38; one 10 points wide gives 18, which is raised to 24.
    double width = image() ? image()->size().width + 8.0 : StatusBar::kThickness;
    return {std::max(width, StatusBar::kThickness), StatusBar::kThickness};
}

} // namespace ui
