/*
 * Builds the surround extension's pop-over in code, shows it centred over the main view and clears
 * up after it closes. An opening makes sure of the main window, loads the interface, which fills
 * the outlets, then styles it, wraps it in a new pop-over and shows that from a tiny anchor view.
 * A close of the shown pop-over ends in the delegate callback, which removes the anchor and tells
 * the owner, who may then drop the controller. The buttons and the pop-over point back to the
 * controller, so its destructor cuts those ties first. Registration must come before the first
 * opening.
 */
#include "app/effectsui/OVSurroundExtensionUIController.h"

#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVFont.h"
#include "app/mainwindow/OVRouter.h"
#include "app/settings/OVConfig.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Application.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Nib.h"
#include "platform/ui/Popover.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

#include <string>
#include <utility>

namespace {

constexpr ui::Color kBackgroundColor = ui::Color::rgb(0.09765625, 0.0859375, 0.08203125);
constexpr ui::Color kTitleColor = ui::Color::rgb(0.99609375, 0.99609375, 0.99609375);
constexpr ui::Color kTextColor = ui::Color::rgb(0.85546875, 0.85546875, 0.85546875, 0.8);
constexpr ui::Color kCaptionColor = ui::Color::rgb(0.85546875, 0.85546875, 0.85546875, 0.5);
constexpr double kDescriptionLineSpacing = 2;
// The plain look pins the store buttons to the bottom of the view rather than to the bottom bar.
constexpr float kPinnedPriority = 750;
// Both bottom pins stay active all the time; the one at 750 wins and the one at 250 gives way, so
// changing the look only means swapping the two numbers.
constexpr float kLoosePriority = 250;

// The interface's geometry (the view is not flipped: y grows upward from its bottom).
constexpr double kMargin = 24;
constexpr double kTitleBarHeight = 32;
constexpr double kTitleHeight = 24;
constexpr double kBottomBarHeight = 44;
// Two store buttons of 128 leave a gap of 24 between them.
constexpr double kContainerWidth = 280;
// A caption of 18, a gap of 6 and a button of 48 take 72, which leaves 16 free at the top.
constexpr double kContainerHeight = 88;
constexpr double kContainerBottom = 20;
constexpr double kContainerAboveBar = 12;
constexpr ui::Rect kLogoFrame{140, 262, 120, 40};
constexpr ui::Rect kDescriptionFrame{kMargin, 150, 352, 104};
constexpr ui::Rect kDownloadFrame{kMargin, 122, 352, 20};
constexpr ui::Size kStoreButtonSize{128, 48};
constexpr double kCaptionHeight = 18;

// Asks the main bundle at every call, so the texts follow the bundle in place when the pop-over
// opens.
std::string localized(const std::string& key) {
    return fnd::Bundle::main()->localizedString(key, "");
}

// Text, font and colour are left to styleLabel, which runs once the outlets are connected.
std::shared_ptr<ui::TextField> makeLabel(ui::Rect frame) {
    auto label = ui::TextField::labelWithString("");
    label->setFrame(frame);
    label->setAlignment(ui::TextAlignment::Center);
    label->setDrawsBackground(false);
    return label;
}

void styleLabel(ui::TextField& label, const std::string& key, const ui::Font& font, ui::Color color) {
    label.setFont(font);
    label.setTextColor(color);
    label.setStringValue(localized(key));
}

// The tag is the only thing that tells the two store buttons apart, as they share one action. The
// owner is the button's target, so it has to detach itself before it goes; releaseInterface does
// that.
std::shared_ptr<ui::Button> makeImageButton(ui::Rect frame, const char* image, int tag,
                                            OVSurroundExtensionUIController& owner, ui::Action action) {
    auto button = ui::Button::buttonWithImage(ui::Image::named(image), &owner, std::move(action));
    button->setFrame(frame);
    button->setBordered(false);
    button->setImagePosition(ui::CellImagePosition::ImageOnly);
    button->setImageScaling(ui::ImageScaling::ProportionallyUpOrDown);
    button->setTag(tag);
    return button;
}

// The interface file: the card with its title bar, title, logo, description, download line, the two store buttons
// with their captions in a container pinned by two constraints, and the bottom bar of the other looks.
bool buildInterface(ui::ActionTarget& target) {
    // The interface loader hands over a general target. One of another class is refused before any
    // view is made, so no half-connected interface is left behind.
    auto* owner = dynamic_cast<OVSurroundExtensionUIController*>(&target);
    if (!owner) {
        return false;
    }
    using Controller = OVSurroundExtensionUIController;
    const ui::Size size = Controller::kContentSize;
    auto root = std::make_shared<OVCustomBackgroundView>(ui::Rect{{0, 0}, size});

    auto titleBar = std::make_shared<ui::View>(ui::Rect{0, size.height - kTitleBarHeight, size.width, kTitleBarHeight});
    // The frame is in the title bar's own coordinates: 8 above and below a 16 button centres it in
    // the 32 bar, and x = 372 leaves 12 at the right edge.
    auto closeButton = makeImageButton({size.width - 28, 8, 16, 16}, Controller::kCloseImage, 0, *owner,
                                       ui::Action("didTapClose:", &Controller::didTapClose));
    titleBar->addSubview(closeButton);
    root->addSubview(titleBar);

    auto heading = makeLabel({kMargin, size.height - kTitleBarHeight - 22, size.width - 2 * kMargin, 18});
    root->addSubview(heading);

    // No frame is given because the constraints below place the title; its autoresizing mask must
    // not be turned into constraints that compete with them.
    auto title = makeLabel({});
    root->addSubview(title);
    title->setTranslatesAutoresizingMaskIntoConstraints(false);
    // The 0 is only a start: updateTextsAndLayout sets the real distance through the
    // titleTopConstraint outlet, which is why this one constraint has a name.
    auto titleTop = title->topAnchor().constraintEqualToAnchor(root->topAnchor(), 0);
    ui::LayoutConstraint::activateConstraints({
        titleTop,
        title->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor(), kMargin),
        title->trailingAnchor().constraintEqualToAnchor(root->trailingAnchor(), -kMargin),
        title->heightAnchor().constraintEqualToConstant(kTitleHeight),
    });

    auto logo = std::make_shared<ui::ImageView>(kLogoFrame);
    logo->setImageScaling(ui::ImageScaling::ProportionallyUpOrDown);
    root->addSubview(logo);

    auto description = std::make_shared<ui::TextView>(kDescriptionFrame);
    description->setEditable(false);
    description->setSelectable(false);
    description->setDrawsBackground(false);
    root->addSubview(description);

    auto download = makeLabel(kDownloadFrame);
    root->addSubview(download);

    auto bottomBar = std::make_shared<ui::View>(ui::Rect{0, 0, size.width, kBottomBarHeight});
    auto separator = std::make_shared<ui::View>(ui::Rect{0, kBottomBarHeight - 1, size.width, 1});
    auto checkButton = ui::Button::checkboxWithTitle("", nullptr, {});
    checkButton->setFrame({kMargin, 13, 18, 18});
    auto checkTitle = makeLabel({kMargin + 24, 13, 300, 18});
    checkTitle->setAlignment(ui::TextAlignment::Left);
    bottomBar->addSubview(separator);
    bottomBar->addSubview(checkButton);
    bottomBar->addSubview(checkTitle);
    root->addSubview(bottomBar);

    auto container = std::make_shared<ui::View>(ui::Rect{0, 0, kContainerWidth, kContainerHeight});
    const double rightX = kContainerWidth - kStoreButtonSize.width;
    // y = 24 leaves room below the button for its caption of 18 and the gap of 6.
    auto webstore = makeImageButton({0, kCaptionHeight + 6, kStoreButtonSize.width, kStoreButtonSize.height},
                                    Controller::kWebstoreImage, 0, *owner,
                                    ui::Action("didTapDownload:", &Controller::didTapDownload));
    // Tag 1 sends didTapDownload to the extension application's page.
    auto appstore = makeImageButton({rightX, kCaptionHeight + 6, kStoreButtonSize.width, kStoreButtonSize.height},
                                    Controller::kAppstoreImage, 1, *owner,
                                    ui::Action("didTapDownload:", &Controller::didTapDownload));
    auto webstoreLabel = makeLabel({0, 0, kStoreButtonSize.width, kCaptionHeight});
    auto appstoreLabel = makeLabel({rightX, 0, kStoreButtonSize.width, kCaptionHeight});
    // The list mixes buttons and labels, and a braced list in a range-for needs one element type,
    // hence the casts.
    for (const auto& view :
         {std::static_pointer_cast<ui::View>(webstore), std::static_pointer_cast<ui::View>(appstore),
          std::static_pointer_cast<ui::View>(webstoreLabel), std::static_pointer_cast<ui::View>(appstoreLabel)}) {
        container->addSubview(view);
    }
    root->addSubview(container);
    container->setTranslatesAutoresizingMaskIntoConstraints(false);
    // As drawn, the container rests on the bottom bar; each look chooses which pin holds.
    auto toSuperview = container->bottomAnchor().constraintEqualToAnchor(root->bottomAnchor(), -kContainerBottom);
    auto toBottomBar = container->bottomAnchor().constraintEqualToAnchor(bottomBar->topAnchor(), -kContainerAboveBar);
    // The pins ask for different bottoms, 20 from the view's edge against 44 + 12 = 56 over the
    // bar, so they get unequal priorities before they are activated together.
    toSuperview->setPriority(kLoosePriority);
    toBottomBar->setPriority(kPinnedPriority);
    ui::LayoutConstraint::activateConstraints({
        container->centerXAnchor().constraintEqualToAnchor(root->centerXAnchor()),
        container->widthAnchor().constraintEqualToConstant(kContainerWidth),
        container->heightAnchor().constraintEqualToConstant(kContainerHeight),
        toSuperview,
        toBottomBar,
    });

    // The methods that style and show the pop-over use these outlets without a null check, so a
    // view they touch must be connected here.
    owner->customBGView = root;
    owner->titleBar = titleBar;
    owner->closeButton = closeButton;
    owner->whatsNewHeading = heading;
    owner->titleLabel = title;
    owner->titleTopConstraint = titleTop;
    owner->netflixLogoImageView = logo;
    owner->descriptionTextView = description;
    owner->downloadLinkLabel = download;
    owner->bottomBar = bottomBar;
    owner->horizontalSeparator = separator;
    owner->checkButton = checkButton;
    owner->checkButtonTitle = checkTitle;
    owner->storeButtonContainer = container;
    owner->webstoreButton = webstore;
    owner->appstoreButton = appstore;
    owner->webstoreLabel = webstoreLabel;
    owner->appstoreLabel = appstoreLabel;
    owner->storeButtonContainerSuperviewBottomConstraint = toSuperview;
    owner->storeButtonContainerBottomBarBottomConstraint = toBottomBar;
    return true;
}

} // namespace

OVSurroundExtensionUIController::OVSurroundExtensionUIController() = default;

OVSurroundExtensionUIController::~OVSurroundExtensionUIController() {
    // A pop-over still up outlives this controller in the window list: it must neither call back nor send actions
    // here.
    if (popover_) {
        // The delegate is cleared before closing because popoverDidClose calls shared_from_this,
        // which no longer works once destruction has begun.
        popover_->setDelegate(nullptr);
        popover_->close();
    }
    releaseInterface();
}

// Both entries are needed: the router makes the controller by its class name, and loadInterface
// then finds the builder by the interface's name.
void OVSurroundExtensionUIController::registerClass() {
    ui::Nib::registerNib(kNibName, buildInterface);
    ui::ClassRegistry::registerClass(kClassName, [] { return std::make_shared<OVSurroundExtensionUIController>(); });
}

void OVSurroundExtensionUIController::showAtPoint(ui::Point /*point*/) {
    if (popover_ && popover_->isShown()) {
        return;
    }
    OVRouter& router = OVRouter::sharedRouter();
    // The main window comes first, since the pop-over takes its anchor and its position from the
    // main view.
    if (!router.isMainWindowVisible()) {
        router.showMainWindow();
    }
    OVMainContent* main = router.ov_mainViewController();
    if (!main) {
        fnd::Log::error("effectsui", "the surround extension pop-over has no main view to show over");
        return;
    }
    loadInterface();
    // Everything after this dereferences the outlets, so without a root view the opening ends
    // here.
    if (!customBGView) {
        return;
    }
    setUp();
    popover_ = std::make_shared<ui::Popover>();
    popover_->setContentViewController(content_);
    // A transient pop-over also closes on a click outside, without passing through closePopover.
    // That is why the clearing up lives in popoverDidClose.
    popover_->setBehavior(ui::Popover::Behavior::Transient);
    popover_->setAnimates(false);
    popover_->setAppearanceName(ui::Appearance::kVibrantDark);
    // Set before showing, so that no close can go unheard.
    popover_->setDelegate(this);
    anchorAndShow();
}

void OVSurroundExtensionUIController::loadInterface() {
    // The builder replaces the outlets, so the buttons of an earlier interface are detached while
    // they can still be reached.
    releaseInterface();
    if (!ui::Nib::loadNibNamed(kNibName, *this)) {
        return;
    }
    content_ = std::make_shared<ui::ViewController>();
    content_->setView(customBGView);
    // Matches the size the root view is built with, so the bubble fits the card exactly.
    content_->setPreferredContentSize(kContentSize);
}

void OVSurroundExtensionUIController::releaseInterface() {
    // The views may outlive this controller inside a closing pop-over's window.
    for (const auto& button : {webstoreButton, appstoreButton, closeButton}) {
        // The buttons are null until an interface has loaded, as on the first call from
        // loadInterface.
        if (button) {
            button->setTarget(nullptr);
        }
    }
}

void OVSurroundExtensionUIController::setUp() {
    customBGView->setBackgroundColor(kBackgroundColor);
    customBGView->setNeedsDisplay(true);
    closeButton->setImage(ui::Image::named(kCloseImage));
    updateTextsAndLayout();
}

// Runs twice in an opening, from setUp and again at the end of anchorAndShow. Each step sets an
// absolute value, so repeating it changes nothing; keep it that way when adding to it.
void OVSurroundExtensionUIController::updateTextsAndLayout() {
    styleLabel(*titleLabel, kTitleKey, OVFont::SFUITextBoldFontWithSize(18), kTitleColor);
    netflixLogoImageView->setImage(ui::Image::named(kLogoImage));
    updateDescription();
    styleLabel(*downloadLinkLabel, kDownloadKey, OVFont::SFUITextRegularFontWithSize(14), kTextColor);
    styleLabel(*webstoreLabel, kWebstoreKey, OVFont::SFUITextRegularFontWithSize(12), kCaptionColor);
    styleLabel(*appstoreLabel, kAppstoreKey, OVFont::SFUITextRegularFontWithSize(12), kCaptionColor);
    // Whatever mode the router asked for, the plain look.
    storeButtonContainerBottomBarBottomConstraint->setPriority(kLoosePriority);
    // With the priorities swapped, the container's bottom drops from 56 to 20 above the view's
    // edge, into the room the hidden bottom bar leaves.
    storeButtonContainerSuperviewBottomConstraint->setPriority(kPinnedPriority);
    bottomBar->setHidden(true);
    titleBar->setHidden(false);
    // A constant of 40 puts the title's top edge at 372 - 40 = 332, below the title bar, which
    // ends at 340.
    titleTopConstraint->setConstant(kTitleTop);
    whatsNewHeading->setHidden(true);
    customBGView->setNeedsLayout(true);
}

// The base look covers the whole text, then the first occurrence of each phrase is laid over with
// the highlight. The phrases are looked up like the text itself, so a translation can supply its
// own.
void OVSurroundExtensionUIController::updateDescription() {
    ui::ParagraphStyle paragraph;
    paragraph.setLineSpacing(kDescriptionLineSpacing);
    paragraph.setAlignment(ui::TextAlignment::Justified);
    ui::TextAttributes base;
    base.font = OVFont::SFUITextRegularFontWithSize(14);
    base.foregroundColor = kTextColor;
    base.paragraphStyle = paragraph;
    const std::string text = localized(kDescriptionKey);
    ui::AttributedString description(text, base);
    // Only font and colour are set, so the highlighted words keep the paragraph style of the base.
    ui::TextAttributes highlight;
    highlight.font = OVFont::SFUITextBoldFontWithSize(14);
    highlight.foregroundColor = kTitleColor;
    for (const char* key : {kSurroundHighlightKey, kServiceHighlightKey}) {
        const std::string phrase = localized(key);
        // An empty phrase would be found at position 0, so it is treated as not found.
        const size_t found = phrase.empty() ? std::string::npos : text.find(phrase);
        // A translation that words the description without the phrase simply shows it without the highlight.
        if (found == std::string::npos) {
            continue;
        }
        // find counts UTF-8 bytes while the attributed string counts UTF-16 units. After "Écoutez
        // " a phrase starts at byte 9 but at unit 8, because É takes two bytes and one unit.
        const size_t start = ui::AttributedString::utf16Index(text, found);
        const size_t end = ui::AttributedString::utf16Index(text, found + phrase.size());
        description.addAttributes(highlight, {start, end - start});
    }
    descriptionTextView->setAlignment(ui::TextAlignment::Justified);
    descriptionTextView->setAttributedString(std::move(description));
}

// The pop-over needs a view to point at, so a 1 × 1 one is placed where the content's bottom
// should be. In a main view of 1100 × 700 it lies at (549, 163); the content opens above it, and
// its middle, 186 higher, comes close to 350.
void OVSurroundExtensionUIController::anchorAndShow() {
    // Used without a check because showAtPoint has already made sure that there is a main view
    // controller.
    ui::View* mainView = OVRouter::sharedRouter().ov_mainViewController()->view().get();
    const ui::Rect bounds = mainView->bounds();
    const double h = customBGView->frame().height();
    refView_ = std::make_shared<ui::View>(
        ui::Rect{bounds.minX() + bounds.width() * 0.5 - 1, (bounds.height() - h) * 0.5 - 1, 1, 1});
    mainView->addSubview(refView_);
    popover_->showRelativeToRect(refView_->bounds(), refView_.get(), ui::RectEdge::MaxY);
    // Moved only after showing: the pop-over keeps the place it opened at, while the anchor stays
    // in the main view until popoverDidClose takes it out.
    refView_->setFrame({kParkedAnchorOrigin, {1, 1}});
    updateTextsAndLayout();
}

// The owner is told once on either road: through popoverDidClose when the pop-over is up, directly
// from here when it is not.
void OVSurroundExtensionUIController::closePopover() {
    if (popover_ && popover_->isShown()) {
        popover_->close();
        // Going on would tell the owner a second time, and the controller may already be gone
        // after the close.
        return;
    }
    if (didClose) {
        didClose();
    }
}

void OVSurroundExtensionUIController::didTapClose(ActionTarget* /*sender*/) {
    closePopover();
}

void OVSurroundExtensionUIController::didTapDownload(ActionTarget* sender) {
    const auto* control = dynamic_cast<const ui::View*>(sender);
    // A sender that is null or no view counts as tag 0 and opens the web store page.
    const bool webstore = !control || control->tag() == 0;
    ui::Application::shared().openURL(webstore ? OVConfig::surroundExtensionWebstoreLink()
                                               : OVConfig::surroundExtensionAppstoreLink());
}

void OVSurroundExtensionUIController::popoverWillClose(const Notification& /*notification*/) {}

void OVSurroundExtensionUIController::popoverDidClose(const Notification& /*notification*/) {
    // The anchor leaves the main view before the owner is told, so the callback already finds the
    // view without it.
    if (refView_) {
        refView_->removeFromSuperview();
        refView_.reset();
    }
    // The router may let go of this controller in the callback.
    auto keepAlive = shared_from_this();
    if (didClose) {
        didClose();
    }
}
