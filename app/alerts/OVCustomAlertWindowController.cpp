/*
 * Builds, lays out and runs an alert window with an icon, a title, a message, a row of buttons and
 * an optional accessory such as a check box. loadWindow() creates the views, and setters that can
 * change a size call relayout(), which works out the frames again from the measured texts. An
 * alert runs either through runModal(), which blocks and returns a code, or through
 * showWithAnswer(), which returns at once and calls back later. In both, a button's index in
 * buttonsArray is its answer. Button presses and closing meet in deliverAnswer(), which lets only
 * the first one through.
 */
#include "app/alerts/OVCustomAlertWindowController.h"

#include "app/controls/OVColorPalette.h"
#include "app/controls/OVFont.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/AnimationContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ParagraphStyle.h"
#include "platform/ui/TouchBar.h"
#include "platform/ui/TouchBarItem.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>

namespace {

// The layout: the icon column on the left, the text column 36 points after it, 38 points to the right edge.
constexpr double kIconX = 20.0;
constexpr double kIconSize = 40.0;
// 20 + 40 + 36 = 96 points from the window's left edge.
constexpr double kTextX = kIconX + kIconSize + 36.0;
constexpr double kRightMargin = 38.0;
// Only the width the window is created with; layoutContent() works it out again from
// messageWidth().
constexpr double kWidth = kTextX + OVCustomAlertWindowController::kMessageWidth + kRightMargin;
constexpr double kBarHeight = 28.0;
constexpr double kTitleGap = 8.0;
// Space between the text block and the line above the buttons when there is no accessory to fill
// it.
constexpr double kGapWithoutAccessory = 20.0;
constexpr double kLineHeight = 1.0;
constexpr double kButtonGap = 16.0;
constexpr double kBottomMargin = 16.0;
constexpr double kButtonSpacing = 12.0;
// Both sides together: a title 100 points wide asks for a button of 124.
constexpr double kButtonPadding = 24.0;
constexpr double kCheckBoxHeight = 20.0;
// These two gaps are repeated as 16 and 10 in the layout formats of setAccessoryView(); change
// them together.
constexpr double kAccessoryGapWithTitle = 16.0;
constexpr double kAccessoryGapWithoutTitle = 10.0;

ui::Color windowColour() {
    return color393D42_2();
}

// An attributed title brings its own font, colour and alignment, so all three are set here for the
// normal and the pressed title alike.
ui::TextAttributes buttonAttributes(const ui::Color& colour) {
    ui::TextAttributes attributes;
    attributes.font = OVFont::alertButtonFont();
    attributes.foregroundColor = colour;
    ui::ParagraphStyle centred;
    centred.setAlignment(ui::TextAlignment::Center);
    attributes.paragraphStyle = centred;
    return attributes;
}

// Titles in capitals, or without letters that reach below the line, sit one point lower to look centred.
bool usesVerticalJustify(const std::string& title) {
    // "OK" equals its capitals and "Not Now" has none of the five letters, so both are lowered;
    // "Try Again" has a y and is not. The unsigned char matters, since toupper() is undefined for
    // negative values other than EOF.
    std::string upper = title;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    if (upper == title) {
        return true;
    }
    return title.find_first_of("pqyjg") == std::string::npos;
}

// A label starts empty, and wrappedHeight() gives an empty text no height, so a text that is never
// set takes no room.
std::shared_ptr<ui::TextField> makeLabel() {
    auto field = ui::TextField::wrappingLabelWithString("");
    field->setSelectable(false);
    return field;
}

// Alerts shown for an answer, on the main thread. Never destroyed: one still open when the program quits stays held
// to the end instead of by itself, which the leak checker would take for a leak.
std::set<std::shared_ptr<OVCustomAlertWindowController>>& awaitingAnswers() {
    static auto& alerts = *new std::set<std::shared_ptr<OVCustomAlertWindowController>>();
    return alerts;
}

} // namespace

// The fields exist only once loadLayout() has run, so the fonts come after it. They change the
// measured heights, hence the relayout() at the end.
OVCustomAlertWindowController::OVCustomAlertWindowController() : OVCustomAlertWindowController(Deferred{}, false) {
    loadLayout();
    titleField->setFont(OVFont::alertTitleFont());
    descriptionField->setFont(OVFont::alertDescriptionFont());
    descriptionOnlyField->setFont(OVFont::alertDescriptionFont());
    relayout();
}

// Does no relayout() of its own: the frames are worked out by the first setter that needs it, or
// at the latest when the alert is shown.
OVCustomAlertWindowController::OVCustomAlertWindowController(bool shouldShowCloseButton)
    : OVCustomAlertWindowController(Deferred{}, shouldShowCloseButton) {
    // The title and message keep the layout's own fonts, as this form always did.
    loadLayout();
}

// Only records the flag. loadWindow() reads it, so it has to be set before the other constructors
// load the layout in their bodies.
OVCustomAlertWindowController::OVCustomAlertWindowController(Deferred, bool shouldShowCloseButton)
    : showCloseButton_(shouldShowCloseButton) {}

// The key monitor and the window's delegate both hold a plain pointer to this controller, and
// another owner may keep the window longer, so both ties are cut here. isWindowLoaded() is asked
// first so that a window is not created just to be let go.
OVCustomAlertWindowController::~OVCustomAlertWindowController() {
    removeKeyMonitor();
    if (isWindowLoaded() && window()) {
        window()->setDelegate(nullptr);
    }
}

void OVCustomAlertWindowController::loadLayout() {
    // The first call of window() runs loadWindow(), which creates the views.
    // ov_applyButtonAttributes() below depends on the buttons made there.
    const auto& loaded = window();
    if (loaded) {
        loaded->setTitlebarAppearsTransparent(true);
        loaded->setTitle("");
    }
    ov_applyButtonAttributes();
}

void OVCustomAlertWindowController::loadWindow() {
    // The height of 200 is a starting value; layoutContent() sets the real one from the texts.
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, kWidth, 200),
                                               ui::Window::kTitled | ui::Window::kClosable);
    auto content = std::make_shared<ui::View>(ui::Rect(0, 0, kWidth, 200));
    window->setContentView(content);
    // Comes before ov_setUpWindow(), which reaches the new window through window().
    setWindow(window);
    buildLayout(*content);
    window->setDelegate(this);
    // From here on relayout() does its work; before this the views it would touch may not exist.
    loaded_ = true;
    // Set-up once the layout exists.
    alertBarView->setBackgroundColor(color393D42());
    ov_setUpWindow(!showCloseButton_);
}

// Creates the views with their sizes but mostly without a position: the y of 0 is replaced by
// layoutContent(). Everything goes into visualsView, which fills the content view.
void OVCustomAlertWindowController::buildLayout(ui::View& content) {
    visualsView = std::make_shared<ui::VisualEffectView>(content.bounds());
    visualsView->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    content.addSubview(visualsView);
    alertBarView = std::make_shared<OVCustomBackgroundView>(ui::Rect(0, 0, kWidth, kBarHeight));
    visualsView->addSubview(alertBarView);
    alertIconView = std::make_shared<ui::ImageView>(ui::Rect(kIconX, 0, kIconSize, kIconSize));
    visualsView->addSubview(alertIconView);
    titleField = makeLabel();
    titleField->setTextColor(ui::Color::rgb(237.0 / 255.0, 237.0 / 255.0, 237.0 / 255.0));
    visualsView->addSubview(titleField);
    descriptionField = makeLabel();
    descriptionField->setTextColor(ui::Color::rgb(182.0 / 255.0, 186.0 / 255.0, 193.0 / 255.0));
    visualsView->addSubview(descriptionField);
    // Shares its top edge with the title and stands in for title and message together, so it stays
    // hidden until setAlertDescriptionOnly() gives it a text.
    descriptionOnlyField = makeLabel();
    descriptionOnlyField->setHidden(true);
    visualsView->addSubview(descriptionOnlyField);
    horizontalLine = std::make_shared<OVCustomBackgroundView>(ui::Rect(kIconX, 0, kWidth - 2 * kIconX, kLineHeight));
    std::static_pointer_cast<OVCustomBackgroundView>(horizontalLine)
        ->setBackgroundColor(ui::Color::rgb(1.0, 1.0, 1.0, 0.08));
    visualsView->addSubview(horizontalLine);
    button1 = std::make_shared<OVSmallStrokeButton>(ui::Rect(0, 0, kButtonMinimumWidth, kButtonHeight));
    button2 = std::make_shared<OVSmallStrokeButton>(ui::Rect(0, 0, kButtonMinimumWidth, kButtonHeight));
    button3 = std::make_shared<OVSmallStrokeButton>(ui::Rect(0, 0, kButtonMinimumWidth, kButtonHeight));
    button4 = std::make_shared<OVSmallStrokeButton>(ui::Rect(0, 0, kButtonMinimumWidth, kButtonHeight));
    // All four send the same action to one handler, which tells them apart by address. They stay
    // hidden until setAlertButtonTitles() names them.
    for (const auto& button : {button1, button2, button3, button4}) {
        button->setTarget(this);
        button->setAction(ui::Action("buttonClickHandler:", &OVCustomAlertWindowController::buttonClickHandler));
        button->setHidden(true);
        visualsView->addSubview(button);
    }
    // Created here but not added to a view: showSuppressButtonWithTitle() puts it in as the
    // accessory, and takes a missing superview as the sign that this has not happened yet.
    suppressCheckboxButton = std::make_shared<OVCheckBox>(ui::Rect(0, 0, kMessageWidth, kCheckBoxHeight));
    suppressCheckboxButton->setTarget(this);
    suppressCheckboxButton->setAction(
        ui::Action("ov_suppressButtonStateChanged:", &OVCustomAlertWindowController::ov_suppressButtonStateChanged));
}

// The flag hides the close and miniaturize buttons; the zoom button is hidden in either case.
void OVCustomAlertWindowController::ov_setUpWindow(bool hide) {
    const auto& shown = window();
    shown->setTitlebarAppearsTransparent(true);
    shown->center();
    if (auto* close = shown->standardWindowButton(ui::Window::ButtonKind::Close)) {
        close->setHidden(hide);
    }
    if (auto* miniaturize = shown->standardWindowButton(ui::Window::ButtonKind::Miniaturize)) {
        miniaturize->setHidden(hide);
    }
    if (auto* zoom = shown->standardWindowButton(ui::Window::ButtonKind::Zoom)) {
        zoom->setHidden(true);
    }
    shown->setTitleVisibility(ui::Window::TitleVisibility::Hidden);
    // Added to the existing mask so the titled and closable bits stay. With full-size content the
    // views reach up under the transparent title bar, where alertBarView draws the bar.
    shown->setStyleMask(shown->styleMask() | ui::Window::kFullSizeContentView | ui::Window::kMiniaturizable);
    shown->setBackgroundColor(windowColour());
    // A double click on an answer must not answer the next alert too.
    for (const auto& button : {button1, button2, button3, button4}) {
        if (button) {
            button->setIgnoresMultiClick(true);
        }
    }
}

// ---- Buttons.

void OVCustomAlertWindowController::ov_applyButtonAttributes() {
    // Rebuilt in a fixed order because the index is the answer callers receive: button1 is 0,
    // button2 is 1 and so on. Reordering this list would change the meaning of every answer.
    buttonsArray = {button1};
    for (const auto& button : {button2, button3, button4}) {
        if (button) {
            buttonsArray.push_back(button);
        }
    }
    const ui::TextAttributes normal = buttonAttributes(colorC3CAD4_2());
    const ui::TextAttributes pressed = buttonAttributes(colorFFFFFF());
    for (const auto& button : buttonsArray) {
        if (!button) {
            continue;
        }
        const std::string title = button->title();
        std::string alternate = button->alternateTitle();
        // Without this a button with no alternate title would go blank while pressed.
        if (alternate.empty()) {
            alternate = title;
        }
        button->setAttributedTitle(ui::AttributedString(title, normal));
        button->setAttributedAlternateTitle(ui::AttributedString(alternate, pressed));
        // An empty title equals its own capitals and would count as one to be lowered, so the mode
        // is left alone until there is a real title.
        if (!title.empty()) {
            button->setUseVerticalJustifyMode(usesVerticalJustify(title));
        }
        button->setStrokeColor(color8596B3());
        button->setFillColor(color0C5CE1());
        button->setTextFillColor(colorFFFFFF());
        button->setTextNormalColor(colorC3CAD4_2());
        button->setCornerRadius(3.0);
        reStructureButtonConstraints(*button);
    }
}

// Fixes the height and gives the width a lower limit only, so a long title can still widen the
// button. Buttons without a title are not in use and keep the constraints they have.
void OVCustomAlertWindowController::reStructureButtonConstraints(OVSmallStrokeButton& button) {
    if (button.title().empty()) {
        return;
    }
    // The old constraints go first; this runs at each change of titles, and they would otherwise
    // pile up.
    const auto held = button.constraints();
    button.removeConstraints(held);
    button.addConstraint(ui::LayoutConstraint::constraintWithItem(&button, ui::LayoutAttribute::Height,
                                                                  ui::LayoutRelation::Equal, nullptr,
                                                                  ui::LayoutAttribute::NotAnAttribute, 1.0,
                                                                  kButtonHeight));
    button.addConstraint(ui::LayoutConstraint::constraintWithItem(&button, ui::LayoutAttribute::Width,
                                                                  ui::LayoutRelation::GreaterThanOrEqual, nullptr,
                                                                  ui::LayoutAttribute::NotAnAttribute, 1.0,
                                                                  kButtonMinimumWidth));
}

void OVCustomAlertWindowController::setAlertButtonTitles(const std::vector<std::string>& titles) {
    // Everything is hidden and loses its key first, so a shorter list than last time leaves no old
    // button on screen and no old key at work.
    for (const auto& button : buttonsArray) {
        button->setHidden(true);
        button->setKeyEquivalent("");
    }
    // Titles beyond the number of buttons are dropped.
    for (size_t i = 0; i < titles.size() && i < buttonsArray.size(); ++i) {
        const auto& button = buttonsArray[i];
        button->setTitle(titles[i]);
        button->setAlternateTitle(titles[i]);
        button->setHidden(false);
        // Return presses the first button, Escape the one that cancels.
        if (i == 0) {
            // The position is tested before the title, so a first button called "Cancel" gets
            // Return and not Escape.
            button->setKeyEquivalent("\r");
        } else if (titles[i] == "Cancel") {
            button->setKeyEquivalent("\x1b");
        }
        button->setKeyEquivalentModifierMask(0);
    }
    // Builds the attributed titles from the plain ones set above, and relayout() then measures the
    // attributed ones, so the three steps must stay in this order.
    ov_applyButtonAttributes();
    relayout();
}

// ---- Texts.

void OVCustomAlertWindowController::setAlertTitle(const std::string& title) {
    titleField->setStringValue(title);
    // Puts the standard colour back, so a colour of the caller's own has to be set after the
    // title, through setAlertcolor().
    titleField->setTextColor(ui::Color::rgb(237.0 / 255.0, 237.0 / 255.0, 237.0 / 255.0));
    relayout();
}

void OVCustomAlertWindowController::setAlertDescription(const std::string& description) {
    descriptionField->setStringValue(description);
    // As with the title, this replaces a colour set earlier through setDescriptionColor().
    descriptionField->setTextColor(ui::Color::rgb(182.0 / 255.0, 186.0 / 255.0, 193.0 / 255.0));
    relayout();
}

void OVCustomAlertWindowController::setAlertDescriptionOnly(const std::string& description) {
    descriptionOnlyField->setStringValue(description);
    descriptionOnlyField->setTextColor(ui::Color::rgb(182.0 / 255.0, 186.0 / 255.0, 193.0 / 255.0));
    // layoutContent() reads the hidden flag to decide whether this text counts towards the height.
    descriptionOnlyField->setHidden(description.empty());
    relayout();
}

void OVCustomAlertWindowController::setAttributedTitleString(const ui::AttributedString& title) {
    // No colour is set here, unlike in setAlertTitle(): the string brings its own attributes.
    titleField->setAttributedStringValue(title);
    relayout();
}

void OVCustomAlertWindowController::setAttributedDescString(const ui::AttributedString& description) {
    descriptionField->setAttributedStringValue(description);
    relayout();
}

void OVCustomAlertWindowController::setAlertfont(const ui::Font& font) {
    titleField->setFont(font);
    relayout();
}

void OVCustomAlertWindowController::setAlertcolor(const ui::Color& color) {
    // A colour does not change the measured size, so no relayout() is needed.
    titleField->setTextColor(color);
}

void OVCustomAlertWindowController::setDescriptionFont(const ui::Font& font) {
    descriptionField->setFont(font);
    relayout();
}

void OVCustomAlertWindowController::setDescriptionColor(const ui::Color& color) {
    descriptionField->setTextColor(color);
}

void OVCustomAlertWindowController::setAlertIconImage(std::shared_ptr<ui::Image> image) {
    alertIconView->setImage(std::move(image));
}

std::string OVCustomAlertWindowController::alertTitle() const {
    return titleField->stringValue();
}

std::string OVCustomAlertWindowController::alertDescription() const {
    return descriptionField->stringValue();
}

// ---- Accessory and check box.

void OVCustomAlertWindowController::setAccessoryView(const std::shared_ptr<ui::View>& view) {
    // The accessory is held weakly here; once added below, its superview keeps it alive. Setting
    // the same view again changes nothing.
    const auto stored = accessoryView.lock();
    accessoryView = view;
    if (!view || view == stored) {
        return;
    }
    // Never less than a check box's height: a view 12 points high still gets 20.
    accessoryHeight_ = std::max(view->frame().height(), kCheckBoxHeight);
    // Decided by the title as it is now, so the title has to be set before the accessory.
    accessoryGap_ = titleField->stringValue().empty() ? kAccessoryGapWithoutTitle : kAccessoryGapWithTitle;
    // Uses the height and gap just stored, so the window has already grown when the constraints
    // place the view in it.
    relayout();
    visualsView->addSubview(view);
    // Otherwise constraints made from the view's old frame would conflict with those below.
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    const std::map<std::string, ui::View*> views = {{"view", view.get()},
                                                    {"leftView", alertIconView.get()},
                                                    {"rightView", visualsView.get()},
                                                    {"topView", descriptionField.get()},
                                                    {"bottomView", horizontalLine.get()}};
    // The view sits between the message and the line. descriptionField reaches down to the bottom
    // of the text block, so the 16 or 10 points are the same gap that layoutContent() reserved.
    const std::string vertical = accessoryGap_ == kAccessoryGapWithTitle ? "V:[topView]-16-[view]-0-[bottomView]"
                                                                         : "V:[topView]-10-[view]-0-[bottomView]";
    accessoryConstraints_.clear();
    // The horizontal numbers repeat the text column: 36 points after the icon and 38 to the right
    // edge.
    for (const char* format : {vertical.c_str(), "H:[leftView]-36-[view]-38-|"}) {
        const auto made = ui::LayoutConstraint::constraintsWithVisualFormat(format, 0, {}, views);
        accessoryConstraints_.insert(accessoryConstraints_.end(), made.begin(), made.end());
    }
    ui::LayoutConstraint::activateConstraints(accessoryConstraints_);
    window()->contentView()->layoutSubtreeIfNeeded();
}

ui::Font OVCustomAlertWindowController::checkBoxFont() const {
    return OVFont::defaultExtraLightFontWithSize(14);
}

ui::Color OVCustomAlertWindowController::checkBoxColor() const {
    return colorC3CAD4Alpha80();
}

void OVCustomAlertWindowController::showSuppressButtonWithTitle(const std::string& title, int state) {
    // A second call returns here, so the title and state given first stay.
    if (suppressCheckboxButton->superview()) {
        return;
    }
    setAccessoryView(suppressCheckboxButton);
    ui::TextAttributes attributes;
    attributes.font = checkBoxFont();
    attributes.foregroundColor = checkBoxColor();
    suppressCheckboxButton->setAttributedTitle(ui::AttributedString(title, attributes));
    suppressCheckboxButton->setState(state);
    suppressCheckboxButton->refresh();
}

int OVCustomAlertWindowController::suppressButtonState() const {
    return suppressCheckboxButton->state();
}

void OVCustomAlertWindowController::ov_suppressButtonStateChanged(ui::Button*) {
    // The box has already flipped its own state by the time it sends its action (a click and an accessibility
    // press alike); flipping it here again would undo every tick.
    const int state = suppressCheckboxButton->state() == 1 ? 1 : 0;
    // The delegate is held weakly. If it is gone nobody is told, but the state can still be read
    // through suppressButtonState().
    if (auto delegate = alertDelegate_.lock()) {
        delegate->setSuppressState(state);
    }
}

// ---- Layout.

double OVCustomAlertWindowController::wrappedHeight(const ui::TextField& field, double width) {
    const ui::AttributedString text = field.attributedStringValue();
    if (text.string().empty()) {
        return 0.0;
    }
    // Measured at the width the field draws its text in, a little inside its frame: measured at the frame's width, a
    // message whose last word only just fits wraps once more when drawn and loses its last line.
    const double drawnWidth = field.cell()->drawingRectForBounds({0, 0, width, 1e6}).width();
    // Rounded up, since a fraction cut off would clip the last line: 33.2 becomes 34. The height
    // of 1e6 serves as no limit, so only the width makes the text wrap.
    return std::ceil(text.boundingRect({drawnWidth, 1e6}, ui::AttributedString::kUsesLineFragmentOrigin).height());
}

void OVCustomAlertWindowController::relayout() {
    // The setters call this freely; until loadWindow() has finished there may be no views to
    // place.
    if (!loaded_) {
        return;
    }
    layoutContent();
    // Lets views placed by constraints, such as the accessory, follow the new frames at once.
    window()->contentView()->layoutSubtreeIfNeeded();
}

// Places the visible buttons from right to left, so the first one ends at rightEdge. With a right
// edge of 500 and widths of 100 and 90, the first starts at 400, the second ends at 388 and starts
// at 298. The result is the left edge of the last one placed, here 298, as the spacing taken off
// after it is added back.
double OVCustomAlertWindowController::layoutButtonRow(double y, double rightEdge) {
    double x = rightEdge;
    for (const auto& button : buttonsArray) {
        if (button->isHidden()) {
            continue;
        }
        const double titleWidth = button->attributedTitle().size().width;
        const double width = std::max(kButtonMinimumWidth, std::ceil(titleWidth) + kButtonPadding);
        x -= width;
        button->setFrame({x, y, width, kButtonHeight});
        x -= kButtonSpacing;
    }
    return x + kButtonSpacing;
}

// Adds up the height first and then places the views from the top down. The origin is at the
// bottom left, so every y is taken from the full height.
void OVCustomAlertWindowController::layoutContent() {
    const double textWidth = messageWidth();
    const double windowWidth = kTextX + textWidth + kRightMargin;
    const double titleHeight = wrappedHeight(*titleField, textWidth);
    const bool descriptionOnly = !descriptionOnlyField->isHidden();
    const double descriptionHeight = wrappedHeight(*descriptionField, textWidth);
    const double onlyHeight = descriptionOnly ? wrappedHeight(*descriptionOnlyField, textWidth) : 0.0;
    // If the accessory has been destroyed, its space closes up at the next layout.
    const bool hasAccessory = !accessoryView.expired();
    // A title of 20 and a message of 50 give 20 + 8 + 50 = 78. The message and the stand-alone
    // description occupy the same place, so only the taller one counts.
    const double textBlock = titleHeight + (titleHeight > 0 ? kTitleGap : 0.0) + std::max(descriptionHeight, onlyHeight);
    const double accessoryBlock =
        hasAccessory ? accessoryGap_ + accessoryHeight_ + accessoryGapBelow_ : kGapWithoutAccessory;
    // The text block never counts for less than the icon beside it: a lone message of 15 points
    // still takes 40.
    const double height = kBarHeight + titleTopSpace() + std::max(textBlock, kIconSize) + accessoryBlock + kLineHeight +
                          kButtonGap + kButtonHeight + kBottomMargin + footerHeight();
    const auto& shown = window();
    shown->setContentSize({windowWidth, height});
    shown->contentView()->setFrame({0, 0, windowWidth, height});
    visualsView->setFrame({0, 0, windowWidth, height});
    alertBarView->setFrame({0, height - kBarHeight, windowWidth, kBarHeight});
    double top = height - kBarHeight - titleTopSpace();
    alertIconView->setFrame({kIconX, top - kIconSize, kIconSize, kIconSize});
    titleField->setFrame({kTextX, top - titleHeight, textWidth, titleHeight});
    descriptionOnlyField->setFrame({kTextX, top - onlyHeight, textWidth, onlyHeight});
    if (titleHeight > 0) {
        top -= titleHeight + kTitleGap;
    }
    // Worked out from the height again because top has moved past the title by now.
    const double textBottom = height - kBarHeight - titleTopSpace() - std::max(textBlock, kIconSize);
    // The message field reaches down to the text block's bottom, so the accessory's gap is measured from there.
    descriptionField->setFrame({kTextX, textBottom, textWidth, top - textBottom});
    const double lineTop = textBottom - accessoryBlock;
    horizontalLine->setFrame({kIconX, lineTop - kLineHeight, windowWidth - 2 * kIconX, kLineHeight});
    layoutButtonRow(kBottomMargin + footerHeight(), windowWidth - kRightMargin);
    // Comes last, when the frames of the common views are already set.
    layoutExtras(height);
}

// ---- Running.

void OVCustomAlertWindowController::installKeyMonitor() {
    // Showing the alert again must not leave two monitors, which would handle one key press twice.
    removeKeyMonitor();
    keyMonitor_ = ui::Application::shared().addLocalMonitor(
        ui::Event::maskFor(ui::Event::Type::KeyDown), [this](const ui::Event& event) -> std::optional<ui::Event> {
            // The monitor sees key presses for the program's other windows too; those are passed
            // on untouched.
            if (!isWindowLoaded() || ui::Application::shared().keyWindow() != window().get()) {
                return event;
            }
            for (const auto& button : buttonsArray) {
                // The press may run the whole answer inside this call, removeKeyMonitor()
                // included, so the handler returns straight after it. Returning no event stops the
                // key from also reaching the window.
                if (!button->isHidden() && button->performKeyEquivalent(event)) {
                    return std::nullopt;
                }
            }
            return event;
        });
}

void OVCustomAlertWindowController::removeKeyMonitor() {
    // Zero means that no monitor is installed, which makes it harmless to call this twice.
    if (keyMonitor_ == 0) {
        return;
    }
    // A controller may be destroyed after the application object is gone, so it is reached through
    // a pointer that can be null.
    if (auto application = ui::Application::sharedPointer()) {
        application->removeMonitor(keyMonitor_);
    }
    keyMonitor_ = 0;
}

int64_t OVCustomAlertWindowController::runModal() {
    // Holds the controller while the modal loop runs, in case something handled there drops the
    // last other owner. If no shared pointer owns it, lock() gives null and does not throw.
    auto keep = weak_from_this().lock();
    const auto shown = window();
    // The size has to be final before the window is centred.
    relayout();
    shown->center();
    focusDefaultButton();
    installKeyMonitor();
    running_ = true;
    // Runs a nested event loop until a button handler or windowWillClose() stops it. For a button,
    // the code is its index.
    const int code = ui::Application::shared().runModalForWindow(*shown);
    running_ = false;
    removeKeyMonitor();
    OVDefaults::sharedDefaults()->setModalAlertShownWithDate(fnd::Date::now());
    return code;
}

// Needs a controller owned by a shared pointer, since shared_from_this() throws otherwise. The
// callback, the owning entry and the flag are all in place before the window appears, so an answer
// finds them ready. The window is not modal, and the caller goes on at once.
void OVCustomAlertWindowController::showWithAnswer(std::function<void(int64_t answer)> answered) {
    answered_ = std::move(answered);
    awaitingAnswers().insert(std::static_pointer_cast<OVCustomAlertWindowController>(shared_from_this()));
    awaitingAnswer_ = true;
    const auto shown = window();
    relayout();
    shown->center();
    focusDefaultButton();
    installKeyMonitor();
    shown->makeKeyAndOrderFront();
}

void OVCustomAlertWindowController::focusDefaultButton() {
    // The keyboard starts on the button Return presses, so its ring shows what Space would press too.
    if (!buttonsArray.empty() && !buttonsArray.front()->isHidden()) {
        window()->makeFirstResponder(buttonsArray.front().get());
    }
}

void OVCustomAlertWindowController::deliverAnswer(int64_t answer) {
    // Lets one answer through per showing: closing the window after a button was pressed ends
    // here. A modal run leaves the flag unset, so its handlers can call this too without effect.
    if (!awaitingAnswer_) {
        return;
    }
    awaitingAnswer_ = false;
    removeKeyMonitor();
    // Taken out of the member before it is called, so the callback may show this alert again and
    // store a new one.
    auto answered = std::move(answered_);
    answered_ = nullptr;
    // Must come before the erase: the set may hold the last other reference, and the members are
    // still in use below.
    auto kept = std::static_pointer_cast<OVCustomAlertWindowController>(shared_from_this());
    awaitingAnswers().erase(kept);
    // Let go on a later turn: the press that answered is still being handled by this controller's window.
    fnd::DispatchQueue::main()->async([kept = std::move(kept)] {});
    // Called last, when the monitor, the flag and the set are already cleared for another showing.
    if (answered) {
        answered(answer);
    }
}

void OVCustomAlertWindowController::fadeOut() {
    // Held weakly, so the animation neither keeps a window alive nor touches one that is gone.
    const std::weak_ptr<ui::Window> faded = window();
    ui::AnimationContext::runAnimationGroup(
        [faded](ui::AnimationContext& context) {
            context.setDuration(kFadeDuration);
            if (auto shown = faded.lock()) {
                shown->animator().setAlphaValue(0.0);
            }
        },
        [faded] {
            if (auto shown = faded.lock()) {
                shown->orderOut();
                // Made opaque again only after it has left the screen: in the other order it would
                // flash up, and without this the next showing would be invisible.
                shown->setAlphaValue(1.0);
            }
        });
}

void OVCustomAlertWindowController::buttonClickHandler(ui::Button* sender) {
    // The position found is the answer. A sender that is not in the array is ignored.
    const auto found = std::find_if(buttonsArray.begin(), buttonsArray.end(),
                                    [sender](const auto& button) { return button.get() == sender; });
    if (found == buttonsArray.end()) {
        return;
    }
    // Stops the modal loop only if it belongs to this window; otherwise a press here would end
    // another alert's run.
    if (ui::Application::shared().modalWindow() == window().get()) {
        ui::Application::shared().stopModalWithCode(static_cast<int>(found - buttonsArray.begin()));
    }
    fadeOut();
    deliverAnswer(found - buttonsArray.begin());
}

void OVCustomAlertWindowController::touchbarButtonClick(ui::Button* sender) {
    if (!sender) {
        return;
    }
    // The Touch Bar's buttons are copies that are not in buttonsArray, so the index comes from the
    // tag that addButttonsToView() gave them.
    if (ui::Application::shared().modalWindow() == window().get()) {
        ui::Application::shared().stopModalWithCode(sender->tag());
    }
    fadeOut();
    deliverAnswer(sender->tag());
}

bool OVCustomAlertWindowController::windowShouldClose(ui::Window&) {
    return true;
}

// Closing without an answer ends a modal run or delivers kClosedResponse. If a button has answered
// already, the delivery does nothing.
void OVCustomAlertWindowController::windowWillClose(const Notification&) {
    if (ui::Application::shared().modalWindow() == window().get()) {
        ui::Application::shared().stopModal();
    }
    deliverAnswer(kClosedResponse);
}

// ---- Touch Bar.

std::shared_ptr<ui::TouchBar> OVCustomAlertWindowController::makeTouchBar() {
    auto bar = std::make_shared<ui::TouchBar>();
    // The bar only names its item; the bar asks touchBarMakeItemForIdentifier() for it, and that
    // single item holds all the buttons.
    bar->setDelegate(this);
    bar->setDefaultItemIdentifiers({kTouchBarIdentifier});
    bar->setPrincipalItemIdentifier(kTouchBarIdentifier);
    return bar;
}

std::shared_ptr<ui::TouchBarItem> OVCustomAlertWindowController::touchBarMakeItemForIdentifier(
    ui::TouchBar&, const std::string& identifier) {
    if (identifier != kTouchBarIdentifier) {
        return nullptr;
    }
    auto item = std::make_shared<ui::TouchBarItem>(identifier);
    item->setView(addButttonsToView());
    return item;
}

std::shared_ptr<ui::View> OVCustomAlertWindowController::addButttonsToView() {
    auto view = std::make_shared<ui::View>();
    const size_t n = buttonsArray.size();
    // Besides having nothing to show, n - 1 below would wrap round to a huge number for an
    // unsigned zero.
    if (n == 0) {
        return view;
    }
    view->setFrame({0, 0, static_cast<double>(n) * kTouchBarButtonWidth +
                              static_cast<double>(n - 1) * kTouchBarButtonSpacing,
                    kTouchBarButtonHeight});
    double x = 0;
    // Goes from the last button to the first, so the first ends up on the right as in the window.
    // Testing k before lowering it lets the unsigned counter reach 0 and stop without wrapping.
    for (size_t k = n; k-- > 0;) {
        const auto& button = buttonsArray[k];
        button->setTag(static_cast<int>(k));
        if (button->isHidden()) {
            continue;
        }
        // A copy takes the title its button has now; a later change of titles does not reach it.
        auto mirrored = ui::Button::buttonWithTitle(
            button->title(), this,
            ui::Action("touchbarButtonClick:", &OVCustomAlertWindowController::touchbarButtonClick));
        mirrored->setTag(static_cast<int>(k));
        mirrored->setFrame({x, 0, kTouchBarButtonWidth, kTouchBarButtonHeight});
        view->addSubview(mirrored);
        // Advances only for visible buttons, so a hidden one leaves no hole in the row.
        x += kTouchBarButtonWidth + kTouchBarButtonSpacing;
    }
    return view;
}
