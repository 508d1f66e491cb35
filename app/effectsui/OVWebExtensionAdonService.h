#pragma once

#include "app/core/ApplicationService.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <memory>

// Carries out the browser extension's callback ("ltOrvo3D://enableSettings?3D=on&eq=Movie"): switches the product
// on, then the equalizer on with the movie preset, then 3D surround, through the same actions as the panels. A
// callback comes while the program runs (the inter-application notification), or was left pending by the application
// delegate: opened before this service started, or stored after the driver prompt's OK in an earlier run. Only what
// OVWebExtensionCallbackFilter lets through is acted on or stored, so a link can ask for nothing else.
//
// When system-wide playback cannot run because the virtual driver is missing or does not fit, the callback installs
// nothing by itself: the volume panel's driver prompt is offered, at most once per run and only with the main window
// shown, and the callback is stored for the next launch only when the user accepts it there. Any other reason drops
// the callback silently. Main thread only.
class OVWebExtensionAdonService : public ApplicationService {
public:
    static constexpr const char* kServiceName = "OVWebExtensionAdonService";
    static constexpr const char* kURLKey = "url";
    static constexpr const char* kEffectKey = "3D";
    static constexpr const char* kEqKey = "eq";
    // The movie preset's identifier in the preset store.
    static constexpr const char* kEqID = "Preset_08";

    struct Sources {
        // Whether the virtual driver is installed in a version that fits. Empty: the device manager's answer.
        std::function<bool()> driverInPlace;
    };

    explicit OVWebExtensionAdonService(Sources sources = {});
    ~OVWebExtensionAdonService() override;

    // For AppDelegate::setServiceFactory(kServiceName, …).
    static std::shared_ptr<ApplicationService> make();

    std::string_view serviceName() const override { return kServiceName; }
    // Observes the callbacks, lets the chain go on at once, then replays the delegate's pending callback.
    void applicationDidFinishLaunching(const Notification& notification, Completion completion) override;

    void didRecieveWebExtensionCallback(const Notification& notification);
    // Acts on the filtered parameters; nothing at all when none is left.
    void handleParameters(const fnd::Dictionary& parameters);

    // Whether the driver prompt has been offered in this run.
    bool hasOfferedDriverInstallation() const { return offeredDriverInstallation_; }

private:
    bool driverInPlace() const;
    void offerDriverInstallation(const fnd::Dictionary& parameters);
    void switchProductOn();
    void applySettings(const fnd::Dictionary& parameters);
    void switchSurroundOn();

    Sources sources_;
    bool offeredDriverInstallation_ = false;
    std::shared_ptr<fnd::NotificationCenter::Observation> observation_;
    // The deferred surround step holds this weakly.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
