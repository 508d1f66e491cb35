#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The audio format of the driver: its supported nominal rates and its channel count (both set at load, fixed for the
// life of the loaded driver) and the fixed sample and frame sizes.
//
// One bundle serves both components of the virtual device: the installer writes the component's channel count into
// the installed copy's Resources/Channels.plist ("channelCount", 6 for the multi-channel component, 2 for the stereo
// one), and the driver is the device of that count from its load on. Anything else there leaves the six-channel
// device.
class LTDriverConfig {
public:
    static constexpr uint32_t kMultiChannelCount = 6;
    static constexpr uint32_t kStereoChannelCount = 2;
    static constexpr const char* kChannelsFile = "Resources/Channels.plist";
    static constexpr const char* kChannelCountKey = "channelCount";

    static LTDriverConfig& GetInstance();

    // Fills the rate list (until then it is empty) and reads the channel count of the bundle the driver was loaded
    // from.
    void Load();
    // The folder the driver's library was loaded from: its bundle. Empty when the library cannot tell.
    static std::string BundlePath();
    // The channel count a bundle's Channels.plist names: 2 or 6, else 6.
    static uint32_t ChannelCountOfBundle(const std::string& bundlePath);

    static constexpr uint32_t AudioDataSize() { return 4; }
    // Read on the I/O thread too: one relaxed atomic load.
    static uint32_t GetChannelsPerFrame() { return GetInstance().channels_.load(std::memory_order_relaxed); }
    static uint32_t FrameSizeInBytes() { return AudioDataSize() * GetChannelsPerFrame(); }
    static constexpr uint32_t ChannelIDDataSize() { return 4; }
    static uint32_t PreferredChannelIDDataSize() { return ChannelIDDataSize() * GetChannelsPerFrame(); }
    static constexpr uint32_t FramesPerPacket() { return 1; }

    std::shared_ptr<const std::vector<double>> SupportedSampleRates() const;
    bool IsSampleRateSupported(double rate) const;
    // A listed rate truncated to an integer equals `rate`.
    bool IsAbsoluteSampleRateSupported(uint64_t rate) const;

private:
    LTDriverConfig() = default;

    std::atomic<uint32_t> channels_{kMultiChannelCount};
    mutable std::mutex mutex_;
    std::shared_ptr<const std::vector<double>> rates_ = std::make_shared<const std::vector<double>>();
};
