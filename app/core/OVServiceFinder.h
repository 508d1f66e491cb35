#pragma once

#include "app/core/OVAudioLevelMeter.h"
#include "app/core/OVServiceEnvironment.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class OVAnalyticsBehavior;
class OVDataStore;
class OVDefaults;
class OVNotificationService;
class OVSettingsStore;
class OVUniqueMediaIDGenerator;
class OVVersionControlSystem;

// Creates each shared service the first time somebody asks for it and keeps it until the process ends; keeps the
// two open lists of notification and analytics services and the per-channel level meters. Main thread only, except
// isLevelIndicatorRunning, which the audio analysis reads anywhere.
//
// The media identifier generator is the finder's own, made with it. The services of subsystems above the core
// (component installer, action feedback, supported computers, helper link, driver-server controller, sound player,
// remote service) are the ones their own classes share, reached through OVServiceEnvironment: null while their
// subsystem has not installed its entry.
class OVServiceFinder {
public:
    OVServiceFinder();
    ~OVServiceFinder();
    OVServiceFinder(const OVServiceFinder&) = delete;
    OVServiceFinder& operator=(const OVServiceFinder&) = delete;

    // The settings store, seeded from the data store's default profiles when it is made.
    std::shared_ptr<OVSettingsStore> settingsStore();
    // The settings store when it has been made, else nothing (for saving at quit without opening it).
    std::shared_ptr<OVSettingsStore> settingsStoreIfCreated() const { return settingsStore_; }
    // An instance of its own beside OVDefaults::sharedDefaults, over the same stored values.
    std::shared_ptr<OVDefaults> orvoDefaults();
    std::shared_ptr<OVDataStore> dataStore();
    std::shared_ptr<OVVersionControlSystem> versionControlSystem();

    // The one made with the finder, for its whole life.
    std::shared_ptr<OVUniqueMediaIDGenerator> uniqueMediaIDGenerator() const { return uniqueMediaIDGenerator_; }
    std::shared_ptr<OVComponentInstaller> componentInstaller() const;
    std::shared_ptr<OVActionFeedbackIndicator> actionFeedbackIndication() const;
    std::shared_ptr<OVSupportedMacsList> supportedMaclist() const;
    std::shared_ptr<OVOrvoHelperCommunicator> helperCommunicator() const;
    std::shared_ptr<OVDriverServerController> driverServerController() const;
    std::shared_ptr<OVSoundPlayer> soundPlayer() const;
    std::shared_ptr<OVRemoteService> remoteService() const;

    // Level meters: `count` fresh meters (channels 0 to count-1) that follow the last pause or resume.
    void startAudioLevelMonitoringWith(int64_t count);
    void stopAudioLevelMonitors();
    void pauseAudioLevelMonitoring();
    void resumeAudioLevelMonitoring();
    bool isLevelIndicatorRunning() const { return levelIndicatorRunning_.load(std::memory_order_relaxed); }
    const std::vector<std::shared_ptr<OVAudioLevelMeter>>& audioLevelMeters() const { return audioLevelMeters_; }

    // Open lists, each object at most once. Objects enter in their constructor and leave in their destructor;
    // the lists do not own them.
    void registerNotificationServiceWithObject(OVNotificationService* service);
    void unRegisterNotificationServiceWithObject(OVNotificationService* service);
    void registerAnalyticsServiceWithObject(OVAnalyticsBehavior* service);
    void unRegisterAnalyticsServiceWithObject(OVAnalyticsBehavior* service);
    // In registration order.
    const std::vector<OVNotificationService*>& notificationServices() const { return notificationServices_; }
    const std::vector<OVAnalyticsBehavior*>& analyticsServices() const { return analyticsServices_; }

private:
    const std::shared_ptr<OVUniqueMediaIDGenerator> uniqueMediaIDGenerator_;
    std::shared_ptr<OVSettingsStore> settingsStore_;
    std::shared_ptr<OVDefaults> orvoDefaults_;
    std::shared_ptr<OVDataStore> dataStore_;
    std::shared_ptr<OVVersionControlSystem> versionControlSystem_;
    std::vector<OVNotificationService*> notificationServices_;
    std::vector<OVAnalyticsBehavior*> analyticsServices_;
    std::vector<std::shared_ptr<OVAudioLevelMeter>> audioLevelMeters_;
    std::atomic<bool> levelIndicatorRunning_{false};
};
