/*
 * Puts a help area under the larger alert: a centred text with one linked word, and a button that
 * opens a help page in the browser. The constructor runs the whole setup: the layout makes the
 * views, ov_setupUI styles them, and initializeHelpTextView asks the device manager whether the
 * text is to be seen. The answer lives on as the text view's hidden flag, which footerHeight
 * reads, so the closing relayout has to follow it.
 */
#include "app/alerts/OVOrvoUpgradeWindowController.h"

#include "app/alerts/OVSiteLinks.h"
#include "app/controls/OVColorPalette.h"
#include "app/controls/OVFont.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/settings/OVConfig.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/ParagraphStyle.h"
#include "platform/ui/Window.h"

namespace {

constexpr double kHelpHeight = 56.0;
constexpr double kHelpMargin = 20.0;
constexpr double kHelpButtonSize = 20.0;

} // namespace

// A virtual call made from a base constructor would not reach this class's buildLayout, so the
// base is constructed with Deferred and loadLayout runs here. ov_setupUI needs the views that step
// makes and also reads deviceManager_.
OVOrvoUpgradeWindowController::OVOrvoUpgradeWindowController(std::shared_ptr<OrvoDeviceManager> deviceManager)
    : OVExperienceMoreAlertWindowController(Deferred{}),
      deviceManager_(deviceManager ? std::move(deviceManager) : OrvoDeviceManager::shared()) {
    loadLayout();
    ov_setupUI();
}

void OVOrvoUpgradeWindowController::buildLayout(ui::View& content) {
    OVExperienceMoreAlertWindowController::buildLayout(content);
    helpBackgroundView = std::make_shared<OVSmoothColorBorderView>();
    visualsView->addSubview(helpBackgroundView);
    helpTextView = std::make_shared<ui::TextView>();
    helpTextView->setEditable(false);
    helpScrollview = std::make_shared<ui::ScrollView>();
    // The text view is the scroll view's document, so it is not added to visualsView, and
    // layoutExtras gives it a frame that starts at 0, 0.
    helpScrollview->setDocumentView(helpTextView);
    helpScrollview->setDrawsBackground(false);
    visualsView->addSubview(helpScrollview);
    helpButton = std::make_shared<OVHoverImageButton>(ui::Rect(0, 0, kHelpButtonSize, kHelpButtonSize));
    helpButton->setTarget(this);
    helpButton->setAction(ui::Action("helpButtonClick:", &OVOrvoUpgradeWindowController::helpButtonClick));
    visualsView->addSubview(helpButton);
}

void OVOrvoUpgradeWindowController::ov_setupUI() {
    backgroundView->setBackgroundColor(color191B1F_2());
    setAlertfont(OVFont::defaultExtraLightFontWithSize(24));
    setDescriptionFont(OVFont::experienceMoreAlertDescriptionFont());
    setAlertcolor(ui::Color::rgb(1, 1, 1, 1));
    helpButton->setNormalImage(ui::Image::named("help_normal"));
    helpButton->setHoverImage(ui::Image::named("help_hover"));
    helpButton->setImage(helpButton->normalImage());
    initializeHelpTextView();
    relayout();
}

void OVOrvoUpgradeWindowController::initializeHelpTextView() {
    const auto bundle = fnd::Bundle::main();
    const std::string text = bundle->localizedString(kHelpStringKey);
    ui::ParagraphStyle paragraph;
    paragraph.setMaximumLineHeight(16);
    paragraph.setLineSpacing(4);
    paragraph.setAlignment(ui::TextAlignment::Center);
    paragraph.setLineBreakMode(ui::LineBreakMode::ByWordWrapping);
    ui::TextAttributes attributes;
    attributes.paragraphStyle = paragraph;
    attributes.font = OVFont::defaultRegularFontWithSize(13);
    attributes.foregroundColor = ui::Color::whiteColor();
    attributes.backgroundColor = ui::Color::clear();
    ui::AttributedString styled(text, attributes);
    const std::string word = bundle->localizedString(kLinkWordKey);
    // An empty word counts as not found, since find would otherwise match it at 0. Without a match
    // the text is shown with no link.
    const size_t at = word.empty() ? std::string::npos : text.find(word);
    if (at != std::string::npos) {
        ui::TextAttributes link;
        link.link = OVConfig::blogLink();
        // find counts bytes while the attribute range counts UTF-16 units. In "Né article." the
        // word starts at byte 4 but at unit 3, and ends at byte 12 but unit 11, which gives the
        // range {3, 8}.
        const size_t start = ui::AttributedString::utf16Index(text, at);
        const size_t end = ui::AttributedString::utf16Index(text, at + word.size());
        styled.addAttributes(link, {start, end - start});
    }
    ui::TextAttributes linkLook;
    linkLook.foregroundColor = ui::Color::whiteColor();
    linkLook.underlineColor = ui::Color::whiteColor();
    linkLook.underlineStyle = ui::TextAttributes::kUnderlineStyleSingle;
    helpTextView->setLinkTextAttributes(linkLook);
    helpTextView->setDrawsBackground(false);
    helpTextView->setAttributedString(styled);
    // All three conditions must hold. They are read once, during construction, so a later change
    // of the device does not show or hide the text.
    const bool helps = deviceManager_->isSystemwideEnabled() == OVDeviceAccessState::driverUnavailable &&
                       deviceManager_->hasOrvoDevice() && deviceManager_->doesDeviceVersionMatchesPreferredCompatibleVersion();
    helpBackgroundView->setHidden(!helps);
    helpTextView->setHidden(!helps);
    helpScrollview->setHidden(!helps);
    helpScrollview->setAutohidesScrollers(false);
    helpScrollview->setScrollerStyle(ui::ScrollerStyle::Legacy);
}

double OVOrvoUpgradeWindowController::footerHeight() const {
    // The pointer is tested first because it is null until buildLayout has made the view.
    return helpTextView && !helpTextView->isHidden() ? kHelpHeight : 0.0;
}

void OVOrvoUpgradeWindowController::layoutExtras(double height) {
    OVExperienceMoreAlertWindowController::layoutExtras(height);
    const double width = window()->frame().width();
    // With a width of 500 the text runs from 20 to 452 and the button from 460 to 480, 8 apart.
    // The height of 56 - 16 = 40 leaves 8 above and below within the footer.
    const ui::Rect help{kHelpMargin, 8, width - 2 * kHelpMargin - kHelpButtonSize - 8, kHelpHeight - 16};
    helpBackgroundView->setFrame(help);
    helpScrollview->setFrame(help);
    helpTextView->setFrame({0, 0, help.width(), help.height()});
    helpButton->setFrame({width - kHelpMargin - kHelpButtonSize, 8, kHelpButtonSize, kHelpButtonSize});
}

void OVOrvoUpgradeWindowController::setAlertButtonTitles(const std::vector<std::string>& titles) {
    // This names OVCustomAlertWindowController and so passes over the direct base. It must run
    // first, because the next step reads the title back from button2.
    OVCustomAlertWindowController::setAlertButtonTitles(titles);
    // The second title is looked up again, so a caller's key shows its text.
    setBoldSecondTitle(fnd::Bundle::main()->localizedString(button2->title()));
}

void OVOrvoUpgradeWindowController::helpButtonClick(ui::Button*) {
    const std::string page = OVSiteLinks::kDownloadHelpWebStore();
    if (page.empty()) {
        fnd::Log::error("alerts", "no download-help page to open");
        return;
    }
    ui::Application::shared().openURL(page);
}
