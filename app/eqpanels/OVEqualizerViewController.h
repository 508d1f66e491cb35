#pragma once

#include "app/controls/OVDragAndDropViewDelegate.h"
#include "app/controls/OVSearchFieldDelegate.h"
#include "app/effectspanels/OVEqualizerVMEvent.h"
#include "app/eqpanels/OVAutoEqualizerDelegate.h"
#include "app/eqpanels/OVEQViewDataSource.h"
#include "app/eqpanels/OVEQViewDelegate.h"
#include "app/eqpanels/OVEqPresetViewDelegate.h"
#include "app/eqpanels/OVVerticalTickSliderDelegate.h"
#include "app/mainwindow/OVHelperPopOverVCDelegate.h"
#include "app/mainwindow/OVMainPanels.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class OVAutoEQSearchList;
class OVAutoEqualizer;
class OVCustomBackgroundView;
class OVCustomButton;
class OVDragAndDropView;
class OVEQLineView;
class OVEQPreset;
class OVEQView;
class OVEqPresetViewController;
class OVEqualizerLineVM;
class OVEqualizerVM;
class OVHelperPopOverVC;
class OVHorizontalLine;
class OVLayerButton;
class OVPresetBackgroundView;
class OVPresetButton;
class OVSearchTextField;
class OVVerticalTickSlider;

namespace ui {
class Button;
class Event;
class ImageView;
class LayoutConstraint;
class Slider;
class TextField;
class View;
} // namespace ui

// The equalizer side of the main window: the equalizer switch with the 10/31 band selector and the Auto-EQ row
// (headphone search), the preset header (preset picture, name field, favourite, reset, and the close and apply
// buttons of an edit), the band curve with one band line per band and the frequency labels under it, the level
// slider that shifts the whole curve, the picture shown instead of the curve for a computer's own preset, and a drop
// zone that queues dropped songs. The router makes it from the storyboard "OVEqualizer" and lays it into the
// equalizer container.
//
// It keeps no equalizer state: every refresh reads the settings store's active preset and the view model afresh.
// Every change goes through the view model's line model, which runs the equalizer actions; the model's events come
// back through `equalizerStateChangeCallback`. Observers and the headphone list are set up at load, torn down by
// `removeObservers` (the window closes) and set up again at the next appearance when torn down, so a kept panel never
// goes deaf.
//
// Definitions by job: OVEqualizerViewController.cpp (life cycle, model events, band layout, tool tips, favourites
// tip, drop zone, teardown), OVEqualizerViewControllerScene.cpp (the views), OVEqualizerViewControllerEditing.cpp
// (band editing and saving), OVEqualizerViewControllerAutoEQ.cpp (the Auto-EQ row) and
// OVEqualizerViewControllerDisplay.cpp (display states and preset header) and OVEqualizerViewControllerPresetList.cpp
// (the preset list's opening and closing, and the import tip). Main thread only.
class OVEqualizerViewController : public OVEqualizerPanel,
                                  public OVEQViewDataSource,
                                  public OVEQViewDelegate,
                                  public OVVerticalTickSliderDelegate,
                                  public OVDragAndDropViewDelegate,
                                  public OVSearchFieldDelegate,
                                  public OVAutoEqualizerDelegate,
                                  public OVHelperPopOverVCDelegate,
                                  public OVEqPresetViewDelegate {
public:
    static constexpr const char* kStoryboardName = "OVEqualizer";
    static constexpr const char* kSceneIdentifier = "OVEqualizer";
    static constexpr const char* kEqualizerIdentifier = "com.lumentide.orvo3d.equalizer";

    static constexpr const char* kActionWillExecuteNotification = "OVActionWillExecutNotification";
    static constexpr const char* kActionExecutedNotification = "OVActionExecutedNotification";
    static constexpr const char* kPresetChangeThroughHotkey = "PresetChangeThroughHotkey";
    static constexpr const char* kAutoEQPropertyDidUpdateNotification = "OVAutoEQPropertyDidUpdateNotification";
    static constexpr const char* kHasAdvancedEQModeKey = "hasAdvancedEQMode";
    static constexpr const char* kShouldShowEQIncrementAlertKey = "shouldShowEQIncrementAlert";
    static constexpr const char* kOrvoStateKey = "kOrvoState";

    static constexpr double kPanelWidth = 800;
    static constexpr double kPanelHeight = 387;
    static constexpr double kWaveHeight = 260;
    static constexpr double kLineWidth = 12;
    static constexpr double kLineInset = 12;
    static constexpr double kBandButtonPadding = 18;
    static constexpr double kFavoritesTipSeconds = 10;
    static constexpr double kStateAnimationSeconds = 0.2;
    static constexpr double kSearchResetDelay = 0.4;
    static constexpr double kAutoEQInfoOffsetOn = 255;
    static constexpr double kAutoEQInfoOffsetOff = 7;
    static constexpr double kSearchExpandedHeight = 256;
    static constexpr double kSearchCollapsedHeight = 34;
    static constexpr double kAutoEQInfoWidth = 375;
    static constexpr double kPresetListHeight = 269;
    static constexpr int kIncrementerTicks = 41;
    static constexpr size_t kEqualizerHotKeyIndex = 4;
    static constexpr size_t kPresetHotKeyIndex = 5;
    // The action events the panel reads.
    static constexpr int64_t kProductStateEvent = 14;
    static constexpr int64_t kProfileCreateEvent = 16;
    static constexpr int64_t kPresetEditAnalyticsEvent = 17;
    // Answers of the modified-preset question.
    static constexpr int64_t kReplaceAnswer = 0;
    static constexpr int64_t kNewAnswer = 1;

    OVEqualizerViewController();
    ~OVEqualizerViewController() override;

    // Registers the storyboard "OVEqualizer" with its one scene "OVEqualizer".
    static void registerStoryboard();

    // ---- The router's contract.
    void removeObservers() override;
    std::string presetText() const override;
    float presetValueIncrementerValue() const override;
    void storeTemporaryEdit(const std::string& typedName) override;
    void exitEditingMode() override;
    void handlePresetClose() override { handlePresetEditEnd(); }
    void focusPresetNameField() override;
    void refreshAutoEQControls() override { refreshAutoEQState(); }

    // ---- Life cycle (OVEqualizerViewController.cpp).
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewDidAppear() override;
    void handleModelEvent(OVEqualizerVMEvent event);
    void layoutBands(bool animated);
    void setupBandTab();
    void updateBandButtonWidths();
    void updateBandButtons();
    void updateBandButtonColours();
    void registerToolTips();
    void hideAddToFavoritesTip();
    void stopAddToFavoriteTutorial(ui::ActionTarget* sender);
    // Whether the observers and the headphone list are set up (false after removeObservers until the next
    // appearance).
    bool isListening() const { return !observations_.empty(); }

    // A dropped item as the router hands songs on; none for an item without a file.
    static std::optional<OVMediaItemRef> mediaItemRefFromItem(OVMediaItem& item);

    // The curve's data source and delegate (the tick slider's Return and Escape are the curve's too).
    int64_t numberOfLines() override;
    std::shared_ptr<OVEQLineView> lineAtIndex(int64_t index) override;
    void hoveredOnEqKnob() override {}
    bool shouldEnableEditing() override { return true; }
    bool shouldChangeValue(float value, OVEQLineView& line) override;
    void valueDidChangeForLine(OVEQLineView& line, bool shouldAnimate) override;
    void saveEdit() override;
    void cancelEdit() override;
    // The tick slider's delegate.
    bool shouldEnableTickSlider() override { return true; }
    // The drop zone's delegate: dropped songs go to the player's up-next list.
    void didReceiveDroppedItems(const std::vector<std::shared_ptr<OVMediaItem>>& items) override;
    // The Auto-EQ explanation's action button.
    void popOverActionClicked() override;

    // ---- Editing (OVEqualizerViewControllerEditing.cpp).
    void presetIncrementSliderValueChange(ui::ActionTarget* sender);
    void applyGainOffset(float offset);
    // False when the proportions warning refused the shift (nothing applied).
    bool applyGainOffsetIfAllowed(float offset);
    void eqBandSelectionChange(ui::ActionTarget* sender);
    void eqStateChange(ui::ActionTarget* sender);
    void handlePresetFavoriteAction(ui::ActionTarget* sender);
    void handlePresetApplyAction(ui::ActionTarget* sender);
    void handlePresetCloseAction(ui::ActionTarget* sender);
    void handlePresetResetAction(ui::ActionTarget* sender);
    void eqPresetButtonClick(ui::ActionTarget* sender);
    void eqExpandButtonClick(ui::ActionTarget* sender);
    void changePresetClick(ui::ActionTarget* sender);
    void savePresetEdit();
    void handlePresetEditEnd();
    void enterPresetEditMode();
    void leavePresetEditMode();
    void updatePresetNamePlaceholder();
    void actionWillExecuteWithNotification(const fnd::NotificationCenter::Notification& notification);
    void trackPresetEdit();
    // The analytics properties of an edit (what trackPresetEdit sends).
    static fnd::Dictionary presetEditProperties();

    // ---- Auto-EQ (OVEqualizerViewControllerAutoEQ.cpp).
    void setupAutoEQView();
    void setupSearchList();
    void setAutoEQButtonState(bool on);
    void applyAutoEQ(ui::ActionTarget* sender);
    // The search list's call once it stored the chosen model.
    void applyAutoEQ() override;
    void didTapAutoEqInfoButton(ui::ActionTarget* sender);
    void activateSearch(ui::ActionTarget* sender);
    void cancelSearch(ui::ActionTarget* sender);
    void searchTextChangedWithString(const std::string& text) override;
    void autoEQPropertyDidUpdateWithNotification();
    void actionEventWithNotification(const fnd::NotificationCenter::Notification& notification);
    void refreshAutoEQState();
    void setSearchActive(bool active);
    void updateSearchPlaceholder();
    void showAutoEQInfo(ui::View& anchor);
    const std::shared_ptr<OVHelperPopOverVC>& autoEQInfoPopOver() const { return autoEQInfo_; }

    // ---- Display (OVEqualizerViewControllerDisplay.cpp).
    void updateEqualizerState();
    void updateEditingMode(bool animated);
    void showSystemPresetMode(bool animated);
    void showEditableMode(bool animated);
    void setupSystemPresetView();
    void updateSystemPresetTitle(bool animated);
    void reloadBandValues(bool animated, bool updateGhostRange);
    void updatePresetHeader();
    void setPresetTitle(const std::string& name);
    void updateFavoriteButton(bool favourite);
    void setupPresetIncrementer();
    void updateIncrementerGhostRange();
    // "%@_normal" filled by the preset's kind: a computer's own preset by the computer's family, "Bass Boost" and the
    // other factory presets by their names in lower case, every other preset "custom_preset".
    static std::string presetHeaderImageName(const std::string& presetName, int64_t presetType,
                                             const std::string& macFamily);
    // The system-preset picture's name, the default one when the preset has no picture of its own.
    static std::string systemPresetImageName(const std::string& presetName, bool equalizerOn);
    // The span the whole curve can shift without a band leaving −12 … +12: {−12 − LO, 12 − HI}.
    static std::pair<float, float> ghostRange(const fnd::Value& gains);

    // ---- The preset list (OVEqualizerViewControllerPresetList.cpp).
    // Opens the list, or closes it without tidying when it is open.
    void togglePresetList() override;
    // Closes the list, takes the import tip away and refreshes the header.
    void collapsePresetList() override;
    void openPresetList();
    void removePresetList();
    void removeEventMonitor();
    // The monitor's handler: closes the list on a click outside it unless a modal window or the import notice is up.
    // The event always goes on unchanged.
    void eventMonitorHandler(const ui::Event& event);
    const std::shared_ptr<OVEqPresetViewController>& presetListVC() const { return presetListVC_; }
    uint64_t localMonitor() const { return localMonitor_; }

    // ---- What the panel reads.
    OVEqualizerVM& eqVM() { return *eqVM_; }
    std::shared_ptr<OVEqualizerLineVM> lineModel();
    static std::shared_ptr<OVEQPreset> activePreset();
    static OVAutoEqualizer* autoEqualizer();
    // The equalizer setting's state; off when the current profile has no equalizer setting.
    static bool equalizerOn();
    static bool advancedMode();
    static std::string localized(std::string_view key);
    const std::map<std::string, std::shared_ptr<OVEQLineView>>& eqBands() const { return eqBands_; }
    std::optional<float> prevIncrementValue() const { return prevIncrementValue_; }
    bool shouldShowGhostAlert() const { return shouldShowGhostAlert_; }
    const std::shared_ptr<OVAutoEQSearchList>& searchList() const { return searchList_; }
    // The frequency labels of the current layout, in band order.
    const std::vector<std::shared_ptr<ui::TextField>>& frequencyLabels() const { return frequencyLabels_; }

    // ---- Outlets.
    std::shared_ptr<ui::View> autoEqContainerView;
    std::shared_ptr<ui::TextField> autoEqLabel;
    std::shared_ptr<OVLayerButton> autoEqButton;
    std::shared_ptr<ui::View> autoEqSearchContainer;
    std::shared_ptr<OVCustomBackgroundView> autoEqSearchFieldContainer;
    std::shared_ptr<OVCustomBackgroundView> autoEqSearchListContainer;
    std::shared_ptr<OVSearchTextField> autoEqSearchField;
    std::shared_ptr<ui::Button> autoEqSearchButton;
    std::shared_ptr<ui::Button> autoEqSearchCancelButton;
    std::shared_ptr<ui::Button> autoeqInfoButton;
    std::shared_ptr<ui::LayoutConstraint> autoEqSearchListContainerTopConstraint;
    std::shared_ptr<ui::LayoutConstraint> autoEqSearchListContainerBottomConstraint;
    std::shared_ptr<ui::LayoutConstraint> autoEqSearchContainerHeightConstraint;
    std::shared_ptr<ui::Button> tutorialButton;
    std::shared_ptr<OVDragAndDropView> dragView;
    std::shared_ptr<OVLayerButton> equalizerButton;
    std::shared_ptr<ui::TextField> equalizerLabel;
    std::shared_ptr<OVVerticalTickSlider> presetValueIncrementer;
    std::shared_ptr<OVCustomBackgroundView> eqContainerView;
    std::shared_ptr<OVEQView> eqWaveView;
    std::shared_ptr<ui::LayoutConstraint> eqWaveHeight;
    std::shared_ptr<OVCustomBackgroundView> systemPresetView;
    std::shared_ptr<ui::View> eqFrequecyView;
    std::shared_ptr<OVCustomBackgroundView> eqBandTab;
    std::shared_ptr<OVCustomButton> band10Button;
    std::shared_ptr<OVCustomButton> band31Button;
    std::shared_ptr<ui::LayoutConstraint> band10ButtonWidth;
    std::shared_ptr<ui::LayoutConstraint> band31ButtonWidth;
    std::shared_ptr<ui::TextField> myMacTitle;
    std::shared_ptr<ui::TextField> myMacDescription;
    std::shared_ptr<ui::TextField> myMacDescription2;
    std::shared_ptr<ui::TextField> eqEditMessageField;
    std::shared_ptr<OVPresetButton> systemPresetButton;
    std::shared_ptr<ui::ImageView> systemPresetImageView;
    std::shared_ptr<OVHorizontalLine> separatorLine;
    std::shared_ptr<OVPresetBackgroundView> presetView;
    std::shared_ptr<OVPresetButton> presetButton;
    std::shared_ptr<ui::Button> presetExpandButton;
    std::shared_ptr<OVCustomBackgroundView> backgroundView;
    std::shared_ptr<ui::Button> presetCloseButton;
    std::shared_ptr<ui::Button> presetApplyButton;
    std::shared_ptr<ui::TextField> presetTextField;
    std::shared_ptr<OVCustomButton> favoritePresetButton;
    std::shared_ptr<ui::Button> addToFavoritesTutorialButton;
    std::shared_ptr<OVCustomButton> resetEqButton;
    std::shared_ptr<ui::LayoutConstraint> favoriteToResetConstraint;
    std::shared_ptr<ui::Slider> bassSlider;
    std::shared_ptr<ui::LayoutConstraint> autoEqInfoButtonLeadingConstraint;

private:
    void buildScene(ui::View& root);
    void buildHeaderRow(ui::View& root);
    void buildAutoEQRow(ui::View& root);
    void buildPresetHeader(ui::View& root);
    void buildCurve(ui::View& root);
    void buildSystemPresetView(ui::View& root);
    void observe();
    void updateInfoButtonOffset();
    std::shared_ptr<ui::TextField> makeFrequencyLabel(size_t index, double x);
    void setBandTitle(OVCustomButton& button, const std::string& title, ui::Color colour);
    std::shared_ptr<OVEqualizerViewController> self();
    std::weak_ptr<OVEqualizerViewController> weakSelf();

    std::optional<float> prevIncrementValue_;
    std::map<std::string, std::shared_ptr<OVEQLineView>> eqBands_;
    std::vector<std::shared_ptr<ui::TextField>> frequencyLabels_;
    std::unique_ptr<OVEqualizerVM> eqVM_;
    bool shouldShowGhostAlert_ = true;
    std::shared_ptr<OVAutoEQSearchList> searchList_;
    std::shared_ptr<OVHelperPopOverVC> autoEQInfo_;
    std::vector<std::shared_ptr<fnd::NotificationCenter::Observation>> observations_;
    std::shared_ptr<OVEqPresetViewController> presetListVC_;
    uint64_t localMonitor_ = 0;
};
