/*
 * Fills the status menu's surround rows from the owner's view models and turns clicks and slider
 * moves on them into effect actions. makeSurroundRow lays a cell out first, then sets its title,
 * button, headphone notice and slider from state read afresh. An action handler changes the effect
 * or one of two flags kept on the owner, shouldShowHeadphoneAlert and threeDTapped, and then calls
 * reloadSurroundRows so that the table asks for the rows again. Model events reach the same reload
 * through the callback that bindSurroundValueChange installs, and a cell's request to close the
 * notice reaches it through cellDelegate_.
 */
#include "app/statusmenu/OVStatusSurroundSection.h"

#include "app/controls/OVAdaptiveGradientCenteredSlider.h"
#include "app/controls/OVButtonBackgroundView.h"
#include "app/controls/OVCustomImageView.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVThemeColor.h"
#include "app/devices/OVOrvoDeviceProfile.h"
#include "app/effects/OVAction.h"
#include "app/effects/OVEffectsStateAction.h"
#include "app/effects/OVEffectsValueAction.h"
#include "app/effects/OVSurroundEffect.h"
#include "app/effectspanels/OV3DModel.h"
#include "app/effectspanels/OVEffectsVM.h"
#include "app/effectsui/OVSurrounTableViewDelegate.h"
#include "app/effectsui/OVSurroundingEffectTableCellView.h"
#include "app/settings/OVDefaults.h"
#include "app/statusmenu/OVStatusSurroundServices.h"
#include "app/statusmenu/OVStatusViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Action.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/IndexSet.h"
#include "platform/ui/ParagraphStyle.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace {

// The title doubles as the localization key. makeSurroundRow indexes the table by row, so the
// order of the entries must match the mode numbers.
struct RowLook {
    const char* title;
    const char* disabledImage;
    const char* activeImage;
    const char* normalImage;
};

// Mode 0 (3D surround), then mode 1 (spatial surround).
constexpr RowLook kRowLooks[] = {
    {"3D Surround", "3d_disabled", "3d_selected_status", "3d_normal_status"},
    {"Spatial Surround", "spatialSurround_disabled", "spatialSurround_selected", "spatialSurround_normal"},
};

// Without a main bundle the key itself is returned, which is why the keys are readable English
// text.
std::string localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : std::string(key);
}

ui::ParagraphStyle truncatingTail() {
    ui::ParagraphStyle style;
    style.setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    return style;
}

// The row's layout, in the cell's own (unflipped) coordinates: the switch on the left as in the boost row, the title
// over the slider, the headphone button at the right end; the notice takes the title's and slider's place.
constexpr ui::Rect kCellFrame{0, 0, 352, 56};
constexpr ui::Rect kButtonFrame{12, 10, 36, 36};
constexpr ui::Rect kTitleFrame{70, 32, 214, 16};
constexpr ui::Rect kSliderFrame{70, 10, 214, 18};
constexpr ui::Rect kNoticeImageFrame{70, 17, 22, 22};
constexpr ui::Rect kNoticeLine1Frame{100, 29, 184, 14};
constexpr ui::Rect kNoticeLine2Frame{100, 13, 184, 14};
constexpr ui::Rect kHeadphoneButtonFrame{306, 17, 22, 22};

// What a cell holds as its weak delegate: it passes the cell's request to close the notice on to the section.
class CellDelegate : public OVSurrounTableViewDelegate {
public:
    // The callback is invoked without an empty check, so it must be callable.
    explicit CellDelegate(std::function<void()> hide) : hide_(std::move(hide)) {}
    void hideHeadphoneAlert() override { hide_(); }

private:
    std::function<void()> hide_;
};

} // namespace

// The callback captures the section's bare pointer. The section keeps the strong reference to the
// delegate and the cells hold it weakly, so a cell that outlives the section finds its delegate
// expired rather than keeping it alive.
OVStatusSurroundSection::OVStatusSurroundSection(OVStatusViewController& owner)
    : owner_(owner), cellDelegate_(std::make_shared<CellDelegate>([this] { hideHeadphoneAlert(); })) {}

OVStatusSurroundSection::~OVStatusSurroundSection() = default;

std::shared_ptr<OVSurroundingEffectTableCellView> OVStatusSurroundSection::makeSurroundingCell() {
    std::shared_ptr<OVSurroundingEffectTableCellView> cell = OVSurroundingEffectTableCellView::makeCell();
    cell->setFrame(kCellFrame);
    layOutForRow(*cell);
    return cell;
}

void OVStatusSurroundSection::layOutForRow(OVSurroundingEffectTableCellView& cell) {
    const std::pair<ui::View*, ui::Rect> frames[] = {
        {cell.button.get(), kButtonFrame},
        {cell.surroundTextField.get(), kTitleFrame},
        {cell.surroundIntensitySlider.get(), kSliderFrame},
        {cell.headphoneDisconnActiveButton.get(), kNoticeImageFrame},
        {cell.headphoneDisconnText1.get(), kNoticeLine1Frame},
        {cell.headphoneDisconnText2.get(), kNoticeLine2Frame},
        {cell.headphoneDisconnNormalButton.get(), kHeadphoneButtonFrame},
    };
    for (const auto& [view, frame] : frames) {
        // A control the cell lacks is skipped, and one already in place is not moved, so repeating
        // the layout on a reused cell costs little.
        if (view && view->frame() != frame) {
            view->setFrame(frame);
        }
    }
    // The two round buttons are their fill: a bezel would paint over it.
    for (ui::Button* button : {static_cast<ui::Button*>(cell.button.get()),
                               static_cast<ui::Button*>(cell.headphoneDisconnNormalButton.get())}) {
        if (button) {
            button->setBordered(false);
        }
    }
}

// ---- What the rows read.

bool OVStatusSurroundSection::surroundOn() {
    // With no view model, surround reads as off; surroundSupported answers false in the same case.
    return owner_.effectVM && owner_.effectVM->effect3DState();
}

bool OVStatusSurroundSection::surroundSupported() {
    return owner_.effectVM && owner_.effectVM->isEffectSupported(kSurroundIdentifier);
}

int64_t OVStatusSurroundSection::surroundMode() {
    if (!owner_.effectVM) {
        return 0;
    }
    const std::shared_ptr<OV3DModel>& model = owner_.effectVM->surroundModel();
    // A missing model or an unset mode counts as mode 0, the plain 3D row.
    return model ? model->spatialSurroundMode().value_or(0) : 0;
}

// Tells whether a row's button and title are drawn as selected. Row 0 stands for whatever is
// running when the spatial row is hidden: with surround on in mode 1 and no spatial row, row 0 is
// active; once the spatial row shows, row 0 goes inactive and row 1 takes over.
bool OVStatusSurroundSection::isRowActive(int64_t index) {
    if (!surroundOn()) {
        return false;
    }
    const int64_t mode = surroundMode();
    return index == 0 ? !(owner_.showsSpatialRow() && mode != 0) : mode != 0;
}

// ---- The rows.

std::shared_ptr<ui::View> OVStatusSurroundSection::make3DSurroundRow(ui::TableView& table) {
    return makeSurroundRow(table, 0);
}

std::shared_ptr<ui::View> OVStatusSurroundSection::makeSpatialSurroundRow(ui::TableView& table) {
    return makeSurroundRow(table, 1);
}

std::shared_ptr<ui::View> OVStatusSurroundSection::makeSurroundRow(ui::TableView& table, int64_t index) {
    std::shared_ptr<ui::View> view = table.makeViewWithIdentifier("Surrounding", &owner_);
    auto cell = std::dynamic_pointer_cast<OVSurroundingEffectTableCellView>(view);
    // A view of another type, or none, goes back to the table untouched.
    if (!cell) {
        return view;
    }
    // The cell's own layout is the effects panel's taller one; in the menu's row its switch would stand outside.
    layOutForRow(*cell);
    // Without a view model the cell is still laid out and given its delegate, but its texts,
    // images and actions stay as they were.
    if (owner_.effectVM) {
        const RowLook& look = kRowLooks[index];
        const bool active = isRowActive(index);
        ui::TextAttributes attributes;
        attributes.foregroundColor = active ? OVThemeColor::effectTitleOn() : OVThemeColor::effectTitleOff();
        attributes.font = OVFont::effectsFontOfSize(12);
        attributes.paragraphStyle = truncatingTail();
        if (cell->surroundTextField) {
            cell->surroundTextField->setAttributedStringValue(ui::AttributedString(localized(look.title), attributes));
        }
        if (cell->button) {
            // Lack of support wins over the active state, so an unsupported effect shows the
            // disabled picture even while it is on.
            const char* image = !surroundSupported() ? look.disabledImage : active ? look.activeImage : look.normalImage;
            cell->button->setImage(ui::Image::named(image));
            // Half the width makes the square button a circle: 36 wide gives a radius of 18. It
            // relies on layOutForRow having set the frame already.
            cell->button->setCornerRadius(cell->button->frame().width() / 2);
            cell->button->setIsSelected(active);
            cell->button->setNeedsDisplay(true);
            // surroundingEffectState reads this tag back to learn which mode was pressed.
            cell->button->setTag(static_cast<int>(index));
            cell->button->setTarget(this);
            cell->button->setAction(
                ui::Action("surroundingEffectState:", &OVStatusSurroundSection::surroundingEffectState));
        }
        configureHeadphoneNotice(*cell, index);
        configureSurroundSlider(*cell, index);
    }
    cell->delegate = cellDelegate_;
    return cell;
}

void OVStatusSurroundSection::configureSurroundSlider(OVSurroundingEffectTableCellView& cell, int64_t index) {
    const std::shared_ptr<OVAdaptiveGradientCenteredSlider>& slider = cell.surroundIntensitySlider;
    if (!owner_.effectVM || !slider) {
        return;
    }
    // With a single row the slider follows the on state alone, whatever the mode. With both rows
    // just the running mode's slider is live: surround on in mode 1 leaves row 0's slider inactive
    // and row 1's enabled.
    const bool sliderActive = surroundOn() && (!owner_.showsSpatialRow() || surroundMode() == index);
    slider->setUseAlternateGradient(false);
    slider->setTrackFillColor(kTrackFill);
    slider->setNotchWidth(kNotchWidth);
    slider->setNotchHeight(kNotchHeight);
    slider->setMinValue(kSliderMinimum);
    slider->setMaxValue(kSliderMaximum);
    const float stored = owner_.effectVM->surroundEffectActiveValueFor(index);
    // A NaN or infinite stored value falls back to 0, the middle of the -1 to 1 range.
    const double value = std::isfinite(stored) ? static_cast<double>(stored) : 0.0;
    // The value goes both to the model and to the inner slider. surroundingEffectChanged reads the
    // model, so setting just the visible control would leave the two out of step.
    slider->sliderModel().setValue(value);
    slider->slider()->setDoubleValue(value);
    slider->setDeactiveState(!sliderActive);
    slider->setEnabled(sliderActive);
    slider->setTarget(this);
    slider->setAction(ui::Action("surroundingEffectChanged:", &OVStatusSurroundSection::surroundingEffectChanged));
}

void OVStatusSurroundSection::configureHeadphoneNotice(OVSurroundingEffectTableCellView& cell, int64_t index) {
    // The notice belongs to the running mode's row alone. Any other row has the notice controls
    // hidden and its title and slider shown again, because a reused cell may still carry the
    // visibility of an earlier use.
    if (!(owner_.effectVM && needsHeadphoneNotice() && surroundMode() == index)) {
        for (ui::View* notice : std::initializer_list<ui::View*>{
                 cell.headphoneDisconnText1.get(), cell.headphoneDisconnText2.get(),
                 cell.headphoneDisconnNormalButton.get(), cell.headphoneDisconnActiveButton.get()}) {
            if (notice) {
                notice->setHidden(true);
            }
        }
        for (ui::View* shown : std::initializer_list<ui::View*>{cell.surroundIntensitySlider.get(),
                                                                 cell.surroundTextField.get()}) {
            if (shown) {
                shown->setHidden(false);
            }
        }
        return;
    }
    // The notice has two forms here: open, with picture and two lines in place of title and
    // slider, or closed, where title and slider stay and just the round headphone button may show.
    const bool open = owner_.shouldShowHeadphoneAlert;
    ui::TextAttributes attributes;
    attributes.foregroundColor = ui::Color::whiteColor();
    attributes.font = OVFont::defaultLightFontWithSize(12);
    attributes.paragraphStyle = truncatingTail();
    if (cell.headphoneDisconnText1) {
        cell.headphoneDisconnText1->setAttributedStringValue(
            ui::AttributedString(localized("Connect your headphone to"), attributes));
        cell.headphoneDisconnText1->setHidden(!open);
    }
    if (cell.headphoneDisconnText2) {
        cell.headphoneDisconnText2->setAttributedStringValue(
            ui::AttributedString(localized("experience 3D"), attributes));
        cell.headphoneDisconnText2->setHidden(!open);
    }
    const std::shared_ptr<ui::Image> glyph = headphoneGlyph();
    if (const auto& active = cell.headphoneDisconnActiveButton) {
        active->setImage(glyph);
        active->setBackgroundColor(OVThemeColor::accentRed());
        active->setCornerRadius(active->frame().width() / 2);
        active->setNeedsDisplay(true);
        active->setHidden(!open);
    }
    if (const auto& normal = cell.headphoneDisconnNormalButton) {
        normal->setImage(glyph);
        normal->setImagePosition(ui::CellImagePosition::ImageOnly);
        normal->setActiveBackgroundColor(OVThemeColor::accentRed());
        normal->setDeactiveBackgroundColor(OVThemeColor::accentRed());
        normal->setCornerRadius(normal->frame().width() / 2);
        normal->setIsSelected(true);
        normal->setNeedsDisplay(true);
        // The button is offered where surround can run but headphones are advised, as with the
        // internal speaker. Where 3D is disabled outright it stays hidden, and a press on the
        // row's own button opens the notice instead.
        normal->setHidden(owner_.effectVM->shouldDisable3D());
    }
    // The old monitor goes before a new one may be installed, so configuring the same cell
    // repeatedly with the notice open does not pile monitors up.
    cell.removeMonitor();
    if (open) {
        if (cell.headphoneDisconnNormalButton) {
            // While the notice is open the button does nothing itself; closing comes from the
            // cell's event monitor through the delegate. The branch below restores the action once
            // the notice is closed.
            cell.headphoneDisconnNormalButton->setAction({});
        }
        cell.monitorEventsWhileNoticeShows();
    } else if (cell.headphoneDisconnNormalButton) {
        cell.headphoneDisconnNormalButton->setTarget(this);
        cell.headphoneDisconnNormalButton->setAction(
            ui::Action("headphoneDisconnButtonAction:", &OVStatusSurroundSection::headphoneDisconnButtonAction));
    }
    if (cell.surroundIntensitySlider) {
        cell.surroundIntensitySlider->setHidden(open);
    }
    if (cell.surroundTextField) {
        cell.surroundTextField->setHidden(open);
    }
}

// Decides whether the running mode's row deals with headphones at all; whether the notice is open
// is a separate flag. The tests run in order: surround playing on the internal speaker always
// qualifies, and after that nothing does unless 3D is disabled for the output.
bool OVStatusSurroundSection::needsHeadphoneNotice() {
    if (!owner_.effectVM || !owner_.surroundVM) {
        return false;
    }
    const bool on = surroundOn();
    if (on && OVOrvoDeviceProfile::sharedDeviceProfile().deviceProfile() == DeviceProfile::internalSpeaker) {
        return true;
    }
    if (!owner_.effectVM->shouldDisable3D()) {
        return false;
    }
    if (owner_.effectVM->effectSurroundState()) {
        return true;
    }
    if (on) {
        return false;
    }
    // Reached with 3D disabled and surround off: the row qualifies just after the user has pressed
    // its button, so an idle row stays plain.
    return owner_.threeDTapped;
}

void OVStatusSurroundSection::reloadSurroundRows() {
    const std::shared_ptr<ui::TableView> table = owner_.mTableView;
    // In the per-application list the surround rows are not in the table.
    if (!table || owner_.statusMenuMode() == OVStatusMenuMode::eStatusMenuModeAppVolume) {
        return;
    }
    const bool contentSource = owner_.shouldShowPlaybackState();
    // Row 0 is never a surround row. The content-source row, if shown, takes index 1 and pushes
    // the surround rows down, and the spatial row follows the 3D one. With both extra rows and
    // mode 1 the result is 3, and rows 1 and 3 are reloaded; with neither it is 1.
    size_t row = 1;
    if (contentSource) {
        ++row;
    }
    if (owner_.showsSpatialRow() && owner_.effectVM && surroundMode() == 1) {
        ++row;
    }
    ui::IndexSet rows;
    // Clamping at 0 comes before the cast, since a negative count would turn into a huge unsigned
    // one and let every index pass.
    const auto count = static_cast<size_t>(std::max(table->numberOfRows(), 0));
    // Without a content-source row both entries are the same index, which the set holds once.
    for (size_t index : {row, contentSource ? size_t{1} : row}) {
        if (index < count) {
            rows.add(index);
        }
    }
    if (rows.isEmpty()) {
        return;
    }
    table->noteHeightOfRowsWithIndexesChanged(rows);
    table->reloadDataForRowIndexes(rows, ui::IndexSet::withIndex(0));
}

// ---- Callbacks.

void OVStatusSurroundSection::bindSurroundValueChange() {
    if (!owner_.surroundVM) {
        return;
    }
    // The callback may outlive the owner, so it locks a weak pointer and reaches the section
    // through the owner instead of capturing this. The owner must already be held by a shared_ptr
    // when this runs; otherwise the weak pointer is empty and events are dropped.
    std::weak_ptr<ui::ViewController> weak = owner_.weak_from_this();
    owner_.surroundVM->setValueChangeCallback([weak](OV3DModelEvents event) {
        if (auto owner = std::dynamic_pointer_cast<OVStatusViewController>(weak.lock())) {
            owner->surroundSection().handleSurroundEvent(event);
        }
    });
}

// Any model event closes the notice. A change of headphone connection also forgets the earlier
// press and raises the flag again if the new output still disables 3D. The flag alone shows
// nothing: configureHeadphoneNotice also asks needsHeadphoneNotice.
void OVStatusSurroundSection::handleSurroundEvent(OV3DModelEvents event) {
    owner_.shouldShowHeadphoneAlert = false;
    if (event == OV3DModelEvents::OVHeadphoneConnectionState) {
        owner_.threeDTapped = false;
        if (owner_.effectVM && owner_.effectVM->shouldDisable3D()) {
            owner_.shouldShowHeadphoneAlert = true;
        }
    }
    reloadSurroundRows();
}

void OVStatusSurroundSection::hideHeadphoneAlert() {
    // Requests that arrive when the notice is already closed cause no table reload.
    if (!owner_.shouldShowHeadphoneAlert) {
        return;
    }
    owner_.shouldShowHeadphoneAlert = false;
    reloadSurroundRows();
}

// ---- Actions.

void OVStatusSurroundSection::surroundingEffectState(ui::ActionTarget* sender) {
    const OVStatusSurroundServices& services = OVStatusSurroundServices::shared();
    // While effects are interrupted the press is dropped; the stored preference decides just
    // whether a notice says so.
    if (services.effectsInterrupted()) {
        if (OVDefaults::sharedDefaults()->integerForKey(kSuppressEffectInterruptionAlertState, 0) == 0) {
            services.showEffectInterruptNotice();
        }
        return;
    }
    if (!owner_.effectVM) {
        reloadSurroundRows();
        return;
    }
    const auto* control = dynamic_cast<const ui::Control*>(sender);
    // A sender that is not a control counts as row 0.
    const int64_t index = control ? control->tag() : 0;
    if (!surroundSupported()) {
        fnd::NotificationCenter::defaultCenter().post(kUnsupportedFXClickNotification);
    } else if (owner_.effectVM->shouldDisable3D()) {
        // These speakers never play surround: the press only opens the notice that headphones are needed.
        owner_.threeDTapped = true;
        owner_.shouldShowHeadphoneAlert = true;
    } else {
        const void* executor = owner_.effectVM.get();
        // Used within this call alone, so capturing the view model's bare address is enough.
        auto switchSurround = [executor](bool on) {
            OVEffectsStateAction action(on, std::string(kSurroundIdentifier));
            action.setWithExecutor(executor);
            action.execute();
        };
        if (!owner_.showsSpatialRow()) {
            switchSurround(!surroundOn());
        } else {
            // Both answers are taken before anything is switched, because surroundOn and
            // surroundMode read live state. With mode 0 running, pressing row 1 gives off, mode 1,
            // on; pressing row 0 gives just off. With surround off, either row applies its mode
            // and switches on.
            const bool wasOn = surroundOn();
            const bool switchTo = !wasOn || surroundMode() != index;
            if (wasOn) {
                switchSurround(false);
            }
            if (switchTo) {
                if (auto* surround = dynamic_cast<OVSurroundEffect*>(OVAction::activeEffect(kSurroundIdentifier))) {
                    // The mode is set while surround is off, so it comes on already in the chosen
                    // mode. If no active surround effect is found, this step is skipped and
                    // surround is still switched on.
                    surround->applySurroundMode(index);
                }
                switchSurround(true);
            }
        }
    }
    // Posted after the switching so that it carries the new state; the unsupported and notice
    // branches come through here as well.
    postSelection();
    reloadSurroundRows();
}

// Tells observers which effect is selected: the surround identifier when on, an empty list when
// off.
void OVStatusSurroundSection::postSelection() {
    fnd::Array identifiers;
    if (surroundOn()) {
        identifiers.emplace_back(kSurroundIdentifier);
    }
    fnd::NotificationCenter::defaultCenter().post(kFXSelectionNotification, nullptr,
                                                  fnd::Value{{kEffectIdentifiersKey, fnd::Value(identifiers)}});
}

void OVStatusSurroundSection::surroundingEffectChanged(ui::ActionTarget* sender) {
    auto* slider = dynamic_cast<OVAdaptiveGradientSlider*>(sender);
    if (owner_.effectVM && slider) {
        // The value comes from the slider's model, and the action runs against the surround model,
        // unlike the on/off action, which names the view model as executor.
        OVEffectsValueAction action(static_cast<float>(slider->sliderModel().value()),
                                    std::string(kSurroundIdentifier));
        action.setWithExecutor(owner_.effectVM->surroundModel().get());
        action.execute();
    }
    reloadSurroundRows();
}

// Loads the picture once and keeps it. A failed lookup or load returns null without being
// remembered, so the next call tries again.
std::shared_ptr<ui::Image> OVStatusSurroundSection::headphoneGlyph() {
    if (headphoneGlyph_) {
        return headphoneGlyph_;
    }
    const auto bundle = fnd::Bundle::main();
    const auto path = bundle ? bundle->pathForResource(kHeadphoneImageName, "svg", "images") : std::nullopt;
    if (!path) {
        return nullptr;
    }
    auto loaded = ui::Image::fromFile(*path);
    if (!loaded) {
        return nullptr;
    }
    headphoneGlyph_ = std::move(*loaded);
    headphoneGlyph_->setSize({kHeadphoneGlyphSide, kHeadphoneGlyphSide});
    return headphoneGlyph_;
}

void OVStatusSurroundSection::headphoneDisconnButtonAction(ui::ActionTarget*) {
    // A second press with the notice open changes nothing and spares a reload.
    if (owner_.shouldShowHeadphoneAlert) {
        return;
    }
    owner_.shouldShowHeadphoneAlert = true;
    reloadSurroundRows();
}
