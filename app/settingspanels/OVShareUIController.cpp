#include "app/settingspanels/OVShareUIController.h"

#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVFont.h"
#include "app/settingspanels/OVContactBlock.h"
#include "app/settingspanels/OVShareViewControllerDelegate.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextField.h"

namespace {

constexpr double kWidth = 800;
constexpr double kHeight = 420;
constexpr double kCloseSize = 20;
constexpr double kTitleFontSize = 16;
constexpr ui::Color kOverlayColor = ui::Color::rgb(27.0 / 256, 29.0 / 256, 32.0 / 256, 0.96);

} // namespace

OVShareUIController::OVShareUIController() = default;

OVShareUIController::~OVShareUIController() {
    if (closeButton && closeButton->target() == this) {
        closeButton->setTarget(nullptr);
    }
}

void OVShareUIController::loadView() {
    auto overlay = std::make_shared<OVCustomBackgroundView>(ui::Rect{0, 0, kWidth, kHeight});
    overlay->setBackgroundColor(kOverlayColor);
    titleField = ui::TextField::labelWithString(OVContactBlock::localized(kTitleKey));
    titleField->setFont(OVFont::settingsExtraLightFontWithSize(kTitleFontSize));
    titleField->setTextColor(OVContactBlock::kTextColor);
    titleField->setFrame({40, kHeight - 60, 400, 24});
    titleField->setAutoresizingMask(ui::View::kMinYMargin);
    overlay->addSubview(titleField);

    closeButton = std::make_shared<ui::Button>(
        ui::Rect{kWidth - kCloseSize - 16, kHeight - kCloseSize - 16, kCloseSize, kCloseSize});
    closeButton->setBordered(false);
    closeButton->setTitle("");
    closeButton->setImage(ui::Image::named("close"));
    closeButton->setImageScaling(ui::ImageScaling::ProportionallyUpOrDown);
    closeButton->setAutoresizingMask(ui::View::kMinXMargin | ui::View::kMinYMargin);
    closeButton->setTarget(this);
    closeButton->setAction(ui::Action("closeAction:", &OVShareUIController::closeAction));
    overlay->addSubview(closeButton);
    setView(overlay);
}

void OVShareUIController::closeAction(ui::ActionTarget*) {
    if (closed_) {
        return;
    }
    closed_ = true;
    if (const auto host = delegate.lock()) {
        host->shareViewDidClose();
    }
}
