/*
 * Builds a fixed-width alert window in code and runs it as a modal question whose answer is the
 * tag of the clicked button. loadWindow creates the views and constraints, and the setters then
 * fill them and call layoutTexts, which works out the window height from the measured texts and
 * places everything. setAlertButtons has buildRow make each row and store its width in that row's
 * constraint, where layoutTexts picks it up. During runModal, a click ends the run with the
 * button's tag and fades the window out, while closing the window ends the run without a tag. The
 * views must exist before the setters are called.
 */
#include "app/alerts/OVAlertWindowController.h"

#include "app/controls/OVFont.h"
#include "app/controls/OVStrokeButton.h"

#include "platform/ui/AnimationContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ParagraphStyle.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kWidth = 440.0;
constexpr double kMargin = 20.0;
constexpr double kIconSize = 40.0;
// The text column starts at 20 + 40 + 16 = 76 and is 344 wide, so it ends at 420 and leaves the
// same margin of 20 on the right of the 440 wide window. Changing one of these numbers means
// checking the others.
constexpr double kTextX = kMargin + kIconSize + 16.0;
constexpr double kTextWidth = 360.0 - 16.0;
constexpr double kSpacing = 10.0;
constexpr double kRowHeight = 50.0;
constexpr double kGap = 8.0;

// Shared by buttonWidthForTitle, which measures with these attributes, and buildRow, which draws
// with them. If the two used different fonts, the measured width would no longer fit the drawn
// title.
ui::TextAttributes titleAttributes() {
    ui::TextAttributes attributes;
    attributes.font = OVFont::defaultLightFontWithSize(14);
    attributes.foregroundColor = ui::Color::deviceWhite(1.0, 1.0);
    ui::ParagraphStyle centred;
    centred.setAlignment(ui::TextAlignment::Center);
    attributes.paragraphStyle = centred;
    return attributes;
}

// With no second item the constraint is a plain fixed width, and its constant is the whole value.
// buildRow changes that constant later and layoutTexts reads it back as the row's width.
std::shared_ptr<ui::LayoutConstraint> widthConstraint(ui::View& view, double width) {
    return ui::LayoutConstraint::constraintWithItem(&view, ui::LayoutAttribute::Width, ui::LayoutRelation::Equal,
                                                    nullptr, ui::LayoutAttribute::NotAnAttribute, 1.0, width);
}

} // namespace

OVAlertWindowController::OVAlertWindowController() : ui::WindowController(std::string(kLayoutName)) {}

// The window holds a raw pointer to this controller as its delegate and may be kept alive by
// another owner, so the pointer is cleared here. The loaded check comes first, so a controller
// whose window was never loaded does not ask for one while it is being destroyed.
OVAlertWindowController::~OVAlertWindowController() {
    if (isWindowLoaded() && window()) {
        window()->setDelegate(nullptr);
    }
}

// Measures the title on a practically unbounded area so that it does not wrap, then adds the
// padding. A title drawn 60 wide gives max(100, 80) = 100, and one drawn 150 wide gives 170; the
// minimum stops mattering once the drawn width passes 80.
double OVAlertWindowController::buttonWidthForTitle(const std::string& title) {
    const ui::AttributedString text(title, titleAttributes());
    const double drawn = text.boundingRect({1e6, 1e6}, ui::AttributedString::kUsesLineFragmentOrigin).width();
    return std::max(kButtonMinimumWidth, drawn + kButtonTitlePadding);
}

void OVAlertWindowController::loadWindow() {
    // A starting height only: layoutTexts at the end of this method replaces it with one computed
    // from the texts.
    const double height = 160.0;
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, kWidth, height),
                                               ui::Window::kTitled | ui::Window::kClosable |
                                                   ui::Window::kFullSizeContentView);
    auto content = std::make_shared<ui::View>(ui::Rect(0, 0, kWidth, height));
    window->setContentView(content);
    blurView = std::make_shared<ui::VisualEffectView>(content->bounds());
    content->addSubview(blurView);
    containerView = std::make_shared<OVVibrantColorView>(content->bounds());
    content->addSubview(containerView);
    alertIconView = std::make_shared<ui::ImageView>(ui::Rect(kMargin, 0, kIconSize, kIconSize));
    content->addSubview(alertIconView);
    titleField = ui::TextField::wrappingLabelWithString("");
    titleField->setTextColor(ui::Color::whiteColor());
    content->addSubview(titleField);
    descriptionField = ui::TextField::wrappingLabelWithString("");
    descriptionField->setFont(OVFont::defaultLightFontWithSize(13));
    descriptionField->setTextColor(ui::Color::deviceWhite(1.0, 0.8));
    content->addSubview(descriptionField);
    // Both rows start one spacing wide, which is also the width buildRow gives a row without
    // items.
    defaultButtonContainerView = std::make_shared<ui::View>(ui::Rect(0, 0, kSpacing, kRowHeight));
    alternateButtonContainerView = std::make_shared<ui::View>(ui::Rect(0, 0, kSpacing, kRowHeight));
    content->addSubview(defaultButtonContainerView);
    content->addSubview(alternateButtonContainerView);
    defaultButtonContainerWidth = widthConstraint(*defaultButtonContainerView, kSpacing);
    alternateButtonContainerWidth = widthConstraint(*alternateButtonContainerView, kSpacing);
    // buildRow takes its button spacing from this constant, so it has to be created before any
    // buttons are set.
    trailing = ui::LayoutConstraint::constraintWithItem(content.get(), ui::LayoutAttribute::Trailing,
                                                        ui::LayoutRelation::Equal, defaultButtonContainerView.get(),
                                                        ui::LayoutAttribute::Trailing, 1.0, kSpacing);
    suppressCheckBoxButton = std::make_shared<OVCheckBox>(ui::Rect(0, 0, 200, 20));
    suppressCheckBoxButton->setHidden(true);
    suppressCheckBoxButton->setTarget(this);
    suppressCheckBoxButton->setAction(
        ui::Action("suppressButtonStateChanged:", &OVAlertWindowController::suppressButtonStateChanged));
    content->addSubview(suppressCheckBoxButton);
    // The delegate is a raw pointer to this controller, and the destructor takes it back.
    window->setDelegate(this);
    // The window must be stored before layoutTexts runs, because layoutTexts reaches it through
    // window().
    setWindow(window);
    layoutTexts();
}

void OVAlertWindowController::windowDidLoad() {
    const auto& shown = window();
    shown->setTitlebarAppearsTransparent(true);
    shown->setTitle("");
    blurView->setMaterial(ui::VisualEffectView::Material::UnderPageBackground);
    containerView->setBackgroundColor(ui::Color::clear());
}

// Applies the font and colour as attributes of the string itself. The colour is read at this
// moment, so changing titleColor afterwards has no effect until the title is set again. The new
// text can wrap to a different number of lines, so the layout is redone.
void OVAlertWindowController::setAlertTitle(const std::string& title) {
    ui::TextAttributes attributes;
    attributes.font = OVFont::defaultExtraLightFontWithSize(16);
    attributes.foregroundColor = titleColor ? *titleColor : titleField->textColor();
    titleField->setAttributedStringValue(ui::AttributedString(title, attributes));
    layoutTexts();
}

// Recomputes every frame from the current texts and row widths, with y growing upwards from the
// bottom edge. It has to run after each change to either; writing to descriptionField directly
// does not trigger it, so such a change shows in the layout at the next setAlertTitle or
// setAlertButtons.
void OVAlertWindowController::layoutTexts() {
    const auto measure = [](const ui::TextField& field) {
        const ui::AttributedString text = field.attributedStringValue();
        // An empty field takes no height at all, whatever the measurement of an empty string would
        // give.
        if (text.string().empty()) {
            return 0.0;
        }
        // Rounded up to whole units so that the last line is not cut off by a fraction.
        return std::ceil(
            text.boundingRect({kTextWidth, 1e6}, ui::AttributedString::kUsesLineFragmentOrigin).height());
    };
    const double titleHeight = measure(*titleField);
    // The description gets at least 40, the height of the icon, so a short text cannot pull the
    // button rows up into the picture.
    const double descriptionHeight = std::max(measure(*descriptionField), 40.0);
    // With no title and a one-line description this is 20 + 28 + 0 + 8 + 40 + 8 + 50 + 20 = 174.
    const double height = kMargin + 28.0 + titleHeight + kGap + descriptionHeight + kGap + kRowHeight + kMargin;
    const auto& shown = window();
    shown->setContentSize({kWidth, height});
    shown->contentView()->setFrame({0, 0, kWidth, height});
    blurView->setFrame({0, 0, kWidth, height});
    containerView->setFrame({0, 0, kWidth, height});
    // Upper edge of the icon and title, moved down as the texts are placed. At a height of 174 it
    // is 126: the icon covers 86 to 126 and the description 78 to 118, which leaves a gap of 8
    // above the button rows at 20 to 70.
    double top = height - kMargin - 28.0;
    alertIconView->setFrame({kMargin, top - kIconSize, kIconSize, kIconSize});
    titleField->setFrame({kTextX, top - titleHeight, kTextWidth, titleHeight});
    top -= titleHeight + kGap;
    descriptionField->setFrame({kTextX, top - descriptionHeight, kTextWidth, descriptionHeight});
    const double defaultWidth = defaultButtonContainerWidth->constant();
    const double alternateWidth = alternateButtonContainerWidth->constant();
    // The default row is pushed against the right edge and the alternate row against the left. The
    // spacing at the ends is already part of each row's width, so no margin is added here.
    defaultButtonContainerView->setFrame({kWidth - defaultWidth, kMargin, defaultWidth, kRowHeight});
    alternateButtonContainerView->setFrame({0, kMargin, alternateWidth, kRowHeight});
}

void OVAlertWindowController::setAlertButtons(const std::vector<Item>& defaultItems,
                                              const std::vector<Item>& alternateItems) {
    // The containers and width constraints dereferenced below are created by loadWindow, so the
    // window comes first.
    window();
    // The old buttons leave their containers before the lists are replaced, so a second call swaps
    // the buttons instead of stacking new ones over them.
    for (const auto& button : defaultButtons) {
        button->removeFromSuperview();
    }
    for (const auto& button : alternateButtons) {
        button->removeFromSuperview();
    }
    defaultButtons = buildRow(defaultItems, *defaultButtonContainerView, *defaultButtonContainerWidth, 0);
    // Alternate tags continue after the default ones: with two default items the first alternate
    // button gets tag 2. That keeps every answer of the run distinct across both rows.
    alternateButtons = buildRow(alternateItems, *alternateButtonContainerView, *alternateButtonContainerWidth,
                                static_cast<int>(defaultItems.size()));
    layoutTexts();
    // The keyboard starts on the first answer, so its ring shows what Space presses.
    if (!defaultButtons.empty()) {
        window()->makeFirstResponder(defaultButtons.front().get());
    }
}

// Creates the buttons and places them in two passes, because the right-to-left positions depend on
// a total width that is known only after every button has been sized. The buttons come back in
// item order, not in order of position, and an empty list yields a width of one spacing.
std::vector<std::shared_ptr<ui::Button>> OVAlertWindowController::buildRow(const std::vector<Item>& items,
                                                                           ui::View& container,
                                                                           ui::LayoutConstraint& width,
                                                                           int firstTag) {
    const double spacing = trailing->constant();
    double x = spacing;
    // Centres a button of the standard height in the row: (50 - 30) / 2 = 10.
    const double y = (container.frame().height() - kButtonHeight) / 2.0;
    std::vector<std::shared_ptr<ui::Button>> made;
    for (size_t i = 0; i < items.size(); ++i) {
        std::shared_ptr<ui::Button> button;
        if (items[i].image) {
            button = std::make_shared<ui::Button>(ui::Rect(0, 0, 20, kButtonHeight));
            button->setBordered(false);
            button->setImage(items[i].image);
            // A picture button takes its size from its image; a text button gets its width from
            // the title instead.
            button->sizeToFit();
        } else {
            auto stroke = std::make_shared<OVStrokeButton>(
                ui::Rect(0, 0, buttonWidthForTitle(items[i].title), kButtonHeight));
            stroke->setUseFillButton(true);
            stroke->setButtonRadius(15);
            stroke->setFillColor(ui::Color::rgb(0.234375, 0.234375, 0.25390625, 1));
            stroke->setHoverColor(ui::Color::rgb(0, 0.421875, 0.84375, 1));
            stroke->setTitle(items[i].title);
            stroke->setAttributedTitle(ui::AttributedString(items[i].title, titleAttributes()));
            button = stroke;
        }
        container.addSubview(button);
        const double buttonWidth = button->frame().width();
        button->setFrame({x, y, buttonWidth, items[i].image ? button->frame().height() : kButtonHeight});
        x += buttonWidth;
        button->setTarget(this);
        button->setAction(ui::Action("buttonClickHandler:", &OVAlertWindowController::buttonClickHandler));
        // The tag is the button's answer: buttonClickHandler passes it on as the result of the
        // modal run.
        button->setTag(firstTag + static_cast<int>(i));
        x += spacing;
        made.push_back(button);
    }
    // x now holds the full row width including the spacing at both ends. Two buttons of 100 give
    // 10 + 100 + 10 + 100 + 10 = 230.
    width.setConstant(x);
    // From the right: the first item ends up rightmost, each following one to its left.
    double right = x;
    // Continuing with a width of 230, the first button lands at 230 - 10 - 100 = 120 and the
    // second at 120 - 110 = 10, so the second again keeps one spacing from the left end.
    for (const auto& button : made) {
        const ui::Rect frame = button->frame();
        right -= spacing + frame.width();
        button->setFrame({right, frame.minY(), frame.width(), frame.height()});
    }
    return made;
}

int64_t OVAlertWindowController::runModal() {
    // Holds the controller until the run returns, even if a handler drops the last outside
    // reference meanwhile. If no shared_ptr owns the controller, the lock yields null and nothing
    // is held.
    auto keep = weak_from_this().lock();
    const auto shown = window();
    shown->center();
    return ui::Application::shared().runModalForWindow(*shown);
}

void OVAlertWindowController::buttonClickHandler(ui::Button* sender) {
    if (!sender) {
        return;
    }
    // The run is stopped only if it belongs to this window. A click on a window shown without a
    // run, or under another modal window, merely fades it out.
    if (ui::Application::shared().modalWindow() == window().get()) {
        ui::Application::shared().stopModalWithCode(sender->tag());
    }
    fadeOut();
}

// Fades to transparent and takes the window off the screen when the animation ends. The blocks
// hold the window weakly, so a pending fade does not keep it alive, and both do nothing once it is
// gone.
void OVAlertWindowController::fadeOut() {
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
                // Opacity is restored after the window is hidden, so that the same window is
                // visible the next time it is shown.
                shown->setAlphaValue(1.0);
            }
        });
}

void OVAlertWindowController::suppressButtonStateChanged(ui::Button*) {
    // The box flips its own state before it sends this action; nothing reads it here.
}

bool OVAlertWindowController::windowShouldClose(ui::Window&) {
    return true;
}

// Reached when the window is closed rather than answered with a button. Without this stop the
// modal run would go on with its window gone. No code is passed, which is how a close differs from
// a button's tag.
void OVAlertWindowController::windowWillClose(const Notification&) {
    if (ui::Application::shared().modalWindow() == window().get()) {
        ui::Application::shared().stopModal();
    }
}
