/*
 * Tells the user about an output device, with a text that names the device and a button that opens
 * a web page about it. The device arrives as a loosely typed value; it is turned into a number,
 * looked up in the device list and replaced by the active device when it is no usable number. One
 * test, usesVirtualOutputMessage, chooses both the wording and the page, so the two agree as long
 * as the device state has not changed in between. Each text change has to be followed by a layout
 * before the slide-in, since the window's height comes from the texts.
 */
#include "app/alerts/OVNotifictaionWindowController.h"

#include "app/alerts/OVSiteLinks.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVSmallStrokeButton.h"
#include "app/core/OVAppInfo.h"
#include "app/devices/DeviceFunctions.h"
#include "app/devices/DeviceProfile.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/effects/OVEffectsEnvironment.h"

#include "platform/audio/units/FourCC.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/LocalizedFormat.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <limits>

namespace {

constexpr uint32_t kInternalSpeakerSource = au::fourcc("ispk");
constexpr uint32_t kHeadphonesSource = au::fourcc("hdpn");
// The texts get 320 - 2 * 16 = 288 points of the card's width.
constexpr double kPadding = 16.0;
constexpr double kGap = 6.0;
constexpr double kButtonHeight = 24.0;
constexpr double kButtonWidth = 80.0;
constexpr double kButtonGap = 8.0;

// Encodes everything but letters, digits and "-._~", so that a space, "&" or "=" in a value cannot
// break up the query: "1.2 b" becomes "1.2%20b". A failed encoding gives an empty value.
std::string queryValue(const std::string& text) {
    return fnd::Url::addingPercentEncoding(text, fnd::Url::AllowedCharacters::of(
                                                     "-._~0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"))
        .value_or("");
}

// The system's language code, "xx" when it has none, as the device facts report it.
std::string languageCode() {
    const std::string language = fnd::Locale::current().languageCode();
    return language.empty() ? "xx" : language;
}

} // namespace

OVNotifictaionWindowController::OVNotifictaionWindowController(std::shared_ptr<OrvoDeviceManager> manager)
    : OVNoticeWindowController(kNibName), manager_(std::move(manager)) {}

// Without a manager of its own the notice asks for the shared one on each call, so nothing is
// looked up when the notice is made.
OrvoDeviceManager& OVNotifictaionWindowController::manager() const {
    return manager_ ? *manager_ : *OrvoDeviceManager::shared();
}

// Only creates and connects the views; the labels stay empty until setUpTexts, and layoutNotice
// gives the views their frames.
void OVNotifictaionWindowController::buildContent(OVCustomBackgroundView& card) {
    messege_ = makeLabel();
    messegeDescription_ = makeLabel();
    infoMessege_ = makeLabel();
    okButton_ = std::make_shared<OVSmallStrokeButton>();
    moreInfo_ = std::make_shared<OVSmallStrokeButton>();
    okButton_->setTarget(this);
    okButton_->setAction(ui::Action("ok:", &OVNotifictaionWindowController::ok));
    moreInfo_->setTarget(this);
    moreInfo_->setAction(ui::Action("showMoreInfo:", &OVNotifictaionWindowController::showMoreInfo));
    for (const auto& label : {messege_, messegeDescription_, infoMessege_}) {
        card.addSubview(label);
    }
    card.addSubview(okButton_);
    card.addSubview(moreInfo_);
}

void OVNotifictaionWindowController::setUpTexts() {
    deviceID_ = 0;
    messege_->setAttributedStringValue(labelText(localized(kTitleKey), 1.0, OVFont::defaultRegularFontWithSize(12)));
    // No device is known yet, so the empty value makes the text describe the active device until
    // showNotice supplies one.
    updateDeviceMessage(fnd::Value());
    infoMessege_->setAttributedStringValue(labelText(localized(kInfoKey), kInfoTextAlpha, OVFont::defaultRegularFontWithSize(12)));
    fnd::UserDefaults::standardUserDefaults()->setBool(kMoreInfoShownKey, true);
    for (const auto& button : {okButton_, moreInfo_}) {
        button->setFillColor(noticeBlue());
        button->setTextNormalColor(noticeWhite(0.5));
    }
    styleNoticeButton(*okButton_, kOkKey);
    styleNoticeButton(*moreInfo_, localized(kMoreInfoKey));
}

void OVNotifictaionWindowController::layoutNotice() {
    const double width = kCardWidth - 2 * kPadding;
    const double titleHeight = textHeight(messege_->attributedStringValue(), width);
    const double deviceHeight = textHeight(messegeDescription_->attributedStringValue(), width);
    const double infoHeight = textHeight(infoMessege_->attributedStringValue(), width);
    // The sum follows the card from top to bottom. With text heights of 18, 32 and 32 it is 16 +
    // 18 + 6 + 32 + 6 + 32 + 16 + 24 + 16 = 166.
    setContentHeight(kPadding + titleHeight + kGap + deviceHeight + kGap + infoHeight + kPadding + kButtonHeight +
                     kPadding);
    // Frames are placed from the bottom up, so the buttons come first and the title last. With the
    // heights above, y runs 16, 56, 94, 132, and the title ends at 150, one padding below the top.
    // A row added here must be added to the sum as well.
    double y = kPadding;
    okButton_->setFrame({kCardWidth - kPadding - kButtonWidth, y, kButtonWidth, kButtonHeight});
    // OK stands at x = 320 - 16 - 80 = 224, this button 88 points to its left at 136.
    moreInfo_->setFrame({kCardWidth - kPadding - 2 * kButtonWidth - kButtonGap, y, kButtonWidth, kButtonHeight});
    y += kButtonHeight + kPadding;
    infoMessege_->setFrame({kPadding, y, width, infoHeight});
    y += infoHeight + kGap;
    messegeDescription_->setFrame({kPadding, y, width, deviceHeight});
    y += deviceHeight + kGap;
    messege_->setFrame({kPadding, y, width, titleHeight});
}

// Accepts whole numbers from 0 to 4294967295. Other types, -1 or 4294967296 give no number,
// instead of being cut down by the cast to some other device's id.
std::optional<uint32_t> OVNotifictaionWindowController::deviceNumber(const fnd::Value& device) {
    if (!device.isInteger()) {
        return std::nullopt;
    }
    const int64_t value = device.intValue();
    if (value < 0 || value > std::numeric_limits<uint32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

bool OVNotifictaionWindowController::usesVirtualOutputMessage() const {
    const std::optional<int64_t> state = OVEffectsEnvironment::currentSystemwideOutputDeviceState();
    // An unknown state counts like state 0. The test is about the active device, not the one the
    // notice was given.
    return (!state || *state == 0) && isVirtualOutputDevice(manager().activeDeviceId());
}

std::string OVNotifictaionWindowController::deviceMessage(const fnd::Value& device) const {
    OrvoDeviceManager& devices = manager();
    // Only a missing or unusable number falls back to the active device; a 0 is looked up as it
    // stands.
    const hal::ObjectID id = deviceNumber(device).value_or(devices.activeDeviceId());
    // Stays in place when no listed device has the id. A match clears it first, so a listed device
    // with an empty name gives an empty name, not this one.
    std::string name = kUnknownDeviceName;
    for (const Device& listed : devices.devicelist().devices()) {
        if (listed.id() == id) {
            // Names can arrive with trailing NUL characters; they are not part of what the user reads.
            name.clear();
            for (const char c : listed.name()) {
                if (c != '\0') {
                    name += c;
                }
            }
            break;
        }
    }
    // The internal speaker and the headphones are told apart by the active device's output source,
    // and their fixed names take the place of the name found above.
    const uint32_t source = outputDataSourceOfDevice(devices.activeDeviceId());
    if (source == kInternalSpeakerSource) {
        name = OrvoDeviceManager::kInternalSpeakersName;
    } else if (source == kHeadphonesSource) {
        name = OrvoDeviceManager::kHeadphonesName;
    }
    const char* key = usesVirtualOutputMessage() ? kVirtualOutputKey : kUnsupportedDeviceKey;
    return fnd::LocalizedFormat::format(localized(key), name);
}

void OVNotifictaionWindowController::updateDeviceMessage(const fnd::Value& device) {
    // The label does not exist until buildContent has run, so a call before that has no effect.
    if (!messegeDescription_) {
        return;
    }
    messegeDescription_->setAttributedStringValue(
        labelText(deviceMessage(device), 0.7, OVFont::defaultRegularFontWithSize(12)));
}

void OVNotifictaionWindowController::showNotice(const fnd::Value& device) {
    updateDeviceMessage(device);
    prepareWindowForShowing();
    // Repeated on purpose: if the window is first loaded during the preparation, the earlier call
    // found no label and setUpTexts wrote the active device's text. The new text may wrap
    // differently, hence the second layout.
    updateDeviceMessage(device);
    layoutNotice();
    // Stored after the preparation, because setUpTexts resets it to 0. A value that is no usable
    // number is also kept as 0.
    deviceID_ = deviceNumber(device).value_or(0);
    fnd::Log::info("alerts", "output-device notice: " + messegeDescription_->stringValue());
    queueSlideIn();
}

void OVNotifictaionWindowController::ok(ActionTarget* /*sender*/) {
    hideNotice();
}

// An empty result means that the site's origin is not available. Otherwise the address is the
// blog's page on missing audio during calls, or the what's-new page with the language and version
// attached, as in "?lang=en&app_version=1.2".
std::string OVNotifictaionWindowController::moreInfoAddress() const {
    if (usesVirtualOutputMessage()) {
        const std::string blog = OVSiteLinks::origin(OVSiteLinks::kBlogKey);
        return blog.empty() ? std::string() : blog + kNoAudioDuringCallsPath;
    }
    const std::string site = OVSiteLinks::origin(OVSiteLinks::kWebsiteKey);
    if (site.empty()) {
        return {};
    }
    return site + kWhatsNewPath + "?lang=" + queryValue(languageCode()) +
           "&app_version=" + queryValue(OVAppInfo::applicationVersionString());
}

void OVNotifictaionWindowController::showMoreInfo(ActionTarget* /*sender*/) {
    const std::string address = moreInfoAddress();
    // An empty or unparsable address opens nothing, but the notice closes all the same.
    if (!address.empty() && fnd::Url::parse(address)) {
        ui::Application::shared().openURL(address);
    }
    // Unlike OK, no fade: the window goes at once.
    finishClose();
}
