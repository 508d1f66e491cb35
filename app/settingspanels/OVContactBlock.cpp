/*
 * Styles the contact controls that several pages share and carries out their actions. It keeps no
 * state: the page owns the share pane and the installer it is handed, and passes the same pointers
 * back to closeSharePane and dismissInstaller, which clear them. The virtual device's channel
 * count decides both the switch button's title and the installer presented, so the two follow one
 * rule. Texts are looked up by their English wording when a control is styled, so a control keeps
 * its text until it is styled again.
 */
#include "app/settingspanels/OVContactBlock.h"

#include "app/controls/OVFont.h"
#include "app/controls/OVShareButton.h"
#include "app/controls/OVSmallStrokeButton.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/devicespanels/OVMultiChannelComponentInstallController.h"
#include "app/devicespanels/OVStereoComponentInstallController.h"
#include "app/devicespanels/OVUninstallController.h"
#include "app/settingspanels/OVShareUIController.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/LocalizedFormat.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/LayoutAnchor.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextField.h"

namespace {

constexpr double kPrivacyFontSize = 12;
constexpr double kHiddenButtonFontSize = 13;
// Added to the measured sentence width, and so part of both the sentence's frame and the link's
// position.
constexpr double kPrivacyGap = 6;
constexpr double kCopyrightFontSize = 11;

} // namespace

// The keys are the English texts themselves, so a missing bundle still gives readable English.
std::string OVContactBlock::localized(const std::string& key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : key;
}

void OVContactBlock::styleCopyright(ui::TextField& field) {
    field.setFont(OVFont::settingsExtraLightFontWithSize(kCopyrightFontSize));
    field.setTextColor(kTextColor);
    field.setStringValue(copyrightNotice(currentYear()));
}

// The format is translated first and the year filled in afterwards, so a translation has to keep
// the %d placeholder.
std::string OVContactBlock::copyrightNotice(int year) {
    return fnd::LocalizedFormat::format(localized(kCopyrightFormatKey), year);
}

// A calendar that yields no year gives 0 here instead of an error, and the notice would then end
// in 0.
int OVContactBlock::currentYear() {
    return fnd::Calendar::current().components(fnd::Date::now()).year.value_or(0);
}

// 2 gives the multi-channel title; every other count, such as 8 or the 0 of an unreadable device,
// gives the stereo title. presentComponentSwitch makes the same comparison, so change both
// together or the title will promise the wrong installer.
std::string OVContactBlock::driverSwitchTitle(int64_t channels) {
    return localized(channels == kStereoChannels ? kUseMultichannelKey : kUseStereoKey);
}

// Asks the device manager at each call and caches nothing.
int64_t OVContactBlock::virtualDeviceChannels() {
    return OrvoDeviceManager::shared()->driverChannelCount();
}

// Alignment and line breaking travel inside the string as a paragraph style, so they apply
// whatever the control's own settings are. Inside the body `text` means the parameter, not this
// function.
ui::AttributedString OVContactBlock::text(const std::string& text, const ui::Font& font, ui::Color color,
                                          ui::TextAlignment alignment, ui::LineBreakMode lineBreak) {
    ui::ParagraphStyle paragraph;
    paragraph.setAlignment(alignment);
    paragraph.setLineBreakMode(lineBreak);
    ui::TextAttributes attributes;
    attributes.font = font;
    attributes.foregroundColor = color;
    attributes.paragraphStyle = paragraph;
    return ui::AttributedString(text, attributes);
}

// Takes the untranslated key and looks it up itself; passing text that is already translated would
// look it up twice.
void OVContactBlock::styleShareButton(OVShareButton& button, const std::string& key, const ui::Font& font) {
    button.setAttributedTitle(
        text(localized(key), font, kTextColor, ui::TextAlignment::Natural, ui::LineBreakMode::ByTruncatingTail));
    button.setOffset(kShareButtonOffset);
}

// Leaves the button hidden but fully styled, so showing it needs nothing more. The tool tip
// repeats the title because the title may be cut off at the end.
void OVContactBlock::styleUninstallButton(OVSmallStrokeButton& button) {
    button.setHidden(true);
    const std::string title = localized(kUninstallKey);
    button.setAttributedTitle(text(title, OVFont::settingsExtraLightFontWithSize(kHiddenButtonFontSize), kTextColor,
                                   ui::TextAlignment::Center, ui::LineBreakMode::ByTruncatingTail));
    button.setStrokeColor(kRedStroke);
    button.setFillColor(kRedStroke);
    button.setCornerRadius(kCornerRadius);
    button.setToolTip(title);
}

// Hiding comes before the version check, so the early return also leaves the button hidden. In
// that case its title, colours and tool tip stay as they were.
void OVContactBlock::styleDriverSwitchButton(OVSmallStrokeButton& button, bool wraps) {
    button.setHidden(true);
    if (!OrvoDeviceManager::shared()->doesDeviceVersionMatches()) {
        return;
    }
    const std::string title = driverSwitchTitle(virtualDeviceChannels());
    ui::AttributedString styled = text(title, OVFont::settingsExtraLightFontWithSize(kHiddenButtonFontSize), kTextColor,
                                       ui::TextAlignment::Center,
                                       wraps ? ui::LineBreakMode::ByWordWrapping : ui::LineBreakMode::ByTruncatingTail);
    button.setAttributedTitle(styled);
    button.setStrokeColor(kBlueStroke);
    button.setFillColor(kBlueStroke);
    button.setCornerRadius(kCornerRadius);
    button.setToolTip(title);
}

// Sets the sentence, measures it and then places the link from that measurement, so the text and
// font must be settled before the frames are. If the named font is not available, the system font
// of the same size takes its place.
void OVContactBlock::stylePrivacy(ui::TextField& sentence, ui::View& here) {
    const ui::Font font =
        ui::Font::withName("HelveticaNeue", kPrivacyFontSize).value_or(ui::Font::systemFont(kPrivacyFontSize));
    const ui::AttributedString said = text(localized(kPrivacySentenceKey), font, kPrivacyColor,
                                           ui::TextAlignment::Natural, ui::LineBreakMode::ByTruncatingTail);
    sentence.setAttributedStringValue(said);
    // The link follows the sentence, whatever length its translation has.
    const double sentenceWidth = said.size().width + kPrivacyGap;
    // With a sentence starting at x 20 and measuring 250, the field becomes 256 wide and the link
    // starts at 276. The field's height and the link's vertical position stay unchanged.
    sentence.setFrameSize({sentenceWidth, sentence.frame().height()});
    here.setFrameOrigin({sentence.frame().minX() + sentenceWidth, here.frame().minY()});
    // Any kind of view is moved into place, but only a button gets the translated title, in the
    // sentence's own font and colour so that the two read as one line.
    if (auto* button = dynamic_cast<ui::Button*>(&here)) {
        button->setAttributedTitle(text(localized(kHereKey), font, kPrivacyColor, ui::TextAlignment::Natural,
                                        ui::LineBreakMode::ByTruncatingTail));
    }
}

// The caller must keep the returned pane and later give it to closeSharePane. Every failure
// returns null before the host has been touched.
std::shared_ptr<OVShareUIController>
OVContactBlock::showSharePane(ui::ViewController& page, ui::View& host, double bottomConstant,
                              std::weak_ptr<OVShareViewControllerDelegate> delegate) {
    const auto& storyboard = page.storyboard();
    if (!storyboard) {
        fnd::Log::error("settingspanels", "share requested from a page made outside its storyboard");
        return nullptr;
    }
    // The cast gives null both when the scene is missing and when it holds another kind of
    // controller, so one check covers the two.
    auto pane = std::dynamic_pointer_cast<OVShareUIController>(
        storyboard->instantiateControllerWithIdentifier(OVShareUIController::kSceneIdentifier));
    if (!pane) {
        return nullptr;
    }
    // Set before the view is first asked for, so the delegate is in place by the time the view
    // loads.
    pane->delegate = std::move(delegate);
    const std::shared_ptr<ui::View>& view = pane->view();
    host.addSubview(view);
    // Without this, constraints derived from the view's frame would compete with the four edge
    // constraints below. The view must also be in the host already, since constraints can only
    // join views of one hierarchy.
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    host.addConstraints({
        view->leadingAnchor().constraintEqualToAnchor(host.leadingAnchor()),
        view->trailingAnchor().constraintEqualToAnchor(host.trailingAnchor()),
        view->topAnchor().constraintEqualToAnchor(host.topAnchor()),
        view->bottomAnchor().constraintEqualToAnchor(host.bottomAnchor(), bottomConstant),
    });
    return pane;
}

// Asking for the view could load it just to remove it, hence the isViewLoaded check. A null pane
// is accepted, and the caller's pointer is cleared, so closing twice does no harm.
void OVContactBlock::closeSharePane(std::shared_ptr<OVShareUIController>& pane) {
    if (pane && pane->isViewLoaded()) {
        pane->view()->removeFromSuperview();
    }
    pane.reset();
}

void OVContactBlock::startUninstall() {
    OVUninstallController::make()->makeUninstallEngine();
}

// Only the delegate of the chosen installer is used; the other is dropped. When no storyboard is
// found, multiChannelShown keeps the caller's value; past that point it is set even if no
// installer could be made, so check the returned pointer first.
std::shared_ptr<ui::ViewController> OVContactBlock::presentComponentSwitch(
    ui::ViewController& page, std::weak_ptr<OVStereoInstallerViewControllerDelegate> stereo,
    std::weak_ptr<OVMultiChannelInstallerViewControllerDelegate> multiChannel, bool& multiChannelShown) {
    // Registers on first need only, leaving an existing registration alone. Both installers'
    // scenes come from this one storyboard, although it is named by the stereo controller.
    if (!ui::Storyboard::isRegistered(OVStereoComponentInstallController::kStoryboardName)) {
        OVStereoComponentInstallController::registerStoryboard();
    }
    auto storyboard = ui::Storyboard::storyboardWithName(OVStereoComponentInstallController::kStoryboardName);
    if (!storyboard) {
        return nullptr;
    }
    // The offer is the opposite of what is installed: a count of 2 leads to the multi-channel
    // installer, while 8 or an unreadable 0 leads to the stereo one.
    multiChannelShown = virtualDeviceChannels() == kStereoChannels;
    std::shared_ptr<ui::ViewController> installer;
    if (multiChannelShown) {
        auto multi = std::dynamic_pointer_cast<OVMultiChannelComponentInstallController>(
            storyboard->instantiateControllerWithIdentifier(
                OVMultiChannelComponentInstallController::kSceneIdentifier));
        if (multi) {
            multi->setDelegate(std::move(multiChannel));
        }
        installer = multi;
    } else {
        auto single = std::dynamic_pointer_cast<OVStereoComponentInstallController>(
            storyboard->instantiateControllerWithIdentifier(OVStereoComponentInstallController::kSceneIdentifier));
        if (single) {
            single->setDelegate(std::move(stereo));
        }
        installer = single;
    }
    // A failed cast above leaves this null; nothing is presented then and the caller receives
    // null.
    if (installer) {
        page.presentViewControllerAsModalWindow(installer);
    }
    return installer;
}

// The page needs the pointer to dismiss the installer, so it is cleared only afterwards. A null
// pointer is accepted, which makes a second call harmless.
void OVContactBlock::dismissInstaller(ui::ViewController& page, std::shared_ptr<ui::ViewController>& installer) {
    if (installer) {
        page.dismissViewController(installer);
    }
    installer.reset();
}
