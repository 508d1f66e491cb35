/*
 * Builds the main window's scene and keeps its hints, covers and first-run notices in step with
 * stored defaults and the device state. The scene is made of empty containers that the content
 * router fills; clicks, keys and notifications mostly end in a call back to that router, which
 * applies the effects-on or effects-off look. What to show is decided from the user defaults, so
 * flags written when a notice is acknowledged also steer later launches. Views exist only after
 * loadView, which is why entry points called from outside load the view first. Timers, the key
 * monitor and observers reach the controller through weak pointers, so it has to be owned by a
 * shared_ptr.
 */
#include "app/mainwindow/OVMainViewController.h"

#include "app/controls/OVBlinkAnimation.h"
#include "app/controls/OVColorBorderView.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVCustomButton.h"
#include "app/controls/OVFillButton.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVHoverButtonBackground.h"
#include "app/controls/OVOverlay.h"
#include "app/controls/OVSmallStrokeButton.h"
#include "app/controls/OVThemeColor.h"
#include "app/core/SystemInformation.h"
#include "app/effects/OVActionEvents.h"
#include "app/mainwindow/OVMainContentRouting.h"
#include "app/mainwindow/OVMainWindowEdition.h"
#include "app/settings/OVConfig.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

namespace {

constexpr ui::Color kWhiteText = ui::Color::rgb(0.99609375, 0.99609375, 0.99609375);
constexpr ui::Color kNoticeBlue = ui::Color::rgb(0.32421875, 0.61328125, 0.9140625);
constexpr ui::Color kSectionTint = ui::Color::rgb(0.15234375, 0.1640625, 0.18359375, 0.85);

// Without a main bundle the key itself is returned, so the English text used as key still appears
// on screen.
std::string localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, "") : std::string(key);
}

std::shared_ptr<fnd::UserDefaults> defaults() {
    return fnd::UserDefaults::standardUserDefaults();
}

// A Boolean default; a missing key is first written with its default.
bool boolDefault(const char* key, bool fallback) {
    return defaults()->objectRegisteringDefault(key, fnd::Value(fallback)).boolValue(fallback);
}

ui::ParagraphStyle paragraph(ui::TextAlignment alignment, ui::LineBreakMode mode) {
    ui::ParagraphStyle style;
    style.setAlignment(alignment);
    style.setLineBreakMode(mode);
    return style;
}

ui::AttributedString styled(const std::string& text, ui::Font font, ui::Color color, ui::ParagraphStyle style) {
    ui::TextAttributes attributes;
    attributes.font = font;
    attributes.foregroundColor = color;
    attributes.paragraphStyle = style;
    return ui::AttributedString(text, attributes);
}

// The first occurrence of `part` in `text` gets `font`.
void highlight(ui::AttributedString& text, const std::string& part, ui::Font font) {
    const size_t at = text.string().find(part);
    // An empty part is found at position 0, so it needs its own test or it would lead to a
    // zero-length range.
    if (part.empty() || at == std::string::npos) {
        return;
    }
    // find counts bytes while attribute ranges count UTF-16 units, so both ends are converted. In
    // "é ON" the part "ON" starts at byte 3 and ends at byte 5, which become units 2 and 4, giving
    // the range {2, 2}. Using the byte offsets directly would shift the bold run after any
    // non-ASCII character.
    const size_t start = ui::AttributedString::utf16Index(text.string(), at);
    const size_t end = ui::AttributedString::utf16Index(text.string(), at + part.size());
    ui::TextAttributes bold;
    bold.font = font;
    text.addAttributes(bold, {start, end - start});
}

// Pins `view` to the four edges of its superview.
void pinToEdges(ui::View& view) {
    view.setTranslatesAutoresizingMaskIntoConstraints(false);
    std::map<std::string, ui::View*> views{{"contentView", &view}};
    ui::LayoutConstraint::activateConstraints(
        ui::LayoutConstraint::constraintsWithVisualFormat("H:|-0-[contentView]-0-|", 0, {}, views));
    ui::LayoutConstraint::activateConstraints(
        ui::LayoutConstraint::constraintsWithVisualFormat("V:|-0-[contentView]-0-|", 0, {}, views));
}

// Makes an empty wrapping label; the callers set text, font and colour afterwards, so a label
// shown before that step is blank.
std::shared_ptr<ui::TextField> label(ui::Rect frame) {
    auto field = ui::TextField::wrappingLabelWithString("");
    field->setFrame(frame);
    return field;
}

std::shared_ptr<ui::ImageView> arrow(ui::Rect frame, const char* image) {
    auto view = std::make_shared<ui::ImageView>(frame);
    view->setImage(ui::Image::named(image));
    return view;
}

} // namespace

OVMainViewController::OVMainViewController() = default;

// The registry creates the controller with make_shared. That matters because viewDidLoad calls
// shared_from_this, and the timers and observers call weak_from_this, which need a shared owner.
void OVMainViewController::registerClass() {
    ui::ClassRegistry::registerClass("OVMainViewController", [] { return std::make_shared<OVMainViewController>(); });
}

// The run loop and the event system hold their own registrations, so the timers and the key
// monitor have to be withdrawn here and not merely dropped with the members.
OVMainViewController::~OVMainViewController() {
    removeKeyMonitor();
    invalidateTimers();
}

// ---- The scene.

void OVMainViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, kContentWidth, kContentHeight});
    root->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    customBackgroundView = std::make_shared<OVCustomBackgroundView>(root->bounds());
    customBackgroundView->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    root->addSubview(customBackgroundView);
    buildContainers(*root);
    buildEffectsOffCover(*root);
    buildHints(*root);
    buildExperienceViews(*root);
    setView(root);
}

// Title bar (50) on top; the volume-boost column (300) at the left; effects (170) over the equalizer (387) at the
// right with the 3D container over both; the player's container across the whole bottom, growing over the panels
// when the library browser opens. The router insets the player inside it (27 in, 15 up): the container itself
// takes no inset, or the player is cut and the black background shows around it.
void OVMainViewController::buildContainers(ui::View& root) {
    titleBarContainer = std::make_shared<ui::View>();
    gainLiftContainer = std::make_shared<ui::View>();
    effectsContainer = std::make_shared<ui::View>();
    equalizerContainer = std::make_shared<OVCustomBackgroundView>();
    surroundContainer = std::make_shared<ui::View>();
    playerContainer = std::make_shared<OVCustomBackgroundView>();
    // Views placed by constraints must not also get constraints derived from their empty starting
    // frames, or the two sets would conflict.
    for (auto* view : std::vector<ui::View*>{gainLiftContainer.get(), effectsContainer.get(), equalizerContainer.get(),
                                            surroundContainer.get(), playerContainer.get(), titleBarContainer.get()}) {
        view->setTranslatesAutoresizingMaskIntoConstraints(false);
    }
    // Later siblings draw over earlier ones. The 3D container therefore covers the effects and
    // equalizer, the player can grow over the panels, and the title bar stays on top. The views
    // also have to be in the hierarchy before constraints between them are activated.
    root.addSubview(gainLiftContainer);
    root.addSubview(effectsContainer);
    root.addSubview(equalizerContainer);
    root.addSubview(surroundContainer);
    root.addSubview(playerContainer);
    root.addSubview(titleBarContainer);
    // The 3D panel comes in over the effects and equalizer only when the router shows it.
    surroundContainer->setHidden(true);

    // These three heights are kept as members because their constants may change later: the router
    // receives the title bar's and the player's, and showTitleBarUI resets the equalizer's.
    titlebarContainerHeight = titleBarContainer->heightAnchor().constraintEqualToConstant(50);
    eqHeightConstraint = equalizerContainer->heightAnchor().constraintEqualToConstant(kEqualizerHeight);
    playerContainerHeight = playerContainer->heightAnchor().constraintEqualToConstant(kPlayerContainerHeight);
    // The panels hang from the title bar downwards while the player stands on the bottom edge,
    // with no constraint between the two groups. That lets the player's height grow without
    // squeezing the panels. The volume column has no height of its own: it ends at the equalizer's
    // bottom, so effects of 170 over an equalizer of 387 make it 557 high.
    ui::LayoutConstraint::activateConstraints({
        titleBarContainer->topAnchor().constraintEqualToAnchor(root.topAnchor()),
        titleBarContainer->leadingAnchor().constraintEqualToAnchor(root.leadingAnchor()),
        titleBarContainer->trailingAnchor().constraintEqualToAnchor(root.trailingAnchor()),
        titlebarContainerHeight,
        gainLiftContainer->topAnchor().constraintEqualToAnchor(titleBarContainer->bottomAnchor()),
        gainLiftContainer->leadingAnchor().constraintEqualToAnchor(root.leadingAnchor()),
        gainLiftContainer->widthAnchor().constraintEqualToConstant(300),
        gainLiftContainer->bottomAnchor().constraintEqualToAnchor(equalizerContainer->bottomAnchor()),
        effectsContainer->topAnchor().constraintEqualToAnchor(titleBarContainer->bottomAnchor()),
        effectsContainer->leadingAnchor().constraintEqualToAnchor(gainLiftContainer->trailingAnchor()),
        effectsContainer->trailingAnchor().constraintEqualToAnchor(root.trailingAnchor()),
        effectsContainer->heightAnchor().constraintEqualToConstant(170),
        equalizerContainer->topAnchor().constraintEqualToAnchor(effectsContainer->bottomAnchor()),
        equalizerContainer->leadingAnchor().constraintEqualToAnchor(gainLiftContainer->trailingAnchor()),
        equalizerContainer->trailingAnchor().constraintEqualToAnchor(root.trailingAnchor()),
        eqHeightConstraint,
        surroundContainer->topAnchor().constraintEqualToAnchor(effectsContainer->topAnchor()),
        surroundContainer->leadingAnchor().constraintEqualToAnchor(effectsContainer->leadingAnchor()),
        surroundContainer->trailingAnchor().constraintEqualToAnchor(effectsContainer->trailingAnchor()),
        surroundContainer->bottomAnchor().constraintEqualToAnchor(equalizerContainer->bottomAnchor()),
        playerContainer->leadingAnchor().constraintEqualToAnchor(root.leadingAnchor()),
        playerContainer->trailingAnchor().constraintEqualToAnchor(root.trailingAnchor()),
        playerContainer->bottomAnchor().constraintEqualToAnchor(root.bottomAnchor()),
        playerContainerHeight,
    });
}

// Frames here use a bottom-left origin. The cover spans x from 300 to 1100, so its middle is 700:
// the text is 200 wide and starts at 600, the switch-on button is 120 wide and starts at 640, the
// 150-wide button starts at 625. The flexible left and right margins keep them centred when the
// window widens. The height of 557 is the effects' 170 plus the equalizer's 387.
void OVMainViewController::buildEffectsOffCover(ui::View& root) {
    // Over the effect sections; the volume column stays reachable for its own switch.
    effectsDisableOverlay = std::make_shared<OVOverlay>(ui::Rect{300, 79, 800, 557});
    effectsDisableOverlay->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    effectsDisableOverlay->setBackgroundColor(ui::Color::rgb(0, 0, 0, 0.35));
    effectsDisableOverlay->setHidden(true);
    root.addSubview(effectsDisableOverlay);
    orvoOffText = ui::TextField::labelWithString("");
    orvoOffText->setFrame({300 + 400 - 100, 79 + 300, 200, 18});
    orvoOffText->setAlignment(ui::TextAlignment::Center);
    orvoOffText->setAutoresizingMask(ui::View::kMinXMargin | ui::View::kMaxXMargin);
    root.addSubview(orvoOffText);
    effectsOnButton = std::make_shared<OVCustomButton>(ui::Rect{300 + 400 - 60, 79 + 250, 120, 32});
    effectsOnButton->setAutoresizingMask(ui::View::kMinXMargin | ui::View::kMaxXMargin);
    effectsOnButton->setTarget(this);
    effectsOnButton->setAction(ui::Action("effectsOnButtonClick:", &OVMainViewController::effectsOnButtonClick));
    effectsOnButton->setHidden(true);
    root.addSubview(effectsOnButton);
    // Not to be confused with experienceMoreButton in the first-run notice: this button belongs to
    // the effects-off cover and has its own action, spelled experienceMOreButtonAction.
    expMoreButton = std::make_shared<OVCustomButton>(ui::Rect{300 + 400 - 75, 79 + 200, 150, 32});
    expMoreButton->setAutoresizingMask(ui::View::kMinXMargin | ui::View::kMaxXMargin);
    expMoreButton->setWantsLayer(true);
    expMoreButton->setTarget(this);
    expMoreButton->setAction(
        ui::Action("experienceMOreButtonAction:", &OVMainViewController::experienceMOreButtonAction));
    expMoreButton->setHidden(true);
    root.addSubview(expMoreButton);

    // Flexible only at its left, the button keeps its distance from the window's right edge. It
    // starts 27 + 34 = 61 in from that edge and is 24 wide, which leaves 37 beside it.
    warningButton = std::make_shared<ui::Button>(ui::Rect{kContentWidth - 27 - 34, 15 + 64 + 6, 24, 24});
    warningButton->setAutoresizingMask(ui::View::kMinXMargin);
    warningButton->setBordered(false);
    warningButton->setImage(ui::Image::named("player_effects_warning"));
    warningButton->setTarget(this);
    warningButton->setAction(ui::Action("warningButtonClick:", &OVMainViewController::warningButtonClick));
    warningButton->setHidden(true);
    root.addSubview(warningButton);
}

// Adds the hints, the equalizer tutorial and the introduction views, the majority of them hidden
// until another method shows them. Several are inserted below playerContainer, so that container
// must already be in the root.
void OVMainViewController::buildHints(ui::View& root) {
    // The controlled-boost and distortion hints, under the volume section.
    controlBoostview = std::make_shared<OVCustomBackgroundView>();
    controlBoostview->setTranslatesAutoresizingMaskIntoConstraints(false);
    controlBoostview->setHidden(true);
    // The hints belong to the panels: the player's container grows over them when the library opens, and the open
    // library must cover them rather than show them over its song list.
    root.addSubview(controlBoostview, ui::OrderingMode::Below, playerContainer.get());
    // The distance from the top is kept as a member since both tutorials that share this box set
    // it again before showing it.
    controlBoostTopConstraint = controlBoostview->topAnchor().constraintEqualToAnchor(root.topAnchor(), 100);
    ui::LayoutConstraint::activateConstraints({
        controlBoostTopConstraint,
        controlBoostview->leadingAnchor().constraintEqualToAnchor(root.leadingAnchor(), 20),
        controlBoostview->widthAnchor().constraintEqualToConstant(260),
        controlBoostview->heightAnchor().constraintEqualToConstant(140),
    });
    controlBoostTextField = label({12, 44, 236, 88});
    controlBoostview->addSubview(controlBoostTextField);
    controlBoostOkButton = std::make_shared<OVSmallStrokeButton>(ui::Rect{190, 10, 58, 28});
    controlBoostOkButton->setTarget(this);
    controlBoostOkButton->setAction(ui::Action("controlBoostOkClick:", &OVMainViewController::controlBoostOkClick));
    controlBoostview->addSubview(controlBoostOkButton);
    // The arrow is placed by frame, not by constraint. Its flexible bottom margin keeps it 100
    // below the top edge when the window gets taller, in line with the box, which is also measured
    // from the top.
    controlBoostTutorialArrow = arrow({140, kContentHeight - 100, 20, 14}, "tutorial_arrow_up");
    controlBoostTutorialArrow->setAutoresizingMask(ui::View::kMinYMargin);
    controlBoostTutorialArrow->setHidden(true);
    root.addSubview(controlBoostTutorialArrow, ui::OrderingMode::Below, playerContainer.get());

    // The enable-effects hint points at the volume section's power switch. Its description takes two lines at the
    // tutorial font; the box grows downwards so its top stays under the arrow.
    enableOrvoMessageContainer = std::make_shared<OVCustomBackgroundView>(ui::Rect{20, 420, 260, 90});
    enableOrvoMessageContainer->setAutoresizingMask(ui::View::kMinYMargin);
    // The member has a more general type than the object created above, so the cast is needed to
    // reach setBackgroundColor. It holds only as long as the object made here is an
    // OVCustomBackgroundView.
    std::static_pointer_cast<OVCustomBackgroundView>(enableOrvoMessageContainer)
        ->setBackgroundColor(OVThemeColor::lightBackground());
    enableOrvoMessageHeading = label({10, 58, 240, 22});
    enableOrvoMessageHeading->setStringValue(localized("Orvo is OFF"));
    enableOrvoMessageHeading->setFont(OVFont::SFUITextBoldFontWithSize(14));
    enableOrvoMessageHeading->setTextColor(OVThemeColor::tutorialText());
    enableOrvoMessageContainer->addSubview(enableOrvoMessageHeading);
    enableOrvoMessageDesc = label({10, 8, 240, 48});
    enableOrvoMessageDesc->setStringValue(localized("Switch it on to hear the effects."));
    enableOrvoMessageDesc->setFont(OVFont::tutorialFont());
    enableOrvoMessageDesc->setTextColor(OVThemeColor::tutorialText());
    enableOrvoMessageContainer->addSubview(enableOrvoMessageDesc);
    root.addSubview(enableOrvoMessageContainer, ui::OrderingMode::Below, playerContainer.get());
    enableOrvoArrow = arrow({140, 510, 20, 14}, "tutorial_arrow_up");
    enableOrvoArrow->setAutoresizingMask(ui::View::kMinYMargin);
    root.addSubview(enableOrvoArrow, ui::OrderingMode::Below, playerContainer.get());

    // The equalizer-edit tutorial panel, shown by others.
    eqGifView = std::make_shared<OVCustomBackgroundView>(ui::Rect{300, 79, 800, 387});
    eqGifView->setBackgroundColor(ui::Color::rgb(0, 0, 0, 0.85));
    eqGifView->setHidden(true);
    root.addSubview(eqGifView);
    editingEqLabel = label({250, 320, 300, 34});
    eqGifView->addSubview(editingEqLabel);
    // Starts out empty. Whatever is put into this container for the tutorial is taken out again by
    // removeEqualizerTutorial.
    eqGifContainerView = std::make_shared<OVCustomBackgroundView>(ui::Rect{200, 90, 400, 220});
    eqGifView->addSubview(eqGifContainerView);
    okGotItButton = std::make_shared<OVHoverButtonBackground>(ui::Rect{320, 30, 160, 40});
    okGotItButton->setTarget(this);
    okGotItButton->setAction(ui::Action("okButtonClick:", &OVMainViewController::okButtonClick));
    eqGifView->addSubview(okGotItButton);

    // Inserted directly above the background, the strip lies under the panels and the player
    // although it is created after them.
    profileView = std::make_shared<OVCustomBackgroundView>(ui::Rect{0, 0, kContentWidth, 15});
    profileView->setAutoresizingMask(ui::View::kWidthSizable);
    root.addSubview(profileView, ui::OrderingMode::Above, customBackgroundView.get());

    softRenderIntroView = std::make_shared<OVCustomBackgroundView>(ui::Rect{300, 79, 800, 557});
    softRenderIntroView->setHidden(true);
    root.addSubview(softRenderIntroView);

    tutorDisableView = std::make_shared<OVCustomBackgroundView>(root.bounds());
    tutorDisableView->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    tutorDisableView->setBackgroundColor(ui::Color::rgb(0, 0, 0, 0.3));
    tutorDisableView->setHidden(true);
    root.addSubview(tutorDisableView);
}

// Builds the dimming cover and the two first-run notices. The cover goes in before the boxes and
// arrows, so they stay bright above it. It is 50 lower than the content, which leaves the title
// bar uncovered.
void OVMainViewController::buildExperienceViews(ui::View& root) {
    onboardingView = std::make_shared<OVCustomBackgroundView>(ui::Rect{0, 0, kContentWidth, kContentHeight - 50});
    onboardingView->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    root.addSubview(onboardingView);

    // The system-wide notice under the volume section's enable button.
    experienceSystemWideView = std::make_shared<OVColorBorderView>(ui::Rect{20, 300, 440, 170});
    root.addSubview(experienceSystemWideView);
    experienceButtonLabel1 = label({10, 120, 420, 30});
    experienceSystemWideView->addSubview(experienceButtonLabel1);
    experienceButtonLabel2 = label({10, 84, 420, 30});
    experienceSystemWideView->addSubview(experienceButtonLabel2);
    experienceMoreButton = std::make_shared<OVCustomButton>(ui::Rect{50, 20, 180, 40});
    experienceMoreButton->setTarget(this);
    experienceMoreButton->setAction(
        ui::Action("experienceMoreButtonClick:", &OVMainViewController::experienceMoreButtonClick));
    experienceSystemWideView->addSubview(experienceMoreButton);
    okButton1 = std::make_shared<OVFillButton>(ui::Rect{260, 20, 120, 40});
    okButton1->setTarget(this);
    okButton1->setAction(ui::Action("experienceOkButtonClick:", &OVMainViewController::experienceOkButtonClick));
    experienceSystemWideView->addSubview(okButton1);
    topArrowImage = arrow({140, 470, 20, 36}, "tutorial_arrow_up");
    root.addSubview(topArrowImage);

    // The player notice above the player.
    systemPlayerView = std::make_shared<OVColorBorderView>(ui::Rect{330, 150, 440, 170});
    systemPlayerView->setAutoresizingMask(ui::View::kMinXMargin | ui::View::kMaxXMargin);
    root.addSubview(systemPlayerView);
    systemPlayerHeading1 = label({10, 110, 420, 40});
    systemPlayerView->addSubview(systemPlayerHeading1);
    systemPlayerDesc1 = label({10, 76, 420, 28});
    systemPlayerView->addSubview(systemPlayerDesc1);
    okButton2 = std::make_shared<OVFillButton>(ui::Rect{160, 20, 120, 40});
    okButton2->setTarget(this);
    okButton2->setAction(ui::Action("orvoPlayerOkButtonClick:", &OVMainViewController::orvoPlayerOkButtonClick));
    systemPlayerView->addSubview(okButton2);
    bottomArrowImage = arrow({540, 100, 20, 36}, "tutorial_arrow_down");
    bottomArrowImage->setAutoresizingMask(ui::View::kMinXMargin | ui::View::kMaxXMargin);
    root.addSubview(bottomArrowImage);
}

// The reset list for the first-run step: setUpExperienceViews and showExperienceViews hide
// everything in it and then reveal their own subset. It names inner labels and buttons as well as
// their boxes, because a child hidden on its own stays hidden when its box is shown. A view added
// to a notice belongs here too. The pointers are borrowed from the members and are null before
// loadView has run.
std::vector<ui::View*> OVMainViewController::experienceViews() const {
    return {onboardingView.get(),       experienceSystemWideView.get(), systemPlayerView.get(),
            experienceMoreButton.get(), experienceButtonLabel1.get(),   experienceButtonLabel2.get(),
            systemPlayerHeading1.get(), systemPlayerDesc1.get(),        okButton1.get(),
            okButton2.get(),            topArrowImage.get(),            bottomArrowImage.get()};
}

// ---- Containers for the router.

ui::View* OVMainViewController::gainLiftContainerView() {
    loadViewIfNeeded();
    return gainLiftContainer.get();
}

ui::View* OVMainViewController::effectsContainerView() {
    loadViewIfNeeded();
    return effectsContainer.get();
}

ui::View* OVMainViewController::equalizerContainerView() {
    loadViewIfNeeded();
    return equalizerContainer.get();
}

ui::View* OVMainViewController::surroundContainerView() {
    loadViewIfNeeded();
    return surroundContainer.get();
}

ui::View* OVMainViewController::playerContainerView() {
    loadViewIfNeeded();
    return playerContainer.get();
}

ui::View* OVMainViewController::titleBarContainerView() {
    loadViewIfNeeded();
    return titleBarContainer.get();
}

// Hands out the live constraint, so a caller that sets its constant resizes the player's container
// directly, upwards from the window's bottom edge.
ui::LayoutConstraint* OVMainViewController::playerContainerViewHeight() {
    loadViewIfNeeded();
    return playerContainerHeight.get();
}

ui::LayoutConstraint* OVMainViewController::titlebarContainerHeightConstraint() {
    loadViewIfNeeded();
    return titlebarContainerHeight.get();
}

// Puts the equalizer back to its standard height. The title bar's own height constraint is not
// touched here.
void OVMainViewController::showTitleBarUI() {
    loadViewIfNeeded();
    eqHeightConstraint->setConstant(kEqualizerHeight);
}

// ---- Life cycle.

void OVMainViewController::viewDidLoad() {
    softRenderIntroView->setBackgroundColor(ui::Color::clear());
    profileView->setBackgroundColor(ui::Color::black());
    customBackgroundView->setBackgroundColor(OVThemeColor::blackBackground());
    equalizerContainer->setBackgroundColor(OVThemeColor::equalizerBackground());
    playerContainer->setBackgroundColor(OVThemeColor::equalizerBackground());
    for (auto* view : std::vector<ui::View*>{softRenderIntroView.get(), profileView.get(), customBackgroundView.get(),
                                            equalizerContainer.get(), playerContainer.get()}) {
        view->setNeedsDisplayInRect(view->bounds());
    }
    // The delegates are passed as weak pointers: the controller owns these views, and strong
    // references back to it would keep both alive forever. Clicks from the three views all arrive
    // in customBackgroundViewClicked.
    auto self = std::static_pointer_cast<OVMainViewController>(shared_from_this());
    customBackgroundView->setCustomBackgroundDelegate(std::weak_ptr<OVCustomBackgroundDelegate>(self));
    // The strip around the player is the background there: a click on it closes the library as one beside it did.
    playerContainer->setCustomBackgroundDelegate(std::weak_ptr<OVCustomBackgroundDelegate>(self));
    // A click on the first-run cover counts as a click on the background: it acknowledges the player notice.
    onboardingView->setCustomBackgroundDelegate(std::weak_ptr<OVCustomBackgroundDelegate>(self));
    setUpEffectsOffTexts();
    installKeyMonitor();
    registerObservers();
    setUpExperienceViews();
}

// Besides refreshing the hint, this takes up the reminder again for a user who has acknowledged
// the system-wide notice but still has no system-wide access: after one second the enable button
// blinks once, and the repeating timer carries on from there.
void OVMainViewController::viewWillAppear() {
    updateEnableEffectsHint();
    // The monitor goes when the window disappears; a window shown again without being rebuilt needs it back.
    installKeyMonitor();
    if (!isSystemwideAvailable() && boolDefault(kSystemwideTutorialShownKey, false)) {
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        // The delayed block holds a weak pointer, so a controller released within that second is
        // neither kept alive nor called.
        fnd::DispatchQueue::main()->after(1.0, [weak] {
            auto self = std::static_pointer_cast<OVMainViewController>(weak.lock());
            if (!self) {
                return;
            }
            OVMainContentRouting::shared().blinkEnableSystemWideButton();
            self->startBlinkTimer();
        });
    }
}

// Runs on each appearance and recomputes the warning and the effects look, since the stored state
// may have changed while the window was away. Setting the tutorial texts again gives the same
// result.
void OVMainViewController::viewDidAppear() {
    updateWarningButton();
    refreshEffectsLook();
    setUpEqualizerTutorialTexts();
}

// Stops what would go on acting without a visible window. The notification observers remain, so a
// window that is shown again still follows the state; tearDown is what removes them.
void OVMainViewController::viewWillDisappear() {
    removeKeyMonitor();
    invalidateTimers();
}

// Final release, in contrast to viewWillDisappear: the notification observers, the library browser
// and the section covers go as well. The members are emptied along the way, so the helpers called
// here find nothing left to do on a second run.
void OVMainViewController::tearDown() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    for (const auto& observation : observations_) {
        center.remove(observation);
    }
    observations_.clear();
    stopObservingInstallation();
    OVMainContentRouting::shared().removeLibraryBrowser();
    removeKeyMonitor();
    invalidateTimers();
    // The loop goes over the addresses of the members so that reset empties the members themselves
    // and not copies of them.
    for (auto* cover : {&volumeOverlayView, &effectsOverlayView, &equalizerOverlayView, &surroundOverlayView}) {
        if (*cover) {
            (*cover)->removeFromSuperview();
        }
        cover->reset();
    }
}

// Emptying the slots matters as much as stopping the timers: showEffectsOffOverlay starts a new
// timer only when expMoreTimer_ is null, so a stopped timer left in place would keep the button
// from blinking again.
void OVMainViewController::invalidateTimers() {
    for (auto* timer : {&systemWideTimer_, &expMoreTimer_, &blinkTimer_}) {
        if (*timer) {
            (*timer)->invalidate();
            timer->reset();
        }
    }
}

// ---- Notifications.

void OVMainViewController::observe(const char* name,
                                   std::function<void(const fnd::NotificationCenter::Notification&)> handler) {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto main = fnd::DispatchQueue::main();
    // Handlers touch views: a post from another thread is handled on the main queue.
    observations_.push_back(fnd::NotificationCenter::defaultCenter().addObserver(
        name, nullptr, nullptr, [weak, main, handler](const fnd::NotificationCenter::Notification& n) {
            if (fnd::DispatchQueue::isMainThread()) {
                // The handlers capture a bare this, so the weak pointer is tested before they run;
                // once the controller is gone a post does nothing.
                if (weak.lock()) {
                    handler(n);
                }
                return;
            }
            main->async([weak, handler, n] {
                // Tested again at this point because the controller may have been released between
                // the queuing and the run.
                if (weak.lock()) {
                    handler(n);
                }
            });
        }));
}

void OVMainViewController::registerObservers() {
    // With kRadioOrvoStateKey cleared, offersExperienceMore no longer answers true on that flag
    // alone. The blinking stops as well, as the install it was asking for has succeeded.
    observe(kDeviceInstallationDidSucceededNotification, [this](const auto&) {
        defaults()->setBool(kRadioOrvoStateKey, false);
        invalidateBlinkTimer();
    });
    // Closing goes through hideControlBoostTutorial, so a distortion hint closed by a profile
    // change is recorded as shown, just as if OK had been clicked.
    observe(kDeviceProfileDidChangeNotification, [this](const auto&) {
        if (hasControlBoostTutorial_) {
            hideControlBoostTutorial();
        }
    });
    observe(kShouldUpdatePlayerUINotification, [this](const auto&) { updateWarningButton(); });
    // The power action runs from more places than the power button (a browser link, the start-up), and not all of
    // them ask the router for the effects-on look: the hint follows the action itself.
    observe(OVActionEvents::kActionExecutedNotification, [this](const fnd::NotificationCenter::Notification& n) {
        // The notification covers other actions too; those leave the hint as it is.
        if (OVActionEvents::actionEventEnum(n.userInfo) == OVActionEvent::orvoState) {
            updateEnableEffectsHint();
        }
    });
    observe(kUnsupportedDriverNotification, [this](const auto&) {
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        // The flag stays set from here until the router runs the callback. The callback holds a
        // weak pointer since the notice may outlive the controller.
        hasUnsupportedDriverNotice_ = true;
        OVMainContentRouting::shared().showUnsupportedDriverNotice([weak] {
            if (auto self = std::static_pointer_cast<OVMainViewController>(weak.lock())) {
                self->hasUnsupportedDriverNotice_ = false;
            }
        });
    });
}

// The install observation is kept apart from observations_ because it lives only for one install
// request and is dropped on success, on a refused request, on the next click or in tearDown.
void OVMainViewController::stopObservingInstallation() {
    if (installationObservation_) {
        fnd::NotificationCenter::defaultCenter().remove(installationObservation_);
        installationObservation_.reset();
    }
}

// ---- Effects off and on.

bool OVMainViewController::isSystemwideAvailable() const {
    return OVMainContentRouting::shared().deviceAccessState() == OVDeviceAccessState::enabled;
}

// The radio flag alone is enough. Without it, the effects must be off and a radio item must be
// active: with both flags false and an active item the answer is true, and with kOrvoStateKey true
// it is false whatever the item.
bool OVMainViewController::offersExperienceMore() const {
    if (boolDefault(kRadioOrvoStateKey, false)) {
        return true;
    }
    return !boolDefault(kOrvoStateKey, false) && OVDefaults::sharedDefaults()->activeRadioItem().has_value();
}

// Also hides orvoOffText, which buildEffectsOffCover leaves visible, so the text does not show
// before the first effects-off look.
void OVMainViewController::setUpEffectsOffTexts() {
    orvoOffText->setHidden(true);
    orvoOffText->setTextColor(ui::Color::rgb(0.99609375, 0.99609375, 0.99609375, 0.7));
    orvoOffText->setFont(OVFont::SFUITextRegularFontWithSize(12));
    orvoOffText->setStringValue(localized("Orvo is OFF!"));
    expMoreButton->setAttributedTitle(
        styled(localized("Experience More"), OVFont::defaultRegularFontWithSize(14), kWhiteText,
               paragraph(ui::TextAlignment::Center, ui::LineBreakMode::ByTruncatingTail)));
    expMoreButton->setBackgroundColor(OVThemeColor::accentRed());
    expMoreButton->setCornerRadius(3);
    effectsOnButton->setAttributedTitle(
        styled(localized("Switch On"), OVFont::defaultRegularFontWithSize(14), kWhiteText,
               paragraph(ui::TextAlignment::Center, ui::LineBreakMode::ByTruncatingTail)));
    effectsOnButton->setBackgroundColor(ui::Color::rgb(0.15234375, 0.40234375, 0.81640625));
    effectsOnButton->setCornerRadius(3);
}

// Shows the cover with its text and switch, then decides on the extra button. That button needs
// both conditions: no system-wide access yet, and something to offer according to
// offersExperienceMore.
void OVMainViewController::showEffectsOffOverlay() {
    loadViewIfNeeded();
    orvoOffText->setHidden(false);
    effectsOnButton->setHidden(false);
    effectsDisableOverlay->setHidden(false);
    if (isSystemwideAvailable() || !offersExperienceMore()) {
        // A hidden button has no use for its blink timer. Clearing the slot also lets a later call
        // start a new one.
        if (expMoreTimer_) {
            expMoreTimer_->invalidate();
            expMoreTimer_.reset();
        }
        expMoreButton->setHidden(true);
        return;
    }
    // A timer already running is kept. Repeated calls would otherwise restart its interval each
    // time and could hold off the blink indefinitely.
    if (!expMoreTimer_) {
        startExperienceMoreTimer();
    }
    expMoreButton->setHidden(false);
}

void OVMainViewController::hideEffectsOffOverlay() {
    loadViewIfNeeded();
    orvoOffText->setHidden(true);
    expMoreButton->setHidden(true);
    effectsOnButton->setHidden(true);
    effectsDisableOverlay->setHidden(true);
}

// Rebuilds the covers from nothing on each call. The old ones have to go first even when new ones
// follow: makeSectionCover takes a picture of the section, and an old cover still in it would be
// photographed and tinted a second time. With cover false the method stops after the removal.
void OVMainViewController::showSectionOverlays(bool cover) {
    loadViewIfNeeded();
    updateEnableEffectsHint();
    for (auto* existing : {&volumeOverlayView, &effectsOverlayView, &equalizerOverlayView, &surroundOverlayView}) {
        if (*existing) {
            (*existing)->removeFromSuperview();
        }
        existing->reset();
    }
    if (!cover) {
        return;
    }
    volumeOverlayView = makeSectionCover(*gainLiftContainer);
    effectsOverlayView = makeSectionCover(*effectsContainer);
    equalizerOverlayView = makeSectionCover(*equalizerContainer);
    surroundOverlayView = makeSectionCover(*surroundContainer);
}

// A frozen grey picture of the section under a dark translucent tint. A section without a size (not laid out yet)
// gets the tint alone.
std::shared_ptr<OVCustomBackgroundView> OVMainViewController::makeSectionCover(ui::View& section) {
    // Pending layout is carried out first, so that the bounds read below are the section's current
    // ones and not those from before a resize.
    view()->layoutSubtreeIfNeeded();
    auto cover = std::make_shared<OVCustomBackgroundView>(section.bounds());
    const ui::Rect bounds = section.bounds();
    // Skips the picture when either side is under 1, as with a section of 0 by 170. A failed
    // snapshot or grey conversion ends the same way, with the tint alone.
    if (bounds.size.width >= 1 && bounds.size.height >= 1) {
        auto picture = section.snapshot(bounds);
        auto grey = picture ? picture->grayscale() : nullptr;
        if (grey) {
            auto imageView = std::make_shared<ui::ImageView>(bounds);
            imageView->setImageScaling(ui::ImageScaling::AxesIndependently);
            imageView->setImage(grey);
            cover->addSubview(imageView);
        }
    }
    auto tint = std::make_shared<OVCustomBackgroundView>(bounds);
    tint->setBackgroundColor(kSectionTint);
    cover->addSubview(tint);
    pinToEdges(*tint);
    // The cover is added after the snapshot, so it is not part of its own picture, and before
    // pinToEdges, which needs the superview.
    section.addSubview(cover);
    pinToEdges(*cover);
    return cover;
}

// The stored state decides which look applies; the router carries it out.
void OVMainViewController::refreshEffectsLook() {
    if (boolDefault(kOrvoStateKey, false)) {
        OVMainContentRouting::shared().applyEffectsOnLook();
    } else {
        OVMainContentRouting::shared().applyEffectsOffLook();
    }
}

// The button leads to one of two places. Without system-wide access but with an offer from
// offersExperienceMore, the click starts the system-wide set-up and returns without switching the
// effects on. Otherwise the effects are switched on, and the look changes only if the router
// reports success.
void OVMainViewController::effectsOnButtonClick(ui::ActionTarget*) {
    auto& routing = OVMainContentRouting::shared();
    if (!isSystemwideAvailable() && offersExperienceMore()) {
        if (routing.hasVolumeBoostPanel()) {
            routing.enableSystemwidePlayback();
        }
        return;
    }
    if (routing.switchEffectsOn()) {
        routing.applyEffectsOnLook();
    }
}

void OVMainViewController::experienceMOreButtonAction(ui::ActionTarget*) {
    auto& routing = OVMainContentRouting::shared();
    if (routing.hasVolumeBoostPanel()) {
        routing.enableSystemwidePlayback();
    }
}

// Expects the scene to be loaded. Its callers see to that: showSectionOverlays loads it first, and
// the observers are registered in viewDidLoad.
void OVMainViewController::updateEnableEffectsHint() {
    // The hint says the product is off: a first launch leaves its flag unset even when the product starts on.
    const bool hidden = boolDefault(kOrvoOffTutorialShownKey, false) || boolDefault(kOrvoStateKey, false);
    enableOrvoArrow->setHidden(hidden);
    enableOrvoMessageContainer->setHidden(hidden);
}

// ---- Player-effects warning.

void OVMainViewController::updateWarningButton() {
    loadViewIfNeeded();
    const bool shown = !isSystemwideAvailable() && OVMainContentRouting::shared().playerPlaysWithoutEffects();
    warningButton->setHidden(!shown);
}

// Asks for the audio component and waits for word of success. The previous observation is dropped
// first, so repeated clicks do not pile up observers.
void OVMainViewController::warningButtonClick(ui::ActionTarget*) {
    stopObservingInstallation();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto main = fnd::DispatchQueue::main();
    // Holds the work on success in one place, because it runs either directly or through the main
    // queue depending on the posting thread. It changes a view and so belongs on the main thread.
    auto succeeded = [weak] {
        if (auto self = std::static_pointer_cast<OVMainViewController>(weak.lock())) {
            self->stopObservingInstallation();
            self->warningButton->setHidden(true);
        }
    };
    installationObservation_ = fnd::NotificationCenter::defaultCenter().addObserver(
        kDeviceInstallationSuceededNotification, nullptr, nullptr, [main, succeeded](const auto&) {
            if (fnd::DispatchQueue::isMainThread()) {
                succeeded();
            } else {
                main->async(succeeded);
            }
        });
    // The observer is already in place before the request goes out, so a success posted during the
    // request is not missed. If the request is refused, no success is to be expected and the
    // observer is withdrawn.
    if (!OVMainContentRouting::shared().requestAudioComponentInstall()) {
        stopObservingInstallation();
    }
}

// ---- Hints.

void OVMainViewController::showControlBoostTutorial() {
    loadViewIfNeeded();
    controlBoostTopConstraint->setConstant(100);
    isDistortionTutor_ = false;
    hasControlBoostTutorial_ = true;
    controlBoostview->setUseCorneredLayer(false);
    controlBoostview->setBackgroundColor(OVThemeColor::lightBackground());
    controlBoostview->setNeedsDisplayInRect(controlBoostview->bounds());
    controlBoostview->setNeedsLayout(true);
    // The two variants differ in their fixed line breaks: a code of 1011 takes the first and 1010
    // the second. The whole string is also the lookup key, so each variant needs its own
    // translation entry, and changing a space or a break changes the key.
    const char* text = currentOSVersionCode() > 1010
                           ? "We recommend Controlled Boost to be ON for optimal audio experience on your system "
                             "speakers."
                           : "We recommend Controlled Boost to be ON \n for optimal audio experience on your \n system "
                             "speakers.";
    ui::ParagraphStyle style = paragraph(ui::TextAlignment::Natural, ui::LineBreakMode::ByWordWrapping);
    style.setLineSpacing(0);
    style.setMaximumLineHeight(18);
    auto attributed = styled(localized(text), OVFont::tutorialFont(), OVThemeColor::tutorialText(), style);
    // The phrases are translated on their own and then searched for in the translated sentence. If
    // a translation words them differently there, the sentence appears without bold.
    highlight(attributed, localized("Controlled Boost"), OVFont::SFUITextBoldFontWithSize(16));
    highlight(attributed, localized("ON"), OVFont::SFUITextBoldFontWithSize(16));
    controlBoostTextField->setAttributedStringValue(attributed);

    ui::ParagraphStyle okStyle = paragraph(ui::TextAlignment::Center, ui::LineBreakMode::ByTruncatingTail);
    okStyle.setLineSpacing(0);
    const auto ok = styled(localized("OK"), OVFont::SFUITextRegularFontWithSize(16), kWhiteText, okStyle);
    controlBoostOkButton->setIsTutorialButton(true);
    controlBoostOkButton->setIsFillType(true);
    controlBoostOkButton->setAttributedTitle(ok);
    // The same title serves the button's alternate state, so its text and colour do not change on
    // a click.
    controlBoostOkButton->setAttributedAlternateTitle(ok);
    controlBoostOkButton->setCornerRadius(2);
    controlBoostOkButton->setFillColor(ui::Color::rgb(0.15234375, 0.40234375, 0.81640625));
    controlBoostOkButton->setTextFillColor(kWhiteText);
    controlBoostOkButton->setTextNormalColor(kWhiteText);
    controlBoostview->setHidden(false);
    controlBoostTutorialArrow->setHidden(false);
}

// Same box, other text. Setting isDistortionTutor_ here is what makes closing the hint leave a
// lasting record.
void OVMainViewController::showDistortionTutorial() {
    loadViewIfNeeded();
    controlBoostTopConstraint->setConstant(100);
    isDistortionTutor_ = true;
    hasControlBoostTutorial_ = true;
    controlBoostview->setBackgroundColor(OVThemeColor::lightBackground());
    controlBoostview->setNeedsDisplayInRect(controlBoostview->bounds());
    controlBoostview->setNeedsLayout(true);
    // Selected by the same limit as the boost hint, and likewise used as lookup key including its
    // line breaks.
    const char* text = currentOSVersionCode() > 1010
                           ? "Keep this ON in case you hear audio distortion when you are connected to "
                             "USB/Bluetooth speakers/headphones."
                           : "Keep this ON in case you hear audio distortion\nwhen you are connected to "
                             "USB/Bluetooth\nspeakers/headphones.";
    ui::ParagraphStyle style = paragraph(ui::TextAlignment::Natural, ui::LineBreakMode::ByWordWrapping);
    style.setMaximumLineHeight(18);
    controlBoostTextField->setAttributedStringValue(
        styled(localized(text), OVFont::tutorialFont(), OVThemeColor::tutorialText(), style));
    const auto ok = styled(localized("OK"), OVFont::tutorialFont(), kWhiteText,
                           paragraph(ui::TextAlignment::Center, ui::LineBreakMode::ByTruncatingTail));
    controlBoostOkButton->setIsTutorialButton(true);
    controlBoostOkButton->setIsFillType(true);
    controlBoostOkButton->setAttributedTitle(ok);
    controlBoostOkButton->setAttributedAlternateTitle(ok);
    controlBoostOkButton->setCornerRadius(2);
    controlBoostOkButton->setFillColor(ui::Color::rgb(0.15234375, 0.40234375, 0.81640625));
    controlBoostOkButton->setTextFillColor(kWhiteText);
    controlBoostOkButton->setTextNormalColor(kWhiteText);
    controlBoostview->setHidden(false);
    controlBoostTutorialArrow->setHidden(false);
}

// Closes whichever hint is up. Only the distortion hint is recorded, as the integer 1 under
// kDistortionInfoShownKey; the controlled-boost hint leaves no trace here. The flag is then
// cleared, so a second call does not write again.
void OVMainViewController::hideControlBoostTutorial() {
    hasControlBoostTutorial_ = false;
    controlBoostview->setHidden(true);
    controlBoostTutorialArrow->setHidden(true);
    if (isDistortionTutor_) {
        defaults()->setInteger(kDistortionInfoShownKey, 1);
        isDistortionTutor_ = false;
    }
}

void OVMainViewController::controlBoostOkClick(ui::ActionTarget*) {
    hideControlBoostTutorial();
}

// ---- Equalizer tutorial.

void OVMainViewController::setUpEqualizerTutorialTexts() {
    okGotItButton->setAttributedTitle(styled(localized("Ok, Got it."), OVFont::defaultLightFontWithSize(20),
                                             ui::Color::whiteColor(),
                                             paragraph(ui::TextAlignment::Center, ui::LineBreakMode::ByTruncatingTail)));
    okGotItButton->setCornerRadius(5);
    okGotItButton->setNormalColor(ui::Color::rgb(0.25, 0.25, 0.25));
    // Hover and normal colour are equal, so the button looks the same under the pointer.
    okGotItButton->setHoverColor(ui::Color::rgb(0.25, 0.25, 0.25));
    editingEqLabel->setTextColor(ui::Color::whiteColor());
    editingEqLabel->setFont(OVFont::defaultLightFontWithSize(26));
    editingEqLabel->setStringValue(localized("Edit Equalizer"));
}

// The state is stored before the notification goes out, so a listener that reads
// kEqEditTutorialStateKey in its handler already finds true.
void OVMainViewController::removeEqualizerTutorial() {
    isEQTutorialDisplayed_ = false;
    defaults()->setBool(kEqEditTutorialStateKey, true);
    fnd::NotificationCenter::defaultCenter().post(kEQTutorialDidRemoveNotification);
    eqGifView->setHidden(true);
    // Iterates over a copy, because removeFromSuperview changes the container's own list and would
    // upset a loop running over it.
    for (auto subview : std::vector<std::shared_ptr<ui::View>>(eqGifContainerView->subviews())) {
        subview->removeFromSuperview();
    }
}

void OVMainViewController::okButtonClick(ui::ActionTarget*) {
    removeEqualizerTutorial();
}

// ---- Timers.

std::shared_ptr<fnd::Timer> OVMainViewController::scheduleTimer(std::shared_ptr<fnd::Timer>& slot, double interval,
                                                                bool repeats, void (OVMainViewController::*fired)()) {
    if (slot) {
        slot->invalidate();
        slot.reset();
    }
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // A strong pointer here would form a cycle, since the controller holds the timer and the timer
    // its block. With the weak one, a tick after the controller's release does nothing.
    slot = fnd::Timer::make(interval, repeats, [weak, fired](fnd::Timer&) {
        if (auto self = std::static_pointer_cast<OVMainViewController>(weak.lock())) {
            ((*self).*fired)();
        }
    });
    // In the common modes the timer also fires while a menu is open or a control is being dragged;
    // in the default mode alone it would pause during that time.
    fnd::RunLoop::current().addTimer(slot, fnd::kRunLoopCommonModes);
    return slot;
}

void OVMainViewController::startBlinkTimer() {
    scheduleTimer(blinkTimer_, kBlinkInterval, true, &OVMainViewController::blinkTimerFired);
}

void OVMainViewController::startExperienceMoreTimer() {
    scheduleTimer(expMoreTimer_, kExperienceMoreInterval, true, &OVMainViewController::experienceMoreTimerFired);
}

// Fires once, unlike the other two timers. It spaces the system-wide notice from the player notice
// that was just acknowledged.
void OVMainViewController::startSystemWideTimer() {
    scheduleTimer(systemWideTimer_, kSystemWideInterval, false, &OVMainViewController::systemWideTimerFired);
}

void OVMainViewController::invalidateSystemWideTimer() {
    if (systemWideTimer_) {
        systemWideTimer_->invalidate();
        systemWideTimer_.reset();
    }
}

void OVMainViewController::invalidateBlinkTimer() {
    if (blinkTimer_) {
        blinkTimer_->invalidate();
        blinkTimer_.reset();
    }
}

// Stops the two timers of the system-wide tutorial and leaves expMoreTimer_ alone, which belongs
// to the effects-off cover.
void OVMainViewController::invalidateSystemwideTutorialTimers() {
    invalidateSystemWideTimer();
    invalidateBlinkTimer();
}

// The panel may come and go while the timer runs, so it is looked up on each tick; without one the
// tick passes and the timer goes on.
void OVMainViewController::blinkTimerFired() {
    auto& routing = OVMainContentRouting::shared();
    if (routing.hasVolumeBoostPanel()) {
        routing.blinkEnableSystemWideButton();
    }
}

void OVMainViewController::experienceMoreTimerFired() {
    ++experienceMoreBlinks_;
    OVBlinkAnimation::blink(*expMoreButton, 2);
}

// ---- Keys, clicks and drops.

void OVMainViewController::installKeyMonitor() {
    if (localMonitor_ != 0) {
        return;
    }
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    localMonitor_ = ui::Event::addLocalMonitorForEventsMatchingMask(
        ui::Event::maskFor(ui::Event::Type::KeyDown), [weak](const ui::Event& event) -> std::optional<ui::Event> {
            auto self = std::static_pointer_cast<OVMainViewController>(weak.lock());
            // The monitor sees key events before they are delivered. Returning the event lets it
            // continue on its way; returning nullopt ends it here.
            if (!self) {
                return event;
            }
            auto& routing = OVMainContentRouting::shared();
            if (event.keyCode() == kSpaceKeyCode) {
                ui::Window* window = self->isViewLoaded() ? self->view()->window() : nullptr;
                ui::Responder* responder = window ? window->firstResponder() : nullptr;
                // A space typed into a text must not also toggle playback. Text views are tested
                // as well as text fields, because a field being edited hands the keyboard to a
                // text view. With no window or responder both casts give null, which counts as not
                // typing.
                const bool typing = dynamic_cast<ui::TextView*>(responder) || dynamic_cast<ui::TextField*>(responder);
                if (!typing) {
                    routing.togglePlayerPlayback();
                }
            } else if (event.keyCode() == kEscapeKeyCode) {
                // While a band's value is being typed, Escape ends the typing and nothing more: passed on, it would
                // also discard the preset edit or close the preset list under it.
                const bool typingBandValue = OVDefaults::sharedDefaults()->hasEQValueEditMode();
                // The typing state was read before this call, so it describes the moment of the
                // key press and not what is left after the edit mode has ended.
                routing.endEqualizerEditMode();
                if (typingBandValue) {
                    return std::nullopt;
                }
            }
            return event;
        });
}

// Setting the handle back to 0 lets installKeyMonitor work again when the window reappears.
void OVMainViewController::removeKeyMonitor() {
    if (localMonitor_ != 0) {
        ui::Event::removeMonitor(localMonitor_);
        localMonitor_ = 0;
    }
}

// While the player notice is still pending, a click on the background stands in for its OK button.
// That sets kPlayerOnboardViewKey, so the next click skips this branch. The library browser is
// closed in either case, and its stored state goes with it.
void OVMainViewController::customBackgroundViewClicked() {
    if (!boolDefault(kPlayerOnboardViewKey, true)) {
        orvoPlayerOkButtonClick(okButton2.get());
    }
    defaults()->setBool(kBrowserStateKey, false);
    OVMainContentRouting::shared().closeLibraryBrowser();
}

void OVMainViewController::didDropMediaItems(const std::vector<OVMediaItemRef>& items) {
    OVMainContentRouting::shared().addDroppedItemsToQueue(items);
}

// ---- Soft-rendering introduction.

void OVMainViewController::showSoftRenderIntroduction(bool withDescription) {
    loadViewIfNeeded();
    if (softRenderView) {
        softRenderView->removeFromSuperview();
    }
    std::optional<std::string> description;
    if (withDescription) {
        description = localized("Introducing Soft Rendering, to reduce loud low and high frequency sounds to provide "
                                "an extremely soothing 3D experience without loss of quality.");
    }
    softRenderView = OVMainContentRouting::shared().makeSoftRenderFeatureView(description);
    if (softRenderView) {
        softRenderIntroView->addSubview(softRenderView);
        // The view is pinned only after it has been added, since the constraints refer to its
        // superview.
        pinToEdges(*softRenderView);
    }
    softRenderIntroView->setHidden(false);
}

// ---- First-run views.

void OVMainViewController::setUpExperienceViews() {
    const std::string moreTitle = localized(OVConfig::isInAppDeviceInstall() ? "Go System Wide" : "Experience More");
    experienceMoreButton->setAttributedTitle(
        styled(moreTitle, OVFont::defaultLightFontWithSize(16), ui::Color::whiteColor(),
               paragraph(ui::TextAlignment::Center, ui::LineBreakMode::ByTruncatingTail)));
    experienceMoreButton->setToolTip(moreTitle);
    experienceMoreButton->setBackgroundColor(ui::Color::rgb(0.5390625, 0, 0.140625));
    experienceMoreButton->setCornerRadius(5);

    const auto ok = styled(localized("OK"), OVFont::defaultTitiliumRegularFontWithSize(23), ui::Color::whiteColor(),
                           paragraph(ui::TextAlignment::Center, ui::LineBreakMode::ByTruncatingTail));
    for (auto* button : {okButton1.get(), okButton2.get()}) {
        button->setAttributedTitle(ok);
        button->setCornerRadius(4);
        button->setBackgroundColor(ui::Color::rgb(0.0859375, 0.50390625, 0.921875));
    }
    onboardingView->setBackgroundColor(ui::Color::rgb(0, 0, 0, 0.85));
    onboardingView->setNeedsDisplay(true);
    for (auto* box : {experienceSystemWideView.get(), systemPlayerView.get()}) {
        box->setStrokeLineColor(ui::Color::rgb(0.15625, 0.5546875, 0.95703125));
        box->setNeedsDisplay(true);
        box->setBackgroundColor(ui::Color::rgb(0.1015625, 0.1015625, 0.109375));
        box->setNeedsDisplay(true);
    }
    experienceButtonLabel1->setAlignment(ui::TextAlignment::Center);
    experienceButtonLabel1->setTextColor(kNoticeBlue);
    experienceButtonLabel1->setFont(OVFont::defaultTitiliumLightFontWithSize(22));
    experienceButtonLabel1->setStringValue(localized("To experience") + " " + localized("3D sound system wide"));

    const ui::ParagraphStyle notice = paragraph(ui::TextAlignment::Center, ui::LineBreakMode::ByWordWrapping);
    auto label2 = styled(localized("click on 'Experience More'"), OVFont::defaultTitiliumLightFontWithSize(22),
                         kNoticeBlue, notice);
    highlight(label2, localized("'Experience More'"), OVFont::defaultTitiliumSemiboldItalicFontWithSize(22));
    experienceButtonLabel2->setAttributedStringValue(label2);
    auto heading = styled(localized("Get started with Orvo music player"),
                          OVFont::defaultTitiliumLightFontWithSize(22), kNoticeBlue, notice);
    highlight(heading, localized("music player"), OVFont::defaultTitiliumSemiboldItalicFontWithSize(22));
    systemPlayerHeading1->setAttributedStringValue(heading);
    auto desc = styled(localized("Pick a song and play it in 3D"), OVFont::defaultTitiliumLightFontWithSize(18),
                       ui::Color::rgb(0.99609375, 0.99609375, 0.99609375, 0.45), notice);
    highlight(desc, localized("Pick a song"), OVFont::defaultTitiliumSemiboldItalicFontWithSize(18));
    systemPlayerDesc1->setAttributedStringValue(desc);

    // Only a player notice not yet acknowledged is up at the start; everything else waits for its step.
    const bool playerNoticeUp = !boolDefault(kPlayerOnboardViewKey, true);
    // A missing kPlayerOnboardViewKey reads as true, that is, as acknowledged. The notice thus
    // comes up only when false has been stored explicitly.
    for (ui::View* view : experienceViews()) {
        view->setHidden(true);
    }
    if (playerNoticeUp) {
        for (ui::View* view : std::vector<ui::View*>{onboardingView.get(), systemPlayerView.get(),
                                                     systemPlayerHeading1.get(), systemPlayerDesc1.get(),
                                                     okButton2.get(), bottomArrowImage.get()}) {
            view->setHidden(false);
        }
    }
}

// Switches to the system-wide notice. Hiding the full list first takes down the player notice and
// its arrow, so the two notices are not up together.
void OVMainViewController::showExperienceViews() {
    for (ui::View* view : experienceViews()) {
        view->setHidden(true);
    }
    for (ui::View* view : std::vector<ui::View*>{onboardingView.get(), experienceSystemWideView.get(),
                                                 topArrowImage.get(), experienceMoreButton.get(),
                                                 experienceButtonLabel1.get(), experienceButtonLabel2.get(),
                                                 okButton1.get()}) {
        view->setHidden(false);
    }
}

// Hiding the two boxes also removes the labels and buttons inside them from view, so those need no
// mention here. Their own flags are set anew when a notice is next shown.
void OVMainViewController::hideExperienceViews() {
    for (ui::View* view : std::vector<ui::View*>{onboardingView.get(), experienceSystemWideView.get(),
                                                 systemPlayerView.get(), topArrowImage.get(), bottomArrowImage.get(),
                                                 experienceMoreButton.get()}) {
        view->setHidden(true);
    }
}

// The shown flag is stored first; from then on systemWideTimerFired does not raise the notice
// again, and viewWillAppear resumes the blinking instead. The button blinks at once if the panel
// is there, and the timer repeats it.
void OVMainViewController::acknowledgeSystemwideNotice() {
    defaults()->setBool(kSystemwideTutorialShownKey, true);
    hideExperienceViews();
    auto& routing = OVMainContentRouting::shared();
    if (routing.hasVolumeBoostPanel()) {
        routing.blinkEnableSystemWideButton();
    }
    startBlinkTimer();
}

void OVMainViewController::experienceOkButtonClick(ui::ActionTarget*) {
    acknowledgeSystemwideNotice();
}

// Acknowledging starts the blink timer, which suits the OK button. Here the user has already
// chosen to go on, so with the panel present both timers are stopped again before the router ends
// the tutorial. Without the panel the reminder keeps running.
void OVMainViewController::experienceMoreButtonClick(ui::ActionTarget*) {
    acknowledgeSystemwideNotice();
    auto& routing = OVMainContentRouting::shared();
    if (routing.hasVolumeBoostPanel()) {
        // The panel's step stops this controller's system-wide and blink timers through the router.
        invalidateSystemWideTimer();
        invalidateBlinkTimer();
        routing.endSystemwideTutorial();
    }
}

// First link of the first-run chain: the acknowledged player notice starts the one-shot timer, and
// systemWideTimerFired may then show the system-wide notice. Also called by
// customBackgroundViewClicked.
void OVMainViewController::orvoPlayerOkButtonClick(ui::ActionTarget*) {
    defaults()->setBool(kPlayerOnboardViewKey, true);
    hideExperienceViews();
    startSystemWideTimer();
}

void OVMainViewController::systemWideTimerFired() {
    // The timer has fired its one time; this empties the slot it leaves behind.
    invalidateSystemWideTimer();
    if (!OVMainWindowEdition::showsSystemwideNotice()) {
        return;
    }
    // The notice is for a driver that is unavailable and a user who has not acknowledged it
    // before. Other device states end here, including the enabled one.
    if (OVMainContentRouting::shared().deviceAccessState() != OVDeviceAccessState::driverUnavailable ||
        boolDefault(kSystemwideTutorialShownKey, false)) {
        return;
    }
    // On a screen other than these two the notice is dropped, not postponed: the timer does not
    // repeat and nothing is rescheduled here. The shown flag stays unset, so a later start of the
    // timer can still bring the notice up.
    const OVActiveScreen screen = OVMainContentRouting::shared().activeScreen();
    if (screen == OVActiveScreen::eMainScreen || screen == OVActiveScreen::eThreeDScreen) {
        showExperienceViews();
    }
}
