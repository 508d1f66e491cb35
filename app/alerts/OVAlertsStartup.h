#pragma once

// Puts the alert catalogue where the subsystems below wait for it: the core's quit questions and instance notices,
// the effects' clip alert, the volume side's balance alerts, the router's questions, the capture permission's
// question and grant (OVCapturePermissionPrompt), and the question that lets processing leave another application's
// virtual output (OVVirtualOutputPrompt); and the subsystem's services of the launch chain (the user alert service
// and the push-notification service). Main thread, at start, after the lower subsystems and before the
// service chain runs; each entry is set on its own, so other subsystems' entries stay as they are.
class OVAlertsStartup {
public:
    OVAlertsStartup() = delete;
    static void install();
};
