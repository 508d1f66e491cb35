#include "app/mainwindow/OVTouchBarController.h"

#include "app/mainwindow/OVTouchBarIdentifiers.h"

#include "platform/ui/TouchBarItem.h"

const std::vector<std::string>& OVTouchBarController::defaultItemIdentifiers() {
    return OVTouchBarIdentifiers::defaultItemIdentifiers();
}

std::shared_ptr<ui::TouchBarItem> OVTouchBarController::makeItem(const std::string&) {
    return nullptr;
}
