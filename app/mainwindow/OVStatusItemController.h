#pragma once

#include "app/devices/OVDeviceAccessState.h"
#include "app/mainwindow/OVMainPanels.h"
#include "app/mainwindow/OVSessionStateReport.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/ui/ActionTarget.h"
#include "platform/ui/MenuDelegate.h"
#include "platform/ui/Point.h"
#include "platform/ui/Rect.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class ImageView;
class Menu;
class StatusBar;
class StatusItem;
} // namespace ui

class OVVolumeBoostVM;

// The program's item in the status bar. Its icon follows the audio side (boost level, a call, an AirPlay output,
// interrupted effects, an output the product may not take over), a badge stands over it while a phone is connected,
// and a click opens the status menu: one row whose view is a status view made afresh for each opening. When the menu
// closes the item reports the session. Beside the click, the tray's own small menu opens the main window, switches
// the effects and quits. Main thread only.
class OVStatusItemController : public ui::ActionTarget,
                               public ui::MenuDelegate,
                               public OVStatusViewControllerDelegate,
                               public std::enable_shared_from_this<OVStatusItemController> {
public:
    // Images.
    static constexpr const char* kNormalImage = "1_Normal";
    static constexpr const char* kClickedImage = "1_Clicked";
    static constexpr const char* kFaceTimeNormalImage = "FaceTime_normal";
    static constexpr const char* kFaceTimeSelectedImage = "FaceTime_selected";
    static constexpr const char* kAirPlayNormalImage = "AirPlay_normal";
    static constexpr const char* kAirPlaySelectedImage = "AirPlay_selected";
    static constexpr const char* kDeviceNotAllowedImage = "orvo_expired_2";
    static constexpr const char* kRemoteConnectedImage = "remoteConnected";
    // What the item posts and hears. The phone's session names stand here until the remote side posts them.
    static constexpr const char* kStatusWindowDidOpenNotification = "StatusWindowDidOpenNotification";
    static constexpr const char* kDeviceSessionDidConnectDevice = "DeviceSessionDidConnectDevice";
    static constexpr const char* kDeviceSessionDidDisconnectDevice = "DeviceSessionDidDisconnectDevice";
    static constexpr const char* kStatusViewClassName = "OVStatusViewController";
    static constexpr const char* kOrvoStateKey = "kOrvoState";
    // The power switch's action event.
    static constexpr int64_t kOrvoStateActionEvent = 14;
    // The menu: its width, the content-source row's height and the gap under the button.
    static constexpr double kMenuWidth = 352;
    static constexpr double kContentSourceRowHeight = 78;
    static constexpr double kMenuGap = 10;
    // The tray's own menu.
    static constexpr const char* kOpenMainWindowTitle = "Open Orvo 3D";
    static constexpr const char* kEffectsOnTitle = "Effects On";
    static constexpr const char* kEffectsOffTitle = "Effects Off";
    static constexpr const char* kQuitTitle = "Quit";

    // What the item reads beside the router; each empty entry reads the real director, device manager, view model
    // or application.
    struct Sources {
        // Runs before a click is handled. Empty: the director's re-check of system-wide playback.
        std::function<void()> recheckPlayback;
        // The system player's verdict on the active output (0 usable, 1 AirPlay, 2 a call, 3 a switch not allowed);
        // none without a system player.
        std::function<std::optional<int64_t>()> outputDeviceState;
        std::function<bool()> effectsInterrupted;
        // The boost level and the boost maximum of the current output. Empty: the volume-boost view model's.
        std::function<double()> volumeLevel;
        std::function<double()> boostMaximum;
        std::function<bool()> hasModalWindow;
        // Where the application bundle lives; the report is sent only while it exists there. Empty: the
        // translocator's answer.
        std::function<std::optional<std::string>()> bundleLocation;
        // The 3D intensity the report carries; none while 3D surround is off or not allowed.
        std::function<std::optional<double>()> surroundIntensity;
        // Empty: the application terminates.
        std::function<void()> quit;
    };

    // The icon for a state: images for the normal and the highlighted look.
    struct Icon {
        std::string image;
        std::string alternateImage;
        bool isTemplate = false;
        // The state that the bar's window shows non-opaque for.
        bool clearsWindow = false;

        bool operator==(const Icon&) const = default;
    };

    // In the system status bar, or in `bar` (tests).
    OVStatusItemController();
    explicit OVStatusItemController(ui::StatusBar& bar);
    ~OVStatusItemController() override;

    void setSources(Sources sources) { sources_ = std::move(sources); }

    // Run once, right after the controller is made: the player's current item, the item (variable length,
    // highlighting), the observers, the click, the boost model and the icon, then the tray's menu.
    void setUpStatusItem();
    const std::shared_ptr<ui::StatusItem>& statusItem() const { return statusItem_; }
    const std::shared_ptr<ui::Menu>& statusMenu() const { return statusMenu_; }
    // The content of the open menu; kept until the next opening.
    const std::shared_ptr<OVStatusMenuPanel>& statusViewController() const { return statusViewController_; }
    const std::shared_ptr<ui::ImageView>& remoteIndication() const { return remoteIndication_; }
    OVVolumeBoostVM* volumeBoostVM() const { return volumeBoostVM_.get(); }

    // The icon from the audio side.
    void updateStatusbarImage();
    // The first matching state decides; the boost level otherwise. None when the level is not a number.
    static std::optional<Icon> iconFor(OVDeviceAccessState access, int64_t outputState, bool effectsInterrupted,
                                       double volumeLevel, double boostMaximum);
    // 1 … 5: level 2 spans two fifths of the boost range above 1, the others one. None for a level that is not a
    // number.
    static std::optional<int> boostLevel(double volumeLevel, double boostMaximum);

    // The click: the main window while a modal window is up or system-wide access is missing, else the menu.
    void togglePopover(ui::ActionTarget* sender);
    // A new status view in the menu, popped up under the button.
    void showStatusMenu();
    void buildStatusMenu();
    // Where the menu's top-left corner goes, in the button's coordinates: centred under it, kMenuGap below.
    static ui::Point menuLocation(ui::Rect buttonBounds, double menuViewWidth);
    // The width of the view of the menu's first item; 0 without one.
    static double firstItemViewWidth(const ui::Menu& menu);

    // The phone badge over the button; one at most.
    void ov_addRemoteIndication();
    void ov_removeRemoteIndication();

    // ui::MenuDelegate.
    void menuWillOpen(ui::Menu& menu) override;
    void menuDidClose(ui::Menu& menu) override;

    // OVStatusViewControllerDelegate.
    void statusViewDidResize(double width, double height) override;
    void closeStatusView() override;

    // The status window's session report: the router's session facts as the menu reports them. Sent only while the
    // application bundle exists where it was installed.
    OVSessionStateReport::Report statusWindowSessionState() const;
    void reportStatusWindowSession();

    // The tray's menu: open, the effects switch titled after "kOrvoState", quit.
    void updateTrayMenu();
    void toggleEffectsFromTray();

private:
    void registerObservers();
    void applyIcon(const Icon& icon);
    bool effectsOn() const;

    ui::StatusBar* bar_;
    Sources sources_;
    std::shared_ptr<ui::StatusItem> statusItem_;
    std::unique_ptr<OVVolumeBoostVM> volumeBoostVM_;
    std::shared_ptr<OVStatusMenuPanel> statusViewController_;
    std::shared_ptr<ui::ImageView> remoteIndication_;
    std::shared_ptr<ui::Menu> statusMenu_;
    std::vector<std::shared_ptr<fnd::NotificationCenter::Observation>> observations_;
    // The tray's switch title last set, so that an unchanged state leaves the tray's layout alone.
    std::optional<bool> trayEffectsOn_;
};
