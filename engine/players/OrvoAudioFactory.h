#pragma once

#include "platform/foundation/Url.h"

#include <cstdint>
#include <memory>
#include <string>

class BandAdjustmentFilter;
class LTDestinationUnit;
class LTOutputUnit;
class LTPlayerUnit;
class LTSourceUnit;
class OrvoAmbience;
class OrvoAppleUnit;
class OrvoBassBoostEffect;
class OrvoClarityEffect;
class OrvoDRCEffect;
class OrvoEffect;
class OrvoGainLift;
class OrvoGraphicEQEffect;
class OrvoLimiterEffect;
class OrvoMac3DEffect;
class OrvoPitchEffect;
class OrvoReverbEffect;
class OrvoSpatialEffect;
class OrvoTranscendModeEffect;

// Where the rest of the program gets its engine units: the ends of a chain, the effects and the player unit. Each
// operation returns a new unit nobody else holds yet.
class OrvoAudioFactory {
public:
    OrvoAudioFactory() = delete;

    // ---- Ends of a chain.
    // An output unit of unit type 1, the destination of every playing chain.
    static std::shared_ptr<LTOutputUnit> defaultSystemUnit();
    // A source unit on the multichannel mixer.
    static std::shared_ptr<LTSourceUnit> defaultSourceUnit();
    // A destination on the generic output, for chains their owner renders.
    static std::shared_ptr<LTDestinationUnit> genericOutput();

    // ---- By type: 1 an output unit, 3 the graphic equalizer, 5 the 3D surround effect, 12 the band adjustment
    // filter; null for every other type (the other effects come from their named operations).
    static std::shared_ptr<OrvoEffect> unitWithType(int64_t type);

    // ---- By name.
    static std::shared_ptr<OrvoMac3DEffect> surroundUnit();
    static std::shared_ptr<OrvoGraphicEQEffect> equalizerUnit();
    static std::shared_ptr<BandAdjustmentFilter> bandAdjustmentEffect();
    static std::shared_ptr<LTPlayerUnit> playerUnitWithURL(const fnd::Url& url);
    static std::shared_ptr<OrvoGainLift> gainLift();
    static std::shared_ptr<OrvoDRCEffect> drcUnit();
    static std::shared_ptr<OrvoSpatialEffect> spatialEffect();
    static std::shared_ptr<OrvoPitchEffect> pitchEffect();
    static std::shared_ptr<OrvoTranscendModeEffect> transcendModeEffect();
    static std::shared_ptr<OrvoBassBoostEffect> bassBoostEffect();
    static std::shared_ptr<OrvoClarityEffect> clarityEffect();
    static std::shared_ptr<OrvoAmbience> ambienceEffect();
    static std::shared_ptr<OrvoReverbEffect> reverbEffect();
    static std::shared_ptr<OrvoLimiterEffect> limiterEffect();
    static std::shared_ptr<OrvoAppleUnit> appleUnitEffectWithId(const std::string& identifier);
};
