#pragma once

#include "app/devices/AudioDeviceList.h"
#include "app/devices/Device.h"
#include "app/devices/DeviceProfile.h"
#include "app/devices/OVDeviceAccessState.h"
#include "platform/audio/hal/Types.h"
#include "platform/system/RunningApplications.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class OVAudioHelperUtility;
class OVOutputDeviceMonitor;

// The program's one device manager: the virtual device, the real output in use (the active device) and the one
// before it, the list of output devices and every lookup in it, the driver's presence and the access state, and the
// receiver of output-device events. Main thread only.
class OrvoDeviceManager : public std::enable_shared_from_this<OrvoDeviceManager> {
public:
    using UpdateCallback = std::function<void(int64_t event, hal::ObjectID device)>;
    // The system-wide player's verdict on an output device (none while there is no player): 2 a FaceTime call, 3
    // a switch the user has not allowed.
    using OutputDeviceStateSource = std::function<std::optional<int64_t>(hal::ObjectID device)>;

    static constexpr const char* kVirtualDeviceUID = "LTAudioDevice_UID";
    static constexpr const char* kShouldUseTapPlaythrough = "ShouldUseTapPlaythrough";
    static constexpr const char* kHideDeviceAttempt = "HideDeviceAttempt";
    static constexpr const char* kIsBalanceIssueExist = "IsBalanceIssueExist";
    static constexpr const char* kIsMultiChannelDriver = "IsMultiChannelDriver";
    static constexpr const char* kHasOptedToDownloadStereoDriver = "hasOptedToDownloadStereoDriver";
    static constexpr const char* kOrvoDeviceStateChangeNotification = "OrvoDeviceStateChangeNotification";
    static constexpr const char* kInternalSpeakersName = "Internal Speakers";
    static constexpr const char* kHeadphonesName = "Headphones";

    static std::shared_ptr<OrvoDeviceManager> shared();
    // A manager of its own (tests); created as `shared` creates its one.
    static std::shared_ptr<OrvoDeviceManager> create();
    ~OrvoDeviceManager();

    // ---- State.
    hal::ObjectID orvoDeviceId() const { return orvoDeviceId_; }
    hal::ObjectID activeDeviceId() const { return activeDeviceId_; }
    hal::ObjectID audioCaptureDevice() const { return audioCaptureDevice_; }
    hal::ObjectID lastActiveDeviceId() const { return lastActiveDeviceId_; }
    bool isHeadPhoneActive() const { return isHeadPhoneActive_; }
    bool isInternalSpeakerActive() const { return isInternalSpeakerActive_; }
    const std::vector<Device>& devices() const { return devices_; }
    const std::optional<std::string>& existingDriverVersion() const { return existingDriverVersion_; }
    void setOrvoDeviceId(hal::ObjectID id) { orvoDeviceId_ = id; }
    void setActiveDeviceId(hal::ObjectID id) { activeDeviceId_ = id; }
    // The device to return to, set as such (the system player names it after wake); setOutputDeviceId instead
    // makes the previous active device the one to return to.
    void setLastActiveDeviceId(hal::ObjectID id) { lastActiveDeviceId_ = id; }
    void setAudioCaptureDevice(hal::ObjectID id) { audioCaptureDevice_ = id; }
    void setIsHeadPhoneActive(bool active) { isHeadPhoneActive_ = active; }
    void setIsInternalSpeakerActive(bool active) { isInternalSpeakerActive_ = active; }

    void setOutputDeviceId(hal::ObjectID device) { updateLastActiveDevice(device); }
    void updateLastActiveDevice(hal::ObjectID device);

    // ---- The virtual device.
    static hal::ObjectID virtualDeviceId();
    hal::ObjectID orvoDevice();
    hal::ObjectID currentOrvoDevice() { return orvoDevice(); }

    // ---- The device list.
    const AudioDeviceList& devicelist();
    void reloadAudioDevicelist();
    std::vector<Device> reloadDevicesExcludingVirtual();
    std::vector<Device> physicalDevices();
    std::string deviceDisplayName(size_t index) const;
    bool isDeviceListed(hal::ObjectID device, const std::string& name);
    std::optional<Device> lastDeviceWithName(const std::string& name);

    // ---- Lookups in the stored list; 0 when nothing qualifies.
    hal::ObjectID firstOutputDevice();
    hal::ObjectID getBuiltInDeviceId();
    hal::ObjectID getSupportedBuiltInDevice();
    hal::ObjectID getsupportedIntermediateDevice();
    hal::ObjectID firstNonBuiltInOutputDevice();
    hal::ObjectID firstPlayableOutputDevice();
    hal::ObjectID getDeviceIDWithTransportType(uint32_t transport);
    hal::ObjectID getDeviceIDWithTransportType(uint32_t transport, const std::string& name);
    hal::ObjectID firstHDMIDisplayPortDeviceIDWithDeviceName(const std::string& name);
    hal::ObjectID firstBluetoothDeviceIDWithDeviceName(const std::string& name);
    hal::ObjectID firstUSBPortConnectedWithDeviceName(const std::string& name);
    hal::ObjectID deviceIDForUID(const std::string& uid);
    std::optional<std::string> deviceNameWithId(hal::ObjectID device);
    static std::optional<std::string> currentOutputDeviceUID();

    // ---- Facts of one device.
    bool isAirPlayRunning() const;
    static bool isAirplayConnectedTo(hal::ObjectID device);
    static bool canBeDefaultOutputDevice(hal::ObjectID device);
    static bool isOutputVolumeControllableWithDeviceID(hal::ObjectID device);
    static uint32_t channelsCountOfActiveDevice(hal::ObjectID device);
    // None when the device cannot be read.
    static std::optional<float> getVolumeWithDeviceId(hal::ObjectID device);
    static std::optional<bool> getMuteStateWithDeviceId(hal::ObjectID device);
    DeviceProfile activeDeviceOutputType() const;
    bool facetimeActiveState() const;
    bool isFacetimeRunning() const;

    // Names match when equal once NUL characters are removed and both are lower-cased.
    static bool namesMatch(const std::string& a, const std::string& b);

    // ---- The driver.
    // The installed driver bundle (the folder the plug-in host loads it from); tests point it at fixture bundles.
    const std::string& driverBundlePath() const { return driverBundlePath_; }
    void setDriverBundlePath(std::string path) { driverBundlePath_ = std::move(path); }
    bool hasOrvoDevice() const;
    std::optional<std::string> installedDriverVersion() const;
    void setInstalledDriverVersion() { existingDriverVersion_ = installedDriverVersion(); }
    int64_t driverChannelCount() const;
    bool doesDeviceVersionMatches() const;
    bool doesDeviceVersionMatchesPreferredCompatibleVersion() const { return doesDeviceVersionMatches(); }
    bool isInstalledDriverPreferred() const;
    static int compareVersions(const std::string& a, const std::string& b);

    // ---- Access state and the virtual device's own properties.
    OVDeviceAccessState isSystemwideEnabled();
    OVSystemwideState orvoDevicesystemwideState() const;
    // The completion gets true when access was refused; then "OrvoDeviceStateChangeNotification" is posted.
    void requestMicrophoneAccess(std::function<void(bool denied)> completion);
    void setOrvoDeviceHidden(bool hide);
    void notifyDriverOnBalanceSet();
    void notifyDriverOnBalanceIssueStatus();
    bool hasBalanceShiftFixProperty() const;
    std::vector<std::string> driverChannelVolumes() const;
    void installDriverStateListeners();
    void removeDriverStateListeners();
    // How the program relaunches itself (the application state's relaunch; tests count instead).
    void setRelaunchHandler(std::function<void()> relaunch) { relaunch_ = std::move(relaunch); }

    // ---- Output-device events.
    void startOutputDeviceMonitoring(UpdateCallback callback);
    void handleOutputDeviceEvent(int64_t event, hal::ObjectID device);
    OVOutputDeviceMonitor* deviceMonitor() const { return deviceMonitor_.get(); }
    // Where the output-device monitor looks for running applications (a fixture tree in tests).
    void setRunningApplications(sys::RunningApplications running) { runningApplications_ = std::move(running); }
    // The system-wide player's output-device state until the director supplies the player.
    static void setOutputDeviceStateSource(OutputDeviceStateSource source);

private:
    OrvoDeviceManager();
    void start();
    hal::ObjectID orvoDeviceLookingUp();
    void relaunch();
    bool isListed(hal::ObjectID device);
    hal::ObjectID firstMatching(const std::function<bool(const Device&)>& test);
    hal::ObjectID firstNamed(const std::string& name, std::initializer_list<uint32_t> transports);

    hal::ObjectID orvoDeviceId_ = 0;
    hal::ObjectID activeDeviceId_ = 0;
    hal::ObjectID audioCaptureDevice_ = 0;
    hal::ObjectID lastActiveDeviceId_ = 0;
    bool isHeadPhoneActive_ = false;
    bool isInternalSpeakerActive_ = false;
    std::unique_ptr<AudioDeviceList> devicelist_;
    std::vector<Device> devices_;
    UpdateCallback updateCallBack_;
    std::unique_ptr<OVOutputDeviceMonitor> deviceMonitor_;
    std::unique_ptr<OVAudioHelperUtility> audioUtility_;
    std::optional<std::string> existingDriverVersion_;
    std::string driverBundlePath_;
    std::function<void()> relaunch_;
    sys::RunningApplications runningApplications_;
};
