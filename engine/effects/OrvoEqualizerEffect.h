#pragma once

#include "engine/effects/OrvoEqualizerPreset.h"
#include "engine/units/OrvoEffect.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// A sixteen-band parametric equalizer on the N-band unit, playing named factory presets from its table. Parameter
// 1000 holds the active preset (a std::shared_ptr<const OrvoEqualizerPreset>); any change applies it.
class OrvoEqualizerEffect : public OrvoEffect {
public:
    using Preset = std::shared_ptr<const OrvoEqualizerPreset>;
    static constexpr uint32_t kActivePresetParameter = 1000;
    static constexpr int64_t kNotFound = INT64_MAX;
    // Bands with a fixed bandwidth; an effect drives at most this many.
    static constexpr uint32_t kMaximumBands = 20;

    explicit OrvoEqualizerEffect(int64_t unitType = 0);

    // One preset per entry of the default table's "Presets", in table order.
    static std::vector<Preset> factoryPresetList();
    static float bandwidthForBand(uint32_t band);

    void loadUnitIntoEngine(const std::shared_ptr<LTAudioEngine>& engine, UnitCompletion completion) override;
    // With no preset chosen by the owner, the table's second preset plays.
    void applyInitialValues() override;
    void lt_updateParameterValue(std::any value, uint32_t parameterId) override;
    void lt_willChangeParameter(uint32_t) override {}
    void lt_didChangeParameter(uint32_t parameterId) override;

    void initializeParameters();
    void setActiveFilter(Preset preset);
    const Preset& activeFilter() const { return activeFilter_; }
    int64_t indexOfPresetWithName(std::string_view name) const;

    uint32_t numberOfBands() const { return numberOfBands_; }
    void setNumberOfBands(uint32_t count) { numberOfBands_ = count; }
    const std::vector<float>& midFrequency() const { return midFrequency_; }
    const std::vector<Preset>& presets() const { return factoryPresetList_; }

protected:
    void applyActivePreset();
    // Loads the node through the base only, then runs `after` (the subclasses' steps) and completes without error.
    void loadThroughBase(const std::shared_ptr<LTAudioEngine>& engine, UnitCompletion completion,
                         std::function<void(OrvoEqualizerEffect&)> after);

private:
    uint32_t numberOfBands_ = 16;
    std::vector<float> midFrequency_;
    std::vector<Preset> factoryPresetList_;
    Preset activeFilter_;
};
