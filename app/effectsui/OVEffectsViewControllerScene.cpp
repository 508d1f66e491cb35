// The panel's scene, as its storyboard would hold it: the tile row's container at the left, the surround section
// (the 3D half and the spatial half) at the right, and the two output meters along the bottom edge.

#include "app/effectsui/OVEffectsViewController.h"

#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVCustomTextButton.h"
#include "app/controls/OVGenericCircularSlider.h"
#include "app/controls/OVHorizontalOnePixelLine.h"
#include "app/controls/OVImageButton.h"
#include "app/controls/OVLayerButton.h"
#include "app/controls/OVVerticalOnePixelLine.h"
#include "app/controls/OVVolumeLevelIndicator.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutAnchor.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace {

// The starting size, which the autoresizing mask lets the window change. The parts add up to it:
// 470 for the tiles, 15 of spacing and 315 for the surround section make 800, and 166 plus the
// meters' 4 make 170.
constexpr double kPanelWidth = 800;
constexpr double kPanelHeight = 170;
constexpr double kMeterHeight = 4;
// The width of one half, equal to kSurroundWidthWithoutSpatial, so the section fits the 3D half
// exactly when it stands alone.
constexpr double kSectionWidth = 158;
constexpr double kKnobSize = 84;
// The surround knobs draw their minus and plus icons 20 points outside the ring, so their frame is that much wider
// on each side than the ring's square, or the icons would fall outside it.
constexpr double kKnobFrameWidth = kKnobSize + 2 * 20;
// The button's half width of 28 stays inside the ring's radius of 84 * 0.43, about 36, which
// leaves some 8 points between button and ring.
constexpr double kButtonSize = 56;
constexpr double kKnobTop = 14;

using Constraints = std::vector<std::shared_ptr<ui::LayoutConstraint>>;

// Switches off the constraints made from the view's frame, which would otherwise clash with those
// added here, and puts the view in its parent, which must happen before constraints between the
// two are activated. Returns the same pointer, so a view can be made, placed and stored in one
// expression.
template <typename V> std::shared_ptr<V> place(ui::View& parent, std::shared_ptr<V> view) {
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    parent.addSubview(view);
    return view;
}

// Only collects the two constraints; they have no effect until the caller activates the list.
void size(Constraints& into, ui::View& view, double width, double height) {
    into.push_back(view.widthAnchor().constraintEqualToConstant(width));
    into.push_back(view.heightAnchor().constraintEqualToConstant(height));
}

// The two views need not be parent and child, but they must share an ancestor by the time the list
// is activated. The meters use this between siblings.
void pinEdges(Constraints& into, ui::View& view, ui::View& to) {
    into.push_back(view.leadingAnchor().constraintEqualToAnchor(to.leadingAnchor()));
    into.push_back(view.trailingAnchor().constraintEqualToAnchor(to.trailingAnchor()));
    into.push_back(view.topAnchor().constraintEqualToAnchor(to.topAnchor()));
    into.push_back(view.bottomAnchor().constraintEqualToAnchor(to.bottomAnchor()));
}

// Sets no target or action, so the button does nothing when clicked until the caller gives it
// both.
std::shared_ptr<ui::Button> plainButton(const std::string& title = {}) {
    auto button = std::make_shared<ui::Button>();
    button->setBordered(false);
    button->setTitle(title);
    return button;
}

} // namespace

void OVEffectsViewController::loadView() {
    // The root does not go through place(): it keeps its autoresizing mask, because its size comes
    // from whatever holds the panel and not from constraints made here.
    backgroundView = std::make_shared<OVCustomBackgroundView>(ui::Rect{0, 0, kPanelWidth, kPanelHeight});
    backgroundView->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    buildScene(*backgroundView);
    setView(backgroundView);
}

// Lays out the outer areas first, then lets the helpers fill them. Each step activates its own
// constraints, and only after the views they join are in the tree.
void OVEffectsViewController::buildScene(ui::View& root) {
    Constraints constraints;

    // Placed before the other views, so these two full-size backgrounds lie behind them.
    threeDCirclesBGView = place(root, std::make_shared<ui::View>());
    threeDBGView = place(root, std::make_shared<ui::View>());
    for (const auto& view : {threeDCirclesBGView, threeDBGView}) {
        pinEdges(constraints, *view, root);
    }

    // The frames given here are only starting values; once layout runs, the constraints below
    // decide.
    collectionViewContainer = place(root, std::make_shared<ui::View>(ui::Rect{0, 0, 470, 166}));
    auto surround = place(root, std::make_shared<ui::View>(ui::Rect{0, 0, kSurroundWidthWithSpatial, 166}));
    // The outlet is declared with the horizontal line class, so this assignment holds only while
    // the vertical line class derives from it.
    verticalSeparator = place(root, std::make_shared<OVVerticalOnePixelLine>());
    onePixelLine = place(root, std::make_shared<OVHorizontalOnePixelLine>());

    // This spacing and the width below are kept in outlets so that their constants can change with
    // the spatial half. The container has no width of its own and takes what is left: 800 - 315 -
    // 15 = 470.
    effectsSectionSpacingTo3DSection = surround->leadingAnchor().constraintEqualToAnchor(
        collectionViewContainer->trailingAnchor(), kSectionSpacingWithSpatial);
    surroundBackgroundWidth = surround->widthAnchor().constraintEqualToConstant(kSurroundWidthWithSpatial);
    constraints.insert(
        constraints.end(),
        {
            collectionViewContainer->leadingAnchor().constraintEqualToAnchor(root.leadingAnchor()),
            collectionViewContainer->topAnchor().constraintEqualToAnchor(root.topAnchor(), 2),
            collectionViewContainer->bottomAnchor().constraintEqualToAnchor(root.bottomAnchor(), -kMeterHeight),
            effectsSectionSpacingTo3DSection,
            surround->trailingAnchor().constraintEqualToAnchor(root.trailingAnchor()),
            surround->topAnchor().constraintEqualToAnchor(root.topAnchor()),
            surround->bottomAnchor().constraintEqualToAnchor(root.bottomAnchor(), -kMeterHeight),
            surroundBackgroundWidth,
            verticalSeparator->leadingAnchor().constraintEqualToAnchor(surround->leadingAnchor()),
            verticalSeparator->widthAnchor().constraintEqualToConstant(1),
            verticalSeparator->topAnchor().constraintEqualToAnchor(root.topAnchor(), 16),
            verticalSeparator->bottomAnchor().constraintEqualToAnchor(root.bottomAnchor(), -16),
            onePixelLine->leadingAnchor().constraintEqualToAnchor(root.leadingAnchor()),
            onePixelLine->trailingAnchor().constraintEqualToAnchor(root.trailingAnchor()),
            onePixelLine->topAnchor().constraintEqualToAnchor(root.topAnchor()),
            onePixelLine->heightAnchor().constraintEqualToConstant(1),
        });

    auto threeD = place(*surround, std::make_shared<ui::View>(ui::Rect{0, 0, kSectionWidth, 166}));
    auto spatial = place(*surround, std::make_shared<ui::View>(ui::Rect{kSectionWidth, 0, kSectionWidth, 166}));
    // Two rival positions for the spatial half: right after the 3D half, at x = 158, or at the
    // section's left edge, at x = 0. Both are active together.
    spatialSurroundTo3DSurroundLeftSpacing = spatial->leadingAnchor().constraintEqualToAnchor(threeD->trailingAnchor());
    spatialSurroundToContainerLeftSpacing = spatial->leadingAnchor().constraintEqualToAnchor(surround->leadingAnchor());
    // With unequal priorities the stronger one wins and the spatial half stands beside the 3D
    // half. If both were required they would contradict each other. Should the stronger be
    // switched off or fall below 250, the spatial half moves to the left edge.
    spatialSurroundTo3DSurroundLeftSpacing->setPriority(750);
    spatialSurroundToContainerLeftSpacing->setPriority(250);
    constraints.insert(constraints.end(),
                       {
                           threeD->leadingAnchor().constraintEqualToAnchor(surround->leadingAnchor()),
                           threeD->topAnchor().constraintEqualToAnchor(surround->topAnchor()),
                           threeD->bottomAnchor().constraintEqualToAnchor(surround->bottomAnchor()),
                           threeD->widthAnchor().constraintEqualToConstant(kSectionWidth),
                           spatialSurroundTo3DSurroundLeftSpacing,
                           spatialSurroundToContainerLeftSpacing,
                           spatial->topAnchor().constraintEqualToAnchor(surround->topAnchor()),
                           spatial->bottomAnchor().constraintEqualToAnchor(surround->bottomAnchor()),
                           spatial->widthAnchor().constraintEqualToConstant(kSectionWidth),
                       });
    // Activated in one go, now that both halves and the outer areas are in the tree.
    ui::LayoutConstraint::activateConstraints(constraints);

    // These calls come before the shared controls are placed. The knob's frame is 124 wide in a
    // half of 158, so it runs from x = 17 to 141 and reaches under the corner buttons, which must
    // be added later to lie on top and get their clicks.
    buildSurroundSection(*threeD, false);
    buildSurroundSection(*spatial, true);
    buildMeters(root);
    // Needs collectionViewContainer, which it is pinned to, and comes last so that the notice lies
    // over the tile row.
    buildUnsupportedNotice(root);

    // The section's shared notices: the speakers notice under the 3D title, the headphone button at its top left,
    // soft rendering at its top right with its caption beneath.
    Constraints shared;
    someSpeakersLabel = place(*threeD, ui::TextField::labelWithString(""));
    someSpeakersLabel->setAlignment(ui::TextAlignment::Center);
    headphoneButton = place(*threeD, std::make_shared<OVImageButton>());
    headphoneButton->setTarget(this);
    headphoneButton->setAction(
        ui::Action("openHeadphoneAlertAction:", &OVEffectsViewController::openHeadphoneAlertAction));
    headphoneButton->setImage(ui::Image::named("player_effects_warning"));
    headphoneButton->setBordered(false);
    softRenderButton = place(*threeD, plainButton());
    softRenderButton->setTarget(this);
    softRenderButton->setAction(ui::Action("softRenderClick:", &OVEffectsViewController::softRenderClick));
    softRenderLabel = place(*threeD, ui::TextField::labelWithString(""));
    softRenderOnOffLabel = place(*threeD, ui::TextField::labelWithString(""));
    // Hidden, one point in size and given no action here, so it shows nothing and takes no clicks.
    // It still gets a full set of constraints, which leaves its place in the corner well defined.
    tutorButton = place(*threeD, plainButton());
    tutorButton->setHidden(true);
    // Down the right side the parts stack without touching: the button from y = 8 to 32, the
    // caption from 34 to 46 and the on/off text from 46 to 58. The on/off text is centred on the
    // caption, not on the button.
    shared.insert(shared.end(),
                  {
                      someSpeakersLabel->centerXAnchor().constraintEqualToAnchor(threeD->centerXAnchor()),
                      someSpeakersLabel->bottomAnchor().constraintEqualToAnchor(threeD->bottomAnchor(), -8),
                      headphoneButton->leadingAnchor().constraintEqualToAnchor(threeD->leadingAnchor(), 8),
                      headphoneButton->topAnchor().constraintEqualToAnchor(threeD->topAnchor(), 8),
                      softRenderButton->trailingAnchor().constraintEqualToAnchor(threeD->trailingAnchor(), -6),
                      softRenderButton->topAnchor().constraintEqualToAnchor(threeD->topAnchor(), 8),
                      softRenderLabel->trailingAnchor().constraintEqualToAnchor(threeD->trailingAnchor(), -4),
                      softRenderLabel->topAnchor().constraintEqualToAnchor(softRenderButton->bottomAnchor(), 2),
                      softRenderOnOffLabel->centerXAnchor().constraintEqualToAnchor(softRenderLabel->centerXAnchor()),
                      softRenderOnOffLabel->topAnchor().constraintEqualToAnchor(softRenderLabel->bottomAnchor()),
                      tutorButton->leadingAnchor().constraintEqualToAnchor(threeD->leadingAnchor()),
                      tutorButton->bottomAnchor().constraintEqualToAnchor(threeD->bottomAnchor()),
                  });
    // 150 of the half's 158 points leave 4 on each side. With the half 166 high and 8 kept free
    // below, the label runs from y = 142 to 158, clear of the titles, which end at 115.
    size(shared, *someSpeakersLabel, 150, 16);
    size(shared, *headphoneButton, 24, 24);
    size(shared, *softRenderButton, 24, 24);
    size(shared, *softRenderLabel, 60, 12);
    size(shared, *softRenderOnOffLabel, 30, 12);
    size(shared, *tutorButton, 1, 1);
    ui::LayoutConstraint::activateConstraints(shared);
}

// Builds the same set of views for either half and keeps them in locals until the end. The flag
// decides only the button's action and which outlets receive the views, so a change of layout here
// reaches both halves.
void OVEffectsViewController::buildSurroundSection(ui::View& section, bool spatial) {
    Constraints constraints;
    auto knob = place(section, std::make_shared<OVGenericCircularSlider>(ui::Rect{0, 0, kKnobFrameWidth, kKnobSize},
                                                                         OVGenericCircularSlider::InterfaceFile{}));
    // The ring runs just outside the round button, as on the tiles.
    knob->sliderRadius = kKnobSize * 0.43;
    knob->setTarget(this);
    // Both knobs share this action, so the handler has to tell the two halves apart by the sender.
    // The same goes for the expand button and the arrow below.
    knob->setAction(ui::Action("surroundSliderAction:", &OVEffectsViewController::surroundSliderAction));
    auto button = place(section, std::make_shared<OVLayerButton>(ui::Rect{0, 0, kButtonSize, kButtonSize}));
    button->setTarget(this);
    button->setButtonType(ui::ButtonType::Toggle);
    button->setBordered(false);
    // Same size and centre as the button and added after it, so it covers the button when it is
    // shown.
    auto disabled = place(section, std::make_shared<ui::ImageView>());
    auto title = place(section, plainButton());
    auto expand = place(section, std::make_shared<OVCustomTextButton>());
    expand->setBordered(false);
    expand->setTarget(this);
    expand->setAction(ui::Action("threeDExpandButton:", &OVEffectsViewController::threeDExpandButtonAction));
    // Has the same target and action as the expand button, so the text and the arrow beside it
    // behave as one control.
    auto arrow = place(section, plainButton("\u203a"));
    arrow->setTarget(this);
    arrow->setAction(ui::Action("threeDExpandButton:", &OVEffectsViewController::threeDExpandButtonAction));
    // The titles hang from the knob's lower edge; the two spacings are the ones the section refreshes switch.
    auto normalSpace = title->topAnchor().constraintEqualToAnchor(knob->bottomAnchor(), -10);
    // Unlike the constraint above, this one places the expand button and not the title, so both
    // can be active without conflict. The knob ends at 14 + 84 = 98, which puts the title at y =
    // 88 to 106 and the expand button at 97 to 115, so the two overlap.
    auto selectedSpace = expand->topAnchor().constraintEqualToAnchor(knob->bottomAnchor(), -1);
    // The expand button is moved 6 points left to make room for the arrow: it spans x = 11 to 135
    // and the arrow 135 to 149, so the pair together is about centred in the 158 points.
    constraints.insert(constraints.end(),
                       {
                           knob->centerXAnchor().constraintEqualToAnchor(section.centerXAnchor()),
                           knob->topAnchor().constraintEqualToAnchor(section.topAnchor(), kKnobTop),
                           button->centerXAnchor().constraintEqualToAnchor(knob->centerXAnchor()),
                           button->centerYAnchor().constraintEqualToAnchor(knob->centerYAnchor()),
                           disabled->centerXAnchor().constraintEqualToAnchor(knob->centerXAnchor()),
                           disabled->centerYAnchor().constraintEqualToAnchor(knob->centerYAnchor()),
                           title->centerXAnchor().constraintEqualToAnchor(section.centerXAnchor()),
                           normalSpace,
                           expand->centerXAnchor().constraintEqualToAnchor(section.centerXAnchor(), -6),
                           selectedSpace,
                           arrow->leadingAnchor().constraintEqualToAnchor(expand->trailingAnchor()),
                           arrow->centerYAnchor().constraintEqualToAnchor(expand->centerYAnchor()),
                       });
    size(constraints, *knob, kKnobFrameWidth, kKnobSize);
    size(constraints, *button, kButtonSize, kButtonSize);
    size(constraints, *disabled, kButtonSize, kButtonSize);
    size(constraints, *title, 140, 18);
    size(constraints, *expand, 124, 18);
    size(constraints, *arrow, 14, 18);
    ui::LayoutConstraint::activateConstraints(constraints);

    // The outlets of a half are empty until this point, so both halves must be built before other
    // code touches them. The two spacing constraints are stored as well, since later changes need
    // the very objects activated above.
    if (spatial) {
        button->setAction(ui::Action("spatialButtonClick:", &OVEffectsViewController::spatialButtonClick));
        spatialSurroundSlider = knob;
        spatialSurroundButton = button;
        disabledSpatialSurroundImageView = disabled;
        spatialTextButton = title;
        spatialSurroundExpandButton = expand;
        spatialNextArrowButton = arrow;
        spatialSurroundTextToIconNormalVerticalSpace = normalSpace;
        spatialSurroundTextToIconSelectedVerticalSpace = selectedSpace;
    } else {
        button->setAction(ui::Action("threeDButtonClick:", &OVEffectsViewController::threeDButtonClick));
        threeDSurroundSlider = knob;
        threeDButton = button;
        disabled3DImageView = disabled;
        threeDSurroundTextButton = title;
        threeDExpandButton = expand;
        surroundNextArrowButton = arrow;
        textToIconNormalVerticalSpace = normalSpace;
        textToIconSelectedVerticalSpace = selectedSpace;
    }
}

// Left and right meters side by side along the bottom edge, a dark gap between them.
void OVEffectsViewController::buildMeters(ui::View& root) {
    Constraints constraints;
    // Backgrounds and level views are all children of the root. The level views are added after
    // the backgrounds they are pinned to, so they draw on top of them.
    leftIndicatorView = place(root, std::make_shared<OVCustomBackgroundView>());
    centerIndicatorView = place(root, std::make_shared<OVCustomBackgroundView>());
    rightIndicatorView = place(root, std::make_shared<OVCustomBackgroundView>());
    leftVolumeLevelSlider = place(root, std::make_shared<OVVolumeLevelIndicator>());
    rightVolumeLevelSlider = place(root, std::make_shared<OVVolumeLevelIndicator>());
    // The loop gives the three backgrounds one common strip, 4 points high. The tile row and the
    // surround section end the same kMeterHeight above the bottom edge, so nothing overlaps the
    // meters.
    for (const auto& view :
         std::vector<ui::View*>{leftIndicatorView.get(), centerIndicatorView.get(), rightIndicatorView.get()}) {
        constraints.push_back(view->bottomAnchor().constraintEqualToAnchor(root.bottomAnchor()));
        constraints.push_back(view->heightAnchor().constraintEqualToConstant(kMeterHeight));
    }
    // Only the gap has a fixed width; the meters share the rest equally because the gap is
    // centred. At a width of 800 the left one runs from 0 to 398, the gap to 402 and the right one
    // to 800.
    constraints.insert(
        constraints.end(),
        {
            leftIndicatorView->leadingAnchor().constraintEqualToAnchor(root.leadingAnchor()),
            leftIndicatorView->trailingAnchor().constraintEqualToAnchor(centerIndicatorView->leadingAnchor()),
            centerIndicatorView->centerXAnchor().constraintEqualToAnchor(root.centerXAnchor()),
            centerIndicatorView->widthAnchor().constraintEqualToConstant(4),
            rightIndicatorView->leadingAnchor().constraintEqualToAnchor(centerIndicatorView->trailingAnchor()),
            rightIndicatorView->trailingAnchor().constraintEqualToAnchor(root.trailingAnchor()),
        });
    // Pinned to the backgrounds instead of being sized on their own, so the level views follow
    // when the window's width changes.
    pinEdges(constraints, *leftVolumeLevelSlider, *leftIndicatorView);
    pinEdges(constraints, *rightVolumeLevelSlider, *rightIndicatorView);
    ui::LayoutConstraint::activateConstraints(constraints);
}

// The notice is a child of the root and only aligned to the tile container, so its place and
// drawing order do not depend on what the container holds.
void OVEffectsViewController::buildUnsupportedNotice(ui::View& root) {
    unsupportedEffectAlertView = place(root, std::make_shared<ui::View>());
    unsupportedEffectAlertTextField = place(*unsupportedEffectAlertView, ui::TextField::labelWithString(""));
    unsupportedEffectAlertCloseButton = place(*unsupportedEffectAlertView, plainButton("\u00d7"));
    unsupportedEffectAlertCloseButton->setTarget(this);
    unsupportedEffectAlertCloseButton->setAction(
        ui::Action("closeButtonClicked:", &OVEffectsViewController::closeButtonClicked));
    Constraints constraints{
        unsupportedEffectAlertView->leadingAnchor().constraintEqualToAnchor(collectionViewContainer->leadingAnchor(),
                                                                            10),
        unsupportedEffectAlertView->topAnchor().constraintEqualToAnchor(root.topAnchor(), 6),
        unsupportedEffectAlertTextField->leadingAnchor().constraintEqualToAnchor(
            unsupportedEffectAlertView->leadingAnchor(), 8),
        unsupportedEffectAlertTextField->centerYAnchor().constraintEqualToAnchor(
            unsupportedEffectAlertView->centerYAnchor()),
        unsupportedEffectAlertCloseButton->trailingAnchor().constraintEqualToAnchor(
            unsupportedEffectAlertView->trailingAnchor(), -4),
        unsupportedEffectAlertCloseButton->centerYAnchor().constraintEqualToAnchor(
            unsupportedEffectAlertView->centerYAnchor()),
    };
    // Of the 420 points the text takes x = 8 to 388 and the close button 400 to 416, so 12 points
    // stay free between them. Starting 10 points in, the notice ends at 430, within the
    // container's 470 at the starting size.
    size(constraints, *unsupportedEffectAlertView, 420, 24);
    size(constraints, *unsupportedEffectAlertTextField, 380, 16);
    size(constraints, *unsupportedEffectAlertCloseButton, 16, 16);
    ui::LayoutConstraint::activateConstraints(constraints);
}
