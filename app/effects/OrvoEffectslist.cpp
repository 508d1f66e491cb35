/*
 * Turns a profile's settings into one player's effect models and finds them again by identifier or
 * in chain order. create() fetches the active profile from the settings store and hands it to the
 * constructor, which joins each setting it finds to a new engine effect from OrvoAudioFactory. A
 * missing setting leaves its field null, and effectForIdentifier() and allEffects() pass that on
 * as nullptr or as a gap closed up. Both hand out raw pointers into models the list shares
 * ownership of, so a caller must keep the list alive while using them.
 */
#include "app/effects/OrvoEffectslist.h"

#include "app/effects/OVAmbienceEffect.h"
#include "app/effects/OVAutoEqualizer.h"
#include "app/effects/OVBandAdjustmentEffect.h"
#include "app/effects/OVBassBoostEffect.h"
#include "app/effects/OVClarityEffect.h"
#include "app/effects/OVDRCEffect.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVEqualizer.h"
#include "app/effects/OVGainLift.h"
#include "app/effects/OVOrvoProfile.h"
#include "app/effects/OVPitchEffect.h"
#include "app/effects/OVSpatialEffect.h"
#include "app/effects/OVSurroundEffect.h"
#include "app/effects/OVTranscendModeEffect.h"
#include "app/settings/OVSettingsStore.h"
#include "engine/effects/OrvoAmbience.h"
#include "engine/effects/OrvoClarityEffect.h"
#include "engine/effects/OrvoDRCEffect.h"
#include "engine/effects/OrvoGainLift.h"
#include "engine/effects/OrvoGraphicEQEffect.h"
#include "engine/effects/OrvoMac3DEffect.h"
#include "engine/effects/OrvoPitchEffect.h"
#include "engine/effects/OrvoSpatialEffect.h"
#include "engine/players/OrvoAudioFactory.h"

namespace {

// The engine effect is passed as a callable, so it is made only after the setting was found; a
// null profile or a missing setting returns early without creating an engine unit.
template <typename Model, typename Make>
std::shared_ptr<Model> makeModel(const OVOrvoProfile* profile, const char* identifier, Make makeEngineEffect) {
    if (!profile) {
        return nullptr;
    }
    auto setting = profile->settingWithIdentifier(identifier);
    if (!setting) {
        return nullptr;
    }
    return std::make_shared<Model>(makeEngineEffect(), std::move(setting));
}

// Dropping null models here is what lets users of allEffects() dereference each entry without a
// check.
template <typename T> void append(std::vector<OVAudioFilter*>& effects, const std::shared_ptr<T>& model) {
    if (model) {
        effects.push_back(model.get());
    }
}

} // namespace

// The equalizer has to be built before the surround model is linked, because the link passes on
// the equalizer's engine effect. The profile pointer is used only during construction and is not
// kept.
OrvoEffectslist::OrvoEffectslist(const OVOrvoProfile* profile) {
    if (profile) {
        // OVEqualizer is made by its own create() instead of make_shared, so it cannot go through
        // makeModel and repeats the checks for profile and setting.
        if (auto setting = profile->settingWithIdentifier(oveffects::kEqualizerIdentifier)) {
            equalizerEffect_ = OVEqualizer::create(OrvoAudioFactory::equalizerUnit(), std::move(setting));
        }
    }
    surroundUnit_ = makeModel<OVSurroundEffect>(profile, oveffects::kSurroundSoundIdentifier,
                                                [] { return OrvoAudioFactory::surroundUnit(); });
    // Either model can be missing on its own, so both are checked; with just one of them, no
    // equalizer effect is set on the surround model.
    if (surroundUnit_ && equalizerEffect_) {
        surroundUnit_->setEqEffect(equalizerEffect_->effect());
    }
    gainLift_ =
        makeModel<OVGainLift>(profile, oveffects::kGainLiftIdentifier, [] { return OrvoAudioFactory::gainLift(); });
    drcEffect_ = makeModel<OVDRCEffect>(profile, oveffects::kDrcIdentifier, [] { return OrvoAudioFactory::drcUnit(); });
    spatialEffect_ = makeModel<OVSpatialEffect>(profile, oveffects::kSpatialIdentifier,
                                                [] { return OrvoAudioFactory::spatialEffect(); });
    ambienceEffect_ = makeModel<OVAmbienceEffect>(profile, oveffects::kAmbienceIdentifier,
                                                  [] { return OrvoAudioFactory::ambienceEffect(); });
    pitchEffect_ =
        makeModel<OVPitchEffect>(profile, oveffects::kPitchIdentifier, [] { return OrvoAudioFactory::pitchEffect(); });
    fidelityEffect_ = makeModel<OVClarityEffect>(profile, oveffects::kFidelityIdentifier,
                                                 [] { return OrvoAudioFactory::clarityEffect(); });
    // Needs neither profile nor setting, so it exists even in a list built from nullptr. No lookup
    // or walk returns it; autoEQFX() is the way to reach it.
    autoEQFX_ = std::make_shared<OVAutoEqualizer>();
}

// Without a store or an active profile the result is still a list, never a null pointer, but one
// whose lookups all answer nullptr.
std::shared_ptr<OrvoEffectslist> OrvoEffectslist::create() {
    std::shared_ptr<store::ManagedObject> record;
    if (auto store = OVEffectsEnvironment::currentSettingsStore()) {
        record = store->activeProfile();
    }
    if (!record) {
        return std::make_shared<OrvoEffectslist>(nullptr);
    }
    // A local profile is enough, since the constructor is done with it before this function
    // returns.
    const OVOrvoProfile profile(record);
    return std::make_shared<OrvoEffectslist>(&profile);
}

OrvoEffectslist::~OrvoEffectslist() = default;

// Compares by content. A known identifier whose field is null and an unknown identifier both give
// nullptr, so the caller cannot tell the two apart.
OVAudioFilter* OrvoEffectslist::effectForIdentifier(std::string_view identifier) const {
    using namespace oveffects;
    if (identifier == kSurroundSoundIdentifier) {
        return surroundUnit_.get();
    }
    if (identifier == kEqualizerIdentifier) {
        return equalizerEffect_.get();
    }
    if (identifier == kGainLiftIdentifier) {
        return gainLift_.get();
    }
    if (identifier == kSpatialIdentifier) {
        return spatialEffect_.get();
    }
    if (identifier == kFidelityIdentifier) {
        return fidelityEffect_.get();
    }
    if (identifier == kDrcIdentifier) {
        return drcEffect_.get();
    }
    if (identifier == kPitchIdentifier) {
        return pitchEffect_.get();
    }
    if (identifier == kTranscendIdentifier) {
        return transcendModeEffect_.get();
    }
    if (identifier == kBassBoostIdentifier) {
        return bassBoostEffect_.get();
    }
    if (identifier == kAmbienceIdentifier) {
        return ambienceEffect_.get();
    }
    if (identifier == kBandAdjustmentIdentifier) {
        return bandAdjustmentEffect_.get();
    }
    return nullptr;
}

// The order of the append calls is the order callers get. A profile that lacks only pitch yields
// seven models, with spatial directly after DRC.
std::vector<OVAudioFilter*> OrvoEffectslist::allEffects() const {
    std::vector<OVAudioFilter*> effects;
    append(effects, fidelityEffect_);
    append(effects, ambienceEffect_);
    append(effects, surroundUnit_);
    append(effects, equalizerEffect_);
    append(effects, gainLift_);
    append(effects, drcEffect_);
    append(effects, pitchEffect_);
    append(effects, spatialEffect_);
    // These last three fields are null, so the result holds at most the eight models appended
    // above.
    append(effects, bandAdjustmentEffect_);
    append(effects, transcendModeEffect_);
    append(effects, bassBoostEffect_);
    return effects;
}
