/*
 * Builds a fixed banner with the logo on the left and the product name above the version, in two
 * steps: loadView creates and places the views, and viewDidLoad then fills in fonts, colours,
 * image and texts, so it needs the views to exist already.
 */
#include "app/settingspanels/OVOrvoLogoSettingController.h"

#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVFont.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/LocalizedFormat.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"

namespace {

constexpr double kWidth = 800;
constexpr double kHeight = 200;
constexpr double kLogoSize = 96;
constexpr double kNameFontSize = 26;
constexpr double kVersionFontSize = 15;

} // namespace

OVOrvoLogoSettingController::OVOrvoLogoSettingController() = default;
OVOrvoLogoSettingController::~OVOrvoLogoSettingController() = default;

std::string OVOrvoLogoSettingController::shortVersionString() {
    const auto bundle = fnd::Bundle::main();
    if (!bundle) {
        return {};
    }
    // The value is kept in a local because text points at the string it holds until the return
    // copies it. A value that holds no string gives a null pointer and so an empty result.
    const fnd::Value value = bundle->objectForInfoDictionaryKey(fnd::Bundle::kShortVersionKey);
    const std::string* text = value.asString();
    return text ? *text : std::string();
}

void OVOrvoLogoSettingController::loadView() {
    backgroundView = std::make_shared<OVCustomBackgroundView>(ui::Rect{0, 0, kWidth, kHeight});
    // With these constants the logo sits at y = (200 - 96) / 2 = 52, centred in the height, and
    // both texts start at x = 40 + 96 + 24 = 160.
    logoView = std::make_shared<ui::ImageView>(ui::Rect{40, (kHeight - kLogoSize) / 2, kLogoSize, kLogoSize});
    nameField = ui::TextField::labelWithString("");
    nameField->setFrame({40 + kLogoSize + 24, kHeight / 2 + 4, 400, 34});
    versionField = ui::TextField::labelWithString("");
    versionField->setFrame({40 + kLogoSize + 24, kHeight / 2 - 26, 400, 22});
    backgroundView->addSubview(logoView);
    backgroundView->addSubview(nameField);
    backgroundView->addSubview(versionField);
    setView(backgroundView);
}

void OVOrvoLogoSettingController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    backgroundView->setBackgroundColor(kBackgroundColor);
    backgroundView->setNeedsDisplay(true);
    logoView->setImage(ui::Image::named(kLogoImageName));
    nameField->setFont(OVFont::settingsLightFontWithSize(kNameFontSize));
    nameField->setTextColor(kNameColor);
    nameField->setStringValue(kProductName);
    versionField->setFont(OVFont::settingsExtraLightFontWithSize(kVersionFontSize));
    versionField->setTextColor(kVersionColor);
    versionField->setStringValue(fnd::LocalizedFormat::format(kVersionFormat, shortVersionString()));
}
