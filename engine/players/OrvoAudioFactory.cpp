/*
 * Creates engine units and keeps none of them, so there is no state shared between calls. The
 * surround, equalizer and band adjustment methods go through the switch in unitWithType and cast
 * the result back to its class; the other effects are built directly. Nothing is connected here:
 * putting a unit into a chain is left to the caller.
 */
#include "engine/players/OrvoAudioFactory.h"

#include "engine/chain/LTDestinationUnit.h"
#include "engine/chain/LTOutputUnit.h"
#include "engine/chain/LTSourceUnit.h"
#include "engine/effects/BandAdjustmentFilter.h"
#include "engine/effects/OrvoAmbience.h"
#include "engine/effects/OrvoAppleUnit.h"
#include "engine/effects/OrvoBassBoostEffect.h"
#include "engine/effects/OrvoClarityEffect.h"
#include "engine/effects/OrvoDRCEffect.h"
#include "engine/effects/OrvoGainLift.h"
#include "engine/effects/OrvoGraphicEQEffect.h"
#include "engine/effects/OrvoLimiterEffect.h"
#include "engine/effects/OrvoMac3DEffect.h"
#include "engine/effects/OrvoPitchEffect.h"
#include "engine/effects/OrvoReverbEffect.h"
#include "engine/effects/OrvoSpatialEffect.h"
#include "engine/effects/OrvoTranscendModeEffect.h"
#include "engine/players/LTPlayerUnit.h"
#include "engine/units/LTAudioComponentDescription.h"
#include "engine/units/LTUnitType.h"

// Built with the same class and type as unitWithType(kUnitTypeOutput), but returned as
// LTOutputUnit, so the caller needs no cast.
std::shared_ptr<LTOutputUnit> OrvoAudioFactory::defaultSystemUnit() {
    return std::make_shared<LTOutputUnit>(kUnitTypeOutput);
}

// Uses the same mixer description as the source that OrvoAVAudioProcessor puts at the head of its
// chain.
std::shared_ptr<LTSourceUnit> OrvoAudioFactory::defaultSourceUnit() {
    return std::make_shared<LTSourceUnit>(LTAudioComponentDescription::multiChannelMixerComponentDescription());
}

// A generic output drives no device, so audio flows only when the owner calls render, as
// OrvoAVAudioProcessor does for each tap block it sends through its chain.
std::shared_ptr<LTDestinationUnit> OrvoAudioFactory::genericOutput() {
    return std::make_shared<LTDestinationUnit>(LTAudioComponentDescription::getGenericOutputDescription());
}

// The result has the base type, so callers that need the concrete class must cast. An unlisted
// type gives null rather than an error; check before use.
std::shared_ptr<OrvoEffect> OrvoAudioFactory::unitWithType(int64_t type) {
    switch (type) {
    case kUnitTypeOutput:
        return std::make_shared<LTOutputUnit>(kUnitTypeOutput);
    case kUnitTypeGraphicEQ:
        return std::make_shared<OrvoGraphicEQEffect>();
    case kUnitType3DSurround:
        return std::make_shared<OrvoMac3DEffect>();
    case kUnitTypeBandAdjustment:
        return std::make_shared<BandAdjustmentFilter>();
    default:
        return nullptr;
    }
}

// The static cast checks nothing at run time. It holds because the switch makes an OrvoMac3DEffect
// for this very type; a change to that case must be matched here, and the same goes for the next
// two methods.
std::shared_ptr<OrvoMac3DEffect> OrvoAudioFactory::surroundUnit() {
    return std::static_pointer_cast<OrvoMac3DEffect>(unitWithType(kUnitType3DSurround));
}

std::shared_ptr<OrvoGraphicEQEffect> OrvoAudioFactory::equalizerUnit() {
    return std::static_pointer_cast<OrvoGraphicEQEffect>(unitWithType(kUnitTypeGraphicEQ));
}

std::shared_ptr<BandAdjustmentFilter> OrvoAudioFactory::bandAdjustmentEffect() {
    return std::static_pointer_cast<BandAdjustmentFilter>(unitWithType(kUnitTypeBandAdjustment));
}

std::shared_ptr<LTPlayerUnit> OrvoAudioFactory::playerUnitWithURL(const fnd::Url& url) {
    return LTPlayerUnit::initWithFileURL(url);
}

// This effect and those below have no case in unitWithType, so a new one of this sort needs only
// its own method.
std::shared_ptr<OrvoGainLift> OrvoAudioFactory::gainLift() {
    return std::make_shared<OrvoGainLift>();
}

std::shared_ptr<OrvoDRCEffect> OrvoAudioFactory::drcUnit() {
    return std::make_shared<OrvoDRCEffect>();
}

std::shared_ptr<OrvoSpatialEffect> OrvoAudioFactory::spatialEffect() {
    return std::make_shared<OrvoSpatialEffect>();
}

std::shared_ptr<OrvoPitchEffect> OrvoAudioFactory::pitchEffect() {
    return std::make_shared<OrvoPitchEffect>();
}

std::shared_ptr<OrvoTranscendModeEffect> OrvoAudioFactory::transcendModeEffect() {
    return std::make_shared<OrvoTranscendModeEffect>();
}

std::shared_ptr<OrvoBassBoostEffect> OrvoAudioFactory::bassBoostEffect() {
    return std::make_shared<OrvoBassBoostEffect>();
}

std::shared_ptr<OrvoClarityEffect> OrvoAudioFactory::clarityEffect() {
    return std::make_shared<OrvoClarityEffect>();
}

std::shared_ptr<OrvoAmbience> OrvoAudioFactory::ambienceEffect() {
    return std::make_shared<OrvoAmbience>();
}

std::shared_ptr<OrvoReverbEffect> OrvoAudioFactory::reverbEffect() {
    return std::make_shared<OrvoReverbEffect>();
}

std::shared_ptr<OrvoLimiterEffect> OrvoAudioFactory::limiterEffect() {
    return std::make_shared<OrvoLimiterEffect>();
}

// The identifier goes to the constructor unchanged; nothing is looked up here.
std::shared_ptr<OrvoAppleUnit> OrvoAudioFactory::appleUnitEffectWithId(const std::string& identifier) {
    return std::make_shared<OrvoAppleUnit>(identifier);
}
