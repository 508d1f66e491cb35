#pragma once

#include "engine/units/OrvoEffect.h"
#include "platform/audio/units/ParameterEvent.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <vector>

// Room and width: a splitter feeds two multiband compressors; the first feeds the phase inverter, which turns each
// channel pair into its scaled difference signal, k = (value + 1) × 0.3 for the user's value 0 to 3; a mixer sums
// the two branches, so the difference is always added to a gently compressed copy of the sound. The front pair is
// widened in stereo, the front and rear pairs (by label) on wider layouts; centre and low frequency pass the
// inverter unchanged.
class OrvoAmbience : public OrvoEffect {
public:
    OrvoAmbience();

    void initializeParameters();
    const fnd::Value& presetValues() const { return presetValues_; }
    void setPresetValues(fnd::Value values) { presetValues_ = std::move(values); }

    // One immediate event per entry: parameter = index, value = entry.
    static std::vector<au::ParameterEvent> parameterEventForValues(const fnd::Value& values);
    // The phase inverter's channel set-up for the current layout: mode, then the pairs' channel indices (three
    // events in stereo, five on wider layouts).
    std::vector<au::ParameterEvent> polarityFlipEvents() const;
    au::OSStatus setPolarityFlipParameters();
    au::OSStatus setMixerParameters();

    const std::shared_ptr<LTAudioEngineNode>& leftMultibandUnit() const { return leftMultiband_; }
    const std::shared_ptr<LTAudioEngineNode>& rightMultibandUnit() const { return rightMultiband_; }
    const std::shared_ptr<LTAudioEngineNode>& polarityFliperUnit() const { return polarityFlip_; }
    const std::shared_ptr<LTAudioEngineNode>& mixerUnit() const { return mixer_; }

    void lt_didChangeParameter(uint32_t parameterId) override;
    // The user's value is 0 to 3.
    std::optional<float> acceptedValue(uint32_t parameterId, float value) const override;
    void loadAudioNodesIntoGraph(const std::shared_ptr<LTAudioEngine>& engine, UnitCompletion completion) override;
    au::OSStatus connectToUnit(OrvoEffect* previous, LTAudioEngine& engine) override;
    au::OSStatus removeConnectionfromGraph(LTAudioEngine& engine) override;
    au::OSStatus unloadAudioNodesFromEngine(LTAudioEngine& engine) override;
    au::OSStatus applyInputFormat(const au::StreamDescription& format) override;
    au::OSStatus applyOutputFormat(const au::StreamDescription& format) override;
    au::OSStatus setMaximumFramesPerSlice(uint32_t frames) override;
    std::shared_ptr<LTAudioEngineNode> getOutputAudioUnit() const override { return mixer_; }
    au::OSStatus applySettings() override;
    au::OSStatus unloadSettings() override;
    au::OSStatus applyMuteState() override;
    bool shouldEnableOutputFormatOptimizationFor5_1() const override { return true; }

private:
    std::vector<std::shared_ptr<LTAudioEngineNode>> branchNodes() const;

    fnd::Value presetValues_;
    std::shared_ptr<LTAudioEngineNode> leftMultiband_;
    std::shared_ptr<LTAudioEngineNode> rightMultiband_;
    std::shared_ptr<LTAudioEngineNode> polarityFlip_;
    std::shared_ptr<LTAudioEngineNode> mixer_;
};
