/*
 * Builds the status menu's Auto-EQ row and answers its switch. makeAutoEQCell lays out a bare
 * cell, and makeAutoEQRow fills one from the current Auto-EQ object and makes the section the
 * switch's target. A click comes back to autoEQState, which changes the Auto-EQ object, refreshes
 * the equalizer panel and reloads the row, so the row's new look comes from another build. The
 * section refers to its owner without owning it, so the owner has to outlive it.
 */
#include "app/statusmenu/OVStatusAutoEQSection.h"

#include "app/statusmenu/OVStatusEqualizerServices.h"
#include "app/statusmenu/OVStatusViewController.h"

#include "app/controls/OVButtonBackgroundView.h"
#include "app/controls/OVCustomView.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVThemeColor.h"
#include "app/effects/OVAutoEqualizer.h"
#include "app/eqpanels/OVAutoEQTableCellView.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Action.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/IndexSet.h"
#include "platform/ui/ParagraphStyle.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

namespace {

constexpr double kTitleFontSize = 12;
// Fades the headphone's name while Auto-EQ is off; the title has an off colour of its own instead.
constexpr double kOffAlpha = 0.5;

// The key doubles as the fallback text, so without a main bundle the caller still gets something
// to show.
std::string localized(const std::string& key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : key;
}

ui::ParagraphStyle paragraph(ui::TextAlignment alignment) {
    ui::ParagraphStyle style;
    style.setAlignment(alignment);
    // A headphone name too long for its field ends in an ellipsis instead of running on.
    style.setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    return style;
}

} // namespace

OVStatusAutoEQSection::OVStatusAutoEQSection(OVStatusViewController& owner) : owner_(owner) {}

OVStatusAutoEQSection::~OVStatusAutoEQSection() = default;

// Across the 352 points the switch takes 16 to 48, the title 58 to 142 and the name's box 146 to
// 336, which leaves 16 at the right as at the left. Each is centred in the height of 56, for
// instance (56 - 32) / 2 = 12 for the switch.
std::shared_ptr<OVAutoEQTableCellView> OVStatusAutoEQSection::makeAutoEQCell() {
    auto cell = std::make_shared<OVAutoEQTableCellView>(ui::Rect{0, 0, 352, 56});
    auto state = std::make_shared<OVButtonBackgroundView>(ui::Rect{16, 12, 32, 32});
    state->setBordered(false);
    state->setTitle("");
    // This type flips its own state on a click, so the action can read the wanted state from the
    // button.
    state->setButtonType(ui::ButtonType::PushOnPushOff);
    state->setImage(ui::Image::named("eq_power"));
    auto label = ui::TextField::labelWithString("");
    label->setFrame({58, 10, 84, 36});
    // The title holds a line break, so the label must be allowed more than one line.
    label->setUsesSingleLineMode(false);
    auto container = std::make_shared<OVCustomView>(ui::Rect{146, 10, 190, 36});
    auto headphone = ui::TextField::labelWithString("");
    // Relative to the box, not the cell: 8 + 174 + 8 fills its width of 190, and 9 + 18 + 9 its
    // height of 36.
    headphone->setFrame({8, 9, 174, 18});
    container->addSubview(headphone);
    cell->addSubview(state);
    cell->addSubview(label);
    cell->addSubview(container);
    // makeAutoEQRow finds the controls through these properties, so a control that is not set here
    // is skipped when the row is filled.
    cell->setAutoEqState(state);
    cell->setAutoEqLabel(label);
    cell->setSearchContainer(container);
    cell->setSelectedHeadphone(headphone);
    return cell;
}

std::shared_ptr<ui::View> OVStatusAutoEQSection::makeAutoEQRow(ui::TableView& table) {
    auto cell = std::dynamic_pointer_cast<OVAutoEQTableCellView>(
        table.makeViewWithIdentifier(OVAutoEQTableCellView::kIdentifier, &owner_));
    const std::shared_ptr<OVAutoEqualizer> autoEQ = OVStatusEqualizerServices::shared().autoEQ();
    // A missing cell, or one of another type, gives null. Without an Auto-EQ object the cell goes
    // back unfilled, with no target set here.
    if (!cell || !autoEQ) {
        return cell;
    }
    const bool on = autoEQ->shouldApplyAutoEQ();
    const std::string headphone = autoEQ->activeHeadphone();

    if (const std::shared_ptr<ui::Control> control = cell->autoEqState()) {
        if (auto state = std::dynamic_pointer_cast<OVButtonBackgroundView>(control)) {
            // Half the width makes the square switch a circle: 32 wide gives a radius of 16.
            state->setCornerRadius(state->frame().size.width / 2);
            state->setIsSelected(on);
        }
        if (auto button = std::dynamic_pointer_cast<ui::Button>(control)) {
            // The drawn selection and the button's state are separate values. Both are set from
            // the same flag, because autoEQState takes its decision from the button's state.
            button->setState(on ? ui::kControlStateValueOn : ui::kControlStateValueOff);
        }
        control->setTarget(this);
        control->setAction(ui::Action("autoEQState:", &OVStatusAutoEQSection::autoEQState));
        control->setNeedsDisplay(true);
    }
    if (const std::shared_ptr<ui::View> container = cell->searchContainer()) {
        if (auto box = std::dynamic_pointer_cast<OVCustomView>(container)) {
            box->setBackGroundColor(OVThemeColor::statusSectionBackground());
        }
        // The headphone's name lies inside this box, so hiding the box hides the name too.
        container->setHidden(!on);
    }
    if (const std::shared_ptr<ui::TextField> label = cell->autoEqLabel()) {
        ui::TextAttributes attributes;
        attributes.font = OVFont::effectsFontOfSize(kTitleFontSize);
        attributes.foregroundColor = on ? OVThemeColor::effectTitleOn() : OVThemeColor::effectTitleOff();
        attributes.paragraphStyle = paragraph(ui::TextAlignment::Natural);
        label->setAttributedStringValue(ui::AttributedString(localized(kTitle), attributes));
    }
    if (const std::shared_ptr<ui::TextField> name = cell->selectedHeadphone()) {
        ui::TextAttributes attributes;
        attributes.font = OVFont::eqPresetButton();
        const ui::Color text = OVThemeColor::presetButtonText();
        attributes.foregroundColor = on ? text : text.withAlphaComponent(kOffAlpha);
        attributes.paragraphStyle = paragraph(ui::TextAlignment::Center);
        // The Auto-EQ object's placeholder is swapped for the row's wording; any other name is
        // shown as it is.
        name->setAttributedStringValue(
            ui::AttributedString(headphone == kSearchForHeadphones ? kSelectHeadphone : headphone, attributes));
        name->setAlignment(ui::TextAlignment::Center);
        name->setBackgroundColor(ui::Color::clear());
    }
    return cell;
}

void OVStatusAutoEQSection::autoEQState(ui::ActionTarget* sender) {
    const OVStatusEqualizerServices& services = OVStatusEqualizerServices::shared();
    const std::shared_ptr<OVAutoEqualizer> autoEQ = services.autoEQ();
    auto* control = dynamic_cast<ui::Button*>(sender);
    if (!autoEQ || !control) {
        return;
    }
    // The state read here is the one after the click: a row that was off arrives with the state
    // on, and `on` becomes true.
    const bool on = control->state() == ui::kControlStateValueOn;
    if (autoEQ->activeHeadphone().empty()) {
        // Auto-EQ cannot run without a headphone model: the switch stays off.
        if (auto* state = dynamic_cast<OVButtonBackgroundView*>(control)) {
            state->setIsSelected(false);
        }
        control->setNeedsDisplay(true);
        return;
    }
    // The temporary profile first, then the state and the one announcement with the Auto-EQ object.
    autoEQ->updateIsAutoEqActiveWithState(on, true);
    // Comes after the change, so a panel that reads the Auto-EQ object finds the new state.
    services.refreshEqualizerPanel();
    reloadAutoEQRow();
}

void OVStatusAutoEQSection::reloadAutoEQRow() {
    const std::shared_ptr<ui::TableView>& table = owner_.mTableView;
    // Nothing to reload while the owner has no table; a later build reads the current state
    // anyway.
    if (!table) {
        return;
    }
    ui::IndexSet rows = ui::IndexSet::withIndex(static_cast<size_t>(owner_.autoEQRowIndex()));
    if (owner_.shouldShowPlaybackState()) {
        // Row 1 is the content-source row, which has that place while the playback state is shown.
        rows.add(1);
    }
    // The table is told to ask for the heights again as well as the cells, for the same set of
    // rows.
    table->noteHeightOfRowsWithIndexesChanged(rows);
    table->reloadDataForRowIndexes(rows, ui::IndexSet::withIndex(0));
}
