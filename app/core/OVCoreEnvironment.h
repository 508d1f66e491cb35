#pragma once

#include "app/settings/OVEnvironmentTable.h"

#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// What the application core asks of subsystems that sit above it (alerts, analytics, accounts, presets, effect
// control, the helper link), which it cannot call directly. Each subsystem installs its entries when it starts;
// an entry left empty answers as its comment says, so the core runs on its own before those subsystems exist.
// Installed on the main thread by app/main.cpp, before the service chain starts.
struct OVCoreEnvironment {
    struct KeepHelperAnswer {
        bool keepHelperRunning = false;
        bool doNotShowAgain = false;
    };

    // Alerts. The quit questions answer whether to quit; the notices are shown before the program quits.
    // Empty: the questions answer "quit", the keep-helper question "Quit" without ticking the box, and the
    // notices are logged.
    std::function<bool()> updateInProgressQuestion;
    std::function<bool()> unsavedPresetQuestion;
    std::function<KeepHelperAnswer()> keepHelperQuestion;
    std::function<void()> multipleInstancesNotice;
    std::function<void()> multipleVersionsNotice;
    // Without a private runtime folder there is no instance lock, audio host or helper: the program says why
    // (the argument) and quits rather than run half-started.
    std::function<void(const std::string& reason)> runtimeFolderNotice;
    // The effect-interrupted notice. Empty: logged.
    std::function<void()> effectInterruptNotice;

    // Analytics: sends an event with its properties (nothing is sent while the user opted out). Empty: nothing.
    std::function<void(int64_t event, const fnd::Dictionary& properties)> trackEvent;
    // Install tracking: the pending mark kept across launches and the post itself, which reports success.
    // Empty: nothing is pending and nothing is posted.
    std::function<void(bool pending)> setTrackPostPending;
    std::function<bool()> isTrackPostPending;
    std::function<void(std::function<void(bool succeeded)> completion)> postTrackingInfo;
    // The partner editions' install-completion posts. Empty: nothing.
    std::function<void()> postQuillmarkTrack;
    std::function<void()> postTavoliVendorTrack;

    // Accounts: the signed-in account, or null. Empty: null.
    std::function<fnd::Value()> activeUserAccount;
    // Presets: whether an equalizer preset is being edited and not yet saved. Empty: NO.
    std::function<bool()> isPresetBeingEdited;
    // Effect control: switches the product on (the effects on/off command with the on state). Empty: nothing.
    std::function<void()> switchProductOn;
    // Helper link: starts the link to the helper program. Empty: nothing.
    std::function<void()> helperBeginCommunication;
    // The director: starts the audio side once the application has launched (the router's launch step). Empty:
    // nothing starts.
    std::function<void()> directorBegin;
    // The director: whether system-wide playback is on (the launch after a version change offers its tutorial
    // only then). Empty: off.
    std::function<bool()> isSystemWideEnabled;
    // Help: composes the support request, to the help address when one is given. Empty: nothing.
    std::function<void(const std::optional<std::string>& helpURL)> sendSupportMail;
    // Reachability of the Internet. Empty: reachable.
    std::function<bool()> isInternetReachable;

    // A copy of the installed entries.
    static OVCoreEnvironment current();
    // Every entry with whether it is installed (the program's start-up check).
    static std::vector<OVEnvironmentEntry> entries();
    // One setter per entry: each subsystem sets only its own, so one that starts later never wipes another's.
    // An empty function clears the entry.
    static void setUpdateInProgressQuestion(decltype(updateInProgressQuestion) entry);
    static void setUnsavedPresetQuestion(decltype(unsavedPresetQuestion) entry);
    static void setKeepHelperQuestion(decltype(keepHelperQuestion) entry);
    static void setMultipleInstancesNotice(decltype(multipleInstancesNotice) entry);
    static void setMultipleVersionsNotice(decltype(multipleVersionsNotice) entry);
    static void setRuntimeFolderNotice(decltype(runtimeFolderNotice) entry);
    static void setEffectInterruptNotice(decltype(effectInterruptNotice) entry);
    static void setTrackEvent(decltype(trackEvent) entry);
    static void setSetTrackPostPending(decltype(setTrackPostPending) entry);
    static void setIsTrackPostPending(decltype(isTrackPostPending) entry);
    static void setPostTrackingInfo(decltype(postTrackingInfo) entry);
    static void setPostQuillmarkTrack(decltype(postQuillmarkTrack) entry);
    static void setPostTavoliVendorTrack(decltype(postTavoliVendorTrack) entry);
    static void setActiveUserAccount(decltype(activeUserAccount) entry);
    static void setIsPresetBeingEdited(decltype(isPresetBeingEdited) entry);
    static void setSwitchProductOn(decltype(switchProductOn) entry);
    static void setHelperBeginCommunication(decltype(helperBeginCommunication) entry);
    static void setDirectorBegin(decltype(directorBegin) entry);
    static void setIsSystemWideEnabled(decltype(isSystemWideEnabled) entry);
    static void setSendSupportMail(decltype(sendSupportMail) entry);
    static void setIsInternetReachable(decltype(isInternetReachable) entry);
    // Clears every entry, as in a fresh process (tests).
    static void reset();
};
