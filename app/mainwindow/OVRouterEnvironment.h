#pragma once

#include "app/settings/OVEnvironmentTable.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class OVRemoteTutorialDelegate;

namespace ui {
class ViewController;
}

// The output-device notice the router shows after a device switch (the alerts subsystem makes it).
class OVDeviceNotice {
public:
    virtual ~OVDeviceNotice() = default;
    // The device the notice speaks of; 0 when none.
    virtual uint32_t deviceID() const = 0;
    virtual void setDeviceID(uint32_t device) = 0;
    // Records the device (0 without one), lays the notice out and fades it in.
    virtual void showNotice(std::optional<uint32_t> device) = 0;
    // Alpha 0 and ordered out.
    virtual void hideNotice() = 0;
};

// The window telling that audio-input access was refused.
class OVPermissionNotice {
public:
    virtual ~OVPermissionNotice() = default;
    virtual void showUI() = 0;
};

// The notice that the active output refuses to become the system's default output.
class OVUnsupportedDriverNotice {
public:
    virtual ~OVUnsupportedDriverNotice() = default;
    virtual void showNotice() = 0;
};

// What the router needs of the subsystems above it: alerts, hotkeys, the device installation and the remote
// tutorial. Each subsystem installs its own entries when it starts (app/main.cpp), one setter per entry; an empty
// entry answers as its comment says, so the main window runs and is tested on its own. Main thread only.
struct OVRouterEnvironment {
    // Alerts. Empty: logged.
    std::function<void()> showIncompatibleAudioAppsAlert;
    // "Keep Orvo 3D On Dock?": the pressed button's response code, 0 "Keep on Dock". Empty: logged, 0.
    std::function<int64_t()> showKeepOnDockAlert;
    // One alert naming the unsupported types. Empty: logged.
    std::function<void(const std::vector<std::string>& types)> showUnsupportedMediaTypeAlert;
    // The audio-component question ("Cancel", "OK"): the response, 1 for "OK". Empty: logged, 0.
    std::function<int64_t()> showAudioComponentAlert;
    // Makes the output-device notice; `dismissed` is run when the user dismisses it. Empty: no notice (logged).
    std::function<std::shared_ptr<OVDeviceNotice>(std::function<void()> dismissed)> makeDeviceNotice;
    // Makes the permission window (YES: the refusal came from the system prompt); `closed` runs when its window
    // closes. Empty: a notice that logs.
    std::function<std::shared_ptr<OVPermissionNotice>(bool deniedFromAlert, std::function<void()> closed)>
        makePermissionNotice;
    // Makes the unsupported-driver notice; `closed` runs when it closes. Empty: no notice (logged).
    std::function<std::shared_ptr<OVUnsupportedDriverNotice>(std::function<void()> closed)> makeUnsupportedDriverNotice;

    // Hotkeys: begins the system-wide hotkey handling. Empty: nothing.
    std::function<void()> beginHotkeyHandling;
    // Installation: installs the audio component (type 1 in-app, 2 otherwise) and runs `succeeded` when it has.
    // Empty: logged, nothing installed.
    std::function<void(int64_t installationType, std::function<void()> succeeded)> performDeviceInstallation;
    // Makes the remote-control tutorial the settings page shows while it is due, telling `delegate` (not kept
    // alive by it) when the user is done with it. Empty: logged, no tutorial.
    std::function<std::shared_ptr<ui::ViewController>(std::weak_ptr<OVRemoteTutorialDelegate> delegate)>
        showRemoteTutorial;

    static OVRouterEnvironment current();
    // Every entry with whether it is installed (the program's start-up check).
    static std::vector<OVEnvironmentEntry> entries();
    static void setShowIncompatibleAudioAppsAlert(decltype(showIncompatibleAudioAppsAlert) entry);
    static void setShowKeepOnDockAlert(decltype(showKeepOnDockAlert) entry);
    static void setShowUnsupportedMediaTypeAlert(decltype(showUnsupportedMediaTypeAlert) entry);
    static void setShowAudioComponentAlert(decltype(showAudioComponentAlert) entry);
    static void setMakeDeviceNotice(decltype(makeDeviceNotice) entry);
    static void setMakePermissionNotice(decltype(makePermissionNotice) entry);
    static void setMakeUnsupportedDriverNotice(decltype(makeUnsupportedDriverNotice) entry);
    static void setBeginHotkeyHandling(decltype(beginHotkeyHandling) entry);
    static void setPerformDeviceInstallation(decltype(performDeviceInstallation) entry);
    static void setShowRemoteTutorial(decltype(showRemoteTutorial) entry);
    // Clears every entry (tests).
    static void reset();
};
