#pragma once

#include "app/core/OVServiceFinder.h"

#include <memory>

// The process-wide registry of shared services. It holds exactly one service finder and forwards to it; members it
// does not forward are reached through serviceFinder().
class OVServiceLocator {
public:
    // Created on first access, safely against concurrent first calls.
    static OVServiceLocator& sharedServiceLocator();

    OVServiceLocator();
    OVServiceLocator(const OVServiceLocator&) = delete;
    OVServiceLocator& operator=(const OVServiceLocator&) = delete;

    OVServiceFinder& serviceFinder() { return *serviceFinder_; }
    // Drops every shared service and both open lists for a fresh finder, as in a new process (tests). Main thread
    // only; a service registered before it is not in the new lists.
    void reset();

    std::shared_ptr<OVSettingsStore> settingStore() { return serviceFinder_->settingsStore(); }
    std::shared_ptr<OVDefaults> orvoDefaults() { return serviceFinder_->orvoDefaults(); }
    std::shared_ptr<OVDataStore> dataStore() { return serviceFinder_->dataStore(); }
    std::shared_ptr<OVUniqueMediaIDGenerator> uniqueMediaIDGenerator() const {
        return serviceFinder_->uniqueMediaIDGenerator();
    }
    std::shared_ptr<OVActionFeedbackIndicator> actionFeedbackIndication() const {
        return serviceFinder_->actionFeedbackIndication();
    }
    std::shared_ptr<OVSupportedMacsList> supportedMaclist() const { return serviceFinder_->supportedMaclist(); }
    std::shared_ptr<OVDriverServerController> driverServerController() const {
        return serviceFinder_->driverServerController();
    }
    std::shared_ptr<OVSoundPlayer> soundPlayer() const { return serviceFinder_->soundPlayer(); }
    std::shared_ptr<OVRemoteService> remoteService() const { return serviceFinder_->remoteService(); }
    const std::vector<std::shared_ptr<OVAudioLevelMeter>>& audioLevelMeters() const {
        return serviceFinder_->audioLevelMeters();
    }
    bool isLevelIndicatorRunning() const { return serviceFinder_->isLevelIndicatorRunning(); }

    void registerNotificationServiceWithObject(OVNotificationService* service) {
        serviceFinder_->registerNotificationServiceWithObject(service);
    }
    void unRegisterNotificationServiceWithObject(OVNotificationService* service) {
        serviceFinder_->unRegisterNotificationServiceWithObject(service);
    }
    void registerAnalyticsServiceWithObject(OVAnalyticsBehavior* service) {
        serviceFinder_->registerAnalyticsServiceWithObject(service);
    }
    void unRegisterAnalyticsServiceWithObject(OVAnalyticsBehavior* service) {
        serviceFinder_->unRegisterAnalyticsServiceWithObject(service);
    }
    const std::vector<OVNotificationService*>& notificationServices() const {
        return serviceFinder_->notificationServices();
    }
    const std::vector<OVAnalyticsBehavior*>& analyticsServices() const { return serviceFinder_->analyticsServices(); }

private:
    std::unique_ptr<OVServiceFinder> serviceFinder_;
};
