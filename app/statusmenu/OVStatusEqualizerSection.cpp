/*
 * Builds the equalizer row and the preset list that takes its place, and works out the height the
 * host must give the menu. Opening checks the stored tab, sets the mode, tells the host the height
 * and reloads the rows; building the list row then makes the outline controller. The stored tab
 * number links the parts: it decides the counts, the list's height and which filter button is lit.
 * Model events arrive through a callback that finds the section by way of its owner. Closing, or
 * destroying the section, drops the outline and the pointers to its buttons.
 */
#include "app/statusmenu/OVStatusEqualizerSection.h"

#include "app/core/OVUtilities.h"
#include "app/statusmenu/OVStatusDeviceSection.h"
#include "app/statusmenu/OVStatusEqualizerServices.h"
#include "app/statusmenu/OVStatusMenuServices.h"
#include "app/statusmenu/OVStatusViewController.h"

#include "app/controls/OVButtonBackgroundView.h"
#include "app/controls/OVColorBorderView.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVCustomView.h"
#include "app/controls/OVEqualizerTableCellView.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVThemeColor.h"
#include "app/controls/OVToolTip.h"
#include "app/effects/OVEQStateChangeAction.h"
#include "app/effectspanels/OVEqualizerVM.h"
#include "app/eqpanels/OVOutlineViewController.h"
#include "app/eqpanels/OVPresetButton.h"
#include "app/mainwindow/OVToolTipService.h"
#include "app/presets/OVEQPreset.h"
#include "app/presets/OVPresetStore.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/OVSettingsStore.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/LocalizedFormat.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Action.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/IndexSet.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ParagraphStyle.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr const char* kEqualizerTitle = "Equalizer";
constexpr const char* kMySystemFormat = "My System";
constexpr const char* kAllTitle = "All";
constexpr const char* kGameplayPreset = "Gameplay";
constexpr const char* kBassBoostPreset = "Bass Boost";
constexpr const char* kBassBoostPicture = "bass boost preset";
constexpr const char* kCustomPresetPicture = "custom_preset";
// Takes a picture name from presetPictureName: "gameplay" becomes the image "gameplay_normal".
constexpr const char* kPictureFormat = "%@_normal";
constexpr const char* kEqualizerToolTipFormat = "EqualizerButtonToolTip - hotKeyString";
constexpr const char* kPresetToolTipFormat = "PresetViewToolTip - hotKeyString";
constexpr const char* kUserPresetImage = "user_preset";
constexpr const char* kUserPresetSelectedImage = "user_preset_selected";
constexpr const char* kFavoriteImage = "favorite";
constexpr const char* kFavoriteSelectedImage = "favorite_selected";
constexpr double kTitleFontSize = 12;
constexpr double kPresetTitleFontSize = 13;
constexpr double kPresetTitleBaselineOffset = -4;
constexpr double kPresetButtonOffset = 12;
constexpr double kOffAlpha = 0.5;
constexpr double kListCornerRadius = 6;

std::string localized(const std::string& key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : key;
}

std::string lowercase(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

ui::ParagraphStyle truncatingTail(ui::TextAlignment alignment = ui::TextAlignment::Natural) {
    ui::ParagraphStyle paragraph;
    paragraph.setAlignment(alignment);
    paragraph.setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    return paragraph;
}

// A missing button counts as off, so callers need no null test of their own.
bool isOn(const std::shared_ptr<ui::Button>& button) {
    return button && button->state() == ui::kControlStateValueOn;
}

void setOn(const std::shared_ptr<ui::Button>& button, bool on) {
    if (button) {
        button->setState(on ? ui::kControlStateValueOn : ui::kControlStateValueOff);
    }
}

std::shared_ptr<OVSettingsStore> settingsStore() {
    return OVStatusMenuServices::shared().viewModels.currentSettingsStore();
}

// Gives null as soon as one link is missing: no settings store, no preset store or no active
// preset. The row builder must therefore work without a preset.
std::shared_ptr<OVEQPreset> activePreset() {
    const std::shared_ptr<OVSettingsStore> store = settingsStore();
    const std::shared_ptr<OVPresetStore> presets = store ? store->presetStore() : nullptr;
    return presets ? presets->activePreset(*store) : nullptr;
}

// The preset outline's host, answering for the section: the section is no shared object, and the outline holds its
// delegate weakly, so this lives in the section and goes with it.
class OutlineHost : public OVPresetOutlineViewDelegate {
public:
    explicit OutlineHost(OVStatusEqualizerSection& section) : section_(section) {}

    void collapseEqualizerView() override { section_.collapseEqualizerView(); }
    void outlineViewSingleClick() override { section_.outlineViewSingleClick(); }
    void exitPresetEditMode() override { section_.exitPresetEditMode(); }

private:
    // A plain reference is enough: the section holds this host, and the outline keeps only a weak
    // pointer to it.
    OVStatusEqualizerSection& section_;
};

} // namespace

OVStatusEqualizerSection::OVStatusEqualizerSection(OVStatusViewController& owner)
    : owner_(owner), outlineDelegate_(std::make_shared<OutlineHost>(*this)) {
    // The row's cell asks for the preset button by name; this folder is where that class is in reach.
    if (!ui::ClassRegistry::isRegistered(OVEqualizerTableCellView::kPresetButtonClassName)) {
        // Has to happen before the first row is built, since the cell looks the class up by name.
        // The test above keeps a second section from registering it again.
        ui::ClassRegistry::registerClass(OVEqualizerTableCellView::kPresetButtonClassName,
                                         [] { return std::make_shared<OVPresetButton>(); });
    }
}

OVStatusEqualizerSection::~OVStatusEqualizerSection() {
    // Takes the outline's view out of its cell and removes its observers, in case the section goes
    // while the list is still open.
    removePresetList();
}

// ---- Pictures and titles.

std::string OVStatusEqualizerSection::presetPictureName(const std::string& name, int64_t presetType,
                                                        int64_t macDeviceId) {
    // Picks a picture by type first and name second. A system-specific "Gameplay" gives
    // "gameplay", while other system-specific presets give the computer's family name. The factory
    // preset "Bass Boost" gives "bass boost preset", and other factory presets give their name in
    // lower case. Any remaining type gets the custom picture, whatever it is called.
    if (presetType == static_cast<int64_t>(OVEQPresetType::systemSpecific)) {
        if (name == kGameplayPreset) {
            return lowercase(name);
        }
        return OVUtilities::macModelFamilyName(macDeviceId);
    }
    if (presetType != static_cast<int64_t>(OVEQPresetType::factory)) {
        return kCustomPresetPicture;
    }
    return name == kBassBoostPreset ? kBassBoostPicture : lowercase(name);
}

std::string OVStatusEqualizerSection::presetTitle(const std::string& name, int64_t presetType) {
    // A system-specific preset has its localized name put into the localized "My System" format.
    // Other presets, "Gameplay" included, come back unchanged and are localized when
    // makeEqualizerRow sets the title.
    if (presetType == static_cast<int64_t>(OVEQPresetType::systemSpecific) && name != kGameplayPreset) {
        return fnd::LocalizedFormat::format(localized(kMySystemFormat), {fnd::Value(localized(name))});
    }
    return name;
}

// ---- The equalizer row.

std::shared_ptr<ui::View> OVStatusEqualizerSection::makeEqualizerRow(ui::TableView& table) {
    // Unlike the device section, a cell of the wrong type is dropped and null is returned. The
    // owner is passed to the table here, while the controls send their actions to this section.
    auto cell = std::dynamic_pointer_cast<OVEqualizerTableCellView>(
        table.makeViewWithIdentifier(OVEqualizerTableCellView::kIdentifier, &owner_));
    if (!cell) {
        return nullptr;
    }
    if (cell->equalizerState) {
        // Half the width as the radius makes a square button round: a width of 20 gives a radius
        // of 10.
        cell->equalizerState->setCornerRadius(cell->equalizerState->frame().size.width / 2);
        cell->equalizerState->setTarget(this);
        cell->equalizerState->setAction(ui::Action("equalizerState:", &OVStatusEqualizerSection::equalizerState));
    }
    // The arrow and the preset button do the same thing, so a click on either opens the list.
    for (const std::shared_ptr<ui::Button>& opener : {cell->expandButton, cell->presetButton}) {
        if (opener) {
            opener->setTarget(this);
            opener->setAction(ui::Action("expandEqualizerView:", &OVStatusEqualizerSection::expandEqualizerView));
        }
    }
    const std::shared_ptr<OVEqualizerVM>& model = owner_.equalizerVM;
    // Without a model the actions are wired, but the state, titles, pictures and tool tips are not
    // set.
    if (!model) {
        return cell;
    }
    const bool on = model->equalizerState();
    if (cell->equalizerState) {
        cell->equalizerState->setIsSelected(on);
        cell->equalizerState->setState(on ? ui::kControlStateValueOn : ui::kControlStateValueOff);
        cell->equalizerState->setNeedsDisplay(true);
    }
    // With the equalizer off neither opener can be clicked, so the list is not opened from this
    // row in that state.
    if (cell->expandButton) {
        cell->expandButton->setEnabled(on);
    }
    if (cell->presetButton) {
        cell->presetButton->setEnabled(on);
    }
    const ui::Color titleColor = on ? OVThemeColor::effectTitleOn() : OVThemeColor::effectTitleOff();
    const ui::Color presetTitleColor =
        on ? OVThemeColor::presetButtonText() : OVThemeColor::presetButtonText().withAlphaComponent(kOffAlpha);

    std::string picture;
    std::string title;
    // Without an active preset the picture name stays empty, and the button's image is then left
    // as it was.
    if (const std::shared_ptr<OVEQPreset> preset = activePreset()) {
        const auto type = static_cast<int64_t>(preset->presetType());
        const bool computerPreset = type == static_cast<int64_t>(OVEQPresetType::systemSpecific);
        // The computer's family is looked up only when a computer preset needs its picture.
        const int64_t family = computerPreset && preset->presetName() != kGameplayPreset
                                   ? OVStatusEqualizerServices::shared().currentMacDeviceId()
                                   : -1;
        picture = presetPictureName(preset->presetName(), type, family);
        title = presetTitle(preset->presetName(), type);
    }
    if (cell->presetButton) {
        if (!picture.empty()) {
            cell->presetButton->setImage(ui::Image::named(fnd::LocalizedFormat::format(kPictureFormat, picture)));
        }
        // The offset and background exist only on OVPresetButton. A cell holding a plain button
        // still gets its image and title.
        if (auto presetButton = std::dynamic_pointer_cast<OVPresetButton>(cell->presetButton)) {
            presetButton->setOffset(kPresetButtonOffset);
            presetButton->setBackgroundColor(OVThemeColor::statusSectionBackground());
        }
        ui::TextAttributes attributes;
        attributes.font = ui::Font::systemFont(kPresetTitleFontSize);
        attributes.foregroundColor = presetTitleColor;
        attributes.paragraphStyle = truncatingTail();
        attributes.baselineOffset = kPresetTitleBaselineOffset;
        // The title is localized here and not in presetTitle, so a "My System" title, already
        // built from localized parts, passes through the lookup once more.
        cell->presetButton->setAttributedTitle(ui::AttributedString(localized(title), attributes));
    }
    if (cell->equalizerTextField) {
        ui::TextAttributes attributes;
        attributes.font = OVFont::effectsFontOfSize(kTitleFontSize);
        attributes.foregroundColor = titleColor;
        attributes.paragraphStyle = truncatingTail();
        cell->equalizerTextField->setAttributedStringValue(
            ui::AttributedString(localized(kEqualizerTitle), attributes));
    }
    if (cell->presetView) {
        cell->presetView->setBackGroundColor(owner_.isStatusMenu() ? OVThemeColor::statusSectionBackground()
                                                                   : OVThemeColor::statusSectionAltBackground());
    }
    // Done last and on each build, so that the tips refer to the controls of this cell.
    registerEqualizerToolTips(*cell);
    return cell;
}

void OVStatusEqualizerSection::registerEqualizerToolTips(OVEqualizerTableCellView& cell) {
    const OVStatusEqualizerServices& services = OVStatusEqualizerServices::shared();
    // A hotkey list without the entry gives the control a tip without hot-key text.
    const auto tip = [](const char* identifier, const std::shared_ptr<ui::View>& element, const char* format,
                        const std::optional<std::string>& hotKey) {
        auto toolTip = std::make_shared<OVToolTip>();
        toolTip->identifier = identifier;
        toolTip->viewElement = element;
        if (hotKey) {
            toolTip->hotKeyString = fnd::LocalizedFormat::format(localized(format), {fnd::Value(*hotKey)});
            toolTip->hotKeys = std::vector<std::string>{*hotKey};
        }
        OVToolTipService::shared()->registerToolTip(toolTip);
    };
    // The preset button and its arrow open the same list, so they share one hot key and one text
    // and differ only in identifier and view.
    const std::optional<std::string> equalizerKey = services.shortcut(kEqualizerHotKeyIndex);
    const std::optional<std::string> presetKey = services.shortcut(kPresetHotKeyIndex);
    tip(kEqualizerButtonToolTip, cell.equalizerState, kEqualizerToolTipFormat, equalizerKey);
    tip(kPresetViewToolTip, cell.presetButton, kPresetToolTipFormat, presetKey);
    tip(kPresetViewExpandToolTip, cell.expandButton, kPresetToolTipFormat, presetKey);
}

void OVStatusEqualizerSection::equalizerState(ui::ActionTarget* sender) {
    const std::shared_ptr<OVEqualizerVM>& model = owner_.equalizerVM;
    if (!model) {
        return;
    }
    // Asks for the opposite of the model's current state, not of the button's. The button is then
    // set from the model again, so it shows what the action really achieved.
    OVEQStateChangeAction action(!model->equalizerState());
    action.execute();
    // A sender that is null or of another kind still toggles the equalizer; it just gets no direct
    // redraw.
    if (auto* button = dynamic_cast<OVButtonBackgroundView*>(sender)) {
        button->setIsSelected(model->equalizerState());
        button->setNeedsDisplay(true);
    }
}

// ---- Events.

void OVStatusEqualizerSection::bindEqualizerCallback() {
    if (!owner_.equalizerVM) {
        return;
    }
    // The model can outlive the menu, so the callback holds the owner weakly and does nothing once
    // it is gone. It reaches the section through the owner because the section itself is not held
    // by a shared pointer.
    std::weak_ptr<ui::ViewController> weakOwner = owner_.weak_from_this();
    owner_.equalizerVM->setEqualizerStateChangeCallback([weakOwner](OVEqualizerVMEvent event) {
        if (auto owner = std::dynamic_pointer_cast<OVStatusViewController>(weakOwner.lock())) {
            owner->equalizerSection().handleEqualizerEvent(event);
        }
    });
}

void OVStatusEqualizerSection::handleEqualizerEvent(OVEqualizerVMEvent event) {
    const std::shared_ptr<OVEqualizerVM>& model = owner_.equalizerVM;
    if (!model) {
        return;
    }
    // Runs for preset changes too, before the decision about redrawing.
    model->clearTempPreset();
    // A preset change redraws nothing here: the row shows the new preset at its next build, and reloading would
    // tear the open list out from under the click that chose it.
    if (event != OVEqualizerVMEvent::eqPresetChangeEvent) {
        reloadEqualizerRows();
    }
}

void OVStatusEqualizerSection::reloadEqualizerRows() {
    const std::shared_ptr<ui::TableView>& table = owner_.mTableView;
    if (!table) {
        return;
    }
    // The equalizer row can move, so its index is asked for on each call. The content-source row
    // is at row 1 when shown and is refreshed along with it.
    ui::IndexSet rows = ui::IndexSet::withIndex(static_cast<size_t>(owner_.equalizerRowIndex()));
    if (owner_.shouldShowPlaybackState()) {
        rows.add(1);
    }
    // Heights are announced before the cells are reloaded, because the row is a different size
    // with the list open.
    table->noteHeightOfRowsWithIndexesChanged(rows);
    table->reloadDataForRowIndexes(rows, ui::IndexSet::withIndex(0));
}

// ---- Counts and heights.

int64_t OVStatusEqualizerSection::activePresetTab() {
    // With nothing stored the All tab is used. The value is not checked here: an unknown number
    // counts 0 presets in presetCount, and validatePresetTab then stores All in its place.
    return OVDefaults::sharedDefaults()->integerForKey(kActiveEQPresetTabKey, kFilterAll);
}

// Used for the list's height, for enabling the filter buttons and for checking the stored tab, so
// a change here affects all three. Without a preset store the count is 0.
int64_t OVStatusEqualizerSection::presetCount(int64_t filter) {
    const std::shared_ptr<OVSettingsStore> store = settingsStore();
    const std::shared_ptr<OVPresetStore> presets = store ? store->presetStore() : nullptr;
    if (!presets) {
        return 0;
    }
    const auto size = [](const OVPresetStore::PresetList& list) { return static_cast<int64_t>(list.size()); };
    switch (filter) {
    case kFilterAll:
        return size(presets->allPresets());
    case kFilterUser:
        return size(presets->customPresets());
    case kFilterFavorites: {
        // Imported favourites are counted by the view model and not by the store; without a model
        // they count as none.
        const int64_t imported =
            owner_.equalizerVM ? owner_.equalizerVM->importedPresetCount(OVEqualizerVM::PresetList::importedFavourite)
                               : 0;
        return size(presets->favoriteFactoryPresets()) + size(presets->favoriteCustomPresets()) + imported;
    }
    default:
        return 0;
    }
}

double OVStatusEqualizerSection::presetListHeight() {
    const int64_t filter = activePresetTab();
    const int64_t count = presetCount(filter);
    // An empty tab gets a fixed height instead of zero rows, which leaves the opened list visible.
    double height = count > 0 ? kPresetRowHeight * static_cast<double>(count) + kListRoom : kEmptyListHeight;
    const std::shared_ptr<OVSettingsStore> store = settingsStore();
    const std::shared_ptr<OVPresetStore> presets = store ? store->presetStore() : nullptr;
    // The group rows over the presets: one for the factory presets, one each for user and imported ones.
    if (filter == kFilterAll) {
        // Group rows come on top of the preset rows. On the All tab, 5 presets of which 2 are
        // custom, with none imported, take 5 + 2 = 7 row heights plus kListRoom. The first group
        // row is added even when the count is 0.
        height += kPresetRowHeight;
        if (presets && !presets->customPresets().empty()) {
            height += kPresetRowHeight;
        }
        if (owner_.equalizerVM && owner_.equalizerVM->importedPresetCount(OVEqualizerVM::PresetList::imported) > 0) {
            height += kPresetRowHeight;
        }
    } else if (filter == kFilterFavorites && presets) {
        // On the favourites tab a group row is added only for a group that has presets. The user
        // tab adds none, as it shows a single kind.
        if (!presets->favoriteFactoryPresets().empty()) {
            height += kPresetRowHeight;
        }
        if (!presets->favoriteCustomPresets().empty()) {
            height += kPresetRowHeight;
        }
    }
    // Caps the list after the group rows are added, so they cannot push it past the maximum.
    return std::min(kMaximumListHeight, height);
}

// ---- The preset list.

std::shared_ptr<ui::View> OVStatusEqualizerSection::makePresetListRow(ui::TableView& table) {
    // The open list has its own cell identifier, so unlike the device row there are no controls of
    // the collapsed form to hide.
    auto cell = std::dynamic_pointer_cast<OVEqualizerTableCellView>(
        table.makeViewWithIdentifier(OVEqualizerTableCellView::kPresetIdentifier, &owner_));
    if (!cell) {
        return nullptr;
    }
    // Made when the list row is first built after opening and reused while it stays open, so a
    // reload of the row does not lose the outline. removePresetList drops it, and the next opening
    // starts with a new one.
    if (!presetViewController_) {
        presetViewController_ = std::make_shared<OVOutlineViewController>(OVStatusMenuServices::shared().viewModels);
        presetViewController_->equalizerVM = owner_.equalizerVM;
        // The outline keeps its delegate weakly, so outlineDelegate_ must stay a member; a
        // temporary would be gone right after this call.
        presetViewController_->setDelegate(outlineDelegate_);
        presetViewController_->allowOrvoPresetImport = false;
        presetViewController_->isStatusMenu = owner_.isStatusMenu();
    }
    if (cell->presetView) {
        const std::shared_ptr<ui::View>& list = presetViewController_->view();
        if (list) {
            // A reload may hand back a different cell. The list then moves over, leaving its old
            // parent first, while a list already in the right place is not touched.
            if (list->superview() != cell->presetView.get()) {
                list->removeFromSuperview();
                cell->presetView->addSubview(list);
            }
            // Set on each build, since the cell's bounds may have changed. The mask below makes it
            // follow later changes in size.
            list->setFrame(cell->presetView->bounds());
            list->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
        }
    }
    if (cell->expandButton) {
        cell->expandButton->setTarget(this);
        // In this form of the row the arrow closes the list, where the collapsed row's arrow opens
        // it.
        cell->expandButton->setAction(
            ui::Action("collapsePresetListUI:", &OVStatusEqualizerSection::collapsePresetListUI));
    }
    if (cell->backgroundView) {
        cell->backgroundView->setBackgroundColor(OVThemeColor::statusSectionBackground());
        cell->backgroundView->setUseCorneredLayer(true);
        cell->backgroundView->setCornerRadius(kListCornerRadius);
        cell->backgroundView->setNeedsDisplay(true);
    }
    setUpPresetFilters(*cell);
    return cell;
}

void OVStatusEqualizerSection::setUpPresetFilters(OVEqualizerTableCellView& cell) {
    // The old pointers are cleared first, so that a cell lacking some of the views cannot leave
    // buttons of an earlier cell in use.
    customView_.reset();
    presetFiltersTabContainer_.reset();
    presetFilterAllButton_.reset();
    presetFilterUserButton_.reset();
    presetFilterFavButton_.reset();
    // The views are found by position: the first subview of the cell's first subview is the custom
    // view, and the first subview of that is the tab container. Inserting a view ahead of one of
    // these in the layout breaks the lookup.
    if (!cell.subviews().empty() && !cell.subviews().front()->subviews().empty()) {
        customView_ = cell.subviews().front()->subviews().front();
    }
    if (customView_ && !customView_->subviews().empty()) {
        presetFiltersTabContainer_ = std::dynamic_pointer_cast<OVColorBorderView>(customView_->subviews().front());
    }
    if (presetFiltersTabContainer_) {
        const std::vector<std::shared_ptr<ui::View>>& buttons = presetFiltersTabContainer_->subviews();
        // Positions 0, 1 and 2 are the All, user and favourites buttons. A missing position or a
        // view that is not a button gives null, and the code below skips nulls.
        const auto button = [&buttons](size_t index) {
            return index < buttons.size() ? std::dynamic_pointer_cast<ui::Button>(buttons[index]) : nullptr;
        };
        presetFilterAllButton_ = button(0);
        presetFilterUserButton_ = button(1);
        presetFilterFavButton_ = button(2);
    }
    const std::pair<const std::shared_ptr<ui::Button>&, void (OVStatusEqualizerSection::*)(ui::ActionTarget*)>
        actions[] = {
            {presetFilterAllButton_, &OVStatusEqualizerSection::selectPresetListFilterShowAll},
            {presetFilterUserButton_, &OVStatusEqualizerSection::selectPresetListFilterUserPreset},
            {presetFilterFavButton_, &OVStatusEqualizerSection::selectPresetListFilterFavorite},
        };
    // Matched to the actions above by index, so both arrays must keep the same order.
    const char* names[] = {
        "selectPresetListFilterShowAll:", "selectPresetListFilterUserPreset:", "selectPresetListFilterFavorite:"};
    for (size_t index = 0; index < 3; ++index) {
        if (const std::shared_ptr<ui::Button>& button = actions[index].first) {
            button->setTarget(this);
            button->setAction(ui::Action(names[index], actions[index].second));
        }
    }

    // A stored value other than 0, 1 and 2 leaves the states as they were.
    const int64_t filter = activePresetTab();
    if (filter == kFilterAll || filter == kFilterUser || filter == kFilterFavorites) {
        // Turns on the one button whose filter is stored and turns the other two off.
        setOn(presetFilterAllButton_, filter == kFilterAll);
        setOn(presetFilterUserButton_, filter == kFilterUser);
        setOn(presetFilterFavButton_, filter == kFilterFavorites);
    }

    // A tab with nothing in it cannot be chosen: without custom presets, for example, the user
    // button is disabled.
    if (presetFilterAllButton_) {
        presetFilterAllButton_->setEnabled(presetCount(kFilterAll) > 0);
    }
    if (presetFilterUserButton_) {
        presetFilterUserButton_->setEnabled(presetCount(kFilterUser) > 0);
    }
    if (presetFilterFavButton_) {
        presetFilterFavButton_->setEnabled(presetCount(kFilterFavorites) > 0);
    }

    // The tab is one pill: the outer buttons round their outer corners only.
    const auto round = [](const std::shared_ptr<ui::Button>& button, uint32_t corners) {
        if (!button) {
            return;
        }
        button->setWantsLayer(true);
        // The middle button passes 0 corners, so it gets a layer but keeps its square shape. Half
        // the height as the radius makes the outer ends full half circles.
        if (ui::Layer* layer = button->layer(); layer && corners != 0) {
            layer->setMaskedCorners(corners);
            layer->setCornerRadius(button->frame().size.height / 2);
        }
    };
    // The MinX corners are the left end and the MaxX corners the right end of the pill.
    round(presetFilterAllButton_, ui::Layer::kMinXMinYCorner | ui::Layer::kMinXMaxYCorner);
    round(presetFilterUserButton_, 0);
    round(presetFilterFavButton_, ui::Layer::kMaxXMinYCorner | ui::Layer::kMaxXMaxYCorner);
    if (presetFiltersTabContainer_) {
        presetFiltersTabContainer_->setCornerRadius(presetFiltersTabContainer_->frame().size.height / 2);
        presetFiltersTabContainer_->setNeedsDisplay(true);
    }
    // Comes last because the colours, title and images follow the on and off states set above.
    updatePresetFilterLook();
}

void OVStatusEqualizerSection::updatePresetFilterLook() {
    // Reads the look from the button states alone, so those must be set before this is called. An
    // unlit button gets a clear background, which wipes the colour left from when it was on.
    for (const std::shared_ptr<ui::Button>& button :
         {presetFilterAllButton_, presetFilterUserButton_, presetFilterFavButton_}) {
        if (!button) {
            continue;
        }
        button->setWantsLayer(true);
        if (ui::Layer* layer = button->layer()) {
            layer->setBackgroundColor(isOn(button) ? kFilterOnColor : ui::Color::clear());
        }
        button->setNeedsDisplay(true);
    }
    // The All button shows its state by text colour, while the other two swap between a normal and
    // a selected image.
    if (presetFilterAllButton_) {
        ui::TextAttributes attributes;
        attributes.font = OVFont::defaultRegularFontWithSize(kTitleFontSize);
        attributes.foregroundColor = isOn(presetFilterAllButton_) ? kAllTitleOnColor : kAllTitleOffColor;
        attributes.paragraphStyle = truncatingTail(ui::TextAlignment::Center);
        presetFilterAllButton_->setAttributedTitle(ui::AttributedString(localized(kAllTitle), attributes));
    }
    if (presetFilterUserButton_) {
        presetFilterUserButton_->setImage(
            ui::Image::named(isOn(presetFilterUserButton_) ? kUserPresetSelectedImage : kUserPresetImage));
    }
    if (presetFilterFavButton_) {
        presetFilterFavButton_->setImage(
            ui::Image::named(isOn(presetFilterFavButton_) ? kFavoriteSelectedImage : kFavoriteImage));
    }
}

void OVStatusEqualizerSection::selectPresetFilter(int64_t filter) {
    if (presetViewController_) {
        // The new filter is set, and the old nodes and selected row are dropped, before setMode()
        // is called. A remembered row number would refer to the previous tab's list.
        presetViewController_->presetListFilter = presetListFilterFromRawValue(filter);
        presetViewController_->parentNodes.reset();
        presetViewController_->lastSelectedRow = -1;
        presetViewController_->setMode();
    }
    // Stored before the owner lays out again, because presetListHeight() reads the tab from the
    // defaults and would otherwise measure the old one.
    fnd::UserDefaults::standardUserDefaults()->setInteger(kActiveEQPresetTabKey, filter);
    owner_.refreshLayout();
    // The buttons are set after the refresh, so if the row was rebuilt in between, it is the new
    // buttons that get the state.
    setOn(presetFilterAllButton_, filter == kFilterAll);
    setOn(presetFilterUserButton_, filter == kFilterUser);
    setOn(presetFilterFavButton_, filter == kFilterFavorites);
    updatePresetFilterLook();
}

void OVStatusEqualizerSection::selectPresetListFilterShowAll(ui::ActionTarget*) {
    selectPresetFilter(kFilterAll);
}

void OVStatusEqualizerSection::selectPresetListFilterUserPreset(ui::ActionTarget*) {
    selectPresetFilter(kFilterUser);
}

void OVStatusEqualizerSection::selectPresetListFilterFavorite(ui::ActionTarget*) {
    selectPresetFilter(kFilterFavorites);
}

// ---- Opening and closing.

void OVStatusEqualizerSection::expandEqualizerView(ui::ActionTarget*) {
    // One section open at a time.
    if (owner_.statusMenuMode() == OVStatusMenuMode::eStatusMenuModeOutputDevices) {
        owner_.deviceSection().collapseDevicesView();
    }
    // Must come before the height is worked out and the row is built, since both read the stored
    // tab.
    validatePresetTab();
    owner_.setStatusMenuMode(OVStatusMenuMode::eStatusMenuModeEQPreset);
    tellHostExpandedHeight();
    reloadEqualizerRows();
}

void OVStatusEqualizerSection::tellHostExpandedHeight() {
    // The base height already includes the collapsed equalizer row, so one section row is taken
    // off for the list that replaces it. The content-source row is added only while it is shown.
    const double contentSource = owner_.shouldShowPlaybackState() ? OVStatusViewController::kContentSourceRowHeight : 0;
    owner_.tellHostHeight(owner_.baseContentHeight() + contentSource + presetListHeight() -
                          OVStatusViewController::kSectionRowHeight);
}

// Keeps the stored tab only if it has presets and, where the view model can tell, the active
// preset belongs to it. If Favorites is stored with 3 favourites but the active preset is not one
// of them, the tab becomes All, so the list opens where the active preset can be found.
void OVStatusEqualizerSection::validatePresetTab() {
    const int64_t filter = activePresetTab();
    bool keep = presetCount(filter) > 0;
    // Without a view model the count alone decides, and the All tab needs no check of the active
    // preset.
    if (keep && owner_.equalizerVM) {
        if (filter == kFilterFavorites) {
            keep = owner_.equalizerVM->isActivePresetFavorite();
        } else if (filter == kFilterUser) {
            keep = owner_.equalizerVM->isActivePresetCustom();
        }
    }
    if (!keep) {
        fnd::UserDefaults::standardUserDefaults()->setInteger(kActiveEQPresetTabKey, kFilterAll);
    }
}

void OVStatusEqualizerSection::collapseEqualizerView() {
    // The owner goes back to normal mode first, so the reload builds the collapsed row again. The
    // outline is dropped last, once its row has been replaced.
    owner_.resizeToNormalMode();
    reloadEqualizerRows();
    removePresetList();
}

void OVStatusEqualizerSection::collapsePresetListUI(ui::ActionTarget*) {
    collapseEqualizerView();
}

void OVStatusEqualizerSection::removePresetList() {
    // Makes repeated calls harmless, for instance when the destructor runs after the list was
    // closed.
    if (!presetViewController_) {
        return;
    }
    // Held while it unhooks: the list may be what called us.
    const std::shared_ptr<OVOutlineViewController> list = presetViewController_;
    // Cleared before the unhooking below, so a call that comes back in here meanwhile returns at
    // once.
    presetViewController_.reset();
    // A controller whose view was not loaded has nothing in a cell, but its observers are still
    // removed further down.
    if (list->isViewLoaded()) {
        if (const std::shared_ptr<ui::View>& view = list->view()) {
            view->removeFromSuperview();
        }
    }
    list->removeObservers();
    // These pointers belong to the list row's cell. Cleared here, they do not keep its views
    // alive, and the filter code skips them until the next list row sets them again.
    customView_.reset();
    presetFiltersTabContainer_.reset();
    presetFilterAllButton_.reset();
    presetFilterUserButton_.reset();
    presetFilterFavButton_.reset();
}
