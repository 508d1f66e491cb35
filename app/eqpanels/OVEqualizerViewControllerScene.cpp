// The panel's scene, as its storyboard would hold it (800 × 387, not flipped): the header row along the top (the
// equalizer switch and its name, the 10/31 band selector, the Auto-EQ row with its headphone search at the right),
// the preset header under it, the level slider at the left of the band curve, the frequency labels under the curve,
// the computer's own preset view over the curve area, and the drop zone behind everything. The Auto-EQ row is laid
// last so its opened list covers what lies below it.

#include "app/eqpanels/OVEqualizerViewController.h"

#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVCustomButton.h"
#include "app/controls/OVDragAndDropView.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVHorizontalLine.h"
#include "app/controls/OVLayerButton.h"
#include "app/controls/OVSearchTextField.h"
#include "app/eqpanels/OVEQView.h"
#include "app/eqpanels/OVPresetBackgroundView.h"
#include "app/eqpanels/OVPresetButton.h"
#include "app/eqpanels/OVVerticalTickSlider.h"

#include "platform/ui/Action.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutAnchor.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

#include <utility>
#include <vector>

namespace {

using Panel = OVEqualizerViewController;
using Constraints = std::vector<std::shared_ptr<ui::LayoutConstraint>>;

// Distances in points from the panel's top and left edges, and sizes. They depend on each other:
// the preset header runs from 50 to 94, which leaves 3 points before the curve at 97, and the
// curve runs from 64 to 775 across. Move one and the neighbours need checking.
constexpr double kHeaderTop = 8;
constexpr double kPresetTop = 50;
constexpr double kPresetHeight = 44;
constexpr double kCurveTop = 97;
constexpr double kCurveLeft = 64;
constexpr double kCurveWidth = 711;
constexpr double kLabelRowHeight = 30;
constexpr double kAutoEQLeft = 356;
constexpr double kSearchWidth = 240;

// A frame given from the panel's top edge.
ui::Rect fromTop(double x, double top, double width, double height, double parentHeight = Panel::kPanelHeight) {
    // The views count y upwards from the bottom, so the top distance is turned round. The preset
    // header, 50 from the top and 44 high in a panel of 387, gets y = 387 - 50 - 44 = 293. For a
    // view inside another container, that container's height must be passed, or the result is
    // measured against the whole panel.
    return ui::Rect{x, parentHeight - top - height, width, height};
}

// A container that takes no click itself: only its subviews do, so its empty parts leave what lies below usable.
class PassThroughView : public ui::View {
public:
    using ui::View::View;
    ui::View* hitTest(ui::Point point) override {
        // The base class still does the search; only a hit on the container itself is turned into
        // none, so the search goes on to the views beneath. Hits on its subviews are returned
        // untouched.
        ui::View* hit = ui::View::hitTest(point);
        return hit == this ? nullptr : hit;
    }
};

// For views placed by frame. The order of these calls is also the stacking order, as a view added
// later lies above its earlier siblings. Returning the view with its own type lets a member be
// assigned in the same statement.
template <typename V> std::shared_ptr<V> add(ui::View& parent, std::shared_ptr<V> view) {
    parent.addSubview(view);
    return view;
}

// For views placed by constraints. The translation of the frame into constraints has to be off, or
// those automatic constraints would conflict with the ones given. The view then has no useful
// frame until its constraints are activated and laid out.
template <typename V> std::shared_ptr<V> constrained(ui::View& parent, std::shared_ptr<V> view) {
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    parent.addSubview(view);
    return view;
}

// Starts with an empty text and white letters; the frame must already be in the parent's
// coordinates.
std::shared_ptr<ui::TextField> label(ui::View& parent, ui::Rect frame, ui::Font font) {
    auto field = add(parent, ui::TextField::labelWithString(""));
    field->setFrame(frame);
    field->setFont(font);
    field->setTextColor(ui::Color::whiteColor());
    return field;
}

// Shows nothing but the named image, scaled to the frame in either direction. The empty title
// matters because a button would otherwise draw text beside the image.
std::shared_ptr<ui::Button> imageButton(ui::View& parent, ui::Rect frame, const char* image) {
    auto button = add(parent, std::make_shared<ui::Button>(frame));
    button->setBordered(false);
    button->setTitle("");
    button->setImage(ui::Image::named(image));
    button->setImageScaling(ui::ImageScaling::ProportionallyUpOrDown);
    return button;
}

// Sets target and action together, since a button with just one of them would not reach the
// panel's method. The target is passed as a plain pointer to the panel.
template <typename T, typename B> void wire(B& button, T* target, ui::Action action) {
    button.setTarget(target);
    button.setAction(std::move(action));
}

} // namespace

// The root is filled before it becomes the panel's view. The build methods must therefore work on
// the root they are given and not ask for view(), which is not set yet.
void OVEqualizerViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, kPanelWidth, kPanelHeight});
    root->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    buildScene(*root);
    setView(root);
}

// Fills the members the rest of the panel uses, from back to front. The system preset view has to
// follow the curve to cover it, and the Auto-EQ row has to stay last. A view added at the end of
// this method would lie above the opened search list.
void OVEqualizerViewController::buildScene(ui::View& root) {
    const ui::Rect whole{0, 0, kPanelWidth, kPanelHeight};
    backgroundView = add(root, std::make_shared<OVCustomBackgroundView>(whole));
    // The background and the drop view grow with the root in both directions; the rows added after
    // them get no such mask here and keep their frames.
    backgroundView->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    dragView = add(root, std::make_shared<OVDragAndDropView>(whole));
    dragView->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    buildHeaderRow(root);
    buildPresetHeader(root);
    buildCurve(root);
    buildSystemPresetView(root);
    bassSlider = add(root, std::make_shared<ui::Slider>(fromTop(20, kPresetTop, 20, 20)));
    bassSlider->setHidden(true);
    buildAutoEQRow(root);
}

// Places the switch and its label by frame, then the band selector, whose two buttons are laid out
// by constraints inside a fixed tab.
void OVEqualizerViewController::buildHeaderRow(ui::View& root) {
    equalizerButton = add(root, std::make_shared<OVLayerButton>(fromTop(24, kHeaderTop + 7, 34, 20)));
    equalizerButton->setBordered(false);
    equalizerButton->setTitle("");
    equalizerButton->setImage(ui::Image::named("eq_power"));
    wire(*equalizerButton, this, ui::Action("eqStateChange:", &Panel::eqStateChange));
    equalizerLabel = label(root, fromTop(66, kHeaderTop + 8, 96, 20), OVFont::equalizerTitle());

    eqBandTab = add(root, std::make_shared<OVCustomBackgroundView>(fromTop(170, kHeaderTop + 4, 168, 28)));
    band10Button = constrained(*eqBandTab, std::make_shared<OVCustomButton>());
    band31Button = constrained(*eqBandTab, std::make_shared<OVCustomButton>());
    // eqBandSelectionChange tells the two apart by these tags, with 1 meaning the 31-band mode.
    // Both buttons share that one handler, so the tags must not be swapped or reused.
    band10Button->setTag(0);
    band31Button->setTag(1);
    Constraints constraints;
    for (OVCustomButton* button : {band10Button.get(), band31Button.get()}) {
        button->setBordered(false);
        // Each button keeps its own on or off state and knows nothing of the other; it is the
        // handler that turns the other one off. The insets of 3 above and below leave the buttons
        // 22 high in the 28 point tab.
        button->setButtonType(ui::ButtonType::PushOnPushOff);
        wire(*button, this, ui::Action("eqBandSelectionChange:", &Panel::eqBandSelectionChange));
        constraints.push_back(button->topAnchor().constraintEqualToAnchor(eqBandTab->topAnchor(), 3));
        constraints.push_back(button->bottomAnchor().constraintEqualToAnchor(eqBandTab->bottomAnchor(), -3));
    }
    // Kept in members so that the widths can be changed later without rebuilding the row. At 70
    // each the buttons take 4 + 70 + 2 + 70 = 146 of the tab's 168 points. The second button hangs
    // on the first one's trailing edge and moves along when the first width changes.
    band10ButtonWidth = band10Button->widthAnchor().constraintEqualToConstant(70);
    band31ButtonWidth = band31Button->widthAnchor().constraintEqualToConstant(70);
    constraints.insert(constraints.end(),
                       {band10ButtonWidth, band31ButtonWidth,
                        band10Button->leadingAnchor().constraintEqualToAnchor(eqBandTab->leadingAnchor(), 4),
                        band31Button->leadingAnchor().constraintEqualToAnchor(band10Button->trailingAnchor(), 2)});
    // Activated in one go after both buttons are inside the tab, because a constraint needs its
    // views to share an ancestor.
    ui::LayoutConstraint::activateConstraints(constraints);
}

// Builds the Auto-EQ switch, its label, the info button and the headphone search. The search is a
// container with the field on top and the list under it, and it opens by changing constraint
// constants, not by moving views.
void OVEqualizerViewController::buildAutoEQRow(ui::View& root) {
    const double height = kSearchExpandedHeight + 20;
    // The container has the height of the opened search plus 20 from the start, so it lies over
    // the preset header and the curve even while the search is closed. That is why it has to be a
    // PassThroughView: a plain view would swallow clicks meant for those. It spans 800 - 356 - 12
    // = 432 points.
    autoEqContainerView = add(root, std::make_shared<PassThroughView>(
                                        fromTop(kAutoEQLeft, kHeaderTop, kPanelWidth - kAutoEQLeft - 12, height)));
    ui::View& row = *autoEqContainerView;
    autoEqButton = constrained(row, std::make_shared<OVLayerButton>());
    autoEqButton->setBordered(false);
    autoEqButton->setTitle("");
    autoEqButton->setButtonType(ui::ButtonType::PushOnPushOff);
    autoEqButton->setImage(ui::Image::named("eq_power"));
    // The cast picks the overload that takes the sender; with more than one applyAutoEQ, the bare
    // name would be ambiguous.
    wire(*autoEqButton, this,
         ui::Action("applyAutoEQ:", static_cast<void (Panel::*)(ui::ActionTarget*)>(&Panel::applyAutoEQ)));
    autoEqLabel = constrained(row, ui::TextField::labelWithString(""));
    autoEqLabel->setFont(OVFont::equalizerTitle());

    autoEqSearchContainer = constrained(row, std::make_shared<ui::View>());
    autoEqSearchFieldContainer = constrained(*autoEqSearchContainer, std::make_shared<OVCustomBackgroundView>());
    autoEqSearchListContainer = constrained(*autoEqSearchContainer, std::make_shared<OVCustomBackgroundView>());
    autoEqSearchField = constrained(*autoEqSearchFieldContainer, std::make_shared<OVSearchTextField>());
    autoEqSearchField->setBezeled(false);
    autoEqSearchField->setDrawsBackground(false);
    autoEqSearchField->setFont(ui::Font::systemFont(13));
    // An invisible button added after the field, so it lies above it and takes the click that
    // starts a search. It ends 30 points before the field container's right edge, which leaves the
    // cancel button free: that one is 16 wide, 8 from the edge, and so needs 24.
    autoEqSearchButton = constrained(*autoEqSearchFieldContainer, std::make_shared<ui::Button>());
    autoEqSearchButton->setBordered(false);
    autoEqSearchButton->setTransparent(true);
    autoEqSearchButton->setTitle("");
    wire(*autoEqSearchButton, this, ui::Action("activateSearch:", &Panel::activateSearch));
    autoEqSearchCancelButton = constrained(*autoEqSearchFieldContainer, std::make_shared<ui::Button>());
    autoEqSearchCancelButton->setBordered(false);
    autoEqSearchCancelButton->setTitle("");
    autoEqSearchCancelButton->setImageScaling(ui::ImageScaling::ProportionallyUpOrDown);
    wire(*autoEqSearchCancelButton, this, ui::Action("cancelSearch:", &Panel::cancelSearch));
    autoeqInfoButton = constrained(row, std::make_shared<ui::Button>());
    autoeqInfoButton->setBordered(false);
    autoeqInfoButton->setTitle("");
    autoeqInfoButton->setImage(ui::Image::named("autoeq_info"));
    autoeqInfoButton->setImageScaling(ui::ImageScaling::ProportionallyUpOrDown);
    wire(*autoeqInfoButton, this, ui::Action("didTapAutoEqInfoButton:", &Panel::didTapAutoEqInfoButton));

    ui::View& search = *autoEqSearchContainer;
    ui::View& field = *autoEqSearchFieldContainer;
    ui::View& list = *autoEqSearchListContainer;
    // The container begins as high as the field alone. With both list offsets at 0, the list gets
    // the container's height less the field's, which is nothing when collapsed. Raising this
    // constant by 100 gives the list 100 points; a list offset above 0 takes its amount off again.
    autoEqSearchContainerHeightConstraint = search.heightAnchor().constraintEqualToConstant(kSearchCollapsedHeight);
    autoEqSearchListContainerTopConstraint = list.topAnchor().constraintEqualToAnchor(field.bottomAnchor(), 0);
    // The container's bottom lies the constant below the list's.
    autoEqSearchListContainerBottomConstraint = ui::LayoutConstraint::constraintWithItem(
        &search, ui::LayoutAttribute::Bottom, ui::LayoutRelation::Equal, &list, ui::LayoutAttribute::Bottom, 1.0, 0.0);
    // Measured from the label, not from the search container, and kept in a member so that the
    // button can be shifted by changing the constant.
    autoEqInfoButtonLeadingConstraint =
        autoeqInfoButton->leadingAnchor().constraintEqualToAnchor(autoEqLabel->trailingAnchor(), kAutoEQInfoOffsetOff);
    // All views are in the row by now, as activation requires. Across, the row adds up to 34 + 8 +
    // 118 + 8 + 240 = 408 of its 432 points, so widening the label or the search by more than 24
    // in total would push the search past the container. Clicks beyond a container's bounds would
    // not reach it.
    ui::LayoutConstraint::activateConstraints({
        autoEqButton->leadingAnchor().constraintEqualToAnchor(row.leadingAnchor()),
        autoEqButton->topAnchor().constraintEqualToAnchor(row.topAnchor(), 7),
        autoEqButton->widthAnchor().constraintEqualToConstant(34),
        autoEqButton->heightAnchor().constraintEqualToConstant(20),
        autoEqLabel->leadingAnchor().constraintEqualToAnchor(autoEqButton->trailingAnchor(), 8),
        autoEqLabel->centerYAnchor().constraintEqualToAnchor(autoEqButton->centerYAnchor()),
        autoEqLabel->widthAnchor().constraintEqualToConstant(118),
        search.leadingAnchor().constraintEqualToAnchor(autoEqLabel->trailingAnchor(), 8),
        search.topAnchor().constraintEqualToAnchor(row.topAnchor()),
        search.widthAnchor().constraintEqualToConstant(kSearchWidth),
        autoEqSearchContainerHeightConstraint,
        field.leadingAnchor().constraintEqualToAnchor(search.leadingAnchor()),
        field.trailingAnchor().constraintEqualToAnchor(search.trailingAnchor()),
        field.topAnchor().constraintEqualToAnchor(search.topAnchor()),
        field.heightAnchor().constraintEqualToConstant(kSearchCollapsedHeight),
        list.leadingAnchor().constraintEqualToAnchor(search.leadingAnchor()),
        list.trailingAnchor().constraintEqualToAnchor(search.trailingAnchor()),
        autoEqSearchListContainerTopConstraint,
        autoEqSearchListContainerBottomConstraint,
        autoEqSearchField->leadingAnchor().constraintEqualToAnchor(field.leadingAnchor(), 10),
        autoEqSearchField->trailingAnchor().constraintEqualToAnchor(field.trailingAnchor(), -32),
        autoEqSearchField->centerYAnchor().constraintEqualToAnchor(field.centerYAnchor()),
        autoEqSearchField->heightAnchor().constraintEqualToConstant(18),
        autoEqSearchButton->leadingAnchor().constraintEqualToAnchor(field.leadingAnchor()),
        autoEqSearchButton->trailingAnchor().constraintEqualToAnchor(field.trailingAnchor(), -30),
        autoEqSearchButton->topAnchor().constraintEqualToAnchor(field.topAnchor()),
        autoEqSearchButton->bottomAnchor().constraintEqualToAnchor(field.bottomAnchor()),
        autoEqSearchCancelButton->trailingAnchor().constraintEqualToAnchor(field.trailingAnchor(), -8),
        autoEqSearchCancelButton->centerYAnchor().constraintEqualToAnchor(field.centerYAnchor()),
        autoEqSearchCancelButton->widthAnchor().constraintEqualToConstant(16),
        autoEqSearchCancelButton->heightAnchor().constraintEqualToConstant(16),
        autoEqInfoButtonLeadingConstraint,
        autoeqInfoButton->centerYAnchor().constraintEqualToAnchor(autoEqButton->centerYAnchor()),
        autoeqInfoButton->widthAnchor().constraintEqualToConstant(18),
        autoeqInfoButton->heightAnchor().constraintEqualToConstant(18),
    });
}

// Everything in the header is placed by frame in the header's own coordinates, so each call passes
// its height of 44 and not the panel's. The preset button at 4 from the top, 36 high, thus gets y
// = 44 - 4 - 36 = 4 and is centred.
void OVEqualizerViewController::buildPresetHeader(ui::View& root) {
    presetView = add(root, std::make_shared<OVPresetBackgroundView>(fromTop(20, kPresetTop, 760, kPresetHeight)));
    ui::View& header = *presetView;
    const double height = kPresetHeight;
    presetButton = add(header, std::make_shared<OVPresetButton>(fromTop(6, 4, 36, 36, height)));
    presetButton->setBordered(false);
    presetButton->setTitle("");
    presetButton->setImageScaling(ui::ImageScaling::ProportionallyUpOrDown);
    wire(*presetButton, this, ui::Action("eqPresetButtonClick:", &Panel::eqPresetButtonClick));
    presetTextField = add(header, std::make_shared<ui::TextField>(fromTop(52, 12, 380, 22, height)));
    presetTextField->setBezeled(false);
    presetTextField->setDrawsBackground(false);
    // The name is plain display until enterPresetEditMode makes the field editable;
    // leavePresetEditMode takes that back.
    presetTextField->setEditable(false);
    // Runs from 330 to 450 and so lies over the right end of the name field, which reaches 432.
    // Added after the field, it is the one that gets clicks there while it is shown.
    addToFavoritesTutorialButton = add(header, std::make_shared<ui::Button>(fromTop(330, 10, 120, 24, height)));
    addToFavoritesTutorialButton->setBordered(false);
    wire(*addToFavoritesTutorialButton, this,
         ui::Action("stopAddToFavoriteTutorial:", &Panel::stopAddToFavoriteTutorial));
    // The close and apply buttons, at 540 to 568 and 576 to 604, share their place with the system
    // preset button, which runs from 464 to 594. The two sets must never be shown together;
    // enterPresetEditMode and leavePresetEditMode hide one as they show the other.
    presetCloseButton = imageButton(header, fromTop(540, 8, 28, 28, height), "preset_close");
    wire(*presetCloseButton, this, ui::Action("handlePresetCloseAction:", &Panel::handlePresetCloseAction));
    presetApplyButton = imageButton(header, fromTop(576, 8, 28, 28, height), "preset_apply");
    wire(*presetApplyButton, this, ui::Action("handlePresetApplyAction:", &Panel::handlePresetApplyAction));
    systemPresetButton = add(header, std::make_shared<OVPresetButton>(fromTop(464, 7, 130, 30, height)));
    systemPresetButton->setBordered(false);
    wire(*systemPresetButton, this, ui::Action("changePresetClick:", &Panel::changePresetClick));
    favoritePresetButton = add(header, std::make_shared<OVCustomButton>(fromTop(614, 7, 30, 30, height)));
    // The button flips its own state on a click, and handlePresetFavoriteAction reads that state
    // as the user's wish. A button type that does not keep its state would break it.
    favoritePresetButton->setButtonType(ui::ButtonType::PushOnPushOff);
    favoritePresetButton->setTitle("");
    favoritePresetButton->setImageScaling(ui::ImageScaling::ProportionallyDown);
    wire(*favoritePresetButton, this, ui::Action("handlePresetFavoriteAction:", &Panel::handlePresetFavoriteAction));
    resetEqButton = add(header, std::make_shared<OVCustomButton>(fromTop(652, 7, 30, 30, height)));
    resetEqButton->setTitle("");
    resetEqButton->setImage(ui::Image::named("preset_reset"));
    resetEqButton->setImageScaling(ui::ImageScaling::ProportionallyDown);
    wire(*resetEqButton, this, ui::Action("handlePresetResetAction:", &Panel::handlePresetResetAction));
    // Laid out by frame; the constraint is kept for the look that shows the reset button, which is never active.
    favoriteToResetConstraint =
        resetEqButton->leadingAnchor().constraintEqualToAnchor(favoritePresetButton->trailingAnchor(), 8);
    // The import tip's anchor: an empty borderless button in the list button's place, beneath it so that the list
    // button keeps its clicks.
    tutorialButton = add(header, std::make_shared<ui::Button>(fromTop(718, 7, 30, 30, height)));
    tutorialButton->setBordered(false);
    tutorialButton->setTransparent(true);
    tutorialButton->setTitle("");
    presetExpandButton = imageButton(header, fromTop(718, 7, 30, 30, height), "preset_expand");
    wire(*presetExpandButton, this, ui::Action("eqExpandButtonClick:", &Panel::eqExpandButtonClick));
}

// Lays the level slider, the curve's background, the curve and the label row by frame. The
// background comes before the curve so that it lies behind it.
void OVEqualizerViewController::buildCurve(ui::View& root) {
    // Takes 26 to 48 across, clear of the curve's background, which begins at 60. It is 12 points
    // shorter than the curve at the top and at the bottom.
    presetValueIncrementer =
        add(root, std::make_shared<OVVerticalTickSlider>(fromTop(26, kCurveTop + 12, 22, kWaveHeight - 24)));
    wire(*presetValueIncrementer, this,
         ui::Action("presetIncrementSliderValueChange:", &Panel::presetIncrementSliderValueChange));
    // Reaches 4 points past the curve on both sides, from 60 to 779, with the same top and height.
    eqContainerView =
        add(root,
            std::make_shared<OVCustomBackgroundView>(fromTop(kCurveLeft - 4, kCurveTop, kCurveWidth + 8, kWaveHeight)));
    eqWaveView = add(root, std::make_shared<OVEQView>(fromTop(kCurveLeft, kCurveTop, kCurveWidth, kWaveHeight)));
    // The curve is laid out by frame: the constraint only carries the height the band layout reads.
    eqWaveHeight = eqWaveView->heightAnchor().constraintEqualToConstant(kWaveHeight);
    // Begins where the curve ends, with no gap, and starts 8 points further left, at 56. Code that
    // places labels by a curve position has to add those 8 points.
    eqFrequecyView = add(root, std::make_shared<ui::View>(fromTop(kCurveLeft - 8, kCurveTop + kWaveHeight,
                                                                  kCurveWidth + 40, kLabelRowHeight)));
}

// The view that stands in for the curve when the computer's own preset is shown. It starts at the
// curve's top and is as high as the curve and the label row together. From 20 to 780 across, it
// covers the slider and the curve's background as well.
void OVEqualizerViewController::buildSystemPresetView(ui::View& root) {
    systemPresetView =
        add(root, std::make_shared<OVCustomBackgroundView>(fromTop(20, kCurveTop, 760, kWaveHeight + kLabelRowHeight)));
    ui::View& view = *systemPresetView;
    // Must equal the height in the frame above, since each child is measured down from this view's
    // top edge. If the two differ, the whole content moves up or down.
    const double height = kWaveHeight + kLabelRowHeight;
    // The image takes 60 to 280 across, and the texts start at 330, which leaves 50 points between
    // them. It is scaled to fit its square of 220 without distortion.
    systemPresetImageView = add(view, std::make_shared<ui::ImageView>(fromTop(60, 35, 220, 220, height)));
    systemPresetImageView->setImageScaling(ui::ImageScaling::ProportionallyUpOrDown);
    // The texts are stacked by fixed distances: tops at 70, 94 and 128 with heights of 20, 30 and
    // 26, so 4 points lie between them. The line follows at 168 and the message at 182. A taller
    // font needs its own frame and those below it adjusted.
    myMacDescription = label(view, fromTop(330, 70, 380, 20, height), OVFont::systemPresetDescriptionFont());
    myMacTitle = label(view, fromTop(330, 94, 380, 30, height), OVFont::systemPresetTitleFont());
    myMacDescription2 = label(view, fromTop(330, 128, 380, 26, height), OVFont::systemPresetTitleFont());
    separatorLine = add(view, std::make_shared<OVHorizontalLine>(fromTop(330, 168, 300, 1, height)));
    eqEditMessageField = label(view, fromTop(330, 182, 380, 20, height), OVFont::systemPresetEqEditMessageFieldFont());
}
