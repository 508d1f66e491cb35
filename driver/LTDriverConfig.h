#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// The audio format of the driver: its supported nominal rates (the one thing that changes, at load) and the fixed
// sample, frame and channel sizes of the six-channel device.
class LTDriverConfig {
public:
    static LTDriverConfig& GetInstance();

    // Fills the rate list; until then it is empty.
    void Load();

    static constexpr uint32_t AudioDataSize() { return 4; }
    static constexpr uint32_t GetChannelsPerFrame() { return 6; }
    static constexpr uint32_t FrameSizeInBytes() { return AudioDataSize() * GetChannelsPerFrame(); }
    static constexpr uint32_t ChannelIDDataSize() { return 4; }
    static constexpr uint32_t PreferredChannelIDDataSize() { return ChannelIDDataSize() * GetChannelsPerFrame(); }
    static constexpr uint32_t FramesPerPacket() { return 1; }

    std::shared_ptr<const std::vector<double>> SupportedSampleRates() const;
    bool IsSampleRateSupported(double rate) const;
    // A listed rate truncated to an integer equals `rate`.
    bool IsAbsoluteSampleRateSupported(uint64_t rate) const;

private:
    LTDriverConfig() = default;

    mutable std::mutex mutex_;
    std::shared_ptr<const std::vector<double>> rates_ = std::make_shared<const std::vector<double>>();
};
