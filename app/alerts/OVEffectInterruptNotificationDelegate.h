#pragma once

// The owner of the effect-interrupt notice: told when the user asks not to see it again and once it has closed.
class OVEffectInterruptNotificationDelegate {
public:
    virtual ~OVEffectInterruptNotificationDelegate() = default;

    virtual void effectInterruptNoticeDidSuppress() = 0;
    virtual void effectInterruptNoticeDidClose() = 0;
};
