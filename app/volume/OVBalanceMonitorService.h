#pragma once

#include "app/core/ApplicationService.h"
#include "platform/audio/hal/Types.h"
#include "platform/foundation/Date.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Keeps the left-right balance of the user's output device at the centre: records the balance of the active output,
// recognises a shift away from the centre, offers the virtual device's balance fix or a driver update, remembers
// the devices whose balance shifted and centres them again when they come back, after a first launch, after the
// installation screen and when the balance fix changes. One object for the program, started by the launch chain.
// A shift counts within 475–525 thousandths of the centre, with one alert a day; an alert counts as shown (and
// starts the day's pause) only when its OVVolumeEnvironment entry is installed. The director's leveller reset
// (Services::resetLevellerBalance) is the one collaborator the program's wiring must set through setServices; the
// other entries are test seams that default to the device manager, the application state, the device facts and the
// system's URL opener. Main thread only.
class OVBalanceMonitorService : public ApplicationService {
public:
    static constexpr const char* kOutputDeviceSwitchNotification = "ovOutputDeviceSwitchNotification";
    static constexpr const char* kDeviceBalanceShiftNotification = "OVDeviceBalanceShiftNotification";
    static constexpr const char* kBalanceFixStatusChangeNotification = "OVBalanceFixStatusChangeNotification";
    static constexpr const char* kDeviceIdKey = "DeviceId";
    static constexpr const char* kDeviceBalanceKey = "DeviceBalance";

    static constexpr const char* kBalanceResetOnAppUpdateKey = "BalanceResetOnAppUpdate";
    static constexpr const char* kIsBalanceIssueExistKey = "IsBalanceIssueExist";
    static constexpr const char* kShowBalanceShiftAlertKey = "ShowBalannceShiftAlert";
    static constexpr const char* kBalanceShiftAlertShownDateKey = "BalanceShiftAlertShownDate";
    static constexpr const char* kCachedDeviceInfoOnBalanceShiftKey = "cachedDeviceInfoOnBalanceShift";
    static constexpr const char* kCachedDeviceInfoForBalanceResetKey = "cachedDeviceInfoForBalnceReset";
    static constexpr const char* kIsMultiChannelDriverKey = "IsMultiChannelDriver";
    static constexpr const char* kDeviceProfileKey = "DeviceProfile";
    static constexpr const char* kShouldApplyBalanceFixKey = "shouldApplyBalanceFix";
    static constexpr const char* kDeviceNameKey = "DeviceName";

    // The version whose users get their balance centred once after updating.
    static constexpr const char* kBalanceResetVersion = "2.2";
    static constexpr const char* kDeviceInstallerPage =
        "https://www.lumentide.com/orvo3d/xas-content/catalina/device-installer.php";
    static constexpr const char* kDeviceInstallerURLFormat = "%@?language=%@&app_version=%@&type=%@";
    static constexpr int64_t kFirstLaunch = 3;

    // What the monitor uses of the device layer, the director and the system. Only resetLevellerBalance must be
    // filled by the program's wiring (the director lies above this folder); every other entry left empty reads the
    // shared device manager, the device layer, the application state and the system itself. The alerts come from
    // OVVolumeEnvironment's balance-shift entries.
    struct Services {
        std::function<hal::ObjectID()> activeDeviceId;
        // The virtual device; 0 when there is none.
        std::function<hal::ObjectID()> orvoDeviceId;
        std::function<hal::ObjectID()> defaultOutputDevice;
        std::function<std::optional<float>(hal::ObjectID)> balanceOfDevice;
        // The listed devices in the system's order: name as the system reports it, and id.
        std::function<std::vector<std::pair<std::string, hal::ObjectID>>()> devices;
        // 0 internal speaker, 1 headphones, 2 other, 3 Bluetooth, 4 USB.
        std::function<int64_t(hal::ObjectID)> outputTypeOfDevice;
        // The device monitor's centring of a real device; absent without a device monitor.
        std::function<std::optional<std::function<void(hal::ObjectID, std::function<void(bool)>)>>()>
            resetBalanceToCenter;
        // Whether the virtual device has the balance-fix property.
        std::function<bool()> hasBalanceFixProperty;
        // Writes "IsBalanceIssueExist" to the virtual device's balance-fix property.
        std::function<void()> notifyDriverOnBalanceIssueStatus;
        // Records the installed driver's version as the existing and previous one before an update.
        std::function<void()> recordInstalledDriverVersion;

        // The director's system-wide player's leveller (LTVolumeLeveller::resetBalance): centres the balance of
        // what plays through the virtual device. Empty: no player or leveller, and a leveller step does nothing.
        std::function<void()> resetLevellerBalance;
        // The application state's launch type (3 on the first launch).
        std::function<int64_t()> launchType;
        std::function<std::string()> applicationShortVersion;
        std::function<std::string()> localizationLanguageCode;
        // Opens the device-installer page in the default browser.
        std::function<void(const std::string& url)> openURL;
        // Wall-clock now. Empty: the system's.
        std::function<fnd::Date()> now;
    };

    static std::shared_ptr<OVBalanceMonitorService> shared();

    explicit OVBalanceMonitorService(Services services = {});
    ~OVBalanceMonitorService() override;
    OVBalanceMonitorService(const OVBalanceMonitorService&) = delete;
    OVBalanceMonitorService& operator=(const OVBalanceMonitorService&) = delete;

    // Replaces what the monitor uses (the program's wiring, before the launch chain starts).
    void setServices(Services services) { services_ = std::move(services); }
    const Services& services() const { return services_; }

    std::string_view serviceName() const override { return "OVBalanceMonitorService"; }
    // Captures the active output, centres it on a first launch or after the installation screen, runs the update
    // reset and the pending resets, and starts following device switches, shifts and balance-fix changes.
    void applicationDidFinishLaunching(const Notification& notification, Completion completion) override;

    void didSwitchActiveOutputDevice();
    void setupMonitorServiceForActiveOutputDevice();
    void didShiftActiveDeviceBalanceWithNotification(const Notification& notification);
    void didChangeBalanceFixStatusWithNotification(const Notification& notification);
    void didCalibrationEndWithNotification(const Notification& notification);
    // The one-off centring for users updating to the reset version, then the pending resets.
    void resetBalanceOnAppUpdate();

    std::optional<hal::ObjectID> activeDevice() const { return activeDevice_; }
    std::optional<float> deviceInitialBalance() const { return deviceInitialBalance_; }
    bool didActiveDeviceBalanceShift() const { return didActiveDeviceBalanceShift_; }
    bool shouldResetBalance() const { return shouldResetBalance_; }
    // The installation screen asks for one reset in the launch step.
    void setShouldResetBalance(bool reset) { shouldResetBalance_ = reset; }

private:
    void capture();
    void resetDeviceBalance(hal::ObjectID device);
    void applyPendingBalanceResets();
    void cacheActiveDeviceForBalanceReset();
    void removeActiveDeviceFromBalanceCache();
    void removeCachedEntry(const std::string& name);
    // Whether a window was shown: without an installed alert the answer is "Cancel" and nobody saw it.
    bool showUpdateDriverAlert(bool fromSettings);
    bool shouldShowBalanceShiftAlert();
    void openDeviceInstallerPage();
    void recordAlertShown();
    // The balance fix offered by the shift alert: switch it, tell the driver and centre the balance.
    void toggleBalanceFix();

    hal::ObjectID activeDeviceId() const;
    hal::ObjectID orvoDeviceId() const;
    bool defaultOutputIsVirtualDevice() const;
    // Unknown when the device cannot be read: a failed read never becomes a recorded balance that could later look
    // like a shift.
    std::optional<float> balanceOf(hal::ObjectID device) const;
    std::vector<std::pair<std::string, hal::ObjectID>> devices() const;
    int64_t outputTypeOf(hal::ObjectID device) const;
    std::optional<std::string> nameOf(hal::ObjectID device) const;
    std::optional<std::function<void(hal::ObjectID, std::function<void(bool)>)>> deviceMonitorReset() const;
    bool hasBalanceFixProperty() const;
    std::string shortVersion() const;
    void resetLeveller() const;

    Services services_;
    std::optional<hal::ObjectID> activeDevice_;
    std::optional<float> deviceInitialBalance_;
    bool didActiveDeviceBalanceShift_ = false;
    bool shouldResetBalance_ = false;
    // Lets a device monitor's completion that outlives the service do nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
