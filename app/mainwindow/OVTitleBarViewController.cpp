/*
 * Builds the title bar in code and switches it between main, page and tips modes by hiding and
 * showing views that partly share the same places. loadView creates the views, viewDidLoad fills
 * them, and viewWillAppear brings them up to date with the active screen, the tips and the
 * account. Clicks and menu choices go out through OVMainContentRouting; gain changes come back
 * through the shared pre-amp model, and tips, account and action events through notifications
 * heard between viewDidAppear and viewDidDisappear. The controller must be owned by a shared_ptr,
 * because its callbacks check a weak reference before they touch it.
 */
#include "app/mainwindow/OVTitleBarViewController.h"

#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVCustomPopOverWC.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVTextButton.h"
#include "app/controls/OVThemeColor.h"
#include "app/controls/OVVerticalOnePixelLine.h"
#include "app/core/OVCoreEnvironment.h"
#include "app/effects/OVHelpAction.h"
#include "app/effectspanels/OVPreampGainVM.h"
#include "app/mainwindow/OVAnalyticsManager.h"
#include "app/mainwindow/OVMainContentRouting.h"
#include "app/mainwindow/OVMainWindowEdition.h"
#include "app/mainwindow/OVTitleBarMenuButton.h"
#include "app/settings/OVConfig.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NumberFormatter.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Nib.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace {

// The width the frames in loadView are worked out for. Controls with a flexible left margin then
// keep their distance from the right edge: in a bar 1300 wide the menu button moves from x 1048 to
// 1248.
constexpr double kBarWidth = 1100;
// The window's close and minimise buttons sit at x 20 and 40 (14 wide) in the bar's top-left corner: the bar's own
// leading content starts clear of them.
constexpr double kLeadingX = 66;
constexpr ui::Color kTitleColor = ui::Color::rgb(194 / 256.0, 201 / 256.0, 211 / 256.0);
constexpr ui::Color kBarColor = ui::Color::rgb(20 / 256.0, 21 / 256.0, 25 / 256.0);
constexpr ui::Color kCloseBackground = ui::Color::rgb(13 / 256.0, 16 / 256.0, 16 / 256.0, 0.54);

// Without a main bundle the fallback is returned, or the key itself when the fallback is empty, so
// "Back" still reads "Back".
std::string localized(std::string_view key, std::string_view fallback = "") {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, fallback) : std::string(fallback.empty() ? key : fallback);
}

// The menu's own words where the texts table has none: the surround item's key is not a title to show.
std::string_view menuFallback(int tag) {
    return tag == OVTitleBarViewController::kSurroundExtensionTag ? "5.1 Surround on Netflix" : "";
}

ui::ParagraphStyle tailTruncating(ui::TextAlignment alignment) {
    ui::ParagraphStyle style;
    style.setAlignment(alignment);
    style.setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    return style;
}

// The close buttons' title: centred over its whole length, one line of at most 23 points.
ui::AttributedString closeTitleString(const std::string& text) {
    ui::ParagraphStyle style = tailTruncating(ui::TextAlignment::Center);
    style.setLineSpacing(0);
    style.setMaximumLineHeight(23);
    ui::TextAttributes attributes;
    attributes.foregroundColor = kTitleColor;
    attributes.font = OVFont::defaultRegularFontWithSize(15);
    attributes.paragraphStyle = style;
    return ui::AttributedString(text, attributes);
}

std::shared_ptr<ui::TextField> makeLabel(ui::Rect frame) {
    auto label = ui::TextField::labelWithString("");
    label->setFrame(frame);
    return label;
}

// A negative index means that no item has the tag; the result is then null and callers must test
// it.
std::shared_ptr<ui::PopUpButtonItem> itemWithTag(ui::PopUpButton& button, int tag) {
    const int index = button.indexOfItemWithTag(tag);
    return index < 0 ? nullptr : button.itemAtIndex(index);
}

// One entry for the whole program, not one per bar. Being a local static, it is constructed on
// first use, so it can be set before a bar exists.
OVTitleBarViewController::SignOutEntry& signOutEntry() {
    static OVTitleBarViewController::SignOutEntry entry;
    return entry;
}

} // namespace

// Replaces the entry without touching a bar already on screen. The Sign Out item follows the next
// time updateSignOutItem runs: when the menu is set up or opened, or on an account notification.
void OVTitleBarViewController::setSignOutEntry(SignOutEntry entry) {
    signOutEntry() = std::move(entry);
}

// The gain model is made here, ahead of the views, because viewDidLoad already reads it for the
// label. The same model is later handed to the pop-over's content.
OVTitleBarViewController::OVTitleBarViewController()
    : preampGainVM_(std::make_shared<OVPreampGainVM>(OVEffectsPanelsServices{})) {}

// The pop-over's delegate is cleared so that a window controller still held elsewhere no longer
// reports its closing here.
OVTitleBarViewController::~OVTitleBarViewController() {
    endObservations();
    if (preAmpPopOverWC_) {
        preAmpPopOverWC_->setDelegate({});
    }
}

// The factory makes a new controller for each scene request. The initial scene has to carry the
// same name as the scene added above it.
void OVTitleBarViewController::registerStoryboard() {
    ui::Storyboard::registerStoryboard(kStoryboardName, [](ui::Storyboard& storyboard) {
        storyboard.addScene("OVTitleBarViewController",
                            [](ui::Storyboard&) { return std::make_shared<OVTitleBarViewController>(); });
        storyboard.setInitialScene("OVTitleBarViewController");
    });
}

// The scene: the bar is laid out for the main window's width and follows it.
void OVTitleBarViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, kBarWidth, kBarHeight});
    root->setAutoresizingMask(ui::View::kWidthSizable);

    // Added before its siblings so that it lies behind them as the bar's background.
    customView = std::make_shared<OVCustomBackgroundView>(root->bounds());
    customView->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    root->addSubview(customView);

    titleImageView = std::make_shared<ui::ImageView>(ui::Rect{kLeadingX, 12, 118, 26});
    titleImageView->setImage(ui::Image::named("titlebar_logo"));
    root->addSubview(titleImageView);

    // Takes the same left edge as the logo, x 66, so it starts hidden.
    backButtonView = std::make_shared<ui::Button>(ui::Rect{kLeadingX, 10, 90, 30});
    backButtonView->setBordered(false);
    backButtonView->setTarget(this);
    backButtonView->setAction(ui::Action("backButtonClick:", &OVTitleBarViewController::backButtonClick));
    backButtonView->setHidden(true);
    root->addSubview(backButtonView);

    // Spans x 400 to 700 of 1100, so its middle is the bar's middle at 550; the flexible margins
    // on both sides keep it there when the width changes.
    titleLabel = makeLabel({kBarWidth / 2 - 150, 15, 300, 20});
    titleLabel->setAlignment(ui::TextAlignment::Center);
    titleLabel->setAutoresizingMask(ui::View::kMinXMargin | ui::View::kMaxXMargin);
    titleLabel->setHidden(true);
    root->addSubview(titleLabel);

    const uint32_t right = ui::View::kMinXMargin;
    popUpButton = std::make_shared<OVTitleBarMenuButton>(ui::Rect{kBarWidth - 52, 9, 32, 32});
    popUpButton->setAutoresizingMask(right);
    // Needs popUpButton to exist, since it adds the items and handlers to it.
    buildMenu();
    root->addSubview(popUpButton);

    // Both close buttons have this frame, x 990 to 1080, which also covers the menu button's place
    // at 1048 to 1080. The page and tips modes therefore show one close button and hide the other
    // along with the menu button.
    closeSettings = std::make_shared<OVTextButton>(ui::Rect{kBarWidth - 110, 10, 90, 30});
    closeSettings->setAutoresizingMask(right);
    closeSettings->setTarget(this);
    closeSettings->setAction(ui::Action("closeSettingsUI:", &OVTitleBarViewController::closeSettingsUI));
    root->addSubview(closeSettings);

    closeTipsButton = std::make_shared<OVTextButton>(ui::Rect{kBarWidth - 110, 10, 90, 30});
    closeTipsButton->setAutoresizingMask(right);
    closeTipsButton->setTarget(this);
    closeTipsButton->setAction(ui::Action("closeTipsUI:", &OVTitleBarViewController::closeTipsUI));
    root->addSubview(closeTipsButton);

    // Runs from x 824 to 1036, leaving 12 points before the menu button at 1048.
    profilesContainerView = std::make_shared<ui::View>(ui::Rect{kBarWidth - 276, 9, 212, 32});
    profilesContainerView->setAutoresizingMask(right);
    root->addSubview(profilesContainerView);

    // The pre-amp control sits in a holder of its own, so that its frame's x is where the pop-over's arrow points.
    auto preAmpHolder = std::make_shared<ui::View>(ui::Rect{kBarWidth - 478, 9, 190, 32});
    preAmpHolder->setAutoresizingMask(right);
    root->addSubview(preAmpHolder);
    // An x of 56 inside the holder at 622 puts the control at 678 to 812 in the bar, 12 points
    // short of the profiles container. didTapPreAmpButton reads this same 56 as the arrow
    // position, so moving the view in its holder moves the arrow too.
    preAmpView = std::make_shared<OVCustomBackgroundView>(ui::Rect{56, 0, 134, 32});
    preAmpHolder->addSubview(preAmpView);
    preAmpLable = makeLabel({8, 8, 60, 16});
    preAmpView->addSubview(preAmpLable);
    preAmpSeparator = std::make_shared<OVVerticalOnePixelLine>(ui::Rect{70, 6, 1, 20});
    preAmpView->addSubview(preAmpSeparator);
    preAmpValueLabel = makeLabel({74, 8, 56, 16});
    preAmpValueLabel->setAlignment(ui::TextAlignment::Center);
    preAmpView->addSubview(preAmpValueLabel);
    // A transparent button over the whole control, added last so that it lies above the labels and
    // takes clicks anywhere on them.
    preAmpButton = std::make_shared<ui::Button>(preAmpView->bounds());
    preAmpButton->setTransparent(true);
    preAmpButton->setTarget(this);
    preAmpButton->setAction(ui::Action("didTapPreAmpButton:", &OVTitleBarViewController::didTapPreAmpButton));
    preAmpView->addSubview(preAmpButton);

    recordingButton = std::make_shared<ui::Button>(ui::Rect{kLeadingX + 130, 13, 24, 24});
    recordingButton->setTarget(this);
    recordingButton->setAction(ui::Action("recordButtonAction:", &OVTitleBarViewController::recordButtonAction));
    recordingButton->setHidden(true);
    root->addSubview(recordingButton);

    test3DConfigButton = std::make_shared<ui::Button>(ui::Rect{kLeadingX + 160, 13, 24, 24});
    test3DConfigButton->setBordered(false);
    test3DConfigButton->setTarget(this);
    test3DConfigButton->setAction(
        ui::Action("apply3DTestSettings:", &OVTitleBarViewController::apply3DTestSettings));
    test3DConfigButton->setHidden(true);
    root->addSubview(test3DConfigButton);

    setView(root);
}

// Creates the items once, with localization keys as their titles; setUpMainMenu later looks the
// keys up and sets the visible text, colour and target.
void OVTitleBarViewController::buildMenu() {
    struct Entry {
        const char* title; // localization key
        int tag;
    };
    // The first item is the pull-down's face.
    const Entry entries[] = {{"", -1},
                             {"Settings", kSettingsTag},
                             {"Tips", kTipsTag},
                             {"5.1 Netflix Item", kSurroundExtensionTag},
                             {"Upgrade Driver", kUpgradeDriverTag},
                             {"Help", kHelpTag},
                             {"About", kAboutTag},
                             {"Sign Out", kSignOutTag},
                             {"Quit", kQuitTag}};
    for (const Entry& entry : entries) {
        auto item = popUpButton->addItemWithTitle(entry.title);
        item->setTag(entry.tag);
        // The face has tag -1 and is not a choice, so it gets no action.
        if (entry.tag >= 0) {
            item->setAction(
                ui::Action("popUpMenuItemSelection:", &OVTitleBarViewController::popUpMenuItemSelection));
        }
    }
    // The controller owns the button and the button owns these handlers, so a strong reference
    // here would keep both alive for good. The weak one is tested before the raw pointer is used.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    popUpButton->setMenuWillOpen([this, weak] {
        if (weak.lock()) {
            menuWillOpen();
        }
    });
    popUpButton->setMenuDidClose([this, weak] {
        if (weak.lock()) {
            menuDidClose();
        }
    });
}

void OVTitleBarViewController::viewDidLoad() {
    ui::TextAttributes backAttributes;
    backAttributes.foregroundColor = kTitleColor;
    backAttributes.font = OVFont::defaultRegularFontWithSize(15);
    backAttributes.paragraphStyle = tailTruncating(ui::TextAlignment::Center);
    backButtonView->setAttributedTitle(ui::AttributedString("< " + localized("Back"), backAttributes));
    titleLabel->setFont(OVFont::settingsExtraLightFontWithSize(16));
    titleLabel->setTextColor(OVThemeColor::settingsText());
    closeSettings->setHidden(true);
    closeTipsButton->setHidden(true);
    setUpMainMenu();
    setUpPreAmpControl();

    auto& routing = OVMainContentRouting::shared();
    // Comes after setUpMainMenu, which may show the menu button according to the active screen;
    // page mode has to hide it afterwards. An update in progress takes precedence over the check
    // for an open settings page.
    if (OVDefaults::sharedDefaults()->isUpdateInProgress()) {
        showPageMode(true, 0, true);
        routing.showSetting(false, 2);
    } else if (routing.isSettingsShown()) {
        showPageMode(true, 0, true);
    }
    customView->setBackgroundColor(kBarColor);
    customView->setNeedsDisplayInRect(customView->bounds());
    if (!profilesInfoView) {
        // Made once: the controller keeps the profile title and its windows for the bar's whole life.
        profilesInfoVC = ui::ClassRegistry::make<ui::ViewController>(kProfilesInfoClassName);
        if (profilesInfoVC) {
            addChildViewController(profilesInfoVC);
        }
        // When no class is registered under the name, the routing supplies a picker view instead.
        // If that is null as well, the container stays empty and a later run would try again.
        profilesInfoView = profilesInfoVC ? profilesInfoVC->view() : routing.makeProfilePickerView();
        if (profilesInfoView) {
            profilesInfoView->setFrame(profilesContainerView->bounds());
            profilesContainerView->addSubview(profilesInfoView);
        }
    }

    routing.registerToolTip(kMenuToolTipIdentifier, *popUpButton, localized("HamburgerToolTip - tipDescription"));

    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // The pop-over's content receives this model too and may outlive the bar, so the callback
    // checks that the controller still exists. It covers later changes; setUpPreAmpControl has
    // already written the first value.
    preampGainVM_->setValueChangeCallback([this, weak](OVPreampGainVMEvent) {
        if (weak.lock()) {
            updatePreAmpValueLabel();
        }
    });
}

// Catches up on what may have changed while the bar was off screen, when its notification
// observers are removed: the active screen, the viewed tips and the account.
void OVTitleBarViewController::viewWillAppear() {
    recordingButton->setHidden(true);
    update3DTestSwitch();
    setUpMainMenu();
    updateMenuButtonImage();
    updateProfileAndPreAmpVisibility();
}

void OVTitleBarViewController::viewDidAppear() {
    // viewWillAppear has just reset the switch to tag 0, so this call turns it on: in a test build
    // the 3D configuration is applied each time the bar appears.
    if (OVMainWindowEdition::is3DConfigTestBuild()) {
        apply3DTestSettings(test3DConfigButton.get());
    }
    observeWhileOnScreen();
}

void OVTitleBarViewController::viewDidDisappear() {
    // The pop-over is a window of its own and would otherwise stay up after the bar has gone.
    if (preAmpPopOverWC_) {
        preAmpPopOverWC_->hidePopover();
    }
    endObservations();
}

void OVTitleBarViewController::observeWhileOnScreen() {
    // Drops earlier registrations first, so that a second viewDidAppear without a disappearance
    // between does not make each handler run twice.
    endObservations();
    auto& center = fnd::NotificationCenter::defaultCenter();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto main = fnd::DispatchQueue::main();
    // Posters on other threads reach the bar on the main queue; main-thread posts are handled at once.
    auto observe = [&](const char* name, std::function<void(const fnd::NotificationCenter::Notification&)> handler) {
        observations_.push_back(center.addObserver(name, nullptr, nullptr, [weak, main, handler](const auto& n) {
            if (fnd::DispatchQueue::isMainThread()) {
                if (weak.lock()) {
                    handler(n);
                }
                return;
            }
            // The notification is a reference that belongs to the poster's call, so it is copied
            // before the work is queued.
            fnd::NotificationCenter::Notification copy = n;
            // The controller may go away between posting and running, hence the second check. A
            // block already queued still runs after endObservations if the controller is alive.
            main->async([weak, handler, copy] {
                if (weak.lock()) {
                    handler(copy);
                }
            });
        }));
    };
    observe(kTipsDidRefreshNotification, [this](const fnd::NotificationCenter::Notification&) { tipsDidRefresh(); });
    observe(kTipsSchemaViewStateUpdateNotification, [this](const fnd::NotificationCenter::Notification&) { tipsSchemaViewStateUpdate(); });
    observe(kActionExecutedNotification,
            [this](const fnd::NotificationCenter::Notification& n) { actionEventWithNotification(n.userInfo); });
    observe(kAccountUpdateNotification, [this](const fnd::NotificationCenter::Notification&) { updateSignOutItem(); });
}

// With nothing registered this does nothing, so the destructor may call it after viewDidDisappear
// already has.
void OVTitleBarViewController::endObservations() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    for (const auto& observation : observations_) {
        center.remove(observation);
    }
    observations_.clear();
}

// ---- Main menu.

void OVTitleBarViewController::setUpMainMenu() {
    // Named screens, not positions in the list of screens: a screen added later must not show the menu by accident.
    const OVActiveScreen screen = OVMainContentRouting::shared().activeScreen();
    popUpButton->setHidden(screen == OVActiveScreen::eSettingScreen ||
                           screen == OVActiveScreen::eFeatureTipsWebScreen);
    popUpButton->setAppearance(ui::Appearance::kVibrantDark);
    // Selects the face, so that no earlier choice stays selected.
    popUpButton->selectItemWithTag(-1);

    // The toolkit's menus are dark whatever the appearance: a title without a colour of its own would draw black on
    // them, so the items take the bar's text colour.
    ui::TextAttributes attributes;
    attributes.paragraphStyle = tailTruncating(ui::TextAlignment::Natural);
    attributes.font = ui::Font::systemFont(14);
    attributes.foregroundColor = OVThemeColor::settingsText();
    for (const auto& item : popUpButton->itemArray()) {
        // The face has no text and the driver item is hidden below, so neither gets a styled title
        // or a target here.
        if (item->tag() < 0 || item->tag() == kUpgradeDriverTag) {
            continue;
        }
        item->setAttributedTitle(
            ui::AttributedString(localized(item->title(), menuFallback(item->tag())), attributes));
        item->setTarget(this);
    }
    // The driver upgrade is offered from the settings page; the menu never shows it.
    if (auto upgrade = itemWithTag(*popUpButton, kUpgradeDriverTag)) {
        upgrade->setHidden(true);
    }
    updateSignOutItem();
}

// Hides the item unless both functions are set and the account is signed in. The order of the
// tests matters: isSignedIn is called only after it is known to be set.
void OVTitleBarViewController::updateSignOutItem() {
    const SignOutEntry& entry = signOutEntry();
    if (auto signOut = itemWithTag(*popUpButton, kSignOutTag)) {
        signOut->setHidden(!entry.signOut || !entry.isSignedIn || !entry.isSignedIn());
    }
}

// Both casts and lookups may fail: a sender that is null or no pop-up button, or a button with
// nothing selected, is treated as a choice of Settings.
void OVTitleBarViewController::popUpMenuItemSelection(ui::ActionTarget* sender) {
    auto* button = dynamic_cast<ui::PopUpButton*>(sender);
    auto item = button ? button->selectedItem() : nullptr;
    selectMenuItemWithTag(item ? item->tag() : kSettingsTag);
}

void OVTitleBarViewController::selectMenuItemWithTag(int tag) {
    auto& routing = OVMainContentRouting::shared();
    switch (tag) {
    case kAboutTag:
        routing.showSetting(false, 2);
        break;
    case kHelpTag:
        runHelp();
        break;
    case kQuitTag:
        routing.terminate();
        break;
    case kTipsTag:
        showFeatureTips();
        break;
    case kSurroundExtensionTag:
        routing.showSurroundExtensionCommunicationWindowAt({0, 0}, 0);
        break;
    case kUpgradeDriverTag:
        routing.showSettingsScreen("AudioTabUpgradeComponent", "Upgrade Later", 1, 2);
        break;
    case kSignOutTag:
        // Chosen from a menu that was opened before the account went: nothing to sign out then.
        if (const SignOutEntry& entry = signOutEntry(); entry.signOut && entry.isSignedIn && entry.isSignedIn()) {
            entry.signOut();
        }
        break;
    // Takes the Settings tag and any tag without a case of its own. About makes the same call with
    // false as its first argument.
    default:
        routing.showSetting(true, 2);
        break;
    }
}

void OVTitleBarViewController::runHelp() {
    OVHelpAction help;
    help.setUrl(OVConfig::helpLink());
    // The custom help action is tried first, then the environment's mail function if one is set.
    // With neither, nothing opens, but the event below is still tracked.
    if (help.supportsCustomHelpAction()) {
        help.executeCustomHelpAction();
    } else if (const auto& sendSupportMail = OVCoreEnvironment::current().sendSupportMail) {
        sendSupportMail(OVConfig::helpLink());
    }
    OVAnalyticsManager::sharedManager()->trackWithEvent(kHelpAnalyticsEvent,
                                                        fnd::Dictionary{{"Vendor Name", OVConfig::resellerName()},
                                                                        {"Type", "Help"},
                                                                        {"Screen", "Main Widnow Menu"}});
}

void OVTitleBarViewController::showFeatureTips() {
    auto& routing = OVMainContentRouting::shared();
    // A list that has not been loaded is treated as an empty one. Exactly one tip is opened
    // directly; none, or two and more, lead to the full-screen page at the end.
    const auto tips = routing.featureTips().value_or(std::vector<OVMainContentRouting::FeatureTip>{});
    if (tips.size() == 1) {
        const auto& tip = tips.front();
        // A description takes precedence over the link: when a tip has both and the description is
        // not registered, the link is not tried.
        if (tip.nibDescription) {
            // The name comes with downloaded data: only an interface file the program carries is opened.
            if (ui::Nib::isRegistered(*tip.nibDescription)) {
                routing.showFeatureTipsDescriptionWindowWithDescriptionNib(*tip.nibDescription);
            }
        } else if (tip.learnMoreURLPath) {
            // Downloaded data: only a web address over https is opened, never a file or another program's scheme.
            auto url = fnd::Url::parse(*tip.learnMoreURLPath);
            // An http address, an https one without a host, or text that does not parse is dropped
            // without a message.
            if (url && url->scheme() == "https" && url->host() && !url->host()->empty()) {
                routing.openURL(url->absoluteString());
            }
        }
        return;
    }
    // Without a loaded list there is no version to record as viewed.
    if (const auto version = routing.featureTipsVersion()) {
        fnd::UserDefaults::standardUserDefaults()->setInteger(kViewedTipsVersionKey, *version);
    }
    // Posted after the version is stored, because the handler reads the stored value back, and at
    // once when on the main thread. With list version 4 and 3 stored, the store makes it 4, 4 < 4
    // is false, and the indicator goes away.
    fnd::NotificationCenter::defaultCenter().post(kTipsSchemaViewStateUpdateNotification);
    routing.showFeatureTipsInFullscreen();
}

// The default of 1 stands in when nothing is stored: a list at version 1 then counts as viewed,
// and version 2 is the first to bring up the indicator.
int64_t OVTitleBarViewController::viewedTipsVersion() const {
    return fnd::UserDefaults::standardUserDefaults()->objectRegisteringDefault(kViewedTipsVersionKey, int64_t{1})
        .intValue();
}

void OVTitleBarViewController::updateMenuButtonImage() {
    const int64_t viewed = viewedTipsVersion();
    // Without a loaded list there is nothing new: the plain image.
    const auto tipsVersion = OVMainContentRouting::shared().featureTipsVersion();
    // The optional is tested before it is dereferenced. Viewed 3 against list version 4 gives the
    // indicator image; 4 against 4, or a list older than the viewed one, gives the plain image.
    const bool unviewed = tipsVersion && viewed < *tipsVersion;
    setMenuImage(unviewed ? kMenuIndicatorImage : kMenuImage);
}

// The image goes on the first item because OVTitleBarMenuButton::drawRect paints that item's image
// as the face. The change is made on the item, so the button itself has to be told to redraw.
void OVTitleBarViewController::setMenuImage(const char* name) {
    menuImageName_ = name;
    if (auto first = popUpButton->itemAtIndex(0)) {
        first->setImage(ui::Image::named(name));
    }
    popUpButton->setNeedsDisplay(true);
}

std::string OVTitleBarViewController::menuImageName() const {
    return menuImageName_;
}

void OVTitleBarViewController::tipsDidRefresh() {
    const auto tipsVersion = OVMainContentRouting::shared().featureTipsVersion();
    // Acts only when there is something new. Otherwise the present image stays, for instance the
    // pressed one while the menu is open.
    if (tipsVersion && viewedTipsVersion() < *tipsVersion) {
        updateMenuButtonImage();
    }
}

void OVTitleBarViewController::tipsSchemaViewStateUpdate() {
    // Unlike tipsDidRefresh this recomputes the image either way, so it can also take the
    // indicator off after the tips have been viewed.
    updateMenuButtonImage();
}

// Runs before popUp, so the Sign Out item is shown or hidden by the time the menu appears.
void OVTitleBarViewController::menuWillOpen() {
    // The account may have changed while the bar was off screen and heard nothing.
    updateSignOutItem();
    setMenuImage(kMenuPressedImage);
    popUpButton->selectItemAtIndex(0);
}

void OVTitleBarViewController::menuDidClose() {
    setMenuImage(kMenuImage);
    // Puts the selection back on the face. This has to wait until the menu has closed, because
    // popUpMenuItemSelection reads the chosen item from the button's selection.
    popUpButton->selectItemAtIndex(0);
}

// ---- Modes.

void OVTitleBarViewController::setCloseButtonTitle(int tag) {
    // The quit tag gives "Quit" and any other tag "Close". The tag is also stored on the button,
    // where closeSettingsUI reads it to decide what a click does, so title and action stay
    // matched.
    const auto title = closeTitleString(localized(tag == kQuitCloseTag ? "Quit" : "Close"));
    closeSettings->setAttributedTitle(title);
    closeSettings->setAttributedAlternateTitle(title);
    closeSettings->setTag(tag);
    closeSettings->setBackgroundColor(kCloseBackground);
}

void OVTitleBarViewController::showPageMode(bool isSettings, int closeTag, bool forceClose) {
    // The views do not exist before loadView has run, and a caller may ask for a mode before the
    // bar is first shown.
    loadViewIfNeeded();
    popUpButton->setHidden(true);
    profilesContainerView->setHidden(true);
    preAmpView->setHidden(true);
    // forceClose overrides closeTag: for showPageMode(true, 0, true), as called from viewDidLoad,
    // the 0 has no effect and the button closes the page.
    setCloseButtonTitle(forceClose ? kCloseTag : closeTag);
    closeSettings->setHidden(false);
    closeTipsButton->setHidden(true);
    titleImageView->setHidden(true);
    titleLabel->setStringValue(localized(isSettings ? "Settings" : "About"));
    titleLabel->setHidden(false);
    mode_ = Mode::Page;
}

void OVTitleBarViewController::showFeatureTipsTitle() {
    // Leaves preAmpView as it was, as does closeTipsUI on the way back. Page mode differs: it
    // hides the control, and closeSettingsUI shows it again.
    loadViewIfNeeded();
    popUpButton->setHidden(true);
    profilesContainerView->setHidden(true);
    closeSettings->setHidden(true);
    closeTipsButton->setHidden(false);
    titleImageView->setHidden(true);
    const auto title = closeTitleString(localized("Close"));
    closeTipsButton->setAttributedTitle(title);
    closeTipsButton->setAttributedAlternateTitle(title);
    closeTipsButton->setBackgroundColor(kCloseBackground);
    titleLabel->setStringValue(localized("Feature Tips"));
    titleLabel->setHidden(false);
    mode_ = Mode::Tips;
}

void OVTitleBarViewController::showMainTitle() {
    loadViewIfNeeded();
    showMainMode();
    backButtonView->setHidden(true);
    preAmpView->setHidden(false);
}

ui::View* OVTitleBarViewController::backButton() {
    loadViewIfNeeded();
    return backButtonView.get();
}

// The part common to the ways back to the main bar. It touches neither the back button nor the
// pre-amp control, so each caller sets what it needs, and it expects the view to be loaded
// already.
void OVTitleBarViewController::showMainMode() {
    popUpButton->setHidden(false);
    closeSettings->setHidden(true);
    closeTipsButton->setHidden(true);
    titleImageView->setHidden(false);
    titleLabel->setHidden(true);
    profilesContainerView->setHidden(false);
    mode_ = Mode::Main;
}

void OVTitleBarViewController::closeSettingsUI(ui::ActionTarget* sender) {
    auto* control = dynamic_cast<ui::Control*>(sender);
    // A sender that is not a control falls back to the tag set by the last setCloseButtonTitle. A
    // tag that is neither close nor quit does nothing.
    const int tag = control ? control->tag() : closeSettings->tag();
    if (tag == kCloseTag) {
        OVMainContentRouting::shared().returnToPreviousScreen();
        backButtonView->setHidden(true);
        showMainMode();
        preAmpView->setHidden(false);
    } else if (tag == kQuitCloseTag) {
        OVMainContentRouting::shared().terminate();
    }
}

void OVTitleBarViewController::closeTipsUI(ui::ActionTarget*) {
    closeTipsButton->setHidden(true);
    OVMainContentRouting::shared().closeFeatureTips();
    customView->setBackgroundColor(kBarColor);
    customView->setNeedsDisplayInRect(customView->bounds());
    showMainMode();
    backButtonView->setHidden(true);
}

void OVTitleBarViewController::backButtonClick(ui::ActionTarget*) {}

void OVTitleBarViewController::showBackButton() {
    loadViewIfNeeded();
    backButtonView->setHidden(false);
}

void OVTitleBarViewController::hideBackButton() {
    loadViewIfNeeded();
    backButtonView->setHidden(true);
}

void OVTitleBarViewController::recordButtonAction(ui::ActionTarget*) {}

void OVTitleBarViewController::updateProfileAndPreAmpVisibility() {
    const OVActiveScreen screen = OVMainContentRouting::shared().activeScreen();
    // The profiles and the pre-amp control belong to these two screens; on any other active screen
    // both are hidden when the bar appears.
    const bool shown = screen == OVActiveScreen::eMainScreen || screen == OVActiveScreen::eHeadphoneScreen;
    profilesContainerView->setHidden(!shown);
    preAmpView->setHidden(!shown);
    applyPreAmpAvailability();
}

void OVTitleBarViewController::applyPreAmpAvailability() {
    preAmpLable->setAlphaValue(1.0);
    preAmpValueLabel->setAlphaValue(1.0);
    preAmpButton->setEnabled(true);
}

// ---- Pre-amplifier.

void OVTitleBarViewController::setUpPreAmpControl() {
    preAmpView->setBackgroundColor(ui::Color::rgb(44 / 256.0, 49 / 256.0, 58 / 256.0));
    preAmpView->setUseCorneredLayer(true);
    preAmpView->setCornerRadius(6);
    preAmpView->setNeedsDisplay(true);
    ui::TextAttributes attributes;
    attributes.foregroundColor = ui::Color::rgb(195 / 256.0, 201 / 256.0, 219 / 256.0);
    attributes.font = OVFont::defaultRegularFontWithSize(12);
    preAmpLable->setAttributedStringValue(ui::AttributedString(localized("Pre - Amp"), attributes));
    preAmpSeparator->setLineColor(ui::Color::rgb(1, 1, 1, 0.15));
    preAmpValueLabel->setFont(OVFont::defaultRegularFontWithSize(12));
    preAmpValueLabel->setTextColor(ui::Color::rgb(1, 1, 1, 0.5));
    updatePreAmpValueLabel();
    applyPreAmpAvailability();
}

// Shows at most one decimal and adds the unit: 3.54 becomes "3.5 dB".
std::string OVTitleBarViewController::preAmpValueText(float gain) {
    fnd::NumberFormatter formatter;
    formatter.setMaximumFractionDigits(1);
    formatter.setUsesGroupingSeparator(false);
    return formatter.stringFromNumber(gain) + " dB";
}

void OVTitleBarViewController::updatePreAmpValueLabel() {
    loadViewIfNeeded();
    // Without a pre-amplifier the model answers 0: the label shows the gain actually applied.
    preAmpValueLabel->setStringValue(preAmpValueText(preampGainVM_->preampGainLevel()));
}

void OVTitleBarViewController::actionEventWithNotification(const fnd::Value& userInfo) {
    const fnd::Value event = userInfo[kActionEventTypeKey];
    // The type is checked before the number is read, so a notification without the key or with
    // another kind of value is ignored.
    if (event.isNumber() && event.intValue() == kOrvoStateActionEvent) {
        applyPreAmpAvailability();
    }
}

void OVTitleBarViewController::didTapPreAmpButton(ui::ActionTarget*) {
    // The flag outlasts the window: popOverDidClose clears the pointer at once but the flag only
    // after kPreAmpReopenGuard. A click in between finds no window to hide and just returns, so
    // the click that closed the pop-over does not open it again.
    if (isPreAmpPopOverPresented_) {
        if (preAmpPopOverWC_) {
            preAmpPopOverWC_->hidePopover();
        }
        return;
    }
    isPreAmpPopOverPresented_ = true;
    preAmpPopOverWC_ = std::make_shared<OVCustomPopOverWC>();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    preAmpPopOverVC_ = OVMainContentRouting::shared().makePreAmpPopOverContent(preampGainVM_, [this, weak] {
        if (weak.lock()) {
            updatePreAmpValueLabel();
        }
    });
    // The shape goes in before the window is first touched: the window copies it once, when it loads.
    auto self = std::dynamic_pointer_cast<OVTitleBarViewController>(shared_from_this());
    // The cast is needed because shared_from_this gives the base controller type. The delegate is
    // weak, so the window does not keep the bar alive; through it popOverDidClose is reached,
    // which ends the presented state.
    preAmpPopOverWC_->setDelegate(std::weak_ptr<OVPopOverWindowControllerDelegate>(self));
    preAmpPopOverWC_->arrow_height = 10;
    preAmpPopOverWC_->arrow_width = 20;
    preAmpPopOverWC_->arrowType = OVArrowType::upArrow;
    preAmpPopOverWC_->cornerRadius = 35;
    preAmpPopOverWC_->windowSize = {kPreAmpPopOverWidth, kPreAmpPopOverHeight};
    preAmpPopOverWC_->backgroundColor = ui::Color::rgb(24 / 256.0, 25 / 256.0, 29 / 256.0);
    preAmpPopOverWC_->strokeColor = ui::Color::rgb(70 / 256.0, 69 / 256.0, 68 / 256.0);
    // Relative to the holder, so this is the 56 from loadView and not the control's 678 in the
    // bar.
    preAmpPopOverWC_->arrowX = preAmpView->frame().minX();

    // The window is placed in screen coordinates, so the control's own bounds are converted first.
    // The left shift then moves the window's edge to the left of the control.
    const ui::Rect anchor = preAmpView->convertRectToScreen(preAmpView->bounds());
    preAmpPopOverWC_->positionWindow(
        {anchor.minX() - kPreAmpPopOverLeftShift, anchor.minY(), kPreAmpPopOverWidth, kPreAmpPopOverHeight});

    // If either the content or the background is missing, the pop-over is still shown, only
    // without content.
    if (preAmpPopOverVC_ && preAmpPopOverWC_->backgroundView) {
        auto content = preAmpPopOverVC_->view();
        auto& background = *preAmpPopOverWC_->backgroundView;
        // Without this the view's frame would be turned into constraints of its own, which would
        // conflict with the ones below.
        content->setTranslatesAutoresizingMaskIntoConstraints(false);
        // Has to precede the constraints, which need both views in one hierarchy. The content ends
        // up 6 points narrower than the background, 3 on each side, starts 3 below its top and
        // reaches its bottom edge.
        background.addSubview(content);
        ui::LayoutConstraint::activateConstraints({
            content->topAnchor().constraintEqualToAnchor(background.topAnchor(), 3),
            content->bottomAnchor().constraintEqualToAnchor(background.bottomAnchor()),
            content->leadingAnchor().constraintEqualToAnchor(background.leadingAnchor(), 3),
            content->trailingAnchor().constraintEqualToAnchor(background.trailingAnchor(), -3),
        });
    }
    // Shown last, when shape, position and content are in place.
    preAmpPopOverWC_->showPopover();
}

void OVTitleBarViewController::popOverDidClose() {
    // Both objects are dropped, so the next presentation builds a new window and new content; the
    // gain itself lives on in preampGainVM_.
    preAmpPopOverVC_.reset();
    preAmpPopOverWC_.reset();
    // The block keeps the bar alive until the guard ends.
    auto self = shared_from_this();
    fnd::DispatchQueue::main()->after(kPreAmpReopenGuard, [self] {
        // The cast holds because the pointer came from this same object, though its static type is
        // the base controller.
        static_cast<OVTitleBarViewController&>(*self).isPreAmpPopOverPresented_ = false;
    });
}

// ---- 3D test configuration.

void OVTitleBarViewController::update3DTestSwitch() {
    const bool testBuild = OVMainWindowEdition::is3DConfigTestBuild();
    test3DConfigButton->setHidden(!testBuild);
    // Resets the switch to off without telling the routing; in a test build viewDidAppear then
    // applies the on state. Other builds keep the button hidden and leave its tag and image alone.
    if (testBuild) {
        test3DConfigButton->setImage(ui::Image::named("radio_button_off"));
        test3DConfigButton->setTag(0);
    }
}

void OVTitleBarViewController::apply3DTestSettings(ui::ActionTarget*) {
    if (!OVMainWindowEdition::is3DConfigTestBuild()) {
        return;
    }
    auto& routing = OVMainContentRouting::shared();
    // The button's tag is the switch's state, 0 for off and 1 for on, and each call flips it. The
    // sender is not used, so viewDidAppear can call this directly.
    if (test3DConfigButton->tag() != 0) {
        test3DConfigButton->setTag(0);
        test3DConfigButton->setImage(ui::Image::named("radio_button_off"));
        // Off is passed as an empty optional and not as false, so "no test configuration" stays
        // distinct from a value.
        routing.setTestConfigInfo(std::nullopt);
    } else {
        routing.setTestConfigInfo(true);
        test3DConfigButton->setTag(1);
        test3DConfigButton->setImage(ui::Image::named("radio_button_on"));
    }
}
