/*
 * Equalizer effect that runs on the OVCustomEQUnit audio unit and is loaded through the base
 * class. The constructor registers the unit before choosing its component description, then sets
 * 16 bands and fills the parameters. Once loading has reached the callback, the band count is
 * passed to the unit, the parameters are initialized again and the unit's parameter ids go to the
 * log.
 */
#include "engine/effects/LTCustomEqualizerUnit.h"

#include "engine/effects/OVCustomEQUnit.h"
#include "engine/units/EngineLog.h"
#include "engine/units/LTAudioComponentDescription.h"
#include "platform/audio/units/AudioUnit.h"
#include "platform/foundation/Log.h"

#include <vector>

LTCustomEqualizerUnit::LTCustomEqualizerUnit(int64_t unitType) : OrvoEqualizerEffect(unitType) {
    ov_registerCustomUnit();
    setComponentDescription(LTAudioComponentDescription::getCustomEqualizerDescription());
    setNumberOfBands(16);
    initializeParameters();
}

void LTCustomEqualizerUnit::ov_registerCustomUnit() {
    OVCustomEQUnit::registerOnce();
}

void LTCustomEqualizerUnit::loadUnitIntoEngine(const std::shared_ptr<LTAudioEngine>& engine,
                                               UnitCompletion completion) {
    // The lambda captures nothing and works on the effect it is handed; the downcast relies on
    // that effect being the object that started the load.
    loadThroughBase(engine, std::move(completion), [](OrvoEqualizerEffect& base) {
        auto& self = static_cast<LTCustomEqualizerUnit&>(base);
        if (au::AudioUnit* unit = platformUnit(self.audioUnit())) {
            unit->setParameter(OVCustomEQUnit::kParamBandCount, au::kScopeGlobal, 0,
                               static_cast<float>(self.numberOfBands()));
        }
        self.initializeParameters();
        self.ov_checkPropertyInfo();
    });
}

void LTCustomEqualizerUnit::ov_checkPropertyInfo() {
    au::AudioUnit* unit = platformUnit(audioUnit());
    if (!unit) {
        return;
    }
    uint32_t size = 0;
    bool writable = false;
    if (unit->getPropertyInfo(au::kPropertyParameterList, au::kScopeGlobal, 0, &size, &writable) != au::kNoErr) {
        return;
    }
    // The unit reports the list's size in bytes, so dividing by the id size gives the count: 64
    // bytes of four-byte ids make 16 entries. An empty list ends the method before the second
    // query.
    std::vector<au::ParameterId> ids(size / sizeof(au::ParameterId));
    if (ids.empty() ||
        unit->getProperty(au::kPropertyParameterList, au::kScopeGlobal, 0, ids.data(), &size) != au::kNoErr) {
        return;
    }
    for (au::ParameterId id : ids) {
        au::ParameterInfo info;
        uint32_t infoSize = sizeof info;
        (void)unit->getProperty(au::kPropertyParameterInfo, au::kScopeGlobal, id, &info, &infoSize);
        fnd::Log::writef(fnd::LogLevel::Info, kEngineLogComponent, "parameterId int (unsigned int)%u", id);
        fnd::Log::writef(fnd::LogLevel::Info, kEngineLogComponent, "parameterId %u", id);
    }
}
