#include "app/devicespanels/OVHeadphoneCollectionItem.h"

#include "app/controls/OVFont.h"
#include "app/devices/OVMacDevice.h"
#include "app/devicespanels/OVHeadphoneCollectionItemDelagate.h"
#include "app/effects/OVHeadphoneSettingsModel.h"
#include "app/effects/OVHeadphoneTypeChangeAction.h"
#include "app/effects/OVHeadphoneTypes.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Nib.h"
#include "platform/ui/ParagraphStyle.h"
#include "platform/ui/TextAttributes.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

#include <cctype>

namespace {

constexpr double kCaptionFontSize = 11;
constexpr double kCaptionMaximumLineHeight = 15;
constexpr double kDimmedAlpha = 0.5;
constexpr ui::Rect kPictureFrame{15, 36, 100, 100};
constexpr ui::Rect kCaptionFrame{2, 2, 126, 32};

// Families as the supported list numbers them: 0 iMac, 3 Mac mini, 4 Mac Pro and 6 Mac Studio stand on a desk.
constexpr int64_t kDesktopFamilies[] = {0, 3, 4, 6};
constexpr const char* kDesktopSystemPictures = "mac_system";
constexpr const char* kLaptopSystemPictures = "macbook_system";

std::string lowerCased(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Only the ASCII letters change: a translated name's other letters stay as the translation wrote them.
std::string upperCased(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string localized(const std::string& key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : key;
}

bool buildNib(ui::ActionTarget& owner) {
    auto* tile = dynamic_cast<OVHeadphoneCollectionItem*>(&owner);
    if (!tile) {
        return false;
    }
    auto view = std::make_shared<ui::View>(
        ui::Rect{0, 0, OVHeadphoneCollectionItem::kWidth, OVHeadphoneCollectionItem::kHeight});
    auto picture = std::make_shared<ui::Button>(kPictureFrame);
    // A toggle shows its alternate image, the selected picture, while it is on.
    picture->setButtonType(ui::ButtonType::Toggle);
    picture->setBordered(false);
    picture->setTitle("");
    picture->setImageScaling(ui::ImageScaling::ProportionallyUpOrDown);
    picture->setTarget(tile);
    picture->setAction(ui::Action("didSelectHeadphone:", &OVHeadphoneCollectionItem::didSelectHeadphone));
    view->addSubview(picture);
    auto caption = ui::TextField::labelWithString("");
    caption->setFrame(kCaptionFrame);
    caption->setAlignment(ui::TextAlignment::Center);
    caption->setLineBreakMode(ui::LineBreakMode::ByWordWrapping);
    view->addSubview(caption);
    tile->headphoneImage = picture;
    tile->headphoneType = caption;
    tile->setView(view);
    return true;
}

} // namespace

OVHeadphoneCollectionItem::OVHeadphoneCollectionItem() : ui::CollectionViewItem(kNibName) {
    registerNib();
}

OVHeadphoneCollectionItem::~OVHeadphoneCollectionItem() {
    // The button keeps a plain pointer to its target and may outlive the tile in a reuse pool.
    if (headphoneImage && headphoneImage->target() == this) {
        headphoneImage->setTarget(nullptr);
    }
}

void OVHeadphoneCollectionItem::registerNib() {
    if (!ui::Nib::isRegistered(kNibName)) {
        ui::Nib::registerNib(kNibName, buildNib);
    }
}

std::shared_ptr<ui::View> OVHeadphoneCollectionItem::collectionItemView() {
    return view();
}

bool OVHeadphoneCollectionItem::isDesktopFamily(const OVMacDevice* family) {
    if (!family) {
        return false;
    }
    for (int64_t desktop : kDesktopFamilies) {
        if (family->deviceId() == desktop) {
            return true;
        }
    }
    return false;
}

OVHeadphoneCollectionItem::Pictures
OVHeadphoneCollectionItem::picturesFor(const std::string& key, int64_t profileIdentifier, const OVMacDevice* family) {
    // The bundle's list may call the computer's own speakers by another name; the kind says what they are.
    if (key == kSystemSpeakersKey || profileIdentifier == static_cast<int64_t>(OVHeadphoneTypes::systemSpeakers)) {
        const std::string base = isDesktopFamily(family) ? kDesktopSystemPictures : kLaptopSystemPictures;
        return {base + kNormalSuffix, base + kSelectedSuffix};
    }
    return {key + kNormalSuffix, key + kSelectedSuffix};
}

void OVHeadphoneCollectionItem::configure(int64_t position) {
    loadViewIfNeeded();
    if (!headphoneDatModel || !headphoneImage || !headphoneType) {
        return;
    }
    const std::string name = headphoneDatModel->profileName(position);
    const std::string key = lowerCased(name);
    const std::string shown = localized(name);
    caption_ = upperCased(shown);
    headphoneType->setToolTip(shown);
    headphoneImage->setToolTip(shown);

    const auto delegateNow = delegate.lock();
    const std::shared_ptr<OVMacDevice> family = delegateNow ? delegateNow->currentMacDevice() : nullptr;
    const Pictures pictures = picturesFor(key, headphoneDatModel->profileIdentifier(position), family.get());
    headphoneImage->setImage(ui::Image::named(pictures.normal));
    headphoneImage->setAlternateImage(ui::Image::named(pictures.selected));
    headphoneImage->setTag(static_cast<int>(position));

    const bool internalSpeaker = delegateNow && delegateNow->isOutputInternalSpeaker();
    const bool virtualDevice = delegateNow && delegateNow->isOutputVirtualDevice();
    if (internalSpeaker) {
        setChosen(position == 0);
    } else {
        setChosen(!virtualDevice && position == headphoneDatModel->activeProfileIndex());
    }

    const bool offered = !internalSpeaker && !virtualDevice;
    headphoneImage->setEnabled(offered);
    headphoneImage->setAlphaValue(offered ? 1.0 : kDimmedAlpha);
    headphoneType->setAlphaValue(offered ? 1.0 : kDimmedAlpha);
    if (internalSpeaker && position == 0) {
        // The computer's own speakers have one kind: the first tile stands for it, shown chosen and at full colour.
        headphoneImage->setImage(ui::Image::named(pictures.selected));
        headphoneImage->setEnabled(true);
        headphoneImage->setAlphaValue(1.0);
        headphoneType->setAlphaValue(1.0);
    }
}

void OVHeadphoneCollectionItem::didSelectHeadphone(ui::ActionTarget* sender) {
    auto* control = dynamic_cast<ui::Control*>(sender);
    if (!control || !headphoneDatModel) {
        return;
    }
    const int64_t position = control->tag();
    if (auto carousel = delegate.lock()) {
        carousel->clearActiveItem();
    }
    OVHeadphoneTypeChangeAction action(headphoneTypeFromRawValue(headphoneDatModel->profileIdentifier(position)));
    action.execute();
    setChosen(headphoneDatModel->activeProfileIndex() == position);
}

void OVHeadphoneCollectionItem::setChosen(bool chosen) {
    if (!headphoneImage || !headphoneType) {
        return;
    }
    headphoneImage->setState(chosen ? ui::kControlStateValueOn : ui::kControlStateValueOff);
    ui::ParagraphStyle style;
    style.setAlignment(ui::TextAlignment::Center);
    style.setLineBreakMode(ui::LineBreakMode::ByWordWrapping);
    style.setLineSpacing(0);
    style.setParagraphSpacing(0);
    style.setMaximumLineHeight(kCaptionMaximumLineHeight);
    ui::TextAttributes attributes;
    attributes.font = OVFont::defaultExtraLightFontWithSize(kCaptionFontSize);
    attributes.foregroundColor = chosen ? kChosenCaptionColor : kCaptionColor;
    attributes.paragraphStyle = style;
    headphoneType->setAttributedStringValue(ui::AttributedString(caption_, attributes));
    headphoneImage->setNeedsDisplay(true);
    headphoneType->setNeedsDisplay(true);
}

bool OVHeadphoneCollectionItem::isChosen() const {
    return headphoneImage && headphoneImage->state() == ui::kControlStateValueOn;
}
