/*
 * Hands out the application's shared services and keeps the audio level meters and the lists of
 * registered services. Services from the core are created on first request and kept in members;
 * those from higher subsystems are fetched through OVServiceEnvironment at every call. Creation
 * can chain, as the settings store and the version control system both pull in the data store for
 * its default profiles. The lazy getters take no lock, so first requests must not race each other.
 */
#include "app/core/OVServiceFinder.h"

#include "app/core/OVCoreDataService.h"
#include "app/core/OVDataStore.h"
#include "app/core/OVUniqueMediaIDGenerator.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/OVSettingsStore.h"
#include "app/settings/OVVersionControlSystem.h"

#include <algorithm>

namespace {

// Ignores null and an object already listed, so registering twice still needs only one removal.
// The list holds plain pointers and owns nothing: an object must be unregistered before it is
// destroyed.
template <typename T> void addOnce(std::vector<T*>& list, T* object) {
    if (object && std::find(list.begin(), list.end(), object) == list.end()) {
        list.push_back(object);
    }
}

// Asked each time rather than kept: the service's class keeps its one instance for the life of the process, so the
// finder never holds one its direct callers do not.
template <typename Service>
std::shared_ptr<Service> installedService(std::function<std::shared_ptr<Service>()> OVServiceEnvironment::*entry) {
    // Copies the entry out, so it stays callable even if it is replaced or cleared in the
    // meantime.
    const auto source = OVServiceEnvironment::current().*entry;
    // An entry that is not installed gives null, so callers must check the result.
    return source ? source() : nullptr;
}

// An object that is not in the list leaves it unchanged.
template <typename T> void removeFrom(std::vector<T*>& list, T* object) {
    list.erase(std::remove(list.begin(), list.end(), object), list.end());
}

} // namespace

// The ID generator is made at once, unlike the stores below, which wait for their first request.
OVServiceFinder::OVServiceFinder() : uniqueMediaIDGenerator_(std::make_shared<OVUniqueMediaIDGenerator>()) {}
OVServiceFinder::~OVServiceFinder() = default;

std::shared_ptr<OVSettingsStore> OVServiceFinder::settingsStore() {
    if (!settingsStore_) {
        // The store's transformable values need the transformer; the launch chain registers it first, and doing
        // it again here keeps the store usable when it is opened outside the chain.
        OVCoreDataService::registerDictionaryTransformer();
        settingsStore_ = std::make_shared<OVSettingsStore>();
        // Runs only when the store is created, so later calls return it without inserting the
        // profiles again. dataStore() makes the data store here if nobody has asked for it yet.
        settingsStore_->insertDefaultProfiles(dataStore()->defaultProfiles());
    }
    return settingsStore_;
}

std::shared_ptr<OVDefaults> OVServiceFinder::orvoDefaults() {
    if (!orvoDefaults_) {
        orvoDefaults_ = std::make_shared<OVDefaults>();
    }
    return orvoDefaults_;
}

std::shared_ptr<OVDataStore> OVServiceFinder::dataStore() {
    if (!dataStore_) {
        dataStore_ = std::make_shared<OVDataStore>();
    }
    return dataStore_;
}

std::shared_ptr<OVVersionControlSystem> OVServiceFinder::versionControlSystem() {
    if (!versionControlSystem_) {
        // The default profiles are passed once, at construction; later calls return the same
        // object.
        versionControlSystem_ = std::make_shared<OVVersionControlSystem>(dataStore()->defaultProfiles());
    }
    return versionControlSystem_;
}

std::shared_ptr<OVComponentInstaller> OVServiceFinder::componentInstaller() const {
    return installedService(&OVServiceEnvironment::componentInstaller);
}

std::shared_ptr<OVActionFeedbackIndicator> OVServiceFinder::actionFeedbackIndication() const {
    return installedService(&OVServiceEnvironment::actionFeedbackIndication);
}

std::shared_ptr<OVSupportedMacsList> OVServiceFinder::supportedMaclist() const {
    return installedService(&OVServiceEnvironment::supportedMaclist);
}

std::shared_ptr<OVOrvoHelperCommunicator> OVServiceFinder::helperCommunicator() const {
    return installedService(&OVServiceEnvironment::helperCommunicator);
}

std::shared_ptr<OVDriverServerController> OVServiceFinder::driverServerController() const {
    return installedService(&OVServiceEnvironment::driverServerController);
}

std::shared_ptr<OVSoundPlayer> OVServiceFinder::soundPlayer() const {
    return installedService(&OVServiceEnvironment::soundPlayer);
}

std::shared_ptr<OVRemoteService> OVServiceFinder::remoteService() const {
    return installedService(&OVServiceEnvironment::remoteService);
}

void OVServiceFinder::startAudioLevelMonitoringWith(int64_t count) {
    // Drops the earlier meters first, so a restart with another channel count leaves none behind.
    audioLevelMeters_.clear();
    // Channels count from zero: a count of 2 makes meters for 0 and 1, while zero or a negative
    // count makes none.
    for (int64_t channel = 0; channel < count; ++channel) {
        audioLevelMeters_.push_back(std::make_shared<OVAudioLevelMeter>(static_cast<uint32_t>(channel)));
    }
    // Brings the new meters in line with the current running state, so restarting while paused
    // does not set them going. Both calls store the state again and then pass it to each meter.
    if (isLevelIndicatorRunning()) {
        resumeAudioLevelMonitoring();
    } else {
        pauseAudioLevelMonitoring();
    }
}

// Removes the meters but leaves the running flag, so the next start resumes or pauses as before.
void OVServiceFinder::stopAudioLevelMonitors() {
    audioLevelMeters_.clear();
}

void OVServiceFinder::pauseAudioLevelMonitoring() {
    // Relaxed order suffices for a lone flag, but it does not order access to the meter list. The
    // flag is stored even with no meters, and a later start picks it up.
    levelIndicatorRunning_.store(false, std::memory_order_relaxed);
    for (const auto& meter : audioLevelMeters_) {
        meter->setPause(true);
    }
}

void OVServiceFinder::resumeAudioLevelMonitoring() {
    levelIndicatorRunning_.store(true, std::memory_order_relaxed);
    for (const auto& meter : audioLevelMeters_) {
        meter->setPause(false);
    }
}

// The caller keeps ownership and must unregister the service before destroying it.
void OVServiceFinder::registerNotificationServiceWithObject(OVNotificationService* service) {
    addOnce(notificationServices_, service);
}

void OVServiceFinder::unRegisterNotificationServiceWithObject(OVNotificationService* service) {
    removeFrom(notificationServices_, service);
}

void OVServiceFinder::registerAnalyticsServiceWithObject(OVAnalyticsBehavior* service) {
    addOnce(analyticsServices_, service);
}

// Pairs with registerAnalyticsServiceWithObject; an unknown or already removed service is no
// error.
void OVServiceFinder::unRegisterAnalyticsServiceWithObject(OVAnalyticsBehavior* service) {
    removeFrom(analyticsServices_, service);
}
