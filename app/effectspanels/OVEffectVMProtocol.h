#pragma once

// What every effect's view model answers, whichever effect it stands for: whether the effect is switched on and
// may run on the current output, and whether it can run on that output at all. Each answer is read afresh from
// the active effect list, so a view model never goes stale when the list or the output changes.
class OVEffectVMProtocol {
public:
    virtual ~OVEffectVMProtocol() = default;

    virtual bool isEnabled() const = 0;
    virtual bool isSupported() const = 0;
};
