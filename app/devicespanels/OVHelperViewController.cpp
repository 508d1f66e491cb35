/*
 * Builds the help bubble's view in code and sizes it to its texts. The registered nib builder
 * creates two labels and their constraints and leaves them in the controller's outlets;
 * setHelpText makes sure that has happened, fills the labels and measures them. Auto Layout
 * doesn't find the text heights by itself here: they are explicit constraints that start at 0 and
 * must be set again with every change of text. The nib has to be registered before the first view
 * loads.
 */
#include "app/devicespanels/OVHelperViewController.h"

#include "app/controls/OVFont.h"

#include "platform/ui/ClassRegistry.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Nib.h"
#include "platform/ui/Popover.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

#include <utility>

namespace {

constexpr double kMargin = 12;
constexpr double kNoteGap = 8;
// 260 - 2 * 12 = 236 points. Measuring and the width constraints share this value; if they
// differed, lines would wrap in other places than the measured height allows for.
constexpr double kTextWidth = OVHelperViewController::kWidth - 2 * kMargin;
// Taller than any help text; a bound far larger loses the text's height to rounding.
constexpr double kMeasuringHeight = 10000;
constexpr ui::Color kHelpColor = ui::Color::rgb(0.99609375, 0.99609375, 0.99609375, 1.0);
constexpr ui::Color kNoteColor = ui::Color::rgb(0.99609375, 0.99609375, 0.99609375, 0.5);

// The autoresizing mask is kept out of the layout because the constraints it would add could
// conflict with the ones made in registerNib.
std::shared_ptr<ui::TextField> makeText(ui::Color color) {
    auto field = ui::TextField::wrappingLabelWithString("");
    field->setFont(OVFont::defaultLightFontWithSize(12));
    field->setTextColor(color);
    field->setTranslatesAutoresizingMaskIntoConstraints(false);
    return field;
}

// The height the text takes when wrapped at kTextWidth. An empty text counts as 0, so an absent
// note takes up no room.
double heightOf(const ui::TextField& field) {
    if (field.stringValue().empty()) {
        return 0;
    }
    return field.cell()->cellSizeForBounds({0, 0, kTextWidth, kMeasuringHeight}).height;
}

} // namespace

OVHelperViewController::OVHelperViewController(std::string nibName) : ui::ViewController(std::move(nibName)) {}

void OVHelperViewController::registerNib() {
    ui::Nib::registerNib(kNibName, [](ui::ActionTarget& owner) {
        // The builder can fill only this class's outlets; for another owner it reports failure
        // before it has made anything.
        auto* controller = dynamic_cast<OVHelperViewController*>(&owner);
        if (!controller) {
            return false;
        }
        auto root = std::make_shared<ui::View>(ui::Rect{0, 0, kWidth, 2 * kMargin});
        auto help = makeText(kHelpColor);
        auto note = makeText(kNoteColor);
        root->addSubview(help);
        root->addSubview(note);
        std::vector<std::shared_ptr<ui::LayoutConstraint>> constraints{
            help->topAnchor().constraintEqualToAnchor(root->topAnchor(), kMargin),
            help->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor(), kMargin),
            help->widthAnchor().constraintEqualToConstant(kTextWidth),
            note->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor(), kMargin),
            note->widthAnchor().constraintEqualToConstant(kTextWidth),
            root->bottomAnchor().constraintEqualToAnchor(note->bottomAnchor(), kMargin),
        };
        // Kept in an outlet because setHelpText switches it off when there is no note.
        controller->helpBottomSpace = note->topAnchor().constraintEqualToAnchor(help->bottomAnchor(), kNoteGap);
        // Yields to the note while there is one; alone it holds the help text off the bottom.
        controller->helpBottomSpaceToSuperView =
            root->bottomAnchor().constraintEqualToAnchor(help->bottomAnchor(), kMargin);
        // With a note the help text ends 12 + note height + 8 points above the bottom, which
        // contradicts the 12 asked for here. The lower priority lets this constraint give way
        // without a conflict.
        controller->helpBottomSpaceToSuperView->setPriority(ui::kLayoutPriorityWindowSizeStayPut - 1);
        controller->helpHeight_ = help->heightAnchor().constraintEqualToConstant(0);
        controller->noteHeight_ = note->heightAnchor().constraintEqualToConstant(0);
        constraints.push_back(controller->helpHeight_);
        constraints.push_back(controller->noteHeight_);
        constraints.push_back(controller->helpBottomSpace);
        constraints.push_back(controller->helpBottomSpaceToSuperView);
        ui::LayoutConstraint::activateConstraints(constraints);
        controller->helpText = help;
        controller->noteText = note;
        controller->setView(root);
        return true;
    });
    ui::ClassRegistry::registerClass(kNibName, [] { return std::make_shared<OVHelperViewController>(); });
}

void OVHelperViewController::setHelpText(const std::string& help, const std::optional<std::string>& note) {
    // The outlets are empty until the view has loaded, and a caller may give the texts before
    // anything has asked for the view.
    loadViewIfNeeded();
    if (!helpText || !noteText) {
        return;
    }
    helpText->setStringValue(help);
    // For a help text 30 points high the total is 12 + 30 + 12 = 54; a note of 15 points adds 8 +
    // 15 and makes it 77.
    double height = kMargin + heightOf(*helpText) + kMargin;
    if (note) {
        noteText->setStringValue(*note);
        noteText->setHidden(false);
        height += kNoteGap + heightOf(*noteText);
    } else {
        noteText->setStringValue("");
        noteText->setHidden(true);
        if (helpBottomSpace) {
            // Frees the help text from the hidden note, so that the constraint to the bottom alone
            // decides the gap under it.
            helpBottomSpace->setActive(false);
        }
        if (helpBottomSpaceToSuperView) {
            helpBottomSpaceToSuperView->setConstant(kBottomMarginWithoutNote);
        }
    }
    // Comes after both strings are set, since the heights are measured from the fields' current
    // text; a cleared note gives 0.
    if (helpHeight_ && noteHeight_) {
        helpHeight_->setConstant(heightOf(*helpText));
        noteHeight_->setConstant(heightOf(*noteText));
    }
    // The new size must be in place before the pop-over is told about a change below.
    setPreferredContentSize({kWidth, height});
    view()->setFrameSize({kWidth, height});
    // Panels present the pop-over first and give it its texts afterwards, so a shown bubble must follow.
    if (ui::Popover* popover = ui::Popover::shownWithContent(this)) {
        popover->contentSizeDidChange();
    }
    // Lays the texts out at once, so their frames are right as soon as this method returns.
    view()->layoutSubtreeIfNeeded();
}
