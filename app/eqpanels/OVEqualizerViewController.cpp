/*
 * Runs the equalizer panel from load to teardown: wires the views, answers model events, lays out
 * the band lines and queues dropped songs. viewDidLoad needs the outlets in place and hooks up the
 * observers, delegates and model callback; viewWillAppear rebuilds the bands and restores what
 * removeObservers took down. Model events arrive in handleModelEvent, which picks a state refresh,
 * a new band layout or a full refresh. layoutBands fills eqBands_, and the curve's data source
 * methods answer from that map. The band mode is read from the defaults at each use, so layout,
 * selector and data source follow the same setting.
 */
#include "app/eqpanels/OVEqualizerViewController.h"
#include "app/eqpanels/OVEqualizerViewControllerStyle.h"

#include "app/controls/OVColorPalette.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVCustomButton.h"
#include "app/controls/OVDragAndDropView.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVLayerButton.h"
#include "app/controls/OVToolTip.h"
#include "app/effects/OVAutoEqualizer.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/effectspanels/OVEqualizerLineVM.h"
#include "app/effectspanels/OVEqualizerVM.h"
#include "app/effectsui/OVEffectsUIServices.h"
#include "app/eqpanels/OVAutoEQSearchList.h"
#include "app/eqpanels/OVEQLineView.h"
#include "app/eqpanels/OVEQView.h"
#include "app/eqpanels/OVEqPresetViewController.h"
#include "app/eqpanels/OVPresetBackgroundView.h"
#include "app/eqpanels/OVVerticalTickSlider.h"
#include "app/mainwindow/OVMainContentRouting.h"
#include "app/mainwindow/OVToolTipService.h"
#include "app/presets/OVEQPreset.h"
#include "app/presets/OVEQThresholdValues.h"
#include "app/presets/OVPresetStore.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/OVSettingsStore.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/LocalizedFormat.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ParagraphStyle.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <utility>

using eqpanelstyle::paragraph;
using eqpanelstyle::rgb256;

OVEqualizerViewController::OVEqualizerViewController()
    : eqVM_(std::make_unique<OVEqualizerVM>(OVEffectsUIServices::shared().viewModels)) {}

OVEqualizerViewController::~OVEqualizerViewController() {
    // The teardown also runs when the controller goes, so nothing it registered outlives it.
    observations_.clear();
    removeEventMonitor();
    // The preset list and the search list are shared objects that another holder may keep alive
    // longer than the panel, so both lose their delegate here.
    if (presetListVC_) {
        presetListVC_->setDelegate({});
    }
    if (searchList_) {
        searchList_->setDelegate({});
    }
}

// Only stores factories: a new controller is made each time the scene's factory runs, so
// registering builds no panel by itself.
void OVEqualizerViewController::registerStoryboard() {
    ui::Storyboard::registerStoryboard(kStoryboardName, [](ui::Storyboard& storyboard) {
        storyboard.addScene(kSceneIdentifier, [](ui::Storyboard&) -> std::shared_ptr<ui::Responder> {
            return std::make_shared<OVEqualizerViewController>();
        });
        storyboard.setInitialScene(kSceneIdentifier);
    });
}

// The key is also the fallback text: it is handed to the bundle as the default and returned as it
// is when there is no main bundle.
std::string OVEqualizerViewController::localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : std::string(key);
}

// Needs the panel to be owned by a shared_ptr already, so it can't be used in the constructor or
// the destructor, where shared_from_this throws.
std::shared_ptr<OVEqualizerViewController> OVEqualizerViewController::self() {
    return std::static_pointer_cast<OVEqualizerViewController>(shared_from_this());
}

// Unlike self(), this gives an empty pointer instead of throwing when no shared_ptr owns the
// panel.
std::weak_ptr<OVEqualizerViewController> OVEqualizerViewController::weakSelf() {
    return std::static_pointer_cast<OVEqualizerViewController>(weak_from_this().lock());
}

// ---- What the panel reads.

std::shared_ptr<OVEqualizerLineVM> OVEqualizerViewController::lineModel() {
    return eqVM_->getLineModel();
}

// Looked up afresh at each call, so the result follows a change of profile or preset. Null without
// a settings store or without a preset store; callers must check.
std::shared_ptr<OVEQPreset> OVEqualizerViewController::activePreset() {
    std::shared_ptr<OVSettingsStore> store = OVEffectsUIServices::shared().viewModels.currentSettingsStore();
    std::shared_ptr<OVPresetStore> presets = store ? store->presetStore() : nullptr;
    return presets ? presets->presetWithIdentifier(store->activePresetIdentifier()) : nullptr;
}

// A borrowed pointer that keeps nothing alive: fetch it again for each use rather than storing it.
// Null when there is no audio system.
OVAutoEqualizer* OVEqualizerViewController::autoEqualizer() {
    OrvoAudioSystem* system = OVEffectsUIServices::shared().viewModels.currentAudioSystem();
    return system ? system->autoEQSetting().get() : nullptr;
}

// A setting that was never written counts as false, which gives the 10 band layout.
bool OVEqualizerViewController::advancedMode() {
    return OVDefaults::sharedDefaults()->boolForKey(kHasAdvancedEQModeKey, false);
}

// ---- The router's contract.

std::string OVEqualizerViewController::presetText() const {
    // The outlet is empty until the view is loaded, so a caller that asks early gets an empty
    // name, and zero from the incrementer below.
    return presetTextField ? presetTextField->stringValue() : std::string();
}

float OVEqualizerViewController::presetValueIncrementerValue() const {
    return presetValueIncrementer ? presetValueIncrementer->floatValue() : 0.0f;
}

// Does nothing unless an edit is open; otherwise the typed name goes to the line model together
// with the edit it holds.
void OVEqualizerViewController::storeTemporaryEdit(const std::string& typedName) {
    std::shared_ptr<OVEqualizerLineVM> line = lineModel();
    if (!line || !line->editingPreset()) {
        return;
    }
    line->storeEditingPresetAsTempNamed(typedName);
}

void OVEqualizerViewController::exitEditingMode() {
    if (eqWaveView) {
        eqWaveView->exitEditingMode();
    }
}

// A field that is not in a window has no first responder to set, so the request is dropped and not
// repeated later.
void OVEqualizerViewController::focusPresetNameField() {
    if (presetTextField && presetTextField->window()) {
        presetTextField->window()->makeFirstResponder(presetTextField.get());
    }
}

// ---- Life cycle.

void OVEqualizerViewController::viewDidLoad() {
    OVEqualizerPanel::viewDidLoad();
    // Registered before the views are set up; the handlers run on the panel itself, and
    // viewWillAppear skips a second registration while these are held.
    observe();

    // setupViews.
    updateSystemPresetTitle(false);
    updateEqualizerState();
    setupSystemPresetView();
    presetTextField->setTextColor(rgb256(195, 201, 219));
    presetTextField->setFont(OVFont::eqPresetButton());
    equalizerButton->setActiveBackgroundColor(color31538A());
    equalizerButton->setDeactiveBackgroundColor(color373F4B());
    backgroundView->setBackgroundColor(rgb256(25, 27, 31));
    backgroundView->setNeedsDisplay(true);
    equalizerLabel->setStringValue(localized("Equalizer"));
    equalizerLabel->setFont(OVFont::equalizerTitle());
    setupBandTab();
    setupPresetIncrementer();
    updateBandButtons();
    // One strong pointer for the length of this method; the views get weak ones, since the panel
    // owns the views and strong delegates would keep both alive for good.
    const std::shared_ptr<OVEqualizerViewController> panel = self();
    dragView->setDelegate(std::weak_ptr<OVDragAndDropViewDelegate>(panel));
    presetValueIncrementer->setDelegate(std::weak_ptr<OVVerticalTickSliderDelegate>(panel));
    eqWaveView->setDatasource(std::weak_ptr<OVEQViewDataSource>(panel));
    dragView->registerForDraggedTypes({OVDragAndDropView::kFilenamesPboardType});
    eqWaveView->setDelegate(std::weak_ptr<OVEQViewDelegate>(panel));

    registerToolTips();
    updatePresetHeader();
    setupAutoEQView();

    // The view model belongs to the panel, so a callback holding the panel strongly would form a
    // cycle and the destructor would never run. The callback is not cleared in removeObservers, so
    // a kept panel still gets model events after its window closed.
    std::weak_ptr<OVEqualizerViewController> weak = panel;
    eqVM_->setEqualizerStateChangeCallback([weak](OVEqualizerVMEvent event) {
        if (auto shown = weak.lock()) {
            shown->handleModelEvent(event);
        }
    });
    // The panel was rebuilt while an edit was open (or the edit was kept when the window closed).
    if (std::shared_ptr<OVEqualizerLineVM> line = lineModel(); line && line->editingPreset()) {
        // Comes after the delegates, the header and the model callback are set, so edit mode
        // starts on a panel that is already wired.
        enterPresetEditMode();
    }

    for (OVCustomButton* button : {resetEqButton.get(), favoritePresetButton.get()}) {
        button->setCornerRadius(15);
        button->setBordered(true);
        // No fill: a clear fill would punch a hole through what lies below.
        button->setBackgroundColor(std::nullopt);
        button->setStrokeColor(rgb256(120, 120, 120, 0.8));
    }
    ui::TextAttributes tipAttributes;
    tipAttributes.font = OVFont::SFUITextRegularFontWithSize(11);
    tipAttributes.foregroundColor = rgb256(120, 120, 120, 0.8);
    addToFavoritesTutorialButton->setAttributedTitle(
        ui::AttributedString(localized("Add to favorites"), tipAttributes));
    hideAddToFavoritesTip();
}

// Clears the old registrations first, so a second call replaces them and no notification is
// handled twice. Each handler holds the panel weakly and does nothing once it is gone.
void OVEqualizerViewController::observe() {
    observations_.clear();
    std::weak_ptr<OVEqualizerViewController> weak = weakSelf();
    auto& center = fnd::NotificationCenter::defaultCenter();
    observations_.push_back(center.addObserver(kActionWillExecuteNotification, nullptr, nullptr,
                                               [weak](const fnd::NotificationCenter::Notification& notification) {
                                                   if (auto panel = weak.lock()) {
                                                       panel->actionWillExecuteWithNotification(notification);
                                                   }
                                               }));
    // A preset picked by hotkey ends an open edit through leavePresetEditMode, the same way a
    // preset change event from the model does.
    observations_.push_back(center.addObserver(kPresetChangeThroughHotkey, nullptr, nullptr,
                                               [weak](const fnd::NotificationCenter::Notification&) {
                                                   if (auto panel = weak.lock()) {
                                                       panel->leavePresetEditMode();
                                                   }
                                               }));
    observations_.push_back(center.addObserver(kActionExecutedNotification, nullptr, nullptr,
                                               [weak](const fnd::NotificationCenter::Notification& notification) {
                                                   if (auto panel = weak.lock()) {
                                                       panel->actionEventWithNotification(notification);
                                                   }
                                               }));
    observations_.push_back(center.addObserver(kAutoEQPropertyDidUpdateNotification, nullptr, nullptr,
                                               [weak](const fnd::NotificationCenter::Notification&) {
                                                   if (auto panel = weak.lock()) {
                                                       panel->autoEQPropertyDidUpdateWithNotification();
                                                   }
                                               }));
}

void OVEqualizerViewController::viewWillAppear() {
    OVEqualizerPanel::viewWillAppear();
    // A kept panel whose window closed once was torn down: it listens again, with a fresh headphone list.
    if (observations_.empty()) {
        observe();
    }
    if (!searchList_) {
        setupSearchList();
    }
    updateEditingMode(false);
    // The spacing depends on the curve's current width and the band mode, both of which may have
    // changed since the last appearance, so the lines are built again here before their values are
    // reloaded.
    layoutBands(false);
    reloadBandValues(false, true);
    systemPresetView->setBackgroundColor(ui::Color::clear());
    systemPresetView->setNeedsDisplay(true);
    eqContainerView->setBackgroundColor(ui::Color::clear());
    eqContainerView->setNeedsDisplay(true);
    // The favourite button shares the preset header's visibility, and viewDidAppear relies on it:
    // a hidden button means no tip.
    favoritePresetButton->setHidden(presetView->isHidden());
    hideAddToFavoritesTip();
    bassSlider->setHidden(true);
}

// The tip shows only if the favourite button is visible, the tutorial was not dismissed and the
// active preset is not yet a favourite. The tutorial setting counts as true when never written, so
// a new user sees the tip; having no active preset does not prevent it.
void OVEqualizerViewController::viewDidAppear() {
    if (favoritePresetButton->isHidden()) {
        return;
    }
    if (!OVDefaults::sharedDefaults()->boolForKey(OVDefaults::kShowAddFavoritesTutorial, true)) {
        return;
    }
    if (std::shared_ptr<OVEQPreset> preset = activePreset(); preset && preset->isfavorite()) {
        return;
    }
    addToFavoritesTutorialButton->setEnabled(true);
    addToFavoritesTutorialButton->setHidden(false);
    // Holds the panel until it has run: the tip goes even when the panel was let go meanwhile.
    std::shared_ptr<OVEqualizerViewController> panel = self();
    fnd::DispatchQueue::main()->after(kFavoritesTipSeconds, [panel] { panel->hideAddToFavoritesTip(); });
}

// Disabled as well as hidden, and viewDidAppear undoes both. It runs at load, at each appearance,
// on the timer and on dismissal, so it must stay harmless when the tip is already gone.
void OVEqualizerViewController::hideAddToFavoritesTip() {
    addToFavoritesTutorialButton->setHidden(true);
    addToFavoritesTutorialButton->setEnabled(false);
    favoritePresetButton->setToolTip(localized("Add to favorites"));
}

// Writes the setting that viewDidAppear checks, so the tip stays away at later appearances too;
// the timer by itself hides it only for the moment.
void OVEqualizerViewController::stopAddToFavoriteTutorial(ui::ActionTarget*) {
    hideAddToFavoritesTip();
    fnd::UserDefaults::standardUserDefaults()->setBool(OVDefaults::kShowAddFavoritesTutorial, false);
    hideAddToFavoritesTip();
}

// Events that return early touch one part of the panel; those that break fall through to the full
// refresh below the switch. An event not named here is ignored.
void OVEqualizerViewController::handleModelEvent(OVEqualizerVMEvent event) {
    switch (event) {
    case OVEqualizerVMEvent::eqStateChangeEvent:
        updateEqualizerState();
        return;
    // Only the number of bands changed, so an open edit stays open and the preset header is left
    // alone.
    case OVEqualizerVMEvent::eqAdvanceStateChange:
        layoutBands(false);
        updateSystemPresetTitle(false);
        // A hotkey or the phone may have switched the mode: the selector follows.
        updateBandButtons();
        return;
    case OVEqualizerVMEvent::eqPresetChangeEvent:
    case OVEqualizerVMEvent::eqDefaultPresetReset:
        updateEqualizerState();
        break;
    // A profile change must not throw away an open edit, so it is ignored while one is running.
    // With no edit open it gets the full refresh.
    case OVEqualizerVMEvent::eqDeviceProfileChange:
        if (eqVM_->isEditingPreset()) {
            return;
        }
        break;
    default:
        return;
    }
    // Only a preset change or a reset can get here with an edit open, as the profile case has
    // already returned. The edit ends first, so the refresh below shows the new preset and not the
    // edit.
    if (eqVM_->isEditingPreset()) {
        leavePresetEditMode();
    }
    updateEditingMode(false);
    // Allows the warning again, so an answer given for the previous preset does not carry over to
    // this one.
    shouldShowGhostAlert_ = true;
    setupPresetIncrementer();
    updateSystemPresetTitle(true);
    updatePresetHeader();
}

// ---- Band layout.

void OVEqualizerViewController::layoutBands(bool animated) {
    eqWaveHeight->setConstant(kWaveHeight);
    eqBands_.clear();
    const double width = eqWaveView->bounds().size.width;
    const double height = eqWaveHeight->constant();
    const bool advanced = advancedMode();
    const size_t count = advanced ? 31 : 10;
    // Every line takes its frequency label with it.
    for (const auto& subview : std::vector<std::shared_ptr<ui::View>>(eqWaveView->subviews())) {
        subview->removeFromSuperview();
    }
    // The labels sit in eqFrequecyView, not in the curve, so clearing the curve's subviews does
    // not reach them.
    for (const auto& label : frequencyLabels_) {
        label->removeFromSuperview();
    }
    frequencyLabels_.clear();
    // Leaves room for the last line's own 12 points plus 3 at the right edge. With a width of 735,
    // 720 is shared out: 10 bands have 9 gaps of 80, 31 bands have 30 gaps of 24. The last line
    // starts at 720 and ends at 732 either way.
    const double spacing = (width - 3 - kLineInset) / static_cast<double>(count - 1);
    // With a height of 260 this gives 236; the lines start at 24, so they end exactly at 260.
    const double lineHeight = height - kLineInset - kLineInset;
    std::shared_ptr<OVEqualizerLineVM> line = lineModel();
    const std::vector<std::string> keys = line ? line->bandKeys() : std::vector<std::string>{};
    double x = 0;
    // Stops at the shorter of the two counts. Without a line model the keys are empty, so the loop
    // body, which uses the model unchecked, never runs.
    for (size_t index = 0; index < count && index < keys.size(); ++index) {
        auto band = std::make_shared<OVEQLineView>(ui::Rect{x, 2 * kLineInset, kLineWidth, lineHeight});
        const std::string& key = keys[index];
        band->setSharpCurve(false);
        // With 31 bands every third line, from index 0 to 30, keeps the normal look: 11 normal
        // lines and 20 thin ones between them. With 10 bands none is thin.
        if (advanced && index % 3 != 0) {
            band->setSharpCurve(true);
            band->setIsThinLine(true);
        }
        eqBands_[key] = band;
        band->setLineTag(key);
        band->setMaxValue(OVEQThresholdValues::maxGainValue);
        band->setMinValue(OVEQThresholdValues::minGainValue);
        band->setFloatValue(line->gainAtBandIndex(index));
        eqWaveView->addSubview(band);
        std::shared_ptr<ui::TextField> label = makeFrequencyLabel(index, x);
        eqFrequecyView->addSubview(label);
        // The flag tells the line whether its label is one that is shown permanently. It is read
        // from the label, so makeFrequencyLabel must have set the visibility by now.
        band->setFrequencyBand(label, !label->isHidden());
        frequencyLabels_.push_back(label);
        x += spacing;
    }
    // Must come last: lineAtIndex answers from eqBands_, which is complete only after the loop.
    eqWaveView->reloadLines(animated);
}

// A title that is also in the scale titles gives a visible label at y 0; the others are placed at
// y 15 and start hidden. An index past the titles gives an empty text instead of reading out of
// range.
std::shared_ptr<ui::TextField> OVEqualizerViewController::makeFrequencyLabel(size_t index, double x) {
    const std::vector<std::string> labels = OVEqualizerLineVM::bandTitles();
    const std::vector<std::string> fixedLabels = OVEqualizerLineVM::scaleTitles();
    const std::string text = index < labels.size() ? labels[index] : std::string();
    const bool fixed = std::find(fixedLabels.begin(), fixedLabels.end(), text) != fixedLabels.end();
    ui::TextAttributes attributes;
    attributes.font = OVFont::frequencyBandTitle();
    attributes.foregroundColor = rgb256(255, 255, 255, 0.5);
    attributes.paragraphStyle = paragraph(ui::TextAlignment::Center, ui::LineBreakMode::ByTruncatingTail);
    ui::AttributedString title(text, attributes);
    const ui::Size size = title.size();
    auto label = std::make_shared<ui::TextField>(ui::Rect{x, fixed ? 0.0 : 15.0, size.width, size.height});
    label->setAttributedStringValue(title);
    label->setDrawsBackground(false);
    label->setBezeled(false);
    label->setEditable(false);
    label->setSelectable(false);
    // Replaces the size measured from the text with the one the field needs; the origin set above
    // decides the position.
    label->sizeToFit();
    label->setHidden(!fixed);
    return label;
}

void OVEqualizerViewController::setBandTitle(OVCustomButton& button, const std::string& title, ui::Color colour) {
    ui::TextAttributes attributes;
    attributes.font = OVFont::defaultExtraLightFontWithSize(12);
    attributes.foregroundColor = colour;
    button.setAttributedTitle(ui::AttributedString(title, attributes));
    button.setCornerRadius(6);
}

void OVEqualizerViewController::setupBandTab() {
    eqBandTab->setUseCorneredLayer(true);
    eqBandTab->setCornerRadius(6);
    eqBandTab->setBackgroundColor(rgb256(46, 49, 57));
    eqBandTab->setNeedsDisplay(true);
    const ui::Color colour = band10Button->isEnabled() ? rgb256(255, 255, 255) : rgb256(195, 201, 219);
    setBandTitle(*band10Button, "10 Bands", colour);
    setBandTitle(*band31Button, "31 Bands", colour);
    updateBandButtonWidths();
}

// Both buttons get the width of the longer title, so the selector's halves stay equal. If the
// titles measure 50 and 52, each button becomes 52 + 18 = 70 wide.
void OVEqualizerViewController::updateBandButtonWidths() {
    const ui::Font font = OVFont::defaultExtraLightFontWithSize(12);
    ui::TextAttributes attributes;
    attributes.font = font;
    const double widest = std::max(ui::AttributedString("10 Bands", attributes).size().width,
                                   ui::AttributedString("31 Bands", attributes).size().width);
    band10ButtonWidth->setConstant(widest + kBandButtonPadding);
    band31ButtonWidth->setConstant(widest + kBandButtonPadding);
}

// Sets both states from the stored mode, so exactly one button is on whatever the two showed
// before. Call it after each mode change that did not come from the buttons.
void OVEqualizerViewController::updateBandButtons() {
    const bool advanced = advancedMode();
    band31Button->setState(advanced ? ui::kControlStateValueOn : ui::kControlStateValueOff);
    band10Button->setState(advanced ? ui::kControlStateValueOff : ui::kControlStateValueOn);
    updateBandButtonColours();
}

void OVEqualizerViewController::updateBandButtonColours() {
    const bool advanced = advancedMode();
    const ui::Color current = rgb256(50, 85, 136);
    // The other button takes no fill (a clear fill would punch a hole through the selector).
    band31Button->setBackgroundColor(advanced ? std::optional<ui::Color>(current) : std::nullopt);
    band10Button->setBackgroundColor(advanced ? std::nullopt : std::optional<ui::Color>(current));
    band10Button->setNeedsDisplay(true);
    band31Button->setNeedsDisplay(true);
}

// ---- Tool tips.

void OVEqualizerViewController::registerToolTips() {
    const fnd::Array hotKeys = OVEffectsUIServices::shared().hotKeysList();
    // A list without the entry (or an entry without its shortcut) leaves the control without its tip.
    auto shortcut = [&hotKeys](size_t index) -> const std::string* {
        // The size check comes before the access: the equalizer's entry at index 4 needs a list of
        // at least 5, the preset's at index 5 one of at least 6.
        return hotKeys.size() > index ? hotKeys[index]["ShortCutString"].asString() : nullptr;
    };
    auto registerTip = [](const std::string& identifier, const std::shared_ptr<ui::View>& view,
                          const std::string& description, const std::string* hotKey) {
        auto tip = std::make_shared<OVToolTip>();
        tip->identifier = identifier;
        tip->viewElement = view;
        tip->tipDescription = description;
        if (hotKey) {
            tip->hotKeys = std::vector<std::string>{*hotKey};
        }
        OVToolTipService::shared()->registerToolTip(tip);
    };
    // This tip and the preset tip have the shortcut inside their text, so without one they are not
    // registered at all. The band selector's tip has no shortcut and is always registered.
    if (const std::string* key = shortcut(kEqualizerHotKeyIndex)) {
        registerTip(
            "EqualizerButtonToolTip", equalizerButton,
            fnd::LocalizedFormat::format(localized("EqualizerButtonToolTip - hotKeyString"), {fnd::Value(*key)}), key);
    }
    if (const std::string* key = shortcut(kPresetHotKeyIndex)) {
        registerTip("PresetViewToolTipItem", presetView,
                    fnd::LocalizedFormat::format(localized("PresetViewToolTip - hotKeyString"), {fnd::Value(*key)}),
                    key);
    }
    registerTip("AdvancedCheckBoxToolTip", eqBandTab, localized("AdvancedCheckBoxToolTip - tipDescription"), nullptr);
}

// ---- The curve's data source.

int64_t OVEqualizerViewController::numberOfLines() {
    // Must give the same counts as layoutBands, or the curve would ask for lines that were not
    // built or miss some that were.
    return advancedMode() ? 31 : 10;
}

// Goes from index to key to line, because the map sorts by the key's text and not by band order.
// Null before the first layout, without a line model, for an index out of range, and for a key the
// current layout did not build, as can happen between a mode change and the next layoutBands.
std::shared_ptr<OVEQLineView> OVEqualizerViewController::lineAtIndex(int64_t index) {
    std::shared_ptr<OVEqualizerLineVM> line = lineModel();
    if (eqBands_.empty() || !line || index < 0) {
        return nullptr;
    }
    const std::vector<std::string> keys = line->bandKeys();
    if (static_cast<size_t>(index) >= keys.size()) {
        return nullptr;
    }
    auto found = eqBands_.find(keys[static_cast<size_t>(index)]);
    return found == eqBands_.end() ? nullptr : found->second;
}

// ---- Drop zone.

std::optional<OVMediaItemRef> OVEqualizerViewController::mediaItemRefFromItem(OVMediaItem& item) {
    std::optional<fnd::Url> url;
    item.requestPlayURL([&url](std::optional<fnd::Url> answer) { url = std::move(answer); });
    // The queue entry is made from a file path, so an item with no address or with one that is not
    // a file is refused.
    if (!url || !url->isFileURL()) {
        return std::nullopt;
    }
    return OVMediaItemRef{item.identifier(), url->path()};
}

// Null items and items without a file are skipped and the rest keep their order: of three dropped
// items with the second refused, the first and third are queued. If nothing is left, the router is
// not called.
void OVEqualizerViewController::didReceiveDroppedItems(const std::vector<std::shared_ptr<OVMediaItem>>& items) {
    std::vector<OVMediaItemRef> songs;
    for (const std::shared_ptr<OVMediaItem>& item : items) {
        if (item) {
            if (std::optional<OVMediaItemRef> song = mediaItemRefFromItem(*item)) {
                songs.push_back(std::move(*song));
            }
        }
    }
    if (!songs.empty()) {
        OVMainContentRouting::shared().addDroppedItemsToQueue(songs);
    }
}

// ---- Teardown.

void OVEqualizerViewController::removeObservers() {
    // A kept panel shows again later: it must not come back with a dead list over it.
    removePresetList();
    removeEventMonitor();
    // The list's view is taken off the panel before the pointer is released, since the view
    // hierarchy would otherwise keep showing it. The empty pointer is what makes viewWillAppear
    // build a new list.
    if (searchList_) {
        searchList_->setDelegate({});
        searchList_->view()->removeFromSuperview();
        searchList_.reset();
    }
    // An empty list is also the sign that the panel was torn down: isListening reports it, and
    // viewWillAppear registers again only when it finds it empty.
    observations_.clear();
}
