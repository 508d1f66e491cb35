#pragma once

#include "app/core/ApplicationService.h"

#include <memory>

class OrvoDeviceManager;

// At launch, goes back from tap playthrough to the virtual device when the tap was not the user's own choice and a
// usable driver is now installed, and says so with "OVPlaythroughApproachDidChangeNotification". Main thread only.
class OVTapStateUpdateService : public ApplicationService {
public:
    static constexpr const char* kServiceName = "OVTapStateUpdateService";
    static constexpr const char* kShouldUseTapPlaythroughKey = "ShouldUseTapPlaythrough";
    static constexpr const char* kUserActionStateUseTapPlaythroughKey = "kUserActionStateUseTapPlaythrough";
    static constexpr const char* kPlaythroughApproachDidChangeNotification =
        "OVPlaythroughApproachDidChangeNotification";

    // The driver's state comes from this manager (the shared one when none is given).
    explicit OVTapStateUpdateService(std::shared_ptr<OrvoDeviceManager> manager = nullptr);

    std::string_view serviceName() const override { return kServiceName; }
    void applicationDidFinishLaunching(const Notification& notification, Completion completion) override;

private:
    std::shared_ptr<OrvoDeviceManager> manager_;
};
