// The boost row and its controls, the tool tips and the switch to and from the per-application list. The overlay
// that covers the menu while the effects are off is in OVStatusBoostSectionOverlay.cpp.

#include "app/statusmenu/OVStatusBoostSection.h"

#include "app/controls/OVAdaptiveGradientSlider.h"
#include "app/controls/OVCustomButton.h"
#include "app/controls/OVThemeColor.h"
#include "app/controls/OVToolTip.h"
#include "app/controls/OVVerticalOnePixelLine.h"
#include "app/effects/OVAction.h"
#include "app/effects/OVGainLift.h"
#include "app/effectspanels/OVEffectsVM.h"
#include "app/effectspanels/OVVolumeBoostVM.h"
#include "app/mainwindow/OVOnScreenTutorialController.h"
#include "app/mainwindow/OVRouter.h"
#include "app/mainwindow/OVToolTipService.h"
#include "app/remote/OVHotKeysDefaults.h"
#include "app/settings/OVDefaults.h"
#include "app/statusmenu/OVStatusBoostServices.h"
#include "app/statusmenu/OVStatusViewController.h"
#include "app/volumeviews/OVGainLiftTableCellView.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/LocalizedFormat.h"
#include "platform/ui/Action.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/IndexSet.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The hotkey entries the row's tips show: the on/off switch, then the boost's up and down.
constexpr size_t kOnOffHotKeyEntry = 3;
constexpr size_t kBoostUpHotKeyEntry = 1;
constexpr size_t kBoostDownHotKeyEntry = 2;
constexpr int64_t kSystemwideEnabled = static_cast<int64_t>(OVDeviceAccessState::enabled);

// The cell's layout, in the cell's own (unflipped) coordinates.
constexpr double kCellWidth = 352;
constexpr double kCellHeight = 56;
constexpr double kSliderLeading = 70;
constexpr double kSliderHeight = 18;
// Counted down from the cell's top, while the frames here count up from the bottom.
// makeGainLiftCell converts it for the slider's first frame: 56 - 30 - 18 = 8.
constexpr double kSliderTop = 30;
// Added to the base height when the per-application list closes with the content-source row due,
// e.g. 285 + 78 = 363.
constexpr double kContentSourceRowHeight = 78;

// The key is also handed over as the second argument, and without a main bundle it is returned
// itself, so a label still gets some text.
std::string localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : std::string(key);
}

OVDefaults& defaults() {
    return *OVDefaults::sharedDefaults();
}

// Read from the defaults at each call, so a changed setting takes effect the next time the row is
// built. An absent key reads as false.
bool tapPlaythrough() {
    return defaults().boolForKey(OVStatusBoostSection::kShouldUseTapPlaythrough, false);
}

// The router, when the program has one; the menu never makes one of its own.
OVRouter* installedRouter() {
    // The cast gives null when the shared router is of another class, so a caller has to test the
    // result before using it.
    return dynamic_cast<OVRouter*>(&OVRouterBase::shared());
}

// Entry i's shortcut text, none when the list is too short or the entry has no text.
std::optional<std::string> shortCut(const fnd::Array& list, size_t index) {
    // Both ways of having no shortcut end in nullopt: an index past the end, and an entry whose
    // value under the key is not a string. makeToolTip treats the two alike.
    if (index >= list.size()) {
        return std::nullopt;
    }
    const std::string* text = list[index][OVHotKeysDefaults::kShortCutStringKey].asString();
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

// Builds one tip from a key stem: the stem plus " - tipDescription" names the text, and the stem
// plus " - hotKeyString" names the format that takes the shortcuts. An empty key list means that
// the tip has no shortcut by design, while a nullopt inside the list means that one is missing. In
// both cases the description stands alone.
std::shared_ptr<OVToolTip> makeToolTip(const char* identifier, const std::shared_ptr<ui::View>& element,
                                       std::string_view keyStem, const std::vector<std::optional<std::string>>& keys) {
    auto tip = std::make_shared<OVToolTip>();
    tip->identifier = identifier;
    tip->viewElement = element;
    tip->tipDescription = localized(std::string(keyStem) + " - tipDescription");
    if (!keys.empty()) {
        std::vector<fnd::Value> arguments;
        std::vector<std::string> hotKeys;
        for (const auto& key : keys) {
            // A list without one of the entries gives no hot-key text at all rather than half of one.
            if (!key) {
                return tip;
            }
            arguments.emplace_back(*key);
            hotKeys.push_back(*key);
        }
        // Reached only when each key has a value, so the number of arguments matches the keys the
        // caller listed. For the slider's tip with k1 and k2, hotKeys becomes {k1, k2} and the
        // string holds both.
        tip->hotKeyString = fnd::LocalizedFormat::format(localized(std::string(keyStem) + " - hotKeyString"), arguments);
        tip->hotKeys = hotKeys;
    }
    return tip;
}

} // namespace

// The owner is kept by reference and has to outlive the section. The view models' callbacks are
// not bound here; that takes a separate call of bindBoostCallbacks.
OVStatusBoostSection::OVStatusBoostSection(OVStatusViewController& owner) : owner_(owner) {}

OVStatusBoostSection::~OVStatusBoostSection() = default;

// Builds the bare cell: views, frames and constraints, but no images, targets or texts, which
// makeGainLiftRow fills in on each build. The cell's members for the controls are weak, as the
// lock() calls elsewhere show, so addSubview is what keeps each control alive once the local
// pointers are gone.
std::shared_ptr<OVGainLiftTableCellView> OVStatusBoostSection::makeGainLiftCell() {
    auto cell = std::make_shared<OVGainLiftTableCellView>(ui::Rect{0, 0, kCellWidth, kCellHeight});
    cell->setIdentifier(OVGainLiftTableCellView::kIdentifier);

    auto power = std::make_shared<ui::Button>(ui::Rect{12, 10, 36, 36});
    power->setBordered(false);
    power->setImagePosition(ui::CellImagePosition::ImageOnly);
    cell->addSubview(power);
    cell->orvoVolume = power;

    auto separator1 = std::make_shared<OVVerticalOnePixelLine>(ui::Rect{58, 10, 1, 36});
    cell->addSubview(separator1);
    cell->verticalSeparator1 = separator1;

    auto title = ui::TextField::labelWithString("");
    title->setFrame({kSliderLeading, 34, 140, 16});
    cell->addSubview(title);
    cell->orvoVolumeLabel = title;

    // Ends at 210 + 74 = 284, short of the separator at 292. The title runs from 70 to 210, so the
    // two labels meet without overlapping.
    auto stateLabel = ui::TextField::labelWithString("");
    stateLabel->setFrame({210, 34, 74, 16});
    stateLabel->setAlignment(ui::TextAlignment::Right);
    stateLabel->setFont(ui::Font::systemFont(11));
    cell->addSubview(stateLabel);
    cell->orvoStateLabel = stateLabel;

    // The slider's width is the one thing the row changes: tap capture and the indicator take room from it.
    auto slider = std::make_shared<OVAdaptiveGradientSlider>(
        ui::Rect{kSliderLeading, kCellHeight - kSliderTop - kSliderHeight, kSliderWidth, kSliderHeight});
    // Without this the frame would be turned into constraints of its own, which would conflict
    // with the explicit ones below as soon as the width changes.
    slider->setTranslatesAutoresizingMaskIntoConstraints(false);
    cell->addSubview(slider);
    ui::LayoutConstraint::constraintWithItem(slider.get(), ui::LayoutAttribute::Leading, ui::LayoutRelation::Equal,
                                             cell.get(), ui::LayoutAttribute::Leading, 1.0, kSliderLeading)
        ->setActive(true);
    ui::LayoutConstraint::constraintWithItem(slider.get(), ui::LayoutAttribute::Top, ui::LayoutRelation::Equal,
                                             cell.get(), ui::LayoutAttribute::Top, 1.0, kSliderTop)
        ->setActive(true);
    ui::LayoutConstraint::constraintWithItem(slider.get(), ui::LayoutAttribute::Height, ui::LayoutRelation::Equal,
                                             nullptr, ui::LayoutAttribute::NotAnAttribute, 1.0, kSliderHeight)
        ->setActive(true);
    // Kept in the cell because makeGainLiftRow and configureSystemWideIndicator change its
    // constant. The widest setting, 214, ends at 70 + 214 = 284, still clear of the separator's
    // place at 292.
    auto width = ui::LayoutConstraint::constraintWithItem(slider.get(), ui::LayoutAttribute::Width,
                                                          ui::LayoutRelation::Equal, nullptr,
                                                          ui::LayoutAttribute::NotAnAttribute, 1.0, kSliderWidth);
    width->setActive(true);
    cell->intensitySlider = slider;
    cell->intensitySliderWidth = width;

    auto separator2 = std::make_shared<OVVerticalOnePixelLine>(ui::Rect{292, 10, 1, 36});
    cell->addSubview(separator2);
    cell->verticalSeparator2 = separator2;

    auto apps = std::make_shared<ui::Button>(ui::Rect{304, 10, 36, 36});
    apps->setBordered(false);
    apps->setImagePosition(ui::CellImagePosition::ImageOnly);
    cell->addSubview(apps);
    cell->systemWideVolume = apps;

    // Lies centred on the per-application button's place (304 + 6, 10 + 6), so the two must not
    // show together; configureSystemWideIndicator hides one whenever it shows the other. The
    // toggle type matters as well: didTapOnFacetimeButton reads the state that the click has just
    // flipped.
    auto indicator = std::make_shared<OVCustomButton>(ui::Rect{310, 16, 24, 24});
    indicator->setButtonType(ui::ButtonType::Toggle);
    indicator->setBordered(false);
    indicator->setHidden(true);
    cell->addSubview(indicator);
    cell->facetimeAirplay = indicator;

    auto device = std::make_shared<OVCustomButton>(ui::Rect{304, 10, 36, 36});
    device->setHidden(true);
    cell->addSubview(device);
    cell->orvoDeviceButton = device;

    // Solves the constraints now, so that the slider has its final frame before the cell is handed
    // out.
    cell->layoutSubtreeIfNeeded();
    return cell;
}

// ---- The row.

std::shared_ptr<ui::View> OVStatusBoostSection::makeGainLiftRow(ui::TableView& table) {
    // A null result or a view of another class is passed back untouched. For the real cell each
    // property is written again on each build, so a cell that was shown before keeps nothing
    // stale.
    std::shared_ptr<ui::View> view = table.makeViewWithIdentifier(OVGainLiftTableCellView::kIdentifier, &owner_);
    auto cell = std::dynamic_pointer_cast<OVGainLiftTableCellView>(view);
    if (!cell) {
        return view;
    }
    if (auto power = cell->orvoVolume.lock()) {
        power->setImage(ui::Image::named("Status_bar_Orvoeffects"));
        power->setTarget(this);
        power->setAction(ui::Action("orvoVolumeState:", &OVStatusBoostSection::orvoVolumeState));
    }
    configureBoostSlider(*cell);
    registerBoostRowToolTips(*cell);

    auto apps = cell->systemWideVolume.lock();
    if (apps) {
        // An absent key counts as true. The tests also expect this read to store that default, so
        // building the row can write to the defaults.
        const bool appWide = defaults().boolForKey(kApplicationWideVolumeState, true);
        apps->setImage(ui::Image::named(appWide ? "other-app-icon_ON" : "other-app-icon_OFF"));
        apps->setTarget(this);
        apps->setAction(ui::Action("expandOtherAppsView:", &OVStatusBoostSection::expandOtherAppsView));
    }
    // These are provisional values that configureSystemWideIndicator refines, so it has to run
    // after them. With tap capture the width is first 214; a usable output then makes it 211,
    // while an output in state 2 leaves 214 and shows the indicator. Without tap capture the width
    // is 176 either way.
    const bool tap = tapPlaythrough();
    if (auto separator = cell->verticalSeparator2.lock()) {
        separator->setHidden(tap);
    }
    if (apps) {
        apps->setHidden(tap);
    }
    if (auto width = cell->intensitySliderWidth.lock()) {
        width->setConstant(tap ? kSliderWidthTap : kSliderWidth);
    }
    configureSystemWideIndicator(*cell);

    if (auto indicator = cell->facetimeAirplay.lock()) {
        indicator->setBackgroundColor(OVThemeColor::accentRed());
        // Half the width of the 24 by 24 frame gives a radius of 12, which makes the indicator a
        // circle.
        indicator->setCornerRadius(indicator->frame().width() / 2);
        indicator->setTarget(this);
        indicator->setAction(ui::Action("didTapOnFacetimeButton:", &OVStatusBoostSection::didTapOnFacetimeButton));
    }
    if (auto stateLabel = cell->orvoStateLabel.lock()) {
        stateLabel->setStringValue(localized("Orvo ON"));
        stateLabel->setTextColor(kLabelColor);
        stateLabel->setHidden(!defaults().boolForKey(kOrvoStateKey, false));
    }
    if (auto title = cell->orvoVolumeLabel.lock()) {
        ui::TextAttributes attributes;
        attributes.foregroundColor = kLabelColor;
        attributes.font = ui::Font::systemFont(12);
        title->setAttributedStringValue(ui::AttributedString(localized("Volume Boost"), attributes));
    }
    // The width constant may have changed above, and the slider's frame follows only after a
    // layout pass.
    cell->layoutSubtreeIfNeeded();
    return cell;
}

// Fills the slider from the volume view model. Without a slider or a view model it returns before
// the target is set, so the control then sends nothing to this section. Level, gradient and
// inactive state go both to the slider's model and to its inner control: the inner one is what is
// drawn, and the model is what orvoVolumeChanged reads back.
void OVStatusBoostSection::configureBoostSlider(OVGainLiftTableCellView& cell) {
    auto slider = cell.intensitySlider.lock();
    if (!slider || !owner_.volumeVM) {
        return;
    }
    slider->setTarget(this);
    slider->setAction(ui::Action("orvoVolumeChanged:", &OVStatusBoostSection::orvoVolumeChanged));
    slider->setMinValue(kSliderMinimum);
    slider->setMaxValue(owner_.volumeVM->maximumVolumeLevel());
    const double level = owner_.volumeVM->volumeLevel();
    slider->sliderModel().setValue(level);
    slider->slider()->setDoubleValue(level);
    const bool alternate = shouldUseAlternateBoostGradient();
    slider->sliderModel().setUseAlternateGradient(alternate);
    slider->slider()->setUseAlternateGradient(alternate);
    // A row built while the boost is off shows it as a slider moved to 1 does.
    const bool inactive = !owner_.volumeVM->volumeBoostState();
    slider->slider()->setDeactiveState(inactive);
    slider->sliderModel().setDeactiveState(inactive);
    slider->setTrackFillColor(kTrackFill);
}

// Decides what stands at the right end of the row. Without access both the per-application button
// and the indicator go, while width and separator stay as makeGainLiftRow set them. With access,
// output state 0 means usable, so the button shows unless tap capture is on; another state puts
// the indicator in the button's place.
void OVStatusBoostSection::configureSystemWideIndicator(OVGainLiftTableCellView& cell) {
    auto apps = cell.systemWideVolume.lock();
    auto indicator = cell.facetimeAirplay.lock();
    if (static_cast<int64_t>(OVStatusBoostServices::shared().currentAccessState()) != kSystemwideEnabled) {
        if (apps) {
            apps->setHidden(true);
        }
        if (indicator) {
            indicator->setHidden(true);
        }
        return;
    }
    // No value at all counts as 0, so without a system-wide player the row looks as it does on a
    // usable output.
    const int64_t state = OVStatusBoostServices::shared().currentOutputDeviceState().value_or(0);
    if (state == 0) {
        const bool tap = tapPlaythrough();
        if (auto separator = cell.verticalSeparator2.lock()) {
            separator->setHidden(tap);
        }
        if (apps) {
            apps->setHidden(tap);
        }
        if (auto width = cell.intensitySliderWidth.lock()) {
            width->setConstant(tap ? kSliderWidthTapUsable : kSliderWidth);
        }
        if (indicator) {
            indicator->setHidden(true);
        }
        return;
    }
    // The indicator takes this place, so the button goes and its tool tip text is emptied with it.
    if (apps) {
        apps->setHidden(true);
        apps->setToolTip("");
    }
    // States 1 and 2 have pictures of their own and every other non-zero state shares the last
    // one, e.g. 3 gives "driverON_statusmenu".
    const char* image = state == 1 ? "Airplay_statusmenu" : state == 2 ? "Facetime_statusmenu" : "driverON_statusmenu";
    if (indicator) {
        indicator->setNormalImage(ui::Image::named(image));
        indicator->setImage(indicator->normalImage());
        indicator->setHidden(false);
    }
}

// Looks up row 0 without asking the table to make a view for it. While the per-application list is
// open, row 0 is the list's header, so the cast fails and the result is null.
OVGainLiftTableCellView* OVStatusBoostSection::visibleBoostCell() {
    if (!owner_.mTableView || owner_.mTableView->numberOfRows() < 1) {
        return nullptr;
    }
    return dynamic_cast<OVGainLiftTableCellView*>(owner_.mTableView->viewAtColumn(0, 0, false));
}

void OVStatusBoostSection::refreshBoostRow() {
    // A copy of the pointer, so the table stays alive through the reload even if the owner lets go
    // of it meanwhile.
    const std::shared_ptr<ui::TableView> table = owner_.mTableView;
    if (!table) {
        return;
    }
    // Updates the cell on show directly; the reload further down then has the row built again by
    // makeGainLiftRow. A missing cell or view model skips just this part, not the reload.
    if (OVGainLiftTableCellView* cell = visibleBoostCell(); cell && owner_.volumeVM) {
        if (auto slider = cell->intensitySlider.lock()) {
            slider->setMinValue(kSliderMinimum);
            slider->setMaxValue(owner_.volumeVM->maximumVolumeLevel());
            slider->slider()->setDoubleValue(owner_.volumeVM->volumeLevel());
            const bool alternate = shouldUseAlternateBoostGradient();
            slider->sliderModel().setUseAlternateGradient(alternate);
            slider->slider()->setUseAlternateGradient(alternate);
            // Setting the lower end again re-applies the range to the inner slider.
            slider->setMinValue(kSliderMinimum);
        }
    }
    if (table->numberOfRows() < 1) {
        return;
    }
    // Row 0 is the boost row in the normal menu and the header in the per-application list;
    // whichever is there gets its height and content asked for again.
    table->noteHeightOfRowsWithIndexesChanged(ui::IndexSet::withIndex(0));
    table->reloadDataForRowIndexes(ui::IndexSet::withIndex(0), ui::IndexSet::withIndex(0));
}

bool OVStatusBoostSection::shouldUseAlternateBoostGradient() {
    if (!owner_.volumeVM) {
        return false;
    }
    // The cast also takes a null effect, so a gain lift that is not active, or an effect of
    // another class under that identifier, gives the normal gradient.
    const auto* boost = dynamic_cast<const OVGainLift*>(OVAction::activeEffect(kGainLiftIdentifier));
    return boost && boost->isControlledBoostOn();
}

// Runs on each row build, because the tips point at the controls of one particular cell and have
// to follow when a new cell replaces it. The hotkey list is read once, so the on/off tip and the
// slider's tip come from the same state of it.
void OVStatusBoostSection::registerBoostRowToolTips(OVGainLiftTableCellView& cell) {
    const fnd::Array list = OVStatusBoostServices::shared().hotKeysList();
    auto service = OVToolTipService::shared();
    const struct {
        const char* identifier;
        std::shared_ptr<ui::View> element;
        const char* keyStem;
        std::vector<std::optional<std::string>> keys;
    } tips[] = {
        {kOrvoOnOffToolTip, cell.orvoVolume.lock(), "OrvoOnOffToolTip", {shortCut(list, kOnOffHotKeyEntry)}},
        {kBoostSliderToolTip,
         cell.intensitySlider.lock(),
         "BoostSliderToolTip",
         {shortCut(list, kBoostUpHotKeyEntry), shortCut(list, kBoostDownHotKeyEntry)}},
        {kAppVolumeToolTip, cell.systemWideVolume.lock(), "AppVolumeControlButtonToolTip", {}},
    };
    for (const auto& tip : tips) {
        auto toolTip = makeToolTip(tip.identifier, tip.element, tip.keyStem, tip.keys);
        toolTip->delegate = service;
        service->registerToolTip(toolTip);
    }
}

// ---- Callbacks.

void OVStatusBoostSection::bindBoostCallbacks() {
    // weak_from_this gives an empty pointer until a shared_ptr owns the controller, so this must
    // not run from the owner's constructor. The callbacks find the section through the owner at
    // the time of the call, and do nothing once the owner is gone.
    std::weak_ptr<ui::ViewController> weak = owner_.weak_from_this();
    if (owner_.volumeVM) {
        owner_.volumeVM->setValueChangeCallback([weak](OVVolumeBoostVMEvent) {
            if (auto owner = std::dynamic_pointer_cast<OVStatusViewController>(weak.lock())) {
                owner->boostSection().refreshBoostRow();
            }
        });
    }
    if (owner_.effectVM) {
        owner_.effectVM->setOrvoStateChangeCallback([weak](bool on) {
            if (auto owner = std::dynamic_pointer_cast<OVStatusViewController>(weak.lock())) {
                owner->boostSection().handleOrvoStateChange(on);
            }
        });
    }
}

// The order differs on purpose. Switching on uncovers the menu before its row is refreshed.
// Switching off refreshes first, because showEffectsOffOverlay takes its grey picture from the
// menu as it stands and would otherwise freeze the old row.
void OVStatusBoostSection::handleOrvoStateChange(bool on) {
    if (on) {
        removeEffectsOffOverlay();
        refreshBoostRow();
        reloadAfterSwitchOn();
        return;
    }
    refreshBoostRow();
    showEffectsOffOverlay();
}

void OVStatusBoostSection::reloadAfterSwitchOn() {
    // A content-source row that is due to appear or go waits for the next refresh of the menu, which also resizes it.
    if (owner_.mTableView && owner_.isContentSourceShown() == owner_.shouldShowPlaybackState()) {
        owner_.mTableView->reloadData();
    }
}

// ---- Actions.

void OVStatusBoostSection::orvoVolumeChanged(ui::ActionTarget* sender) {
    if (!owner_.volumeVM) {
        return;
    }
    auto* slider = dynamic_cast<OVAdaptiveGradientSlider*>(sender);
    if (!slider) {
        return;
    }
    // The level goes to the view model first and the boost state is read back afterwards, since
    // the new level decides it: at 1.0 the boost is off and the slider turns inactive.
    owner_.volumeVM->setVolumeLevel(slider->sliderModel().value());
    const bool inactive = !owner_.volumeVM->volumeBoostState();
    slider->slider()->setDeactiveState(inactive);
    slider->sliderModel().setDeactiveState(inactive);
    // Looks like a no-op, but setting the lower end again re-applies the range to the inner
    // slider, as in refreshBoostRow.
    slider->setMinValue(slider->minValue());
    refreshBoostRow();
}

void OVStatusBoostSection::orvoVolumeState(ui::ActionTarget*) {
    // Has to be read before the switch, which changes the stored value. From on, success refreshes
    // the row and asks for the overlay; from off, success only refreshes here, and the overlay is
    // taken off by handleOrvoStateChange.
    const bool wasOn = defaults().boolForKey(kOrvoStateKey, false);
    const bool switched = OVStatusBoostServices::shared().changeOrvoState(!wasOn);
    if (switched) {
        refreshBoostRow();
    }
    if (wasOn) {
        // The effects view model has usually put the overlay up already; a refused switch leaves the effects on and
        // so leaves the menu uncovered (showEffectsOffOverlay reads the stored state).
        showEffectsOffOverlay();
    }
}

void OVStatusBoostSection::orvoOnAction(ui::ActionTarget*) {
    // A refusal closes the menu through the host, if there is one, and leaves the overlay in
    // place. Success repeats the steps of handleOrvoStateChange(true); running them twice does no
    // harm, since a second removal finds nothing left to take away.
    if (!OVStatusBoostServices::shared().changeOrvoState(true)) {
        if (auto host = owner_.delegate().lock()) {
            host->closeStatusView();
        }
        return;
    }
    removeEffectsOffOverlay();
    refreshBoostRow();
    reloadAfterSwitchOn();
}

void OVStatusBoostSection::didTapOnFacetimeButton(ui::ActionTarget* sender) {
    OVRouter* router = installedRouter();
    if (!router) {
        return;
    }
    auto* indicator = dynamic_cast<ui::Button*>(sender);
    // The toggle has already flipped when the action arrives, so "on" means that this press asks
    // for the explanation. A sender that is not a button falls through to the dismissal.
    if (indicator && indicator->state() == ui::kControlStateValueOn) {
        OVOnScreenTutorialController& tutor = router->replaceOnScreenTutor();
        ui::View* content = owner_.isViewLoaded() ? owner_.view().get() : nullptr;
        if (content) {
            tutor.showSystemWideUnavailableTip(*content, *indicator, 0);
        }
        return;
    }
    // Both the tutor on show and its replacement are told, so nothing of either stays up.
    router->replaceOnScreenTutor().dismissTutorials();
}

// ---- The per-application list.

void OVStatusBoostSection::expandOtherAppsView(ui::ActionTarget*) {
    // The mode is set before the rows are reloaded, because reloadAllRows takes the row count of
    // the mode in force.
    owner_.setStatusMenuMode(OVStatusMenuMode::eStatusMenuModeAppVolume);
    const bool statusMenu = owner_.isStatusMenu();
    const double cap = statusMenu ? kAppListCapStatusMenu : kAppListCapPopOver;
    const double extra = statusMenu ? kAppListExtraStatusMenu : kAppListExtraPopOver;
    // Three applications give a list of 331, so the status menu gets min(570, 113 + 331) = 444.
    // The cap takes over once the list reaches 457 there, or 448 in the pop-over.
    const double height = std::min(cap, extra + owner_.appListHeight());
    if (auto host = owner_.delegate().lock()) {
        host->statusViewDidResize(OVStatusMenuPanel::kWidth, height);
        host->otherAppsViewDidExpand();
    }
    reloadAllRows();
}

void OVStatusBoostSection::collapseOtherAppsView(ui::ActionTarget*) {
    owner_.setStatusMenuMode(OVStatusMenuMode::eStatusMenuModeNormal);
    // The content-source row is not part of the base height, so it is added whenever it should
    // show, not when it is already on screen.
    const double height = owner_.baseContentHeight() + (owner_.shouldShowPlaybackState() ? kContentSourceRowHeight : 0);
    if (auto host = owner_.delegate().lock()) {
        host->statusViewDidResize(OVStatusMenuPanel::kWidth, height);
        host->otherAppsViewDidCollapse();
    }
    // Outside the host check, so the table returns to the normal rows even when no host is there
    // to resize the panel.
    reloadAllRows();
}

void OVStatusBoostSection::reloadAllRows() {
    const std::shared_ptr<ui::TableView> table = owner_.mTableView;
    if (!table) {
        return;
    }
    // The count the data source gives for the new mode: naming rows past it would ask the sections for rows the
    // menu no longer has.
    const int rows = owner_.numberOfRowsInTableView(*table);
    // A count of zero or less gives an empty set, which also keeps a negative number out of the
    // cast to size_t.
    owner_.reloadRows(rows > 0 ? ui::IndexSet::withRange(0, static_cast<size_t>(rows)) : ui::IndexSet());
}
