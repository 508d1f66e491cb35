/*
 * Supplies effects that record what is called on them. A value set on a gain effect goes through
 * the change hook to the platform unit, and applySettings() replays stored values once a node
 * exists. Connection and life-cycle calls are noted in an optional log before the base class acts,
 * so nested calls appear in the order they were made.
 */
#include "engine/units/testsupport/TestEffects.h"

#include "platform/audio/units/AudioUnit.h"

namespace enginetest {

TestEffect::TestEffect(const au::ComponentDescription& description, int64_t unitType) : OrvoEffect(description) {
    setUnitType(unitType);
}

std::shared_ptr<TestEffect> TestEffect::gain(float value) {
    auto effect = std::make_shared<TestEffect>(kTestGainDescription);
    effect->setValueForParameter(value, 0);
    return effect;
}

std::shared_ptr<TestEffect> TestEffect::filter() {
    return std::make_shared<TestEffect>(kTestFilterDescription);
}

au::OSStatus TestEffect::applySettings() {
    const au::OSStatus status = OrvoEffect::applySettings();
    reloadValues();
    return status;
}

void TestEffect::lt_didChangeParameter(uint32_t parameterId) {
    changedParameters.push_back(parameterId);
    // There is no unit before the load, so an early change is recorded but not pushed.
    if (au::AudioUnit* unit = audioUnit() ? audioUnit()->audioUnit() : nullptr;
        unit && componentDescription() == kTestGainDescription && parameterId == 0) {
        unit->setParameter(0, au::kScopeGlobal, 0, valueForParameterId(0));
    }
}

} // namespace enginetest

namespace enginetest {

void TestEffect::note(const char* call) {
    if (log_) {
        log_->push_back(name_ + " " + call);
    }
}

au::OSStatus TestEffect::connectToUnit(OrvoEffect* previous, LTAudioEngine& engine) {
    // A null previous unit connects nothing, so it leaves no line in the log.
    if (previous) {
        note("connect");
    }
    return OrvoEffect::connectToUnit(previous, engine);
}

au::OSStatus TestEffect::removeConnectionfromGraph(LTAudioEngine& engine) {
    note("disconnect");
    return OrvoEffect::removeConnectionfromGraph(engine);
}

au::OSStatus TestEffect::unloadAudioNodesFromEngine(LTAudioEngine& engine) {
    note("unload");
    return OrvoEffect::unloadAudioNodesFromEngine(engine);
}

void TestEffect::pause() {
    note("pause");
    OrvoEffect::pause();
}

void TestEffect::resume() {
    note("resume");
    OrvoEffect::resume();
}

} // namespace enginetest
