#pragma once

#include "app/browser/OVRadioExtensionDataSource.h"

#include "platform/foundation/NotificationCenter.h"

#include <memory>

class OVRadioValidator;

// The browser's radio gate: the sign-in entry's notice ("OVDidSelectUnsuppotedRadio") puts the login over the main
// window, and a sign-in through it or a sign-out anywhere ("LTAccountUpdateNotification" with no account left) has
// the browser rebuild its sources. The browser controller keeps one for its lifetime and is its data source.
// Main thread only.
class OVRadioExtension {
public:
    static constexpr const char* kDidSelectUnsupportedRadioNotification = "OVDidSelectUnsuppotedRadio";
    static constexpr const char* kAccountUpdateNotification = "LTAccountUpdateNotification";

    explicit OVRadioExtension(std::weak_ptr<OVRadioExtensionDataSource> datasource);
    ~OVRadioExtension();
    OVRadioExtension(const OVRadioExtension&) = delete;
    OVRadioExtension& operator=(const OVRadioExtension&) = delete;

    // Starts a validator for the radio, unless there is no main window or the browser has not loaded yet.
    void showRadioLogin();
    void didSelectUnSupportedRadioFeature(const fnd::NotificationCenter::Notification& notification);
    void accountStateUpdated(const fnd::NotificationCenter::Notification& notification);

    // The validator of the login in progress, or nullptr.
    const std::shared_ptr<OVRadioValidator>& radioValidator() const { return radioValidator_; }

private:
    void loginFinished();

    std::shared_ptr<OVRadioValidator> radioValidator_;
    std::weak_ptr<OVRadioExtensionDataSource> datasource_;
    std::shared_ptr<fnd::NotificationCenter::Observation> unsupportedRadioObservation_;
    std::shared_ptr<fnd::NotificationCenter::Observation> accountObservation_;
};
