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
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ParagraphStyle.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <map>

namespace {

constexpr double kAccessoryGapAbove = 8.0;
constexpr double kAccessoryGapBelow = 33.0 - 17.0;
constexpr double kHelpHeight = 56.0;
constexpr double kHelpMargin = 20.0;
constexpr double kHelpButtonSize = 20.0;

ui::TextAttributes boldButtonAttributes() {
    ui::TextAttributes bold;
    bold.font = OVFont::alertButtonBoldFont();
    bold.foregroundColor = colorFFFFFF();
    ui::ParagraphStyle centred;
    centred.setAlignment(ui::TextAlignment::Center);
    bold.paragraphStyle = centred;
    return bold;
}

} // namespace

OVOrvoUpgradeWindowController::OVOrvoUpgradeWindowController(std::shared_ptr<OrvoDeviceManager> deviceManager)
    : OVCustomAlertWindowController(Deferred{}, false),
      deviceManager_(deviceManager ? std::move(deviceManager) : OrvoDeviceManager::shared()) {
    loadLayout();
    ov_setupUI();
}

void OVOrvoUpgradeWindowController::buildLayout(ui::View& content) {
    OVCustomAlertWindowController::buildLayout(content);
    backgroundView = std::make_shared<OVCustomBackgroundView>(content.bounds());
    visualsView->addSubview(backgroundView, ui::OrderingMode::Below, nullptr);
    helpBackgroundView = std::make_shared<OVSmoothColorBorderView>();
    visualsView->addSubview(helpBackgroundView);
    helpTextView = std::make_shared<ui::TextView>();
    helpTextView->setEditable(false);
    helpScrollview = std::make_shared<ui::ScrollView>();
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
    const size_t at = word.empty() ? std::string::npos : text.find(word);
    if (at != std::string::npos) {
        ui::TextAttributes link;
        link.link = OVConfig::blogLink();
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
    const bool helps = deviceManager_->isSystemwideEnabled() == OVDeviceAccessState::driverUnavailable &&
                       deviceManager_->hasOrvoDevice() && deviceManager_->doesDeviceVersionMatchesPreferredCompatibleVersion();
    helpBackgroundView->setHidden(!helps);
    helpTextView->setHidden(!helps);
    helpScrollview->setHidden(!helps);
    helpScrollview->setAutohidesScrollers(false);
    helpScrollview->setScrollerStyle(ui::ScrollerStyle::Legacy);
}

double OVOrvoUpgradeWindowController::footerHeight() const {
    return helpTextView && !helpTextView->isHidden() ? kHelpHeight : 0.0;
}

void OVOrvoUpgradeWindowController::layoutExtras(double height) {
    const double width = window()->frame().width();
    backgroundView->setFrame({0, 0, width, height});
    const ui::Rect help{kHelpMargin, 8, width - 2 * kHelpMargin - kHelpButtonSize - 8, kHelpHeight - 16};
    helpBackgroundView->setFrame(help);
    helpScrollview->setFrame(help);
    helpTextView->setFrame({0, 0, help.width(), help.height()});
    helpButton->setFrame({width - kHelpMargin - kHelpButtonSize, 8, kHelpButtonSize, kHelpButtonSize});
}

void OVOrvoUpgradeWindowController::setAlertButtonTitles(const std::vector<std::string>& titles) {
    OVCustomAlertWindowController::setAlertButtonTitles(titles);
    // The second title is looked up again, so a caller's key shows its text.
    const std::string title = fnd::Bundle::main()->localizedString(button2->title());
    const ui::TextAttributes bold = boldButtonAttributes();
    button2->setAttributedTitle(ui::AttributedString(title, bold));
    button2->setAttributedAlternateTitle(ui::AttributedString(title, bold));
}

void OVOrvoUpgradeWindowController::setAccessoryView(const std::shared_ptr<ui::View>& view) {
    if (!view || view == accessoryView.lock()) {
        return;
    }
    accessoryView = view;
    accessoryHeight_ = std::max(view->frame().height(), 20.0);
    accessoryGap_ = kAccessoryGapAbove;
    accessoryGapBelow_ = kAccessoryGapBelow;
    relayout();
    backgroundView->addSubview(view);
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    const std::map<std::string, ui::View*> views = {
        {"view", view.get()}, {"topView", descriptionField.get()}, {"bottomView", button1.get()}};
    accessoryConstraints_.clear();
    accessoryConstraints_ =
        ui::LayoutConstraint::constraintsWithVisualFormat("V:[topView]-8-[view]-33-[bottomView]", 0, {}, views);
    accessoryConstraints_.push_back(ui::LayoutConstraint::constraintWithItem(
        view.get(), ui::LayoutAttribute::CenterX, ui::LayoutRelation::Equal, backgroundView.get(),
        ui::LayoutAttribute::CenterX, 1.0, 0.0));
    ui::LayoutConstraint::activateConstraints(accessoryConstraints_);
    window()->contentView()->layoutSubtreeIfNeeded();
}

ui::Font OVOrvoUpgradeWindowController::checkBoxFont() const {
    return OVFont::experienceMoreAlertSupressButtonMsgFont();
}

ui::Color OVOrvoUpgradeWindowController::checkBoxColor() const {
    return ui::Color::rgb(195.0 / 255.0, 202.0 / 255.0, 212.0 / 255.0, 0.8);
}

void OVOrvoUpgradeWindowController::helpButtonClick(ui::Button*) {
    const std::string page = OVSiteLinks::kDownloadHelpWebStore();
    if (page.empty()) {
        fnd::Log::error("alerts", "no download-help page to open");
        return;
    }
    ui::Application::shared().openURL(page);
}
