#pragma once

#include <functional>

// The user's answer to whether the program may capture what applications play, which the desktop never asks on
// its own: the question before the first capture, and the audio-access window's button that grants it later. Both
// keep the answer in the standard user defaults, where the program reads it at start.
class OVCapturePermissionPrompt {
public:
    OVCapturePermissionPrompt() = delete;

    // Values of sys::CapturePermission::Status.
    static constexpr const char* kCapturePermissionStatusKey = "CapturePermissionStatus";

    // Installs the question as the capture permission's prompt and the grant as the opener of the audio-access
    // setting. Main thread, at start.
    static void install();
    // The prompt: any thread; the question shows on the main queue. "Allow" stores 3 and "Not Now" 2; a closed
    // window stores nothing, so the next start asks again, and counts as no for now.
    static void ask(std::function<void(bool granted)> answer);
    // Stores 3, allows capture, announces the new device state and lets system-wide processing start when the
    // effects allow it. Main thread.
    static void grant();
};
