/*
 * Builds the explanation pop-over in code and keeps its size in step with its content. Loading the
 * view runs the registered builder, which fills the outlets, and then viewDidLoad, which wires the
 * button and applies the stored colour and width. Later changes to the text, the title or the
 * button's presence end in layoutForWidth, which computes the height and sets both the view's
 * frame and the preferred content size.
 */
#include "app/mainwindow/OVHelperPopOverVC.h"

#include "app/controls/OVCustomBackgroundView.h"

#include "platform/ui/Action.h"
#include "platform/ui/Nib.h"

#include <algorithm>
#include <cmath>

namespace {

// Initialising this variable registers the builder as a side effect, so the interface is known
// before a controller asks for it by name. An owner of another class is refused with false.
bool registered = [] {
    ui::Nib::registerNib(OVHelperPopOverVC::kNibName, [](ui::ActionTarget& owner) {
        auto* controller = dynamic_cast<OVHelperPopOverVC*>(&owner);
        if (!controller) {
            return false;
        }
        auto view = std::make_shared<OVCustomBackgroundView>(ui::Rect{0, 0, OVHelperPopOverVC::kDefaultWidth, 60});
        auto label = ui::TextField::wrappingLabelWithString("");
        label->setDrawsBackground(false);
        view->addSubview(label);
        auto button = ui::Button::buttonWithTitle("", nullptr, {});
        button->setBordered(false);
        view->addSubview(button);
        controller->infoLabel = label;
        controller->actionButton = button;
        controller->setView(view);
        return true;
    });
    return true;
}();

} // namespace

OVHelperPopOverVC::OVHelperPopOverVC() : ui::ViewController(kNibName) {}

void OVHelperPopOverVC::viewDidLoad() {
    if (actionButton) {
        actionButton->setTarget(this);
        actionButton->setAction(ui::Action("actionButtonClicked:", &OVHelperPopOverVC::actionButtonClicked));
    }
    setBackgroundColor(backgroundColor_);
    layoutForWidth(width_);
}

void OVHelperPopOverVC::setNeedsActionButton(bool needs) {
    needsActionButton_ = needs;
    // Before loading, the flag is only stored; viewDidLoad lays out with it later.
    if (isViewLoaded()) {
        layoutForWidth(width_);
    }
}

void OVHelperPopOverVC::setBackgroundColor(ui::Color color) {
    backgroundColor_ = color;
    // Checking isViewLoaded first keeps a mere colour change from loading the view; viewDidLoad
    // applies the stored colour.
    if (auto* background = dynamic_cast<OVCustomBackgroundView*>(isViewLoaded() ? view().get() : nullptr)) {
        background->setBackgroundColor(color);
    }
}

void OVHelperPopOverVC::setInfoText(ui::AttributedString text) {
    // The label exists only once the view is loaded, so text set earlier would have nowhere to go.
    loadViewIfNeeded();
    if (infoLabel) {
        infoLabel->setAttributedStringValue(std::move(text));
    }
    layoutForWidth(width_);
}

void OVHelperPopOverVC::setActionTitle(ui::AttributedString title) {
    loadViewIfNeeded();
    if (actionButton) {
        actionButton->setAttributedTitle(std::move(title));
        actionButton->setAlignment(ui::TextAlignment::Center);
    }
    layoutForWidth(width_);
}

void OVHelperPopOverVC::layoutForWidth(double width) {
    // Stored before loading, because loading runs viewDidLoad, which lays out with width_ and
    // would otherwise use the old width.
    width_ = width;
    loadViewIfNeeded();
    // Widths under 28, twice the padding, give zero rather than a negative text width.
    const double textWidth = std::max(0.0, width - 2 * kPadding);
    double textHeight = 0;
    if (infoLabel) {
        const ui::Rect text = infoLabel->attributedStringValue().boundingRect(
            {textWidth, 1e6}, ui::AttributedString::kUsesLineFragmentOrigin);
        textHeight = std::ceil(text.height()) + 2;
    }
    const bool withButton = needsActionButton_ && actionButton;
    // For a text height of 34 this gives 14 + 34 + 7 + 24 + 14 = 93 with the button and 62
    // without. At 93 the label starts at y 45 and the button spans 14 to 38, leaving the gap of 7.
    const double height = kPadding + textHeight + (withButton ? kPadding / 2 + kButtonHeight : 0) + kPadding;
    // Laid out from the top; the root view is not flipped.
    if (infoLabel) {
        infoLabel->setFrame({kPadding, height - kPadding - textHeight, textWidth, textHeight});
    }
    if (actionButton) {
        actionButton->setHidden(!withButton);
        const double titleWidth = std::ceil(actionButton->attributedTitle().size().width) + 16;
        // At width 270 the text width is 242: a title needing 76 gets the minimum of 100, and one
        // needing 316 is cut to 242.
        const double buttonWidth = std::min(textWidth, std::max(kButtonMinimumWidth, titleWidth));
        actionButton->setFrame({(width - buttonWidth) / 2, kPadding, buttonWidth, kButtonHeight});
    }
    view()->setFrameSize({width, height});
    setPreferredContentSize({width, height});
}

void OVHelperPopOverVC::actionButtonClicked(ui::ActionTarget*) {
    // The lock keeps the delegate alive during the call; with none set, or one already gone, the
    // click does nothing.
    if (auto delegate = delegate_.lock()) {
        delegate->popOverActionClicked();
    }
}
