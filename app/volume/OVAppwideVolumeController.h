#pragma once

#include "app/volume/OVAudioClientList.h"
#include "app/volume/OVAudioClientListGenerator.h"

#include "platform/audio/hal/PropertyListenerBlock.h"
#include "platform/audio/hal/Types.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fnd {
class Timer;
}

// Per-application volume on the virtual device: keeps the rows of its clients (built by the generator on a
// background queue), writes one 'gavc' request per process whose volume changes, keeps the volumes across launches
// in user defaults, tracks which applications play ('acls'), and remembers an equalizer preset per application.
// The system-sound device ('sOut') is taken only while notification sounds are controlled; a start that finds it
// left on the virtual device by a crash records the default output instead. The developer's remember_preset.plist
// on the Desktop changes the preset memory's wait (0 to 300 s) only while the developer's test files are on. A
// remembered preset is applied by the environment's preset change action with the controller as executor.
//
// Main thread, except the builds: a build works on a copy of the volume cache taken on the main thread, and its
// finished list is handed to the main queue and stored there, so the main thread never sees a half-built list.
// Made through create(): a running build keeps the controller alive.
class OVAppwideVolumeController : public OVAudioClientListGeneratorDelegate,
                                  public std::enable_shared_from_this<OVAppwideVolumeController> {
public:
    using Notification = fnd::NotificationCenter::Notification;
    using Workspace = OVAudioClientListGenerator::Workspace;

    static constexpr const char* kClientListUpdateNotification = "OVAudioClientListUpdateNotification";
    static constexpr const char* kActiveClientListUpdateNotification = "OVAudioActiveClientListUpdateNotification";
    static constexpr const char* kAutoSelectAppPresetStateChangeNotification =
        "ovAutoSelectAppPresetStateChangeNotification";
    static constexpr const char* kVolumeStateKey = "VolumeState";
    static constexpr const char* kVolumeLevelKey = "VolumeLevel";
    static constexpr const char* kAppPresetMappingKey = "AppPresetMapping";
    static constexpr double kPlayingStateSettleSeconds = 4.0;
    static constexpr double kSeveralPlayersSeconds = 15.0;
    static constexpr const char* kRememberPresetFile = "remember_preset.plist";
    static constexpr double kLongestRememberDelay = 300.0;

    static std::shared_ptr<OVAppwideVolumeController> create(hal::ObjectID ltDeviceId,
                                                             Workspace workspace = Workspace::system());
    ~OVAppwideVolumeController() override;
    OVAppwideVolumeController(const OVAppwideVolumeController&) = delete;
    OVAppwideVolumeController& operator=(const OVAppwideVolumeController&) = delete;

    // Whether `executor` is a live controller: how the preset reminder tells its changes from the user's.
    static bool isController(const void* executor);

    void startService();
    void stopService();
    bool isServiceRunning() const { return isServiceStarted_; }

    // Builds a new list in the background; the completion (main thread) gets false when a build was running.
    void generateAudioClientListWithCompletion(std::function<void(bool)> completion);
    // The current list at once; else the list of the build under way, or of a new one, when it ends (main thread).
    void getAudioClientListWithCompletion(std::function<void(std::shared_ptr<OVAudioClientList>)> completion);
    const std::shared_ptr<OVAudioClientList>& audioClientList() const { return audioClientList_; }

    void updateVolumeLevel(double volume, OVAudioClient& client);
    void muteVolume(bool mute, OVAudioClient& client);
    // One 'gavc' request: the volume cut toward zero, "cbid" only when there is one.
    void changeVolume(double volume, const std::optional<std::string>& bundleId, int32_t processId,
                      hal::ObjectID device);
    void setEnabledVolumeControl(bool enabled);

    void cacheDefaultDeviceIDs();
    void setLTDeviceAsDefaultDevice();
    void resetDefaultDevice();
    hal::ObjectID prevActiveSystemDeviceId() const { return prevActiveSystemDeviceId_; }
    hal::ObjectID ltDeviceId() const { return ltDeviceId_; }

    void observeActiveClientList();
    void stopObservingActiveClientList();
    void didUpdateActiveClientList();

    // Preset memory.
    void handleCurrentActiveClientListGenerationProcess();
    std::vector<std::string> generateActiveClientList();
    void generateActiveClientListDataForRememberPreset();
    void associatePresetWithActiveClient();
    void didChangeActivePreset(const Notification& notification);
    void updatePresetForActiveClient(const std::optional<std::string>& id);
    void didChangeStateForAutoSelectAppPreset(const Notification&) {}
    bool shouldRememberProcess(const std::optional<std::string>& bundleId);
    const std::vector<std::string>& currentActiveClientBundleIds() const { return currentActiveClientBundleIds_; }
    bool hasPendingRememberPresetTimer() const;
    // The wait after the settle time while several applications play: 15 s, or, while the developer's test files
    // are switched on, the "timer" of the developer's remember_preset.plist on the Desktop, within 0 to 300 s.
    static double severalPlayersDelay();

    fnd::Dictionary readVolumeFromCache();
    void saveVolumeToCache(const fnd::Dictionary& cache);

    void willAddAudioClient(OVAudioClient& client) override;
    void didUpdateClientList() override;
    void didUpdateRelatedClients(const Notification& notification);

private:
    OVAppwideVolumeController(hal::ObjectID ltDeviceId, Workspace workspace);
    void saveCurrentVolumes();
    std::set<uint32_t> readActiveClients() const;
    bool countsAsPlaying(const OVAudioClient& row, const std::set<uint32_t>& active);
    void restartRememberPresetTimer(double seconds, void (OVAppwideVolumeController::*step)());
    void invalidateRememberPresetTimer();

    hal::ObjectID prevActiveSystemDeviceId_ = 0;
    hal::ObjectID ltDeviceId_ = 0;
    Workspace workspace_;
    std::shared_ptr<OVAudioClientListGenerator> audioClientListGenerator_;
    fnd::Dictionary clientVolumeCache_;
    // The copy a running build reads; written on the main thread only while no build runs.
    fnd::Dictionary buildVolumeCache_;
    std::shared_ptr<OVAudioClientList> audioClientList_;
    std::vector<std::function<void(std::shared_ptr<OVAudioClientList>)>> pendingListCompletions_;
    hal::PropertyListenerBlock activeClientListUpdateCallback_;
    std::vector<std::string> currentActiveClientBundleIds_;
    std::optional<std::vector<std::string>> eliminatedBundleIds_;
    std::shared_ptr<fnd::Timer> rememberPresetTimer_;
    bool isRequestInProgress_ = false;
    bool isServiceStarted_ = false;
    std::shared_ptr<OVAppwideVolumeController*> self_ = std::make_shared<OVAppwideVolumeController*>(this);
};
