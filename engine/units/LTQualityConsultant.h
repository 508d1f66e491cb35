#pragma once

#include <any>
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

class OrvoEffect;

// The blackboard of one chain: chain-wide settings the units read, and the chain's units filed by unit type, so
// that units reach each other's parameters without holding each other. Written on the main thread; render code
// reads the scalar settings, which are atomics for that reason.
class LTQualityConsultant {
public:
    LTQualityConsultant() = default;
    LTQualityConsultant(const LTQualityConsultant&) = delete;
    LTQualityConsultant& operator=(const LTQualityConsultant&) = delete;

    // ---- Units by type: one per type, a later unit replacing an earlier one.
    void addAudioUnitForQualityConsultion(const std::shared_ptr<OrvoEffect>& unit);
    void removeAudioUnitFromQualityConsultation(const OrvoEffect& unit);
    void reset();
    const std::map<int64_t, std::shared_ptr<OrvoEffect>>& qualityUnitsList() const { return qualityUnitsList_; }

    float qualityParameter(uint32_t parameterId, int64_t unitType) const;
    // The same for render code: the unit comes from a fixed table by type and the value from the unit's render
    // slots, so nothing here locks, allocates or reads the main thread's containers. 0 when no unit of the type is
    // filed or the parameter was never set. // real-time
    float renderQualityParameter(uint32_t parameterId, int64_t unitType) const noexcept;
    std::any qualityCustomParameter(uint32_t parameterId, int64_t unitType) const;
    void setParameter(float value, uint32_t parameterId, int64_t unitType);
    // 1 when a unit of the type is filed and not muted, else 0.
    float hasActiveUnit(int64_t unitType) const;
    // False exactly when the ambience and 3D surround units are both filed and both muted.
    bool hasNightModeConcerningFXTurnedOn() const;

    // ---- Settings.
    bool supports3D() const { return supports3D_.load(std::memory_order_relaxed); }
    void setSupports3D(bool value) { supports3D_.store(value, std::memory_order_relaxed); }
    bool useGlobal() const { return useGlobal_.load(std::memory_order_relaxed); }
    void setUseGlobal(bool value) { useGlobal_.store(value, std::memory_order_relaxed); }
    bool requiresDistortionControl() const { return requiresDistortionControl_.load(std::memory_order_relaxed); }
    void setRequiresDistortionControl(bool value) {
        requiresDistortionControl_.store(value, std::memory_order_relaxed);
    }
    float playbackSampleRate() const { return playbackSampleRate_.load(std::memory_order_relaxed); }
    void setPlaybackSampleRate(float value) { playbackSampleRate_.store(value, std::memory_order_relaxed); }
    float equalizerGlobalGain() const { return equalizerGlobalGain_.load(std::memory_order_relaxed); }
    void setEqualizerGlobalGain(float value) { equalizerGlobalGain_.store(value, std::memory_order_relaxed); }
    float preampGainFactor() const { return preampGainFactor_.load(std::memory_order_relaxed); }
    void setPreampGainFactor(float value) { preampGainFactor_.store(value, std::memory_order_relaxed); }
    double spatialBassMultiple() const { return spatialBassMultiple_.load(std::memory_order_relaxed); }
    void setSpatialBassMultiple(double value) { spatialBassMultiple_.store(value, std::memory_order_relaxed); }

    int64_t renderingMode() const { return renderingMode_.load(std::memory_order_relaxed); }
    void setRenderingMode(int64_t mode);
    int64_t correctionType() const { return correctionType_.load(std::memory_order_relaxed); }
    void setCorrectionType(int64_t type);
    int64_t systemProfile() const { return systemProfile_.load(std::memory_order_relaxed); }
    void setSystemProfile(int64_t profile);
    int64_t deviceProfile() const { return deviceProfile_.load(std::memory_order_relaxed); }
    void setDeviceProfile(int64_t profile);
    int64_t qualitySetting() const { return qualitySetting_.load(std::memory_order_relaxed); }
    void setQualitySetting(int64_t setting);

    // The floor of every dB scale in the engine.
    static float minimumDBValue() { return -120.0f; }

    // Unit types that render code can reach (0 to this - 1).
    static constexpr int64_t kRenderUnitTypes = 32;

private:
    OrvoEffect* unitOfType(int64_t unitType) const;
    void publishRenderUnit(int64_t unitType, OrvoEffect* unit);
    void updateEqualizerGlobalGain();

    std::atomic<bool> supports3D_{false};
    std::atomic<bool> useGlobal_{false};
    std::atomic<bool> requiresDistortionControl_{false};
    std::atomic<float> playbackSampleRate_{0};
    std::atomic<float> equalizerGlobalGain_{0.95f};
    std::atomic<float> preampGainFactor_{1.0f};
    std::atomic<int64_t> renderingMode_{0};
    std::atomic<int64_t> correctionType_{0};
    std::atomic<double> spatialBassMultiple_{1.0};
    std::atomic<int64_t> systemProfile_{0};
    std::atomic<int64_t> deviceProfile_{0};
    std::atomic<int64_t> qualitySetting_{0};
    std::map<int64_t, std::shared_ptr<OrvoEffect>> qualityUnitsList_;
    // The filed units as render code sees them; the map above keeps them alive.
    std::array<std::atomic<OrvoEffect*>, kRenderUnitTypes> renderUnits_{};
};
