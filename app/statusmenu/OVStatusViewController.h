#pragma once

#include "app/mainwindow/OVMainPanels.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/IndexSet.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class OV3DModel;
class OVAudioClientList;
class OVEffectsVM;
class OVEqualizerVM;
class OVOtherAppsVolumeVM;
class OVPlayerControl;
class OVPopOverView;
class OVStatusAutoEQSection;
class OVStatusBoostSection;
class OVStatusContentSourceSection;
class OVStatusDeviceSection;
class OVStatusEqualizerSection;
class OVStatusPlayerSection;
class OVStatusSurroundSection;
class OVStatusmenuOverlay;
class OVVolumeBoostVM;

namespace ui {
class Button;
class TableView;
class TextField;
} // namespace ui

// The status menu's content: a one-column table whose rows are the menu's sections, from the boost row at the top to
// the open-and-quit row at the bottom. In its per-application mode it is the content of the volume column's
// pop-over. The controller never sizes its own window: it tells its host the height its rows need, always 352 wide.
// Each section's rows and actions live in a section object of their own (OVStatus*Section); this class keeps which
// rows stand where, how tall they are, the heights the host is told, the notifications and the life cycle.
// Main thread only.
class OVStatusViewController : public OVStatusMenuPanel, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr const char* kNibName = "OVStatusViewController";
    static constexpr const char* kClassName = "OVStatusViewController";

    // Row identifiers.
    static constexpr const char* kGainLiftIdentifier = "GainLift";
    static constexpr const char* kContentSourceIdentifier = "SystemContentSourceCell";
    static constexpr const char* kSurroundingIdentifier = "Surrounding";
    static constexpr const char* kAutoEQIdentifier = "AutoEQ";
    static constexpr const char* kEqualizerIdentifier = "Equalizer";
    static constexpr const char* kPresetIdentifier = "Preset";
    static constexpr const char* kOutputDevicesIdentifier = "OutputDevices";
    static constexpr const char* kMiniPlayerIdentifier = "miniPlayerCell";
    static constexpr const char* kOrvoWindowIdentifier = "OrvoWindow";
    static constexpr const char* kOtherAppsHeaderIdentifier = "OtherAppsHeader";
    static constexpr const char* kAppListIdentifier = "AppListCell";

    // Row heights.
    static constexpr double kSectionRowHeight = 56;
    static constexpr double kContentSourceRowHeight = 78;
    static constexpr double kOrvoWindowRowHeight = 49;
    static constexpr double kAppListHeaderHeight = 48;
    static constexpr double kTapListHeight = 517;
    static constexpr double kAppListRowLimit = 460;
    static constexpr double kApplicationRowHeight = 76;
    static constexpr double kGroupRowHeight = 103;
    static constexpr double kEmptyListHeight = 1;
    static constexpr double kDeviceRowHeight = 40;
    static constexpr double kDeviceListLimit = 180;
    // The base height: boost, 3D surround, equalizer, output device and open-and-quit rows.
    static constexpr double kBaseHeight = 285;
    // The second height in AppVolume mode: the list and its room, capped.
    static constexpr double kStatusMenuAppVolumeLimit = 570;
    static constexpr double kStatusMenuAppVolumeRoom = 113;
    static constexpr double kPopOverAppVolumeLimit = 521;
    static constexpr double kPopOverAppVolumeRoom = 73;
    static constexpr double kScrollCornerRadius = 10;

    // User defaults read here.
    static constexpr const char* kOrvoStateKey = "kOrvoState";
    static constexpr const char* kShouldUseTapPlaythroughKey = "ShouldUseTapPlaythrough";

    // Notifications observed (the director's two interruption names come from the director).
    static constexpr const char* kMediaPlayerPlayStartNotification = "OVMediaPlayerPlayStartNotiification";
    static constexpr const char* kPlaythroughIOPlaybackNotification = "OVPlaythroughIOPlaybackNotification";
    static constexpr const char* kPlaythroughSilenceNotification = "OVPlaythroughSilenceNotification";
    static constexpr const char* kPlaythroughAudioSourceChangeNotification =
        "OVPlaythroughAudioSourceChangeNotification";
    static constexpr const char* kMusicQueuePlaybackCompletedNotification = "musicQueuePlaybackCompleted";
    static constexpr const char* kShouldUpdatePlayerUINotification = "shouldUpdatePlayerUINotification";
    static constexpr const char* kReloadPlayerQueueListNotification = "reloadPlayerQueueList";
    static constexpr const char* kPlayerPlaybackStateChangeNotification = "ovPlayerPlaybackStateChangeNotification";
    static constexpr const char* kPlaybackDidCompletedNotification = "orvoPlaybackDidCompleted";
    static constexpr const char* kAudioClientListUpdateNotification = "OVAudioClientListUpdateNotification";
    static constexpr const char* kSliderMouseUpNotification = "SliderMouseUpNotification";
    static constexpr const char* kOutputDeviceSwitchNotification = "ovOutputDeviceSwitchNotification";
    static constexpr const char* kFaceTimeIsStartedNotification = "kFaceTimeIsStartedNotification";
    static constexpr const char* kFaceTimeEndedNotification = "kFaceTimeEndedNotification";
    static constexpr const char* kMediaPlayerBufferingStateNotification = "kMediaPlayerBufferingState";
    static constexpr const char* kSurroundTypeFXSupportStateChangedNotification =
        "ovSurroundTypeFXSupportStateChangedNotification";
    static constexpr const char* kEffectIdentifiersKey = "ovEffectIdentifiers";
    static constexpr const char* kActionExecutedNotification = "OVActionExecutedNotification";
    static constexpr const char* kActionEventTypeKey = "OVActionEventType";
    static constexpr const char* kEffectIdentifierKey = "EffectIdentifier";
    static constexpr int64_t kEffectStateActionEvent = 3;
    static constexpr const char* kDeviceProfileUpdatedNotification = "DeviceProfileUpdatedNotification";
    static constexpr const char* kSurroundSoundIdentifier = "com.lumentide.orvo3d.surroundSound";
    static constexpr const char* kAutoEQEffectIdentifier = "com.lumentide.orvo3d.autoeq";

    OVStatusViewController();
    ~OVStatusViewController() override;

    // Registers the class "OVStatusViewController" (replacing any stand-in) and the nib of the same name.
    static void registerClass();
    static void registerNib();

    // OVStatusMenuPanel.
    void setUpViewModels() override;
    double baseContentHeight() override;
    bool isContentSourceShown() override;
    void refreshLayout() override;
    void tearDown() override;

    void registerObservers();
    // Stops observing (tear-down).
    void removeObservers();
    // Mode Normal; the host is told the Normal height.
    void resizeToNormalMode();
    // Tells the host a size (width 352) when there is a host.
    void tellHostHeight(double height);
    // Tells the table the row count may have changed and that these rows changed height, and reloads them.
    void reloadRows(const ui::IndexSet& rows);

    // Which rows stand in the menu now.
    bool showsSpatialRow();
    bool showsAutoEQRow();
    bool hasMediaItem();
    bool tapCapture();
    bool shouldShowPlaybackState() const { return shouldShowPlaybackState_; }
    void setShouldShowPlaybackState(bool shown) { shouldShowPlaybackState_ = shown; }
    // Row indexes by the menu's rules (outside AppVolume mode).
    int equalizerRowIndex();
    int outputDeviceRowIndex();
    int miniPlayerRowIndex();
    int autoEQRowIndex();
    // The per-application view model's client list (what the list heights count); none without one.
    std::shared_ptr<OVAudioClientList> appClientList();
    // The per-application list's height by the clients of applistVM (517 with tap capture).
    double appListHeight();
    // The list row's height in AppVolume mode: 517 with tap capture, 1 without clients, else appListHeight() capped
    // at 460.
    double appListRowHeight();
    // The device list's height in OutputDevices mode: min(180, (n + 2) x 40).
    double outputDeviceListHeight();
    // The rows of the table now, by the mode and the conditions.
    int rowCount();
    // The identifier of a row; empty for the pop-over's empty last row and rows past the end.
    std::string rowIdentifier(int row);
    double rowHeight(int row);

    // The open-and-quit row ("OrvoWindow"), configured on every request.
    std::shared_ptr<ui::View> makeOrvoWindowRow(ui::TableView& table);
    // The overlay's "Orvo is OFF!" text.
    void configureOffText();

    // The notifications' handlers (the centre calls them; tests may too).
    void updateAudioContentSourceForSystemAudio(const fnd::NotificationCenter::Notification& notification);
    void refreshTableView(const fnd::NotificationCenter::Notification& notification);
    void didUpdateAppList();
    void ov_sliderValueChangeCompleted();
    void externalAppLaunchNotificationRecievedWithNotification(const fnd::NotificationCenter::Notification& notification);
    void didUpdateSurroundTypeFXState(const fnd::NotificationCenter::Notification& notification);
    void actionEventWithNotification(const fnd::NotificationCenter::Notification& notification);
    void deviceProfileChangedWithNotification(const fnd::NotificationCenter::Notification& notification);

    // Actions of the open-and-quit row.
    void showOrvoWindow(ui::ActionTarget* sender);
    void quitAction(ui::ActionTarget* sender);

    // The view models; all but applistVM exist only after setUpViewModels().
    std::shared_ptr<OVVolumeBoostVM> volumeVM;
    std::shared_ptr<OVEffectsVM> effectVM;
    std::shared_ptr<OV3DModel> surroundVM;
    std::shared_ptr<OVEqualizerVM> equalizerVM;
    std::shared_ptr<OVOtherAppsVolumeVM> applistVM;
    bool shouldShowHeadphoneAlert = false;
    bool threeDTapped = false;

    // The player the menu's player row drives.
    OVPlayerControl& playerVM();

    // Outlets the nib sets.
    std::shared_ptr<ui::TableView> mTableView;
    std::shared_ptr<OVPopOverView> popOverView;
    std::shared_ptr<OVStatusmenuOverlay> overlayView;
    std::shared_ptr<ui::Button> orvoOnButton;
    std::shared_ptr<ui::TextField> orvoOffText;

    // The sections; each lives as long as the controller.
    OVStatusBoostSection& boostSection() { return *boost_; }
    OVStatusSurroundSection& surroundSection() { return *surround_; }
    OVStatusContentSourceSection& contentSourceSection() { return *contentSource_; }
    OVStatusAutoEQSection& autoEQSection() { return *autoEQ_; }
    OVStatusEqualizerSection& equalizerSection() { return *equalizer_; }
    OVStatusDeviceSection& deviceSection() { return *devices_; }
    OVStatusPlayerSection& playerSection() { return *player_; }

    // ui::ViewController.
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;

    // ui::TableViewDataSource, ui::TableViewDelegate.
    int numberOfRowsInTableView(ui::TableView& table) override;
    std::shared_ptr<ui::View> tableViewViewForTableColumn(ui::TableView& table, ui::TableColumn* column,
                                                          int row) override;
    std::optional<double> tableViewHeightOfRow(ui::TableView& table, int row) override;
    bool tableViewShouldSelectRow(ui::TableView&, int) override { return false; }

private:
    // What stands in a row.
    enum class RowKind {
        boost,
        contentSource,
        surround3D,
        spatialSurround,
        autoEQ,
        equalizer,
        presetList,
        outputDevice,
        deviceList,
        miniPlayer,
        orvoWindow,
        appListHeader,
        appList,
        emptyRow,
    };
    std::vector<RowKind> rowKinds();
    static const char* identifierOf(RowKind kind);
    double heightOf(RowKind kind);

    void reloadTable();
    using Handler = std::function<void(OVStatusViewController&, const fnd::NotificationCenter::Notification&)>;
    void observe(const std::string& name, Handler handler);
    bool readBoolDefault(const char* key, bool fallback);

    bool shouldShowPlaybackState_ = false;
    std::vector<std::shared_ptr<fnd::NotificationCenter::Observation>> observations_;

    std::unique_ptr<OVStatusBoostSection> boost_;
    std::unique_ptr<OVStatusSurroundSection> surround_;
    std::unique_ptr<OVStatusContentSourceSection> contentSource_;
    std::unique_ptr<OVStatusAutoEQSection> autoEQ_;
    std::unique_ptr<OVStatusEqualizerSection> equalizer_;
    std::unique_ptr<OVStatusDeviceSection> devices_;
    std::unique_ptr<OVStatusPlayerSection> player_;
};
