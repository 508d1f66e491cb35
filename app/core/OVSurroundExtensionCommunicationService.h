#pragma once

#include "app/core/ApplicationService.h"

class OVAppState;

// After a version change, tells the user about the surround browser extension: the router opens its notice window.
// Not one of the services the application delegate starts by itself.
class OVSurroundExtensionCommunicationService : public ApplicationService {
public:
    // The notice's appearance mode at launch.
    static constexpr int64_t kLaunchAppearanceMode = 2;

    // The launch type comes from the given state (not owned), or from the program's shared one.
    explicit OVSurroundExtensionCommunicationService(OVAppState* appState = nullptr);

    std::string_view serviceName() const override { return "OVSurroundExtensionCommunicationService"; }
    void applicationDidFinishLaunching(const Notification& notification, Completion completion) override;

private:
    OVAppState* appState_;
};
