/*
 * Builds the view in code: a wrapping label inset by 12 points on each side of a 400 by 120
 * container, set to stretch with it.
 */
#include "app/mainwindow/OVSoftRenderFeatureController.h"

#include "platform/ui/Color.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

void OVSoftRenderFeatureController::loadView() {
    auto view = std::make_shared<ui::View>(ui::Rect{0, 0, 400, 120});
    descriptionLabel = ui::TextField::wrappingLabelWithString("");
    descriptionLabel->setTextColor(ui::Color::white(0.6));
    descriptionLabel->setFrame({12, 12, 376, 96});
    descriptionLabel->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    view->addSubview(descriptionLabel);
    setView(view);
}
