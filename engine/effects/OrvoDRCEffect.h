#pragma once

#include "engine/effects/OrvoPairNetworkEffect.h"

// Night mode: the dynamics processor between a nearly transparent setting (user value 0) and a clearly smaller
// range (1). On wider layouts the front and rear pairs each get their own processor with the same settings, while
// centre and low frequency pass bit for bit.
class OrvoDRCEffect : public OrvoPairNetworkEffect {
public:
    OrvoDRCEffect();

protected:
    fnd::Value parameterTable() const override;
};
