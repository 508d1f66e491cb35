#pragma once

#include <cstdint>
#include <functional>

// The router's way to install the virtual device without a screen of its own (its performDeviceInstallation entry):
// one installation attempt of the given type, kept alive until its one final report; `succeeded` runs only on a
// success. Attempts started while one runs run side by side, each with its own report. Main thread.
class OVRouterDeviceInstallation {
public:
    OVRouterDeviceInstallation() = delete;

    static void perform(int64_t installationType, std::function<void()> succeeded);
    // Attempts started and not yet reported.
    static int runningCount();
};
