/*
 * Adapts the general custom alert: it puts a coloured background behind the content, sets its own
 * fonts, makes the second button's title bold and makes room for an accessory view between the
 * description and the buttons. Construction is split in two so that loadLayout runs once the base
 * part is complete and reaches the overrides here. After that, setters that change the spacing
 * store the new values and call relayout.
 */
#include "app/alerts/OVExperienceMoreAlertWindowController.h"

#include "app/controls/OVColorPalette.h"
#include "app/controls/OVFont.h"

#include "platform/ui/Image.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ParagraphStyle.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <map>

namespace {

constexpr double kAccessoryGapAbove = 8.0;
// 33 points from the accessory to the first button: the base puts 17 between the line and the buttons.
constexpr double kAccessoryGapBelow = 33.0 - 17.0;

} // namespace

OVExperienceMoreAlertWindowController::OVExperienceMoreAlertWindowController(Deferred)
    : OVCustomAlertWindowController(Deferred{}, false) {}

OVExperienceMoreAlertWindowController::OVExperienceMoreAlertWindowController()
    : OVExperienceMoreAlertWindowController(Deferred{}) {
    // Must come first: buildLayout creates backgroundView, which the next line uses. Called from
    // the base constructor, a virtual call would not reach the override in this class.
    loadLayout();
    backgroundView->setBackgroundColor(color191B1F_2());
    setAlertfont(OVFont::experienceMoreAlertTitleFont());
    setDescriptionFont(OVFont::experienceMoreAlertDescriptionFont());
}

void OVExperienceMoreAlertWindowController::buildLayout(ui::View& content) {
    OVCustomAlertWindowController::buildLayout(content);
    backgroundView = std::make_shared<OVCustomBackgroundView>(content.bounds());
    // Inserted below the views already in visualsView, so that the colour does not cover them.
    visualsView->addSubview(backgroundView, ui::OrderingMode::Below, nullptr);
}

void OVExperienceMoreAlertWindowController::layoutExtras(double height) {
    backgroundView->setFrame({0, 0, window()->frame().width(), height});
}

void OVExperienceMoreAlertWindowController::setAlertButtonTitles(const std::vector<std::string>& titles) {
    OVCustomAlertWindowController::setAlertButtonTitles(titles);
    // Runs after the base call because it reads back the title that call has just given to
    // button2.
    setBoldSecondTitle(button2->title());
}

void OVExperienceMoreAlertWindowController::setBoldSecondTitle(const std::string& title) {
    ui::TextAttributes bold;
    bold.font = OVFont::alertButtonBoldFont();
    bold.foregroundColor = colorFFFFFF();
    ui::ParagraphStyle centred;
    centred.setAlignment(ui::TextAlignment::Center);
    bold.paragraphStyle = centred;
    button2->setAttributedTitle(ui::AttributedString(title, bold));
    // The alternate title gets the same styled string, so the bold face and colour hold in both
    // button states.
    button2->setAttributedAlternateTitle(ui::AttributedString(title, bold));
}

void OVExperienceMoreAlertWindowController::setAccessoryView(const std::shared_ptr<ui::View>& view) {
    // A null view, or the one already installed, changes nothing; this avoids a second set of
    // constraints for the same view.
    if (!view || view == accessoryView.lock()) {
        return;
    }
    accessoryView = view;
    // At least 20 points are reserved: a view 12 high gets 20, one 48 high keeps 48. The height
    // and both gaps are stored before relayout so that it can work with the new values.
    accessoryHeight_ = std::max(view->frame().height(), 20.0);
    accessoryGap_ = kAccessoryGapAbove;
    accessoryGapBelow_ = kAccessoryGapBelow;
    relayout();
    // accessoryView is only a weak reference, so the view hierarchy keeps the view alive. The view
    // must also be in the hierarchy before constraints tying it to other views are activated.
    backgroundView->addSubview(view);
    // Otherwise constraints derived from the view's old frame would compete with the ones below.
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    const std::map<std::string, ui::View*> views = {
        {"view", view.get()}, {"topView", descriptionField.get()}, {"bottomView", button1.get()}};
    accessoryConstraints_.clear();
    // The 8 and 33 must agree with kAccessoryGapAbove and with kAccessoryGapBelow plus the base's
    // 17. For a view 20 high, the description and the first button end up 8 + 20 + 33 = 61 apart.
    accessoryConstraints_ =
        ui::LayoutConstraint::constraintsWithVisualFormat("V:[topView]-8-[view]-33-[bottomView]", 0, {}, views);
    accessoryConstraints_.push_back(ui::LayoutConstraint::constraintWithItem(
        view.get(), ui::LayoutAttribute::CenterX, ui::LayoutRelation::Equal, backgroundView.get(),
        ui::LayoutAttribute::CenterX, 1.0, 0.0));
    ui::LayoutConstraint::activateConstraints(accessoryConstraints_);
    window()->contentView()->layoutSubtreeIfNeeded();
}

ui::Font OVExperienceMoreAlertWindowController::checkBoxFont() const {
    return OVFont::experienceMoreAlertSupressButtonMsgFont();
}

ui::Color OVExperienceMoreAlertWindowController::checkBoxColor() const {
    return colorC3CAD4Alpha80();
}

void OVExperienceMoreAlertWindowController::setAlertImage(const std::string& imageName) {
    alertImage_ = imageName;
    setAlertIconImage(ui::Image::named(imageName));
}

void OVExperienceMoreAlertWindowController::setWindowColor(const ui::Color& color) {
    // Colours the background view, not the window itself, and so replaces the colour set in the
    // constructor.
    backgroundView->setBackgroundColor(color);
}

void OVExperienceMoreAlertWindowController::setShouldHideTitle(bool hide) {
    if (hide) {
        titleTopSpace_ = kHiddenTitleTopSpace;
        relayout();
    }
}
