#pragma once

// Supplies the account services of the start-up chain ("OVUserAccountsService", "OVSytemUserIDGenerateService",
// "OVInterAppNotificationService", "OVAPITokenService") and the core's view of the active account.
class OVAccountsStartup {
public:
    OVAccountsStartup() = delete;
    static void install();
};
