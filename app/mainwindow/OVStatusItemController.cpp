#include "app/mainwindow/OVStatusItemController.h"

#include "app/mainwindow/OVAnalyticsManager.h"
#include "app/mainwindow/OVRouter.h"

#include "platform/ui/Image.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/StatusBarButton.h"
#include "platform/ui/StatusItem.h"

OVStatusItemController::OVStatusItemController() : bar_(&ui::StatusBar::systemStatusBar()) {}

OVStatusItemController::OVStatusItemController(ui::StatusBar& bar) : bar_(&bar) {}

OVStatusItemController::~OVStatusItemController() {
    if (statusItem_ && statusItem_->statusBar()) {
        statusItem_->statusBar()->removeStatusItem(statusItem_);
    }
}

void OVStatusItemController::setUpStatusItem() {
    if (statusItem_) {
        return;
    }
    statusItem_ = bar_->statusItemWithLength(ui::StatusBar::kVariableLength);
    statusItem_->setHighlightMode(true);
    ui::StatusBarButton* button = statusItem_->button();
    if (!button) {
        return;
    }
    button->setTarget(this);
    button->setAction(ui::Action("togglePopover:", &OVStatusItemController::togglePopover));
    auto image = ui::Image::named(kNormalImage);
    auto alternate = ui::Image::named(kClickedImage);
    if (image) {
        image->setTemplate(true);
    }
    if (alternate) {
        alternate->setTemplate(true);
    }
    button->setImage(image);
    button->setAlternateImage(alternate);
}

void OVStatusItemController::togglePopover(ui::ActionTarget*) {
    OVRouter::sharedRouter().showMainWindow();
}

void OVStatusItemController::reportSessionState() {
    fnd::Dictionary properties;
    for (const auto& [key, value] : OVRouter::sharedRouter().sessionState()) {
        properties[key] = value;
    }
    OVAnalyticsManager::sharedManager()->trackWithEvent(OVRouter::kStatusWindowSessionClosedEvent, properties);
}
