#pragma once

// Told when the user is done with the remote-control tutorial: the phone application's page was opened or the
// tutorial was skipped. "See how" does not end it.
class OVRemoteTutorialDelegate {
public:
    virtual ~OVRemoteTutorialDelegate() = default;
    virtual void remoteTutorialDidEnd() = 0;
};
