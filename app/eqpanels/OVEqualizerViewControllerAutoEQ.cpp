// The Auto-EQ row: its switch, the explanation pop-over and the headphone search (field and drop-down list). The
// list stores a chosen model itself and then calls applyAutoEQ here.

#include "app/eqpanels/OVEqualizerViewController.h"
#include "app/eqpanels/OVEqualizerViewControllerStyle.h"

#include "app/controls/OVColorPalette.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVLayerButton.h"
#include "app/controls/OVPopoverUtility.h"
#include "app/controls/OVSearchTextField.h"
#include "app/effects/OVAction.h"
#include "app/effects/OVActionEvents.h"
#include "app/effects/OVAutoEqualizer.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/eqpanels/OVAutoEQSearchList.h"
#include "app/mainwindow/OVHelperPopOverVC.h"
#include "app/settings/OVConfig.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AnimationContext.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/ConstraintAnimator.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutAnchor.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Popover.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

using eqpanelstyle::rgb256;

namespace {

// Used for typed text and, in updateSearchPlaceholder, for the placeholder, so a chosen model
// shown as placeholder looks the same as entered text.
const ui::Color kSearchTextColour = rgb256(195, 201, 211, 0.77);
const ui::Color kFieldColour = rgb256(25, 27, 31);
// While a search is open the field container takes this colour too, so field and list read as one
// surface; setSearchActive switches it back to kFieldColour.
const ui::Color kListColour = rgb256(20, 21, 25);

// Post this after setIsAutoEqActiveWithState, as the callers here do, so that an observer reading
// the equalizer sees the new state.
void postAutoEQUpdate(OVAutoEqualizer* autoEQ) {
    fnd::NotificationCenter::defaultCenter().post(OVEqualizerViewController::kAutoEQPropertyDidUpdateNotification,
                                                  autoEQ);
}

} // namespace

// Brings the row to its resting state from the stored Auto-EQ state, treating a missing equalizer
// as off. The button state has to be set before updateInfoButtonOffset, which reads it back from
// the button.
void OVEqualizerViewController::setupAutoEQView() {
    OVAutoEqualizer* autoEQ = autoEqualizer();
    setAutoEQButtonState(autoEQ && autoEQ->shouldApplyAutoEQ());
    updateInfoButtonOffset();
    const ui::Color border = rgb256(195, 201, 211, 0.2);
    for (OVCustomBackgroundView* frame : {autoEqSearchFieldContainer.get(), autoEqSearchListContainer.get()}) {
        frame->setUseCorneredLayer(true);
        frame->setCornerRadius(6);
        frame->setShouldDrawBorder(true);
        frame->setBorderWidth(1);
        frame->setBorderColor(border);
    }
    autoEqSearchFieldContainer->setBackgroundColor(kFieldColour);
    autoEqSearchFieldContainer->setNeedsDisplay(true);
    autoEqSearchContainer->setHidden(!(autoEQ && autoEQ->isAutoEQActive()));
    autoEqSearchListContainer->setBackgroundColor(kListColour);
    autoEqSearchListContainer->setNeedsDisplay(true);
    autoEqButton->setActiveBackgroundColor(color31538A());
    autoEqButton->setDeactiveBackgroundColor(color373F4B());
    autoEqLabel->setStringValue(localized("Headphone EQ"));
    autoEqLabel->setFont(OVFont::equalizerTitle());
    autoEqSearchField->setTextColor(kSearchTextColour);
    autoEqSearchField->setFocusRingType(ui::FocusRingType::None);
    // The field gets a weak reference, so this link does not keep the panel alive.
    autoEqSearchField->setCustomDelegate(std::weak_ptr<OVSearchFieldDelegate>(self()));
    autoEqSearchCancelButton->setEnabled(false);
    setSearchActive(false);
    updateSearchPlaceholder();
    setupSearchList();
}

// Creates the list and stretches it over its container. Until this has run searchList_ may be
// null, which is why the search callbacks test it.
void OVEqualizerViewController::setupSearchList() {
    searchList_ = std::make_shared<OVAutoEQSearchList>();
    // The panel owns the list through searchList_, so a strong reference back would form a cycle
    // and neither would be freed.
    searchList_->setDelegate(std::weak_ptr<OVAutoEqualizerDelegate>(self()));
    ui::View& list = *searchList_->view();
    // Without this, constraints made from the autoresizing mask would compete with the four edge
    // constraints below.
    list.setTranslatesAutoresizingMaskIntoConstraints(false);
    // The list must be inside the container before the constraints are added, because a constraint
    // may only relate views within the hierarchy of the view that holds it.
    autoEqSearchListContainer->addSubview(searchList_->view());
    using ui::LayoutAttribute;
    // Each edge is tied to the same edge of the container with multiplier 1 and constant 0, so the
    // list follows the container when setSearchActive changes its height.
    for (LayoutAttribute edge :
         {LayoutAttribute::Trailing, LayoutAttribute::Leading, LayoutAttribute::Top, LayoutAttribute::Bottom}) {
        autoEqSearchListContainer->addConstraint(ui::LayoutConstraint::constraintWithItem(
            &list, edge, ui::LayoutRelation::Equal, autoEqSearchListContainer.get(), edge, 1.0, 0.0));
    }
}

// Changes only the look and state of the switch; the equalizer itself is not touched. Callers that
// also move the info button call updateInfoButtonOffset separately.
void OVEqualizerViewController::setAutoEQButtonState(bool on) {
    autoEqButton->setIsSelected(on);
    autoEqButton->setNeedsDisplay(true);
    autoEqButton->setState(on ? ui::kControlStateValueOn : ui::kControlStateValueOff);
    autoEqLabel->setTextColor(on ? rgb256(255, 255, 255) : rgb256(195, 201, 219));
}

// Takes the offset from the button and not from the equalizer, so the result depends on the button
// state at the moment of the call.
void OVEqualizerViewController::updateInfoButtonOffset() {
    autoEqInfoButtonLeadingConstraint->setConstant(
        autoEqButton->state() == ui::kControlStateValueOn ? kAutoEQInfoOffsetOn : kAutoEQInfoOffsetOff);
}

// Action of the switch, whose state already holds what the user asked for. Turning on with a
// stored model activates the correction; turning on without one only explains and opens the
// search; turning off deactivates it.
void OVEqualizerViewController::applyAutoEQ(ui::ActionTarget*) {
    OVAutoEqualizer* autoEQ = autoEqualizer();
    // Read first, because setAutoEQButtonState at the end overwrites the button state with the
    // actual result.
    const bool wanted = autoEqButton->state() == ui::kControlStateValueOn;
    bool result = false;
    if (wanted && autoEQ) {
        const std::string model = autoEQ->activeHeadphone();
        if (model.empty()) {
            // Nothing to correct for yet: explain and offer the search; the switch stays off.
            showAutoEQInfo(*autoeqInfoButton);
        } else {
            autoEQ->setActiveHeadphone(model);
            // The temporary profile is saved before the active flag changes, here and in the other
            // paths that switch Auto-EQ; saving afterwards would run with the new state already in
            // force.
            saveCurrentSettingsAsTempProfile();
            autoEQ->setIsAutoEqActiveWithState(true);
            postAutoEQUpdate(autoEQ);
            result = true;
        }
    } else if (autoEQ) {
        saveCurrentSettingsAsTempProfile();
        autoEQ->setIsAutoEqActiveWithState(false);
        postAutoEQUpdate(autoEQ);
    }
    // Follows the request, not the result: with no model chosen, wanted is true and result is
    // false, so the switch falls back to off while the search stays visible for picking a model.
    autoEqSearchContainer->setHidden(!wanted);
    updateInfoButtonOffset();
    updateSearchPlaceholder();
    setAutoEQButtonState(result);
}

// Turns the correction on for the model already stored, without looking at the button, so it must
// not be called before a model is set.
void OVEqualizerViewController::applyAutoEQ() {
    OVAutoEqualizer* autoEQ = autoEqualizer();
    // Taken before activation below, so it tells whether the correction applied before this
    // choice.
    const bool wasOn = autoEQ && autoEQ->shouldApplyAutoEQ();
    updateSearchPlaceholder();
    setAutoEQButtonState(true);
    updateInfoButtonOffset();
    autoEqSearchContainer->setHidden(!wasOn);
    if (autoEQ) {
        saveCurrentSettingsAsTempProfile();
        autoEQ->setIsAutoEqActiveWithState(true);
        postAutoEQUpdate(autoEQ);
    }
    // Closes the list and clears the typed text, which uncovers the placeholder with the name of
    // the chosen model.
    cancelSearch(nullptr);
}

void OVEqualizerViewController::didTapAutoEqInfoButton(ui::ActionTarget*) {
    showAutoEQInfo(*autoeqInfoButton);
}

// Only reads the equalizer and posts nothing, so it can run in answer to an update without setting
// off another one.
void OVEqualizerViewController::refreshAutoEQState() {
    OVAutoEqualizer* autoEQ = autoEqualizer();

    const bool on = autoEQ && autoEQ->shouldApplyAutoEQ();
    setAutoEQButtonState(on);
    updateInfoButtonOffset();
    autoEqSearchContainer->setHidden(!on);
}

void OVEqualizerViewController::autoEQPropertyDidUpdateWithNotification() {
    refreshAutoEQState();
    // The update may come with a different model, and refreshAutoEQState does not renew the name
    // shown in the field.
    updateSearchPlaceholder();
}

void OVEqualizerViewController::actionEventWithNotification(const fnd::NotificationCenter::Notification& notification) {
    const fnd::Value& event = notification.userInfo[OVActionEvents::kActionEventTypeKey];
    // Events of another type, or with a type that is not a number, leave the row as it is.
    if (!event.isNumber() || event.intValue() != kProductStateEvent) {
        return;
    }
    // A missing key counts as false, and then the switch keeps its present state.
    if (OVDefaults::sharedDefaults()->boolForKey(kOrvoStateKey, false)) {
        OVAutoEqualizer* autoEQ = autoEqualizer();

        setAutoEQButtonState(autoEQ && autoEQ->isAutoEQActive());
    }
}

// Opens or closes the search visually. Focus and typed text are left to activateSearch and
// cancelSearch, which both call this.
void OVEqualizerViewController::setSearchActive(bool active) {
    autoEqSearchButton->setHidden(active);
    autoEqSearchCancelButton->setEnabled(active);
    autoEqSearchCancelButton->setImage(ui::Image::named(active ? "closeSearch" : "search_icon"));
    // Only the constraint constants are animated. Icon, colours and the hidden flag of the list
    // change at once, outside the animation.
    ui::AnimationContext::runAnimationGroup([this, active](ui::AnimationContext& context) {
        context.setDuration(kStateAnimationSeconds);
        autoEqSearchContainerHeightConstraint->animator().setConstant(active ? kSearchExpandedHeight
                                                                             : kSearchCollapsedHeight);
        autoEqSearchListContainerTopConstraint->animator().setConstant(0);
        autoEqSearchListContainerBottomConstraint->animator().setConstant(active ? 12 : 0);
    });
    autoEqSearchListContainer->setHidden(!active);
    autoEqSearchFieldContainer->setBackgroundColor(active ? kListColour : kFieldColour);
    autoEqSearchFieldContainer->setNeedsDisplay(true);
}

// Shows the stored model name as it is, or the translated prompt when there is no model or no
// equalizer. Call it again whenever the model changes, since the field keeps the old text
// otherwise.
void OVEqualizerViewController::updateSearchPlaceholder() {
    OVAutoEqualizer* autoEQ = autoEqualizer();
    const std::string model = autoEQ ? autoEQ->activeHeadphone() : std::string();
    ui::TextAttributes attributes;
    attributes.font = ui::Font::systemFont(13);
    attributes.foregroundColor = kSearchTextColour;
    autoEqSearchField->setPlaceholderAttributedString(
        ui::AttributedString(model.empty() ? localized("Search for Headphones") : model, attributes));
}

void OVEqualizerViewController::activateSearch(ui::ActionTarget*) {
    // A view outside a window returns null here; the search then still opens, only without focus.
    if (ui::Window* window = autoEqSearchField->window()) {
        window->makeFirstResponder(autoEqSearchField.get());
    }
    setSearchActive(true);
}

// Collapses the panel and gives up focus in every case, but resets text and list only if something
// was typed.
void OVEqualizerViewController::cancelSearch(ui::ActionTarget*) {
    setSearchActive(false);
    if (ui::Window* window = autoEqSearchField->window()) {
        // With null the window itself becomes first responder, so the field stops receiving keys.
        window->makeFirstResponder(nullptr);
    }
    if (autoEqSearchField->stringValue().empty()) {
        return;
    }
    autoEqSearchField->setStringValue("");
    // Holds the panel until the list is reset.
    std::shared_ptr<OVEqualizerViewController> panel = self();
    fnd::DispatchQueue::main()->after(kSearchResetDelay, [panel] {
        // Tested when the block runs, not when it is queued.
        if (panel->searchList_) {
            panel->searchList_->updateSearchWithSearchText("");
        }
    });
}

void OVEqualizerViewController::searchTextChangedWithString(const std::string& text) {
    if (searchList_) {
        searchList_->updateSearchWithSearchText(text);
    }
}

// The text depends on whether a model is stored, not on whether the switch is on.
void OVEqualizerViewController::showAutoEQInfo(ui::View& anchor) {
    auto popOver = std::make_shared<OVHelperPopOverVC>();
    popOver->setDelegate(std::weak_ptr<OVHelperPopOverVCDelegate>(self()));
    popOver->setBackgroundColor(rgb256(249, 249, 249));
    OVAutoEqualizer* autoEQ = autoEqualizer();
    const bool chosen = autoEQ && !autoEQ->activeHeadphone().empty();
    ui::TextAttributes attributes;
    attributes.font = OVFont::SFUITextLightFontWithSize(12);
    attributes.foregroundColor = ui::Color::black().withAlphaComponent(0.8);
    popOver->setInfoText(ui::AttributedString(
        localized(chosen ? "Auto Equaliser Information" : "Auto Equaliser Select Headphone Message"), attributes));
    popOver->setActionTitle(ui::AttributedString(localized("Learn More(2)"), attributes));
    // Comes after the texts are set, because the height needed at a fixed width depends on them.
    popOver->layoutForWidth(kAutoEQInfoWidth);
    // The previous pop-over is dismissed before its reference is replaced, so repeated taps do not
    // stack them.
    if (autoEQInfo_) {
        autoEQInfo_->dismissController();
    }
    autoEQInfo_ = popOver;
    // Only a view in a window can anchor a pop-over.
    if (anchor.window()) {
        presentViewController(popOver, anchor.bounds(), &anchor,
                              static_cast<ui::RectEdge>(OVPopoverUtility::preferredEdge(anchor, kAutoEQInfoWidth)),
                              ui::Popover::Behavior::Transient);
    }
}

// Reached through the delegate set in showAutoEQInfo.
void OVEqualizerViewController::popOverActionClicked() {
    OVEffectsEnvironment::openPage(OVConfig::headphoneEQArticleLink());
}
